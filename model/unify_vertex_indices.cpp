#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>

#include "model/mesh_preparation.h"
#include "model/vector_math.h"

namespace ovo {

namespace {

int indexAt(const std::vector<int>& list, std::size_t corner) {
    return corner < list.size() ? list[corner] : -1;
}

bool inRange(int i, std::size_t size) {
    return i >= 0 && static_cast<std::size_t>(i) < size;
}

// The top bit of an ordered corner marks the first corner of a key; corner numbers stay below it
// (index lists hold int).
constexpr std::uint32_t kFirstOfKey = 0x80000000u;
constexpr std::uint32_t kCornerBits = ~kFirstOfKey;

// Corners in ascending (position, texcoord, normal) key order, the first corner of every
// distinct key marked. A counting sort by position index does most of the work in linear time;
// only corners sharing a position are compared, so the order is exactly the ascending key order.
// Position indices outside the position list (never produced by the readers) go to a first
// bucket (negative) or a last one (too large), sorted in full.
struct KeyOrder {
    std::unique_ptr<std::uint32_t[]> corners;  // left uninitialised: every entry is written
    std::size_t vertexCount = 0;
};

// The (texcoord, normal) part of a key as one number that orders as the signed pair does.
std::uint64_t attributeKey(int t, int n) {
    return (std::uint64_t(std::uint32_t(t) ^ 0x80000000u) << 32) | (std::uint32_t(n) ^ 0x80000000u);
}

KeyOrder cornersInKeyOrder(const Mesh& mesh, std::size_t cornerCount) {
    const auto& P = mesh.positionIndices;
    const std::size_t positionCount = mesh.positions.size();
    const std::size_t highBucket = positionCount + 1;
    auto bucketOf = [&](int p) -> std::size_t {
        if (p < 0) return 0;
        if (static_cast<std::size_t>(p) >= positionCount) return highBucket;
        return static_cast<std::size_t>(p) + 1;
    };

    // end[b] is first the start of bucket b + 1, then, after the corners are placed, the end of
    // bucket b (placing moves each start up to its bucket's end).
    std::vector<std::size_t> end(positionCount + 3, 0);
    for (std::size_t c = 0; c < cornerCount; ++c) ++end[bucketOf(P[c]) + 1];
    for (std::size_t b = 1; b < end.size(); ++b) end[b] += end[b - 1];

    KeyOrder order;
    order.corners.reset(new std::uint32_t[cornerCount]);
    std::uint32_t* corners = order.corners.get();
    for (std::size_t c = 0; c < cornerCount; ++c) corners[end[bucketOf(P[c])]++] = static_cast<std::uint32_t>(c);

    auto attributesOf = [&](std::uint32_t c) {
        return attributeKey(indexAt(mesh.texcoordIndices, c), indexAt(mesh.normalIndices, c));
    };
    // Inside a bucket of one position the texcoord and normal indices decide; the two buckets
    // of positions outside the list compare the whole key.
    auto attributesLess = [&](std::uint32_t a, std::uint32_t b) { return attributesOf(a) < attributesOf(b); };
    auto keyLess = [&](std::uint32_t a, std::uint32_t b) {
        return P[a] != P[b] ? P[a] < P[b] : attributesOf(a) < attributesOf(b);
    };
    // Buckets of a few corners (the usual case: the corners around one position) are ordered
    // on a local copy of their keys, so each key is read from the index lists once.
    constexpr std::size_t kSmallBucket = 32;
    std::pair<std::uint64_t, std::uint32_t> local[kSmallBucket];
    std::size_t first = 0;
    for (std::size_t b = 0; b + 1 < end.size(); ++b) {
        const std::size_t last = end[b];
        const std::size_t count = last - first;
        const bool outside = b == 0 || b == highBucket;
        if (!outside && count <= kSmallBucket) {
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t c = corners[first + i];
                local[i] = {attributesOf(c), c};
            }
            for (std::size_t i = 1; i < count; ++i) {
                const auto value = local[i];
                std::size_t j = i;
                for (; j > 0 && value.first < local[j - 1].first; --j) local[j] = local[j - 1];
                local[j] = value;
            }
            for (std::size_t i = 0; i < count; ++i) {
                const bool newKey = i == 0 || local[i].first != local[i - 1].first;
                corners[first + i] = local[i].second | (newKey ? kFirstOfKey : 0u);
                if (newKey) ++order.vertexCount;
            }
            first = last;
            continue;
        }
        if (count > 1) {
            if (outside) {
                std::sort(corners + first, corners + last, keyLess);
            } else {
                std::sort(corners + first, corners + last, attributesLess);
            }
        }
        std::uint64_t previous = 0;
        for (std::size_t i = first; i < last; ++i) {
            const std::uint64_t attributes = attributesOf(corners[i]);
            const bool newKey = i == first || attributes != previous ||
                                (outside && P[corners[i]] != P[corners[i - 1] & kCornerBits]);
            previous = attributes;
            if (newKey) {
                corners[i] |= kFirstOfKey;
                ++order.vertexCount;
            }
        }
        first = last;
    }
    return order;
}

// Every corner's three indices are the same and every position is used: the key order numbers
// each vertex as its position, so unification keeps the index lists and every position, and only
// brings the other per-vertex lists to one entry per position.
bool isUnifiedAlready(const Mesh& mesh, std::size_t cornerCount) {
    if (mesh.texcoordIndices.size() != cornerCount || mesh.normalIndices.size() != cornerCount) return false;
    if (mesh.positionIndices != mesh.texcoordIndices || mesh.positionIndices != mesh.normalIndices) return false;
    const std::size_t positionCount = mesh.positions.size();
    std::vector<bool> used(positionCount, false);
    std::size_t usedCount = 0;
    for (int p : mesh.positionIndices) {
        if (!inRange(p, positionCount)) return false;
        if (!used[static_cast<std::size_t>(p)]) {
            used[static_cast<std::size_t>(p)] = true;
            ++usedCount;
        }
    }
    return usedCount == positionCount;
}

// A target for the new vertices: its own lists when no other mesh holds it, a copy otherwise,
// so that no target object is shared between meshes after unification.
std::shared_ptr<MorphTarget> takeOver(std::shared_ptr<MorphTarget>& old) {
    auto target = std::make_shared<MorphTarget>();
    if (old) {
        if (old.use_count() == 1) {
            target->positions = std::move(old->positions);
            target->normals = std::move(old->normals);
        } else {
            target->positions = old->positions;
            target->normals = old->normals;
        }
    }
    return target;
}

void keepUnified(Mesh& mesh) {
    const std::size_t vertexCount = mesh.positions.size();
    mesh.texcoords.resize(vertexCount, glm::vec2(0.0f));
    mesh.normals.resize(vertexCount, kDefaultNormal);
    if (mesh.skinWeight) mesh.skinWeight->vertexWeights.resize(vertexCount);
    if (mesh.morphTargets) {
        for (auto& old : mesh.morphTargets->targets) {
            auto target = takeOver(old);
            // A target without a value here does not move the vertex.
            const std::size_t had = std::min(target->positions.size(), vertexCount);
            target->positions.resize(vertexCount);
            std::copy(mesh.positions.begin() + static_cast<std::ptrdiff_t>(had), mesh.positions.end(),
                      target->positions.begin() + static_cast<std::ptrdiff_t>(had));
            target->normals.resize(vertexCount, kDefaultNormal);
            old = std::move(target);
        }
    }
}

}  // namespace

bool unifyVertexIndices(const std::shared_ptr<Mesh>& mesh) {
    Mesh& m = *mesh;
    // The position list decides the corner count: it is the one list every
    // corner has, also on meshes that never went through compaction.
    const std::size_t cornerCount = m.positionIndices.size();
    if (isUnifiedAlready(m, cornerCount)) {
        keepUnified(m);
        return true;
    }

    const KeyOrder order = cornersInKeyOrder(m, cornerCount);
    const std::size_t vertexCount = order.vertexCount;

    std::vector<glm::vec3> positions;
    std::vector<glm::vec2> texcoords;
    std::vector<glm::vec3> normals;
    positions.reserve(vertexCount);
    texcoords.reserve(vertexCount);
    normals.reserve(vertexCount);
    std::vector<int> positionOfVertex;
    if (m.skinWeight) positionOfVertex.reserve(vertexCount);
    std::vector<std::shared_ptr<MorphTarget>> targets;
    const bool hasTargets = m.morphTargets && !m.morphTargets->targets.empty();
    if (hasTargets) {
        for (std::size_t i = 0; i < m.morphTargets->targets.size(); ++i) {
            auto target = std::make_shared<MorphTarget>();
            target->positions.reserve(vertexCount);
            target->normals.reserve(vertexCount);
            targets.push_back(std::move(target));
        }
    }

    // The vertex numbers go into the texcoord list as soon as a corner's key is read (when that
    // list has an entry per corner), so no further corner-sized list is needed.
    std::vector<int> vertexOfCorner;
    const bool writeInPlace = m.texcoordIndices.size() == cornerCount;
    if (!writeInPlace) vertexOfCorner.resize(cornerCount);
    std::vector<int>& out = writeInPlace ? m.texcoordIndices : vertexOfCorner;

    int vertex = -1;
    for (std::size_t i = 0; i < cornerCount; ++i) {
        const std::uint32_t entry = order.corners[i];
        const std::size_t c = entry & kCornerBits;
        if (entry & kFirstOfKey) {
            ++vertex;
            const int p = m.positionIndices[c];
            const int t = indexAt(m.texcoordIndices, c);
            const int n = indexAt(m.normalIndices, c);
            positions.push_back(inRange(p, m.positions.size()) ? m.positions[p] : glm::vec3(0.0f));
            texcoords.push_back(inRange(t, m.texcoords.size()) ? m.texcoords[t] : glm::vec2(0.0f));
            normals.push_back(inRange(n, m.normals.size()) ? m.normals[n] : kDefaultNormal);
            if (m.skinWeight) positionOfVertex.push_back(p);
            for (std::size_t k = 0; k < targets.size(); ++k) {
                const auto& old = m.morphTargets->targets[k];
                // A target without a value here does not move the vertex.
                targets[k]->positions.push_back(old && inRange(p, old->positions.size()) ? old->positions[p]
                                                                                         : positions.back());
                targets[k]->normals.push_back(old && inRange(n, old->normals.size()) ? old->normals[n]
                                                                                     : kDefaultNormal);
            }
        }
        out[c] = vertex;
    }

    if (m.skinWeight) {
        auto& weights = m.skinWeight->vertexWeights;
        weights = weights.gather(vertexCount, [&](std::size_t v) { return positionOfVertex[v]; });
    }
    if (hasTargets) m.morphTargets->targets = std::move(targets);

    if (!writeInPlace) m.texcoordIndices = std::move(vertexOfCorner);
    m.positionIndices.assign(m.texcoordIndices.begin(), m.texcoordIndices.end());
    m.normalIndices.assign(m.texcoordIndices.begin(), m.texcoordIndices.end());
    m.positions = std::move(positions);
    m.texcoords = std::move(texcoords);
    m.normals = std::move(normals);
    return true;
}

}  // namespace ovo
