#pragma once

#include <memory>

#include <glm/glm.hpp>

#include "model/bound.h"
#include "model/mesh.h"

namespace ovo {

// Per-axis minimum and maximum of the mesh's positions under matrix (with the
// division by w); the empty box for a mesh without positions. Coordinates that
// are not a number are ignored.
std::shared_ptr<Bound> computeBound(const std::shared_ptr<Mesh>& mesh, const glm::mat4& matrix);

}  // namespace ovo
