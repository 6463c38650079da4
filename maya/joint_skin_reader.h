#pragma once

#include <memory>
#include <vector>

namespace ovo {
class Node;
class Skin;
}

using NodeList = std::vector<std::shared_ptr<ovo::Node>>;

// The joint chains of every influence joint named by the meshes' skin weights: for each
// joint path one new node per DAG node from the top of the DAG down to the joint, linked
// as a chain, top node first.
NodeList createJointNodes(const NodeList& nodes);

// One node per path, in ascending path order; the first node with a mesh wins, else the first.
NodeList uniqueNodesByPath(const NodeList& nodes);
// The same nodes in the order their paths are first met.
NodeList firstNodeOfEachPath(const NodeList& nodes);

// One skin per root joint of the assembled tree under the scene root: an influence joint whose
// parent node is no influence. A skin holds every node of its root joint's subtree in pre-order,
// with the bind pre-matrix of each influence as its inverse bind matrix. A skin that lies inside
// another comes before it. Separate joint trees that one mesh's skin cluster uses together (a
// hair chain beside the body's skeleton) make one skin holding each tree's nodes in turn, so
// that the mesh is bound to a skin with every joint it uses.
std::vector<std::shared_ptr<ovo::Skin>> createSkins(const std::shared_ptr<ovo::Node>& root);

// Recursive collectors. They append to the list they are given and never clear it.
// Mesh nodes come children first; the others in pre-order.
void collectMeshNodes(NodeList& out, const std::shared_ptr<ovo::Node>& node);
void collectSkinnedNodes(NodeList& out, const std::shared_ptr<ovo::Node>& node);
void collectTransformNodes(NodeList& out, const std::shared_ptr<ovo::Node>& node);
void collectMorphNodes(NodeList& out, const std::shared_ptr<ovo::Node>& node);
