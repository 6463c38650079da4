#pragma once

#include <memory>

#include "model/mesh.h"

namespace tarnwick_bench {

// A flat grid of columns x rows quads as the mesh reader delivers it: quads with
// per-corner position, normal and texture-coordinate indices, two influences
// per position and two morph targets. Flat shaded, every quad has a normal of its own (as a
// hard-edged model has), so that unification makes about four vertices per position.
std::shared_ptr<ovo::Mesh> makeQuadGrid(int columns, int rows, bool flatShaded = false);

}  // namespace tarnwick_bench
