/*
 * Stores an animation path's curves by name.
 */
#include "model/animation.h"

namespace ovo {

void AnimationPath::setCurve(const std::string& curveName, const std::shared_ptr<AnimationCurve>& curve) {
    curves[curveName] = curve;
}

}  // namespace ovo
