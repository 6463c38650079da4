#include <cmath>
#include <cstddef>

#include "model/mesh_preparation.h"
#include "model/morph_target_conform.h"
#include "model/vector_math.h"

namespace ovo {

namespace {

// Below this fraction of the summed face-normal lengths, what is left of a
// position's sum is rounding noise of faces that cancel out, not a direction.
constexpr double kCancelledFraction = 1e-6;

// One area-weighted normal per position: each face adds the unnormalised cross
// product of its first three corners to those corners' positions.
//
// The single-precision sum decides wherever its length is a usable divisor, as
// it always has. Its absolute length guard cannot tell a small face from a
// degenerate one, though (with metres as the unit a 0.4 mm triangle's sum is
// below it), and its square overflows for very large faces; those positions take
// the sum made alongside in double precision, whose guard is relative to the
// lengths that were added: only faces without area, or faces that cancel out,
// give the default normal.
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
    std::vector<bool> wide(positions.size(), false);
    bool anyWide = false;
    for (std::size_t p = 0; p < sums.size(); ++p) {
        const glm::vec3& n = sums[p];
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (length > kNormalLengthGuard && std::isfinite(length)) {
            sums[p] = n * (1.0f / length);
        } else {
            wide[p] = true;
            anyWide = true;
        }
    }
    if (!anyWide) return sums;

    // The double-precision sums, made only for the positions that need them (in the same face
    // order, so each is what summing every position would have given).
    std::vector<glm::dvec3> wideSums(positions.size(), glm::dvec3(0.0));
    std::vector<double> addedLengths(positions.size(), 0.0);
    offset = 0;
    for (std::uint8_t count : mesh.faceVertexCounts) {
        if (count >= 3) {
            const int a = mesh.positionIndices[offset];
            const int b = mesh.positionIndices[offset + 1];
            const int c = mesh.positionIndices[offset + 2];
            if (wide[a] || wide[b] || wide[c]) {
                const glm::dvec3 pa(positions[a]);
                const glm::dvec3 wideNormal =
                    glm::cross(glm::dvec3(positions[b]) - pa, glm::dvec3(positions[c]) - pa);
                const double wideLength = glm::length(wideNormal);
                for (int p : {a, b, c}) {
                    wideSums[p] += wideNormal;
                    addedLengths[p] += wideLength;
                }
            }
        }
        offset += count;
    }
    for (std::size_t p = 0; p < sums.size(); ++p) {
        if (wide[p]) sums[p] = wideNormalizedOrDefault(wideSums[p], kCancelledFraction * addedLengths[p]);
    }
    return sums;
}

}  // namespace

bool computeNormals(const std::shared_ptr<Mesh>& mesh) {
    if (!mesh->normals.empty()) return true;
    conformDeformersToMesh(*mesh);
    dropFacesOutsidePositions(*mesh);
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
