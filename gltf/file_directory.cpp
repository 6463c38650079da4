#include "gltf/file_directory.h"

#include "platform/path_split.h"

namespace ovo::gltf {

std::string getFileDirectory(const std::string& path) {
    const auto parts = ovo::platform::splitPath(path);
    return parts.drive + parts.directory;
}

}  // namespace ovo::gltf
