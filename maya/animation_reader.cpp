// Placeholder until the animation reader lands: exports carry no animation.
#include "maya/animation_reader.h"

#include "model/animation.h"
#include "model/node.h"

AnimationList createAnimations(const std::shared_ptr<ovo::Node>& root)
{
    AnimationList animations;
    createTransformAnimations(animations, root);
    createMorphWeightAnimations(animations, root);
    return animations;
}

void createTransformAnimations(AnimationList&, const std::shared_ptr<ovo::Node>&) {}

void createMorphWeightAnimations(AnimationList&, const std::shared_ptr<ovo::Node>&) {}
