#include "gltf/file_directory.h"

#include "platform/path_split.h"

namespace ovo::gltf {

// Whole parts, also beyond the platform splitter's 255 characters, so that the files next to a
// document in a deep folder are found there.
std::string getFileDirectory(const std::string& path) {
    const auto parts = ovo::platform::splitWholePath(path);
    return parts.drive + parts.directory;
}

}  // namespace ovo::gltf
