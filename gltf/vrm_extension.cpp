#include "gltf/vrm_extension.h"

namespace ovo::gltf {

bool buildVrmExtension(picojson::value& /*document*/, const std::shared_ptr<ovo::Node>& /*root*/,
                       const std::shared_ptr<ovo::Options>& /*options*/) {
    return true;
}

}  // namespace ovo::gltf
