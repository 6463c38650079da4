// MDagPath.

#include "dag_access.h"
#include "matrix_access.h"
#include "object_kinds.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>

#include <unordered_map>
#include <vector>

namespace host {

// An empty path ends at the world. Otherwise the end object is cast to Node, which yields null if
// that object is not a Node.
NodePtr endNode(const MDagPath& path)
{
    if (!path.hostEnd())
        return currentScene().world();
    return std::dynamic_pointer_cast<Node>(path.hostEnd());
}

namespace {

// The paths handed out so far, by node, kept with the scene until its DAG changes: a node's path
// is then made from its parent's in constant time, however deep the node lies.
struct PathCache {
    // Maps each node to the end link of its path. Paths handed out share these links, so a cached
    // ancestor link becomes the shared upper part of every path built below it.
    std::unordered_map<const Node*, std::shared_ptr<PathLink>> links;
    PathCache() = default;
    PathCache(const PathCache&) = delete;
    PathCache& operator=(const PathCache&) = delete;
    ~PathCache()
    {
        // Link by link: a link held only by the one below it would otherwise end inside that one.
        for (auto& entry : links) {
            std::shared_ptr<PathLink> link = std::move(entry.second);
            // A link is taken apart only while this cache holds its last reference. A link still
            // shared with a live path or with another entry stops the walk, and its remaining
            // owner frees the rest.
            while (link && link.use_count() == 1) {
                std::shared_ptr<PathLink> up = std::move(link->up);
                link = std::move(up);
            }
        }
    }
};

std::unordered_map<const Node*, std::shared_ptr<PathLink>>& knownPaths(const Scene& scene)
{
    // The cache lives in the scene's untyped dagCache slot and is created on first use. The
    // static_cast relies on that slot holding only a PathCache.
    std::shared_ptr<void>& slot = scene.dagCache();
    if (!slot)
        slot = std::make_shared<PathCache>();
    return static_cast<PathCache*>(slot.get())->links;
}

} // namespace

// Example: node C under B under A under the world, with only A cached. The chain becomes [C, B]
// and above becomes A's link (length 1). B is then built with length 2 and C with length 3, and
// both are cached. A null node or the world yields an empty chain and no link, which is the empty
// path.
MDagPath pathTo(const NodePtr& node)
{
    const Scene& scene = currentScene();
    const Node* world = scene.world().get();
    auto& known = knownPaths(scene);
    // Up to the nearest node whose path is known, then down again, each path kept on the way.
    std::vector<Node*> chain;
    std::shared_ptr<PathLink> above;
    for (Node* n = node.get(); n && n != world; n = n->parent()) {
        const auto found = known.find(n);
        if (found != known.end()) {
            above = found->second;
            break;
        }
        chain.push_back(n);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto link = std::make_shared<PathLink>();
        link->object = (*it)->shared_from_this();
        link->length = above ? above->length + 1 : 1;
        link->up = std::move(above);
        // emplace does not overwrite, so a node already present keeps its earlier link.
        known.emplace(*it, link);
        above = std::move(link);
    }
    return MDagPath::hostFromLink(std::move(above));
}

bool boolAttribute(const NodePtr& node, const char* attribute, bool fallback)
{
    // A null node or an attribute the node lacks gives the fallback. Otherwise any evaluated
    // number other than 0 counts as true.
    const int a = node ? node->findAttribute(attribute) : -1;
    if (a < 0)
        return fallback;
    return currentScene().evaluateNumber(PlugRef{node, PlugKey{a, {}}}) != 0.0;
}

std::string fullPathOf(const Node& node)
{
    // Names are gathered from the node up and written top first: a name put in front of the text
    // each time would copy the whole text once per level.
    const Node* world = currentScene().world().get();
    std::vector<const Node*> chain;
    std::size_t length = 0;
    for (const Node* n = &node; n && n != world; n = n->parent()) {
        chain.push_back(n);
        // Each level adds one character for '|' plus its name. For example, a node "bc" under "a"
        // gives 1+1 + 1+2 = 5 characters for "|a|bc".
        length += 1 + n->name().size();
    }
    std::string path;
    path.reserve(length);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += '|';
        path += (*it)->name();
    }
    return path;
}

// Finds the shortest run of trailing names that only this node's path ends with. For node "c"
// under "b" under "a", it tries ["c"], then ["b","c"], then ["a","b","c"]. It stops at the first
// run with exactly one match. The world, having an empty chain, falls through to the empty string.
std::string partialPathOf(const Node& node)
{
    const Scene& scene = currentScene();
    const Node* world = scene.world().get();
    std::vector<const Node*> chain;  // the node first, then its ancestors
    for (const Node* n = &node; n && n != world; n = n->parent())
        chain.push_back(n);
    std::vector<std::string> components;  // the last `take` names of the path, top-level side first
    for (std::size_t take = 1; take <= chain.size(); ++take) {
        components.insert(components.begin(), chain[take - 1]->name());
        const std::size_t matches = scene.dagNodesEndingWith(components, 2).size();
        if (matches == 1 || take == chain.size()) {
            std::string name;
            // Joins chain[take-1] down to chain[0], so names are written top first with '|'
            // between them, for example "b|c".
            for (std::size_t i = take; i-- > 0;)
                name += (name.empty() ? "" : "|") + chain[i]->name();
            // A name that needs every level is its full path with the leading "|".
            return take == chain.size() && matches > 1 ? "|" + name : name;
        }
    }
    return std::string();
}

} // namespace host

using host::endNode;

// The other path's chain is held before release, so links this path shares with it survive while
// this path's own links are freed.
MDagPath& MDagPath::operator=(const MDagPath& other)
{
    if (this != &other) {
        std::shared_ptr<host::PathLink> kept = other.end_;
        release();
        end_ = std::move(kept);
    }
    return *this;
}

MDagPath& MDagPath::operator=(MDagPath&& other) noexcept
{
    if (this != &other) {
        release();
        end_ = std::move(other.end_);
    }
    return *this;
}

// Frees the chain link by link from its end, for as long as each link has no other owner. This
// keeps destruction of a long path from nesting one destructor call per level. The walk stops at
// the first shared link.
void MDagPath::release() noexcept
{
    std::shared_ptr<host::PathLink> link = std::move(end_);
    while (link && link.use_count() == 1) {
        std::shared_ptr<host::PathLink> up = std::move(link->up);
        link = std::move(up);
    }
}

// The two chains are walked in step. Reaching the same link pointer means the rest is shared, so
// the paths are equal. A different length or object at any level, or one chain running out first,
// makes them unequal. Two empty paths are equal.
bool MDagPath::operator==(const MDagPath& other) const
{
    const host::PathLink* a = end_.get();
    const host::PathLink* b = other.end_.get();
    for (; a != b; a = a->up.get(), b = b->up.get()) {
        if (!a || !b || a->length != b->length || a->object != b->object)
            return false;
    }
    return true;
}

const std::shared_ptr<host::Object>& MDagPath::hostEnd() const
{
    // A static null pointer stands for the world, so a reference can be returned for the empty
    // path too.
    static const std::shared_ptr<host::Object> world;
    return end_ ? end_->object : world;
}

// Appends without checking parentage; push does that check before calling here.
void MDagPath::hostPush(std::shared_ptr<host::Object> child)
{
    auto link = std::make_shared<host::PathLink>();
    link->object = std::move(child);
    link->length = end_ ? end_->length + 1 : 1;
    link->up = std::move(end_);
    end_ = std::move(link);
}

std::vector<std::shared_ptr<host::Object>> MDagPath::hostNodes() const
{
    // The vector is filled from the back, so index 0 holds the top-level node and the last index
    // the end node. This relies on the end link's length matching the number of links.
    std::vector<std::shared_ptr<host::Object>> nodes(end_ ? end_->length : 0);
    std::size_t k = nodes.size();
    for (const host::PathLink* link = end_.get(); link; link = link->up.get())
        nodes[--k] = link->object;
    return nodes;
}

MString MDagPath::fullPathName(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    if (!end_)
        return MString();
    return MString(host::fullPathOf(*endNode(*this)));
}

MString MDagPath::partialPathName(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    if (!end_)
        return MString();
    return MString(host::partialPathOf(*endNode(*this)));
}

MObject MDagPath::node(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return MObject(endNode(*this));
}

MObject MDagPath::transform(MStatus* ReturnStatus) const
{
    // Returns the nearest transform or joint at or above the end of the path. An empty path, or
    // one with neither, gives a null object and kInvalidParameter.
    for (const host::PathLink* link = end_.get(); link; link = link->up.get()) {
        auto n = std::dynamic_pointer_cast<host::Node>(link->object);
        if (n && (n->type() == "transform" || n->type() == "joint")) {
            setStatus(ReturnStatus, MStatus::kSuccess);
            return MObject(n);
        }
    }
    setStatus(ReturnStatus, MStatus::kInvalidParameter);
    return MObject();
}

unsigned int MDagPath::length(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return end_ ? end_->length : 0;
}

bool MDagPath::isValid(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    // Valid while every link of the path is still a parent-child link of the scene.
    const host::Node* world = host::currentScene().world().get();
    // Each node's parent must be the node one link up, and the top link's parent must be the
    // world. An empty path passes.
    for (const host::PathLink* link = end_.get(); link; link = link->up.get()) {
        auto n = std::dynamic_pointer_cast<host::Node>(link->object);
        const host::Node* parent = link->up ? dynamic_cast<const host::Node*>(link->up->object.get()) : world;
        if (!n || !parent || n->parent() != parent)
            return false;
    }
    return true;
}

bool MDagPath::hasFn(MFn::Type type, MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return node().hasFn(type);
}

MFn::Type MDagPath::apiType(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return node().apiType();
}

MStatus MDagPath::push(const MObject& child)
{
    auto c = host::nodeOf(child);
    // The child must be a direct child of the current end, which is the world for an empty path.
    if (!c || c->parent() != endNode(*this).get())
        return MStatus::kInvalidParameter;
    hostPush(c);
    return MStatus::kSuccess;
}

MStatus MDagPath::pop(unsigned int count)
{
    // Removing more links than the path has is rejected; popping exactly its length leaves the
    // empty path.
    if (count > length())
        return MStatus::kInvalidParameter;
    std::shared_ptr<host::PathLink> link = end_;
    for (unsigned int i = 0; i < count; ++i)
        link = link->up;
    *this = MDagPath();
    end_ = std::move(link);
    return MStatus::kSuccess;
}

unsigned int MDagPath::childCount(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return static_cast<unsigned int>(endNode(*this)->children().size());
}

MObject MDagPath::child(unsigned int index, MStatus* ReturnStatus) const
{
    const auto& children = endNode(*this)->children();
    if (index >= children.size()) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return MObject();
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    return MObject(children[index]);
}

namespace {
// Direct children of type "mesh" whose intermediateObject is false; a missing attribute counts as
// false.
std::vector<host::NodePtr> shapesBelow(const host::NodePtr& n)
{
    std::vector<host::NodePtr> shapes;
    for (const auto& c : n->children())
        if (c->type() == "mesh" && !host::boolAttribute(c, "intermediateObject", false))
            shapes.push_back(c);
    return shapes;
}
} // namespace

// A path already ending at a mesh is left as it is. Otherwise it is extended only when exactly one
// shape lies directly below; zero or several give kFailure.
MStatus MDagPath::extendToShape()
{
    const host::NodePtr n = endNode(*this);
    if (n->type() == "mesh")
        return MStatus::kSuccess;
    const auto shapes = shapesBelow(n);
    if (shapes.size() != 1)
        return MStatus::kFailure;
    hostPush(shapes.front());
    return MStatus::kSuccess;
}

MStatus MDagPath::extendToShapeDirectlyBelow(unsigned int index)
{
    const auto shapes = shapesBelow(endNode(*this));
    if (index >= shapes.size())
        return MStatus::kInvalidParameter;
    hostPush(shapes[index]);
    return MStatus::kSuccess;
}

MStatus MDagPath::numberOfShapesDirectlyBelow(unsigned int& count) const
{
    count = static_cast<unsigned int>(shapesBelow(endNode(*this)).size());
    return MStatus::kSuccess;
}

MMatrix MDagPath::inclusiveMatrix(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return host::toMMatrix(host::currentScene().worldMatrix(*endNode(*this)));
}

MMatrix MDagPath::exclusiveMatrix(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    // Paths of length 0 or 1 have the world as parent and get the default matrix. Longer paths use
    // the inclusive matrix of the path with its last link popped.
    if (length() < 2)
        return MMatrix();
    MDagPath parent(*this);
    parent.pop();
    return parent.inclusiveMatrix();
}

MMatrix MDagPath::inclusiveMatrixInverse(MStatus* ReturnStatus) const { return inclusiveMatrix(ReturnStatus).inverse(); }

MMatrix MDagPath::exclusiveMatrixInverse(MStatus* ReturnStatus) const { return exclusiveMatrix(ReturnStatus).inverse(); }

unsigned int MDagPath::instanceNumber(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    // Every node has exactly one path, so the returned array holds at most one element.
    return 0;  // this host has no instancing: every node has one path
}

bool MDagPath::isInstanced(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return false;
}

MStatus MDagPath::getAPathTo(const MObject& node, MDagPath& path)
{
    auto n = host::nodeOf(node);
    if (!n || !n->isDag())
        return MStatus::kInvalidParameter;
    path = host::pathTo(n);
    return MStatus::kSuccess;
}

MDagPath MDagPath::getAPathTo(const MObject& node, MStatus* ReturnStatus)
{
    MDagPath path;
    const MStatus status = getAPathTo(node, path);
    setStatus(ReturnStatus, status.statusCode());
    return path;
}

MStatus MDagPath::getAllPathsTo(const MObject& node, MDagPathArray& paths)
{
    paths.clear();
    MDagPath path;
    const MStatus status = getAPathTo(node, path);
    if (status)
        paths.append(path);
    return status;
}
