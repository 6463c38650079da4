#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/bound.h"
#include "model/node.h"

namespace ovo {

// Sort record of buildNodeTree: a node with its path components, root first.
struct NodePathEntry {
    std::shared_ptr<Node> node;
    std::vector<std::string> parts;
};

// Names every node after the last component of its path and hangs the nodes
// under a new root by path, siblings ordered by nodePathLess; nodes whose parent
// path is missing, and all but one of several nodes with the same path, are
// left out. Nodes without a bound receive the union of their children's boxes.
std::shared_ptr<Node> buildNodeTree(const std::vector<std::shared_ptr<Node>>& nodes);

// As buildNodeTree, but a node whose parent path is missing hangs below its nearest ancestor
// that is listed, or below the root when none is: for nodes placed in world space, whose
// ancestors are not exported.
std::shared_ptr<Node> buildNodeTreeUnderListedAncestors(const std::vector<std::shared_ptr<Node>>& nodes);

// Fewer components first; then component by component, bytes compared as
// signed 8-bit characters.
bool nodePathLess(const NodePathEntry& a, const NodePathEntry& b);

// Inserts node at the place the components name below parent, or drops it
// silently when its parent path is not there or the name is already taken.
void insertNodeByPath(const std::shared_ptr<Node>& parent, const std::vector<std::string>& components,
                      const std::shared_ptr<Node>& node);

// The non-empty pieces of text between occurrences of delimiter, in order.
// An empty delimiter divides nothing: the whole text is the one piece.
std::vector<std::string> splitString(const std::string& text, const std::string& delimiter);

// The node's bound; a node without one receives the union of its children's
// boxes (computed the same way), or the empty box when it has no children.
std::shared_ptr<Bound> computeNodeBound(const std::shared_ptr<Node>& node);

// Depth-first walks that append to out (which they do not clear).
void collectNodesPreOrder(std::vector<std::shared_ptr<Node>>& out, const std::shared_ptr<Node>& node);
void collectNodesPostOrder(std::vector<std::shared_ptr<Node>>& out, const std::shared_ptr<Node>& node);

}  // namespace ovo
