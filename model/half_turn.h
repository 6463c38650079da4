#pragma once

#include <memory>

#include "model/node.h"

namespace ovo {

// Turns a prepared scene half a turn about the Y axis, in place: every node's local transform
// (R·L·R⁻¹, so a translation-rotation-scale stays one and a pure translation stays a pure
// translation), every mesh's positions, normals and morph targets, the skins' inverse bind
// matrices, the skin weights' bind matrices, the nodes' bounds and the translation and rotation
// keys of the root's animations. Everything shared between nodes is turned once. The turn only
// flips the signs of X and Z, so no value is rounded, and it keeps every face's winding.
//
// A VRM 0.x avatar faces -Z while scenes are built facing +Z, glTF's front: the .vrm writes its
// scene turned so.
void turnSceneHalfAboutY(const std::shared_ptr<Node>& root);

}  // namespace ovo
