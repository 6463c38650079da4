#pragma once

#include <memory>
#include <vector>

namespace ovo {
class Node;
class Animation;
}

using AnimationList = std::vector<std::shared_ptr<ovo::Animation>>;

// The keyed animation of the host scene for the nodes under the scene root: the transform
// and skin animations first, then the blend-shape weight animations. Meshes read in world space
// carry their placement in their vertices, and freezing the skinned meshes moves the placement of
// the nodes that held them into their meshes and children; such nodes play what moves them from
// there.
AnimationList createAnimations(const std::shared_ptr<ovo::Node>& root, bool meshesInWorldSpace = false,
                               bool skinnedMeshesFrozen = false);

// Append the "Skin:" and "Transform:" animations.
void createTransformAnimations(AnimationList& out, const std::shared_ptr<ovo::Node>& root,
                               bool skinnedMeshesFrozen = false);

// Append the "Morph:" animations.
void createMorphWeightAnimations(AnimationList& out, const std::shared_ptr<ovo::Node>& root);
