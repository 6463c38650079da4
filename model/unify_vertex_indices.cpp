#include <algorithm>
#include <cstddef>
#include <tuple>

#include "model/mesh_preparation.h"
#include "model/vector_math.h"

namespace ovo {

namespace {

struct CornerKey {
    int position;
    int texcoord;
    int normal;
    int corner;
};

bool keyLess(const CornerKey& a, const CornerKey& b) {
    return std::tie(a.position, a.texcoord, a.normal) < std::tie(b.position, b.texcoord, b.normal);
}

bool sameKey(const CornerKey& a, const CornerKey& b) {
    return a.position == b.position && a.texcoord == b.texcoord && a.normal == b.normal;
}

int indexAt(const std::vector<int>& list, std::size_t corner) {
    return corner < list.size() ? list[corner] : -1;
}

// Corners ordered by their (position, texcoord, normal) key. A counting sort by
// position index does most of the work in linear time; only corners sharing a
// position are compared, so the order is exactly the ascending key order.
// Position indices outside the position list (never produced by the readers)
// go to a first bucket (negative) or a last one (too large), sorted in full.
std::vector<CornerKey> cornersInKeyOrder(const Mesh& mesh, std::size_t cornerCount) {
    const std::size_t positionCount = mesh.positions.size();
    const std::size_t lowBucket = 0;
    const std::size_t highBucket = positionCount + 1;
    auto bucketOf = [&](int p) -> std::size_t {
        if (p < 0) return lowBucket;
        if (static_cast<std::size_t>(p) >= positionCount) return highBucket;
        return static_cast<std::size_t>(p) + 1;
    };

    std::vector<std::size_t> start(positionCount + 3, 0);
    for (std::size_t c = 0; c < cornerCount; ++c) ++start[bucketOf(mesh.positionIndices[c]) + 1];
    for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];

    std::vector<CornerKey> keys(cornerCount);
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (std::size_t c = 0; c < cornerCount; ++c) {
        const int p = mesh.positionIndices[c];
        keys[fill[bucketOf(p)]++] = {p, indexAt(mesh.texcoordIndices, c), indexAt(mesh.normalIndices, c),
                                     static_cast<int>(c)};
    }
    for (std::size_t b = 0; b + 1 < start.size(); ++b) {
        const auto first = keys.begin() + static_cast<std::ptrdiff_t>(start[b]);
        const auto last = keys.begin() + static_cast<std::ptrdiff_t>(start[b + 1]);
        if (last - first > 1) std::sort(first, last, keyLess);
    }
    return keys;
}

}  // namespace

bool unifyVertexIndices(const std::shared_ptr<Mesh>& mesh) {
    // The position list decides the corner count: it is the one list every
    // corner has, also on meshes that never went through compaction.
    const std::size_t cornerCount = mesh->positionIndices.size();
    const auto keys = cornersInKeyOrder(*mesh, cornerCount);

    std::vector<int> vertexOfCorner(cornerCount);
    std::vector<const CornerKey*> vertexKeys;
    vertexKeys.reserve(cornerCount);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i == 0 || !sameKey(keys[i], keys[i - 1])) vertexKeys.push_back(&keys[i]);
        vertexOfCorner[keys[i].corner] = static_cast<int>(vertexKeys.size() - 1);
    }
    const std::size_t vertexCount = vertexKeys.size();

    const Mesh& m = *mesh;
    auto inRange = [](int i, std::size_t size) { return i >= 0 && static_cast<std::size_t>(i) < size; };

    std::vector<glm::vec3> positions(vertexCount);
    std::vector<glm::vec2> texcoords(vertexCount);
    std::vector<glm::vec3> normals(vertexCount);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const CornerKey& k = *vertexKeys[v];
        positions[v] = inRange(k.position, m.positions.size()) ? m.positions[k.position] : glm::vec3(0.0f);
        texcoords[v] = inRange(k.texcoord, m.texcoords.size()) ? m.texcoords[k.texcoord] : glm::vec2(0.0f);
        normals[v] = inRange(k.normal, m.normals.size()) ? m.normals[k.normal] : kDefaultNormal;
    }

    if (mesh->skinWeight) {
        auto& oldWeights = mesh->skinWeight->vertexWeights;
        std::vector<std::map<std::string, float>> weights(vertexCount);
        for (std::size_t v = 0; v < vertexCount; ++v) {
            const int p = vertexKeys[v]->position;
            if (!inRange(p, oldWeights.size())) continue;
            // The vertices of one position are neighbours in key order: the
            // last of them takes the map over, the others copy it.
            const bool lastOfPosition = v + 1 == vertexCount || vertexKeys[v + 1]->position != p;
            if (lastOfPosition) {
                weights[v] = std::move(oldWeights[p]);
            } else {
                weights[v] = oldWeights[p];
            }
        }
        oldWeights = std::move(weights);
    }

    if (mesh->morphTargets && !mesh->morphTargets->targets.empty()) {
        for (auto& oldTarget : mesh->morphTargets->targets) {
            auto target = std::make_shared<MorphTarget>();
            target->positions.resize(vertexCount);
            target->normals.resize(vertexCount);
            for (std::size_t v = 0; v < vertexCount; ++v) {
                const CornerKey& k = *vertexKeys[v];
                // A target without a value here does not move the vertex.
                target->positions[v] = oldTarget && inRange(k.position, oldTarget->positions.size())
                                           ? oldTarget->positions[k.position]
                                           : positions[v];
                target->normals[v] = oldTarget && inRange(k.normal, oldTarget->normals.size())
                                         ? oldTarget->normals[k.normal]
                                         : kDefaultNormal;
            }
            oldTarget = std::move(target);
        }
    }

    mesh->positionIndices = vertexOfCorner;
    mesh->normalIndices = vertexOfCorner;
    mesh->texcoordIndices = std::move(vertexOfCorner);
    mesh->positions = std::move(positions);
    mesh->texcoords = std::move(texcoords);
    mesh->normals = std::move(normals);
    return true;
}

}  // namespace ovo
