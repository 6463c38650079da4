#include "model/node_tree.h"

#include <algorithm>
#include <cfloat>
#include <map>
#include <unordered_map>

namespace ovo {

namespace {

// Byte order with bytes read as signed 8-bit characters (0x80 and above sort
// before ASCII), a proper prefix before the longer text.
bool signedByteLess(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto ca = static_cast<signed char>(a[i]);
        const auto cb = static_cast<signed char>(b[i]);
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

}  // namespace

bool nodePathLess(const NodePathEntry& a, const NodePathEntry& b) {
    if (a.parts.size() != b.parts.size()) return a.parts.size() < b.parts.size();
    for (std::size_t i = 0; i < a.parts.size(); ++i) {
        if (a.parts[i] != b.parts[i]) return signedByteLess(a.parts[i], b.parts[i]);
    }
    return false;
}

void insertNodeByPath(const std::shared_ptr<Node>& parent, const std::vector<std::string>& components,
                      const std::shared_ptr<Node>& node) {
    // A path without components names no place in the tree.
    std::shared_ptr<Node> at = parent;
    for (std::size_t i = 0; i < components.size(); ++i) {
        auto& children = at->getChildren();
        auto match = std::find_if(children.begin(), children.end(),
                                  [&](const std::shared_ptr<Node>& child) { return child->name == components[i]; });
        if (match == children.end()) {
            if (i + 1 == components.size()) at->addChild(node);
            return;
        }
        at = *match;
    }
}

namespace {

// insertNodeByPath for many nodes: the children of each node are looked up by name through an
// index made the first time the node is passed, so that a node with many children costs no more
// per child than one with few. The first child of a name is the one found, as a search finds it.
class NodeTreeInserter {
public:
    void insert(const std::shared_ptr<Node>& root, const std::vector<std::string>& components,
                const std::shared_ptr<Node>& node) {
        std::shared_ptr<Node> at = root;
        for (std::size_t i = 0; i < components.size(); ++i) {
            auto& byName = childrenByName(at);
            auto match = byName.find(components[i]);
            if (match == byName.end()) {
                if (i + 1 == components.size()) {
                    at->addChild(node);
                    byName.emplace(node->name, node);
                }
                return;
            }
            at = match->second;
        }
    }

private:
    using ChildIndex = std::unordered_map<std::string, std::shared_ptr<Node>>;

    ChildIndex& childrenByName(const std::shared_ptr<Node>& node) {
        auto found = index.find(node.get());
        if (found != index.end()) return found->second;
        ChildIndex& byName = index[node.get()];
        for (const auto& child : node->getChildren()) byName.emplace(child->name, child);
        return byName;
    }

    std::unordered_map<const Node*, ChildIndex> index;
};

}  // namespace

std::vector<std::string> splitString(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> pieces;
    if (delimiter.empty()) {
        if (!text.empty()) pieces.push_back(text);
        return pieces;
    }
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t found = text.find(delimiter, position);
        const std::size_t end = found == std::string::npos ? text.size() : found;
        if (end > position) pieces.push_back(text.substr(position, end - position));
        if (found == std::string::npos) break;
        position = found + delimiter.size();
    }
    return pieces;
}

std::shared_ptr<Bound> computeNodeBound(const std::shared_ptr<Node>& node) {
    if (node->getBound()) return node->getBound();
    glm::vec3 min(FLT_MAX), max(-FLT_MAX);
    for (const auto& child : node->getChildren()) {
        const auto box = computeNodeBound(child);
        for (int axis = 0; axis < 3; ++axis) {
            if (!(min[axis] < box->min[axis])) min[axis] = box->min[axis];
            if (!(max[axis] > box->max[axis])) max[axis] = box->max[axis];
        }
    }
    auto bound = std::make_shared<Bound>(min, max);
    node->setBound(bound);
    return bound;
}

void collectNodesPreOrder(std::vector<std::shared_ptr<Node>>& out, const std::shared_ptr<Node>& node) {
    out.push_back(node);
    for (const auto& child : node->getChildren()) collectNodesPreOrder(out, child);
}

void collectNodesPostOrder(std::vector<std::shared_ptr<Node>>& out, const std::shared_ptr<Node>& node) {
    for (const auto& child : node->getChildren()) collectNodesPostOrder(out, child);
    out.push_back(node);
}

namespace {

std::shared_ptr<Node> makeTreeRoot() {
    auto root = std::make_shared<Node>();
    root->getTransform()->reset();
    root->setVisibility(true);
    return root;
}

// Each node named after its path's last component, ancestors (fewer components) before their
// descendants; stable, so that of several nodes with one path the first listed comes first.
std::vector<NodePathEntry> sortedPathEntries(const std::vector<std::shared_ptr<Node>>& nodes) {
    std::vector<NodePathEntry> entries;
    entries.reserve(nodes.size());
    for (const auto& node : nodes) {
        NodePathEntry entry{node, splitString(node->getPath(), "|")};
        // A node whose path has no component has no name or place to take; it
        // is left out like any other node whose place is not in the tree.
        if (entry.parts.empty()) continue;
        node->setName(entry.parts.back());
        entries.push_back(std::move(entry));
    }
    std::stable_sort(entries.begin(), entries.end(), nodePathLess);
    return entries;
}

}  // namespace

std::shared_ptr<Node> buildNodeTree(const std::vector<std::shared_ptr<Node>>& nodes) {
    auto root = makeTreeRoot();
    const std::vector<NodePathEntry> entries = sortedPathEntries(nodes);
    NodeTreeInserter inserter;
    for (const auto& entry : entries) inserter.insert(root, entry.parts, entry.node);

    computeNodeBound(root);
    return root;
}

std::shared_ptr<Node> buildNodeTreeUnderListedAncestors(const std::vector<std::shared_ptr<Node>>& nodes) {
    auto root = makeTreeRoot();
    // Of several nodes with one path the first listed is kept.
    const std::vector<NodePathEntry> entries = sortedPathEntries(nodes);
    std::map<std::vector<std::string>, std::shared_ptr<Node>> placed;
    for (const auto& entry : entries) {
        if (placed.count(entry.parts)) continue;
        std::shared_ptr<Node> parent = root;
        for (std::size_t length = entry.parts.size() - 1; length > 0; --length) {
            const auto ancestor =
                placed.find(std::vector<std::string>(entry.parts.begin(), entry.parts.begin() + length));
            if (ancestor == placed.end()) continue;
            parent = ancestor->second;
            break;
        }
        parent->addChild(entry.node);
        placed.emplace(entry.parts, entry.node);
    }

    computeNodeBound(root);
    return root;
}

}  // namespace ovo
