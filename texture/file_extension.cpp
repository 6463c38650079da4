#include "texture/texture_conversion.h"

namespace ovo::gltf {

// The extension is the file name's own: a dot in a folder's name ("j.smith/textures/wood") is no
// extension of a file that has none.
std::string getFileExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t separator = path.find_last_of("/\\");
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return std::string();
    return path.substr(dot);
}

}  // namespace ovo::gltf
