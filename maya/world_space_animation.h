#pragma once

#include <memory>

#include "maya/animation_reader.h"

// Meshes read in world space hold the host's placement at the current time in their vertices,
// below nodes that the file leaves unmoved. Appends one "Transform:" animation for every such node
// that the host moves from there over time (its own keys and those of its ancestors in the host,
// which the file does not hold): the move relative to the node's parent in the file, sampled at the
// keys of every transform involved and wherever a reader would stray from the host by more than the
// tolerance (radians; a share of the model's size for lengths; values for scale). A move that is no
// translation, rotation and scale is left out, with one warning naming the node.
void createWorldSpaceAnimations(AnimationList& out, const std::shared_ptr<ovo::Node>& root, double modelSize,
                                double tolerance);
