#pragma once
// Which function-set kinds each host object has.

#include "host/scene.h"

#include <maya/MFn.h>
#include <maya/MObject.h>

#include <memory>

namespace host {

MFn::Type apiTypeOf(const Object* object);
bool hasKind(const Object* object, MFn::Type kind);

// The node behind an MObject, or null when it refers to no node.
std::shared_ptr<Node> nodeOf(const MObject& object);
MObject objectOf(const std::shared_ptr<Node>& node);

} // namespace host
