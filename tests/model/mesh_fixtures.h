#pragma once

#include <memory>
#include <vector>

#include "model/mesh.h"

namespace tarnwick_test {

// A mesh from faces given as per-corner position indices; normal and texcoord
// indices repeat the position indices unless given.
inline std::shared_ptr<ovo::Mesh> makeMesh(const std::vector<std::vector<int>>& faces,
                                           const std::vector<glm::vec3>& positions) {
    auto mesh = std::make_shared<ovo::Mesh>();
    mesh->positions = positions;
    for (const auto& face : faces) {
        mesh->faceVertexCounts.push_back(static_cast<std::uint8_t>(face.size()));
        mesh->faceMaterialIds.push_back(0);
        for (int p : face) {
            mesh->positionIndices.push_back(p);
            mesh->normalIndices.push_back(-1);
            mesh->texcoordIndices.push_back(-1);
        }
    }
    return mesh;
}

inline std::vector<glm::vec3> somePositions(int count) {
    std::vector<glm::vec3> positions;
    for (int i = 0; i < count; ++i) positions.emplace_back(float(i), float(i * i % 7), float(i % 3));
    return positions;
}

}  // namespace tarnwick_test
