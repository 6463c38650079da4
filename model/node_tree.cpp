#include "model/node_tree.h"

#include <algorithm>
#include <cfloat>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ovo {

namespace {

// Byte order with bytes read as signed 8-bit characters (0x80 and above sort
// before ASCII), a proper prefix before the longer text.
bool signedByteLess(std::string_view a, std::string_view b) {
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

// The walks below keep their own stack of pending nodes instead of calling themselves once per
// level: a hierarchy thousands of levels deep must not need as many stack frames.

std::shared_ptr<Bound> computeNodeBound(const std::shared_ptr<Node>& node) {
    if (node->getBound()) return node->getBound();
    struct Frame {
        Node* node;
        std::size_t next;  // the child to measure next
        glm::vec3 min, max;
    };
    std::vector<Frame> stack{{node.get(), 0, glm::vec3(FLT_MAX), glm::vec3(-FLT_MAX)}};
    for (;;) {
        Frame& top = stack.back();
        const auto& children = top.node->getChildren();
        if (top.next < children.size()) {
            Node* child = children[top.next].get();
            if (!child->getBound()) {
                stack.push_back({child, 0, glm::vec3(FLT_MAX), glm::vec3(-FLT_MAX)});
                continue;
            }
            const Bound& box = *child->getBound();
            for (int axis = 0; axis < 3; ++axis) {
                if (!(top.min[axis] < box.min[axis])) top.min[axis] = box.min[axis];
                if (!(top.max[axis] > box.max[axis])) top.max[axis] = box.max[axis];
            }
            ++top.next;
            continue;
        }
        top.node->setBound(std::make_shared<Bound>(top.min, top.max));
        stack.pop_back();
        if (stack.empty()) return node->getBound();
    }
}

void collectNodesPreOrder(std::vector<std::shared_ptr<Node>>& out, const std::shared_ptr<Node>& node) {
    std::vector<const std::shared_ptr<Node>*> pending{&node};
    while (!pending.empty()) {
        const std::shared_ptr<Node>& next = *pending.back();
        pending.pop_back();
        out.push_back(next);
        const auto& children = next->getChildren();
        for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(&*child);
    }
}

void collectNodesPostOrder(std::vector<std::shared_ptr<Node>>& out, const std::shared_ptr<Node>& node) {
    std::vector<std::pair<const std::shared_ptr<Node>*, std::size_t>> stack{{&node, 0}};
    while (!stack.empty()) {
        auto& [at, next] = stack.back();
        const auto& children = (*at)->getChildren();
        if (next < children.size()) {
            stack.emplace_back(&children[next++], 0);
            continue;
        }
        out.push_back(*at);
        stack.pop_back();
    }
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

// buildNodeTree for nodes that may already hold children, which the nodes inserted after them
// find by name.
std::shared_ptr<Node> buildNodeTreeByInsertion(const std::vector<std::shared_ptr<Node>>& nodes) {
    auto root = makeTreeRoot();
    const std::vector<NodePathEntry> entries = sortedPathEntries(nodes);
    NodeTreeInserter inserter;
    for (const auto& entry : entries) inserter.insert(root, entry.parts, entry.node);
    return root;
}

// A listed node's place by path, worked out without splitting every path into a list of texts:
// the paths of a hierarchy n levels deep hold n^2 components together.
struct PathPlace {
    const std::shared_ptr<Node>* node;
    std::string_view key;   // the path's components joined by "|", with a leading "|"
    std::string_view name;  // the last component
    std::size_t depth;      // the number of components
    std::size_t index;      // place in the list
};

// The components of a path joined as "|a|b": the path itself when it is written so, which a
// host's full path is. Returns false for a path without components.
bool canonicalKey(const std::string& path, std::string_view& key, std::size_t& depth,
                  std::deque<std::string>& rewritten) {
    depth = 0;
    bool canonical = !path.empty() && path[0] == '|' && path.back() != '|';
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '|') {
            if (i + 1 < path.size() && path[i + 1] == '|') canonical = false;
        } else if (i == 0 || path[i - 1] == '|') {
            ++depth;
        }
    }
    if (depth == 0) return false;
    if (canonical) {
        key = path;
        return true;
    }
    std::string joined;
    for (const std::string& part : splitString(path, "|")) joined += "|" + part;
    rewritten.push_back(std::move(joined));
    key = rewritten.back();
    return true;
}

// Component by component from the first, bytes as signed characters: nodePathLess on keys of
// equal depth.
bool keyComponentsLess(std::string_view a, std::string_view b) {
    std::size_t i = 1, j = 1;  // past the leading "|"
    for (;;) {
        const std::size_t ea = std::min(a.find('|', i), a.size());
        const std::size_t eb = std::min(b.find('|', j), b.size());
        const std::string_view ca = a.substr(i, ea - i), cb = b.substr(j, eb - j);
        if (ca != cb) return signedByteLess(ca, cb);
        if (ea >= a.size() || eb >= b.size()) return false;
        i = ea + 1;
        j = eb + 1;
    }
}

bool placeLess(const PathPlace* a, const PathPlace* b) {
    if (a->depth != b->depth) return a->depth < b->depth;
    if (a->key == b->key) return a->index < b->index;
    return keyComponentsLess(a->key, b->key);
}

// The listed nodes with a path, named after its last component, the first listed of each path
// only, in nodePathLess order (ancestors before descendants).
class PathPlaces {
public:
    explicit PathPlaces(const std::vector<std::shared_ptr<Node>>& nodes) {
        places.reserve(nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            PathPlace place{&nodes[i], {}, {}, 0, i};
            if (!canonicalKey(nodes[i]->getPath(), place.key, place.depth, rewritten)) continue;
            place.name = place.key.substr(place.key.rfind('|') + 1);
            nodes[i]->setName(std::string(place.name));
            places.push_back(place);
        }
        byKey.reserve(places.size());
        for (PathPlace& place : places) byKey.emplace(place.key, &place);
    }

    // The first listed node of the path, or null.
    PathPlace* find(std::string_view key) const {
        const auto found = byKey.find(key);
        return found == byKey.end() ? nullptr : found->second;
    }

    // The first listed node of each path, in nodePathLess order.
    std::vector<PathPlace*> firstOfEachPath() {
        std::vector<PathPlace*> kept;
        for (PathPlace& place : places)
            if (find(place.key) == &place) kept.push_back(&place);
        std::sort(kept.begin(), kept.end(), placeLess);
        return kept;
    }

private:
    std::deque<std::string> rewritten;
    std::vector<PathPlace> places;
    std::unordered_map<std::string_view, PathPlace*> byKey;
};

std::string_view parentKey(std::string_view key) { return key.substr(0, key.rfind('|')); }

bool holdsChildren(const std::vector<std::shared_ptr<Node>>& nodes) {
    return std::any_of(nodes.begin(), nodes.end(), [](const auto& node) { return !node->getChildren().empty(); });
}

}  // namespace

std::shared_ptr<Node> buildNodeTree(const std::vector<std::shared_ptr<Node>>& nodes) {
    if (holdsChildren(nodes)) {
        auto root = buildNodeTreeByInsertion(nodes);
        computeNodeBound(root);
        return root;
    }
    auto root = makeTreeRoot();
    PathPlaces places(nodes);
    // Ancestors come first, so whether a node's parent is in the tree is known when it comes;
    // siblings come in nodePathLess order, as the children of each node are to be.
    std::unordered_set<const PathPlace*> inTree;
    for (PathPlace* place : places.firstOfEachPath()) {
        Node* parent = root.get();
        if (place->depth > 1) {
            const PathPlace* above = places.find(parentKey(place->key));
            if (!above || !inTree.count(above)) continue;
            parent = above->node->get();
        }
        parent->addChild(*place->node);
        inTree.insert(place);
    }
    computeNodeBound(root);
    return root;
}

std::shared_ptr<Node> buildNodeTreeUnderListedAncestors(const std::vector<std::shared_ptr<Node>>& nodes) {
    auto root = makeTreeRoot();
    // Of several nodes with one path the first listed is kept; every kept node is in the tree.
    PathPlaces places(nodes);
    for (PathPlace* place : places.firstOfEachPath()) {
        Node* parent = root.get();
        for (std::string_view above = parentKey(place->key); !above.empty(); above = parentKey(above)) {
            if (const PathPlace* listed = places.find(above)) {
                parent = listed->node->get();
                break;
            }
        }
        parent->addChild(*place->node);
    }
    computeNodeBound(root);
    return root;
}

}  // namespace ovo
