#pragma once

#include <memory>

class MDagPath;
namespace ovo {
class Mesh;
}

// Attach the skin cluster or blend shape that feeds the shape's "inMesh" directly to the mesh
// just read from it. Both change the mesh in place and return the same pointer, so a caller can
// chain them; a mesh without such a deformer comes back unchanged.
std::shared_ptr<ovo::Mesh> createSkinWeight(std::shared_ptr<ovo::Mesh> mesh, const MDagPath& meshPath);
std::shared_ptr<ovo::Mesh> createMorphTargets(std::shared_ptr<ovo::Mesh> mesh, const MDagPath& meshPath);
