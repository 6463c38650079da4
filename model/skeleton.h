#pragma once

#include <memory>
#include <set>
#include <vector>

#include <glm/glm.hpp>

#include "model/mesh.h"
#include "model/node.h"

namespace ovo {

// Bakes the scene-space matrix of every skinned mesh below node (parent is the
// scene-space matrix of node's parent) into its positions and normals, so that
// the stored vertices are where the bind pose puts them, and leaves every
// skinned mesh node with the identity as its scene-space matrix. The mesh nodes
// and their ancestors are reset to identity where that moves nothing else;
// an ancestor that a skeleton, an unskinned mesh or another child leans on
// keeps its transform, and the reset part below it moves up to hang directly
// below node (among its children by name). Everything else keeps its place in
// scene space. True when node or a descendant holds a skinned mesh.
bool freezeSkinnedMeshTransforms(const std::shared_ptr<Node>& node, const glm::mat4& parent);

// Rewrites every joint of the root's skins, and every ancestor of one, as a pure
// translation that keeps its scene-space position, then recomputes each skin's
// inverse bind matrices from the new transforms. Always true.
bool normalizeJointTransforms(const std::shared_ptr<Node>& root);

// The recursive step of normalizeJointTransforms: true when node was changed
// (it is a joint or has one below it).
bool normalizeJointTransformsRecursive(const std::set<std::shared_ptr<Node>>& joints,
                                       const std::shared_ptr<Node>& node, const glm::mat4& parent);

// Appends node's scene-space matrix, then those of its subtree in pre-order.
void collectGlobalMatrices(std::vector<glm::mat4>& out, const std::shared_ptr<Node>& node,
                           const glm::mat4& parent);

// Transforms positions by m and normals by its inverse-transpose (renormalised)
// in place; a mirroring m (negative determinant) also reverses every face's
// corner order, so that the faces keep facing their normals. Returns the same
// pointer.
std::shared_ptr<Mesh> bakeMeshTransform(const std::shared_ptr<Mesh>& mesh, const glm::mat4& m);

// m * (p, 1), divided by the resulting w.
glm::vec3 transformPoint(const glm::mat4& m, const glm::vec3& p);

}  // namespace ovo
