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
// the stored vertices are where the bind pose puts them: for a mesh that holds
// its bind shape, the matrix that placed the shape when it was bound (the skin
// weight's shapeBindMatrix), else its node's matrix now. It leaves every
// skinned mesh node with the identity as its scene-space matrix. The mesh nodes
// and their ancestors are reset to identity where that moves nothing else;
// an ancestor that a skeleton, an unskinned mesh or another child leans on
// keeps its transform, and the reset part below it moves up to hang directly
// below node (among its children by name). Everything else keeps its place in
// scene space. True when node or a descendant holds a skinned mesh.
bool freezeSkinnedMeshTransforms(const std::shared_ptr<Node>& node, const glm::mat4& parent);

// For skinned meshes left in their own space: makes each of the root's skins take the vertices
// from where its meshes' positions lie, by including the matrix that placed them in scene space
// at the bind (their node's scene-space matrix where the mesh does not know it) in the inverse
// bind matrices. Meshes of one skin bound from different places are all taken from scene space
// instead, their positions moved there.
void bindSkinsInMeshSpace(const std::shared_ptr<Node>& root);

// Rewrites every joint of the root's skins, and every ancestor of one, as a pure
// translation that keeps its scene-space position, then recomputes each skin's
// inverse bind matrices from the new transforms. What a rewritten node loses of its
// rotation and scale goes into its mesh, unless that is skinned; the other nodes keep
// their scene-space places (see normalizeJointTransformsRecursive). Always true.
bool normalizeJointTransforms(const std::shared_ptr<Node>& root);

// The recursive step of normalizeJointTransforms: true when node was changed
// (it is a joint or has one below it). A node below a changed one that is neither
// gets the local transform that keeps its scene-space matrix; where no translation,
// rotation and scale can hold that (a shear), it becomes a translation too and its
// mesh takes the rest.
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
