#pragma once

#include <map>
#include <memory>

namespace ovo {
class Material;
}

// The materials of one export, keyed by the 32-bit object hash code of their shading group
// (0 for the default material). Each shading group is read once per export; the map's key
// order is the order in which the document lists its materials.
using MaterialCache = std::map<int, std::shared_ptr<ovo::Material>>;
