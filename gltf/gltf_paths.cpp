#include "gltf/gltf_writer.h"
#include "platform/path_split.h"

namespace ovo::gltf {

// Whole parts, also beyond the platform splitter's 255 characters: a cut-off directory would put
// the buffer file somewhere else than next to its document.
std::string getDirectoryPart(const std::string& path) {
    const auto parts = ovo::platform::splitWholePath(path);
    return parts.drive + parts.directory;
}

std::string getFileStem(const std::string& path) { return ovo::platform::splitWholePath(path).fileName; }

}  // namespace ovo::gltf
