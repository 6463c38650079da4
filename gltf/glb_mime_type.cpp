#include <cctype>
#include <string>

#include "gltf/glb.h"

namespace ovo::gltf {

std::string getImageMimeType(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) return "image/jpeg";
    // Texture files come from artists' folders as tex.PNG as often as tex.png; both are PNG data.
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
    if (extension == ".png") return "image/png";
    if (extension == ".tiff" || extension == ".tif") return "image/tiff";
    if (extension == ".tga") return "image/tga";
    if (extension == ".bmp") return "image/bmp";
    return "image/jpeg";
}

}  // namespace ovo::gltf
