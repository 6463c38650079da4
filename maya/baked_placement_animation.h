#pragma once

#include <memory>
#include <set>

#include "maya/animation_reader.h"

// Nodes whose place the file holds elsewhere than the host: meshes read in world space, which
// hold the host's placement at the current time in their vertices below nodes that the file leaves
// unmoved, and nodes that freezing the skinned meshes reset or gave their parent's place. Appends
// one "Transform:" animation for every such node that the host moves from there over time (its own
// keys and those of its ancestors in the host, also where the file does not hold them): the move
// relative to the node's parent in the file, sampled at the keys of every transform involved and
// wherever a reader would stray from the host by more than the tolerance (radians; a share of the
// model's size for lengths; values for scale). A move that is no translation, rotation and scale is
// left out, with one warning naming the node. With only null every node below the root is such a
// node (world space); otherwise only those listed are, and the others are taken to be animated
// from their own keys.
void createBakedPlacementAnimations(AnimationList& out, const std::shared_ptr<ovo::Node>& root, double modelSize,
                                    double tolerance, const std::set<const ovo::Node*>* only);
