#pragma once

#include <maya/MObject.h>

#include "host/scene.h"
#include "host/services.h"

namespace host {

// What the plug-in object handed to a module's entry points refers to.
class PluginObject : public Object {
public:
    PluginIdentity identity;
};

}  // namespace host
