#include "texture/texture_conversion.h"

namespace ovo::gltf {

std::string getFileExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

}  // namespace ovo::gltf
