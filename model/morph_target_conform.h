#pragma once

#include "model/mesh.h"

namespace ovo {

// Brings every morph target and the skin weight of mesh to the sizes the mesh
// invariants ask for: a target position or normal that is missing takes the
// base mesh's value (no displacement), entries beyond the mesh's lists are
// dropped, and a position without skin weights gets an empty run.
void conformDeformersToMesh(Mesh& mesh);

}  // namespace ovo
