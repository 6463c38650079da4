#include <algorithm>
#include <cstddef>

#include "model/mesh_preparation.h"

namespace ovo {

namespace {

// Calls emit(face, a, b, c) for every triangle, in order: a triangle as it is, a quad a, b, c, d
// as (a, b, d) and (b, c, d), a larger face as the fan from its first corner; faces of fewer
// than three corners give none. a, b and c are corner offsets.
template <typename Emit>
void forEachTriangle(const std::vector<std::uint8_t>& counts, Emit&& emit) {
    std::size_t offset = 0;
    for (std::size_t face = 0; face < counts.size(); ++face) {
        const std::size_t n = counts[face];
        if (n == 3) {
            emit(face, offset, offset + 1, offset + 2);
        } else if (n == 4) {
            emit(face, offset, offset + 1, offset + 3);
            emit(face, offset + 1, offset + 2, offset + 3);
        } else if (n > 4) {
            for (std::size_t k = 1; k + 1 < n; ++k) emit(face, offset, offset + k, offset + k + 1);
        }
        offset += n;
    }
}

}  // namespace

bool triangulate(const std::shared_ptr<Mesh>& mesh) {
    const auto& counts = mesh->faceVertexCounts;
    if (std::none_of(counts.begin(), counts.end(), [](std::uint8_t n) { return n > 3; })) return true;

    // Sized exactly: a face of n >= 3 corners gives n - 2 triangles.
    std::size_t triangles = 0;
    for (std::uint8_t n : counts) {
        if (n >= 3) triangles += n - 2u;
    }

    std::vector<int> newMaterials;
    newMaterials.reserve(triangles);
    forEachTriangle(counts, [&](std::size_t face, std::size_t, std::size_t, std::size_t) {
        newMaterials.push_back(mesh->faceMaterialIds[face]);
    });

    // One index list at a time, each replacing its old list before the next is made, so that
    // only one new list is alive beside the old ones.
    for (std::vector<int>* list : {&mesh->positionIndices, &mesh->normalIndices, &mesh->texcoordIndices}) {
        std::vector<int> corners;
        corners.reserve(triangles * 3);
        const std::vector<int>& old = *list;
        forEachTriangle(counts, [&](std::size_t, std::size_t a, std::size_t b, std::size_t c) {
            corners.push_back(old[a]);
            corners.push_back(old[b]);
            corners.push_back(old[c]);
        });
        *list = std::move(corners);
    }

    mesh->faceVertexCounts.assign(triangles, 3);
    mesh->faceMaterialIds = std::move(newMaterials);
    return true;
}

}  // namespace ovo
