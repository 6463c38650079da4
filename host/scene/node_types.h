#pragma once
// The node types the scene knows and the attributes each is made with.

#include "host/scene.h"

#include <memory>
#include <string>

namespace host {

bool isKnownNodeType(const std::string& type);
bool isDagNodeType(const std::string& type);
void addStandardAttributes(Node& node);
// The attributes every node of the node's type is made with, built once per type (on the first
// node of it made) and shared by the nodes of that type.
std::shared_ptr<const AttributeTable> standardAttributeTable(Node& node);

} // namespace host
