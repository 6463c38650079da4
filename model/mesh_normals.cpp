#include <cstddef>

#include "model/mesh_preparation.h"
#include "model/morph_target_conform.h"
#include "model/vector_math.h"

namespace ovo {

namespace {

// One area-weighted normal per position: each face adds the unnormalised cross
// product of its first three corners to those corners' positions.
std::vector<glm::vec3> areaWeightedNormals(const Mesh& mesh, const std::vector<glm::vec3>& positions) {
    std::vector<glm::vec3> sums(positions.size(), glm::vec3(0.0f));
    std::size_t offset = 0;
    for (std::uint8_t count : mesh.faceVertexCounts) {
        if (count >= 3) {
            const int a = mesh.positionIndices[offset];
            const int b = mesh.positionIndices[offset + 1];
            const int c = mesh.positionIndices[offset + 2];
            const glm::vec3 faceNormal = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
            sums[a] += faceNormal;
            sums[b] += faceNormal;
            sums[c] += faceNormal;
        }
        offset += count;
    }
    for (auto& n : sums) n = normalizedOrDefault(n);
    return sums;
}

}  // namespace

bool computeNormals(const std::shared_ptr<Mesh>& mesh) {
    if (!mesh->normals.empty()) return true;
    conformDeformersToMesh(*mesh);
    mesh->normals = areaWeightedNormals(*mesh, mesh->positions);
    mesh->normalIndices = mesh->positionIndices;
    // Target normals indexed the old normals; give each target the normals of
    // its own shape so they keep corresponding to the new normal indices.
    if (mesh->morphTargets) {
        for (auto& target : mesh->morphTargets->targets) {
            if (target) target->normals = areaWeightedNormals(*mesh, target->positions);
        }
    }
    return true;
}

}  // namespace ovo
