// MDagPath.

#include "dag_access.h"
#include "matrix_access.h"
#include "object_kinds.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>

#include <vector>

namespace host {

NodePtr endNode(const MDagPath& path)
{
    if (path.hostNodes().empty())
        return currentScene().world();
    return std::dynamic_pointer_cast<Node>(path.hostNodes().back());
}

MDagPath pathTo(const NodePtr& node)
{
    MDagPath path;
    const Node* world = currentScene().world().get();
    std::vector<std::shared_ptr<Object>> chain;
    for (Node* n = node.get(); n && n != world; n = n->parent())
        chain.push_back(std::const_pointer_cast<Node>(n->shared_from_this()));
    path.hostNodes().assign(chain.rbegin(), chain.rend());
    return path;
}

bool boolAttribute(const NodePtr& node, const char* attribute, bool fallback)
{
    const int a = node ? node->findAttribute(attribute) : -1;
    if (a < 0)
        return fallback;
    return currentScene().evaluateNumber(PlugRef{node, PlugKey{a, {}}}) != 0.0;
}

std::string fullPathOf(const Node& node)
{
    std::string path;
    const Node* world = currentScene().world().get();
    for (const Node* n = &node; n && n != world; n = n->parent())
        path = "|" + n->name() + path;
    return path;
}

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

MString MDagPath::fullPathName(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    if (nodes_.empty())
        return MString();
    return MString(host::fullPathOf(*endNode(*this)));
}

MString MDagPath::partialPathName(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    if (nodes_.empty())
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
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
        auto n = std::dynamic_pointer_cast<host::Node>(*it);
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
    return static_cast<unsigned int>(nodes_.size());
}

bool MDagPath::isValid(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    // Valid while every link of the path is still a parent-child link of the scene.
    const host::Node* parent = host::currentScene().world().get();
    for (const auto& object : nodes_) {
        auto n = std::dynamic_pointer_cast<host::Node>(object);
        if (!n || n->parent() != parent)
            return false;
        parent = n.get();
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
    if (!c || c->parent() != endNode(*this).get())
        return MStatus::kInvalidParameter;
    nodes_.push_back(c);
    return MStatus::kSuccess;
}

MStatus MDagPath::pop(unsigned int count)
{
    if (count > nodes_.size())
        return MStatus::kInvalidParameter;
    nodes_.resize(nodes_.size() - count);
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
std::vector<host::NodePtr> shapesBelow(const host::NodePtr& n)
{
    std::vector<host::NodePtr> shapes;
    for (const auto& c : n->children())
        if (c->type() == "mesh" && !host::boolAttribute(c, "intermediateObject", false))
            shapes.push_back(c);
    return shapes;
}
} // namespace

MStatus MDagPath::extendToShape()
{
    const host::NodePtr n = endNode(*this);
    if (n->type() == "mesh")
        return MStatus::kSuccess;
    const auto shapes = shapesBelow(n);
    if (shapes.size() != 1)
        return MStatus::kFailure;
    nodes_.push_back(shapes.front());
    return MStatus::kSuccess;
}

MStatus MDagPath::extendToShapeDirectlyBelow(unsigned int index)
{
    const auto shapes = shapesBelow(endNode(*this));
    if (index >= shapes.size())
        return MStatus::kInvalidParameter;
    nodes_.push_back(shapes[index]);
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
    if (nodes_.size() < 2)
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
