#include <algorithm>
#include <cstddef>

#include "model/mesh_preparation.h"

namespace ovo {

bool triangulate(const std::shared_ptr<Mesh>& mesh) {
    const auto& counts = mesh->faceVertexCounts;
    if (std::none_of(counts.begin(), counts.end(), [](std::uint8_t n) { return n > 3; })) return true;

    std::vector<std::uint8_t> newCounts;
    std::vector<int> newPositions, newNormals, newTexcoords, newMaterials;
    // Sized exactly: a face of n >= 3 corners gives n - 2 triangles.
    std::size_t triangles = 0;
    for (std::uint8_t n : counts) {
        if (n >= 3) triangles += n - 2u;
    }
    newCounts.reserve(triangles);
    newMaterials.reserve(triangles);
    newPositions.reserve(triangles * 3);
    newNormals.reserve(triangles * 3);
    newTexcoords.reserve(triangles * 3);

    auto emitTriangle = [&](std::size_t a, std::size_t b, std::size_t c, int material) {
        newCounts.push_back(3);
        newMaterials.push_back(material);
        for (std::size_t corner : {a, b, c}) {
            newPositions.push_back(mesh->positionIndices[corner]);
            newNormals.push_back(mesh->normalIndices[corner]);
            newTexcoords.push_back(mesh->texcoordIndices[corner]);
        }
    };

    std::size_t offset = 0;
    for (std::size_t face = 0; face < counts.size(); ++face) {
        const std::size_t n = counts[face];
        const int material = mesh->faceMaterialIds[face];
        if (n == 3) {
            emitTriangle(offset, offset + 1, offset + 2, material);
        } else if (n == 4) {
            emitTriangle(offset, offset + 1, offset + 3, material);
            emitTriangle(offset + 1, offset + 2, offset + 3, material);
        } else if (n > 4) {
            for (std::size_t k = 1; k + 1 < n; ++k) emitTriangle(offset, offset + k, offset + k + 1, material);
        }
        offset += n;
    }

    mesh->faceVertexCounts = std::move(newCounts);
    mesh->positionIndices = std::move(newPositions);
    mesh->normalIndices = std::move(newNormals);
    mesh->texcoordIndices = std::move(newTexcoords);
    mesh->faceMaterialIds = std::move(newMaterials);
    return true;
}

}  // namespace ovo
