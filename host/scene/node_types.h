#pragma once
// The node types the scene knows and the attributes each is made with.

#include "host/scene.h"

#include <string>

namespace host {

bool isKnownNodeType(const std::string& type);
bool isDagNodeType(const std::string& type);
void addStandardAttributes(Node& node);

} // namespace host
