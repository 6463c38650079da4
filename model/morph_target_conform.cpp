/*
 * Resizes morph target positions and normals, and the skin weights, to the base mesh's sizes,
 * filling added target entries from the base so they add no displacement.
 */
#include "model/morph_target_conform.h"

#include <algorithm>
#include <cstddef>

namespace ovo {

namespace {

void conformList(std::vector<glm::vec3>& list, const std::vector<glm::vec3>& base) {
    // Taken before resizing: a 2-entry target against a 5-entry base keeps its own two entries and
    // copies base[2..4].
    const std::size_t have = std::min(list.size(), base.size());
    list.resize(base.size());
    std::copy(base.begin() + static_cast<std::ptrdiff_t>(have), base.end(),
              list.begin() + static_cast<std::ptrdiff_t>(have));
}

}  // namespace

void conformDeformersToMesh(Mesh& mesh) {
    if (mesh.skinWeight) mesh.skinWeight->vertexWeights.resize(mesh.positions.size());
    if (!mesh.morphTargets) return;
    for (auto& target : mesh.morphTargets->targets) {
        if (!target) continue;
        conformList(target->positions, mesh.positions);
        conformList(target->normals, mesh.normals);
    }
}

}  // namespace ovo
