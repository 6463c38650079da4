#pragma once
// Conversions between the API's DAG paths and the scene's nodes.

#include "host/scene.h"

#include <maya/MDagPath.h>

#include <string>

namespace host {

// The node a path ends at: the world for the empty path.
NodePtr endNode(const MDagPath& path);
// The path from the world to a DAG node (empty for the world).
MDagPath pathTo(const NodePtr& node);
// Evaluated boolean attribute of a node ("visibility", "intermediateObject").
bool boolAttribute(const NodePtr& node, const char* attribute, bool fallback);

std::string fullPathOf(const Node& node);
std::string partialPathOf(const Node& node);

} // namespace host
