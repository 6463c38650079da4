#pragma once

#include <memory>
#include <string>
#include <vector>

#include <picojson.h>

namespace ovo {
class Node;
class Options;
}  // namespace ovo

namespace ovo::gltf {

// Adds the "VRM" object to the document's root "extensions": meta data and licence terms from
// the options, the humanoid bones found by node name, first-person and look-at settings, the
// blend-shape groups and one material property record per material of the scene root.
bool buildVrmExtension(picojson::value& document, const std::shared_ptr<ovo::Node>& root,
                       const std::shared_ptr<ovo::Options>& options);

}  // namespace ovo::gltf
