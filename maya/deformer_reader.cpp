#include "maya/deformer_reader.h"

// Placeholder until the deformer readers are written: meshes are exported without skin
// weights and morph targets.

std::shared_ptr<ovo::Mesh> createSkinWeight(std::shared_ptr<ovo::Mesh> mesh, const MDagPath&)
{
    return mesh;
}

std::shared_ptr<ovo::Mesh> createMorphTargets(std::shared_ptr<ovo::Mesh> mesh, const MDagPath&)
{
    return mesh;
}
