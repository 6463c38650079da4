#include <algorithm>
#include <cmath>

#include "model/mesh_preparation.h"
#include "model/vector_math.h"

namespace ovo {

namespace {
constexpr float kPreparedNormalLength = 0.95f;
}

bool prepareMesh(const std::shared_ptr<Mesh>& mesh) {
    if (!compactMesh(mesh)) return false;

    const auto& normalIndices = mesh->normalIndices;
    if (!mesh->normals.empty() &&
        std::any_of(normalIndices.begin(), normalIndices.end(), [](int i) { return i < 0; })) {
        // A mesh whose corners do not all have a normal gets wholly new ones.
        mesh->normals.clear();
    }
    if (mesh->normals.empty() && !computeNormals(mesh)) return false;

    if (!unifyVertexIndices(mesh)) return false;

    for (auto& n : mesh->normals) {
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // Every normal is of unit length here; the guard only keeps a NaN or a
        // zero vector from spreading.
        n = length > kNormalLengthGuard ? n * (1.0f / length) * kPreparedNormalLength
                                        : kDefaultNormal * kPreparedNormalLength;
    }
    return true;
}

}  // namespace ovo
