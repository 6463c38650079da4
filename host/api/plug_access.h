#pragma once
// Helpers shared by MPlug and the function sets that hand plugs out.

#include "host/scene.h"

#include <maya/MPlug.h>

#include <string>

namespace host {

MPlug plugOf(const PlugRef& ref);
PlugRef refOf(const MPlug& plug);
// The plug named on a node: an attribute name, or an address such as "input[0].inputGeometry".
// A null plug when there is no such attribute.
MPlug findNodePlug(const NodePtr& node, const std::string& name);

} // namespace host
