#include "gltf/gltf_writer.h"
#include "platform/path_split.h"

namespace ovo::gltf {

std::string getDirectoryPart(const std::string& path) {
    const auto parts = ovo::platform::splitPath(path);
    return parts.drive + parts.directory;
}

std::string getFileStem(const std::string& path) { return ovo::platform::splitPath(path).fileName; }

}  // namespace ovo::gltf
