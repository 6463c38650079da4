#pragma once

#include <stdexcept>
#include <string>

namespace ovo::gltf {

// Scene data that cannot be written as a valid document (a number that is not finite, a joint or
// animation target outside the exported tree, an animation path without the curves it needs).
// Thrown while the document is built; writeGltfFiles reports it as one line and returns false.
class WriteError : public std::runtime_error {
public:
    explicit WriteError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace ovo::gltf
