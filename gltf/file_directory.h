#pragma once

#include <string>

namespace ovo::gltf {

// The drive and directory of a path, ending with its separator ("\" or "/"); empty when the
// path has neither. C:\work\out\scene.gltf gives C:\work\out\ .
// The directory is kept whole, whatever its length.
std::string getFileDirectory(const std::string& path);

}  // namespace ovo::gltf
