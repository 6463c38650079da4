#include <algorithm>
#include <cstddef>

#include "model/mesh_preparation.h"
#include "model/morph_target_conform.h"
#include "model/vector_math.h"

namespace ovo {

namespace {

// New index of every element that some non-negative entry of indices names,
// -1 for the others; kept elements keep their order.
std::vector<int> renumberUsed(const std::vector<int>& indices, std::size_t elementCount, std::size_t& keptCount) {
    std::vector<int> newIndex(elementCount, -1);
    for (int i : indices) {
        if (i >= 0 && static_cast<std::size_t>(i) < elementCount) newIndex[i] = 0;
    }
    int next = 0;
    for (int& slot : newIndex) {
        if (slot == 0) slot = next++;
    }
    keptCount = static_cast<std::size_t>(next);
    return newIndex;
}

// Moves the kept elements down over the removed ones, in place: a kept element never moves up.
// Elements beyond newIndex are dropped.
template <typename T>
void keepUsed(std::vector<T>& list, const std::vector<int>& newIndex, std::size_t kept) {
    if (kept == newIndex.size() && list.size() == newIndex.size()) return;  // all kept
    const std::size_t count = std::min(newIndex.size(), list.size());
    std::size_t write = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (newIndex[i] < 0) continue;
        if (write != i) list[write] = std::move(list[i]);
        ++write;
    }
    list.resize(write);
}

// Negative entries stay as they are; entries beyond the list (never produced by
// the readers) become -1 rather than pointing at some other element.
// When every element is kept the numbering is the identity and only such entries change.
void applyRenumbering(std::vector<int>& indices, const std::vector<int>& newIndex, std::size_t kept) {
    if (kept == newIndex.size()) {
        for (int& i : indices) {
            if (i >= 0 && static_cast<std::size_t>(i) >= newIndex.size()) i = -1;
        }
        return;
    }
    for (int& i : indices) {
        if (i < 0) continue;
        i = static_cast<std::size_t>(i) < newIndex.size() ? newIndex[i] : -1;
    }
}

void compactPositions(Mesh& mesh) {
    std::size_t kept = 0;
    const auto newIndex = renumberUsed(mesh.positionIndices, mesh.positions.size(), kept);
    keepUsed(mesh.positions, newIndex, kept);
    if (mesh.skinWeight) {
        auto& weights = mesh.skinWeight->vertexWeights;
        if (kept != newIndex.size() || weights.size() != newIndex.size()) weights.keepMarked(newIndex);
    }
    if (mesh.morphTargets) {
        for (auto& target : mesh.morphTargets->targets) {
            if (target) keepUsed(target->positions, newIndex, kept);
        }
    }
    applyRenumbering(mesh.positionIndices, newIndex, kept);
}

void compactTexcoords(Mesh& mesh) {
    const auto& indices = mesh.texcoordIndices;
    if (!indices.empty() && std::all_of(indices.begin(), indices.end(), [](int i) { return i < 0; })) {
        mesh.texcoords.clear();
    }
    if (mesh.texcoords.empty()) {
        mesh.texcoordIndices.assign(mesh.positionIndices.size(), -1);
        return;
    }
    std::size_t kept = 0;
    const auto newIndex = renumberUsed(mesh.texcoordIndices, mesh.texcoords.size(), kept);
    keepUsed(mesh.texcoords, newIndex, kept);
    applyRenumbering(mesh.texcoordIndices, newIndex, kept);
}

void compactNormals(Mesh& mesh) {
    if (mesh.normals.empty()) {
        mesh.normalIndices.assign(mesh.positionIndices.size(), -1);
        return;
    }
    for (auto& n : mesh.normals) n = normalizedOrDefault(n);
    std::size_t kept = 0;
    const auto newIndex = renumberUsed(mesh.normalIndices, mesh.normals.size(), kept);
    keepUsed(mesh.normals, newIndex, kept);
    if (mesh.morphTargets) {
        for (auto& target : mesh.morphTargets->targets) {
            if (target) keepUsed(target->normals, newIndex, kept);
        }
    }
    applyRenumbering(mesh.normalIndices, newIndex, kept);
}

}  // namespace

std::size_t dropFacesOutsidePositions(Mesh& mesh) {
    const std::size_t positionCount = mesh.positions.size();
    const std::size_t cornerCount = mesh.positionIndices.size();
    auto outside = [&](int p) { return p < 0 || static_cast<std::size_t>(p) >= positionCount; };
    if (std::none_of(mesh.positionIndices.begin(), mesh.positionIndices.end(), outside)) return 0;

    auto at = [](const std::vector<int>& list, std::size_t c) { return c < list.size() ? list[c] : -1; };
    std::vector<std::uint8_t> counts;
    std::vector<int> materials, positions, texcoords, normals;
    std::size_t dropped = 0;
    std::size_t offset = 0;
    for (std::size_t face = 0; face < mesh.faceVertexCounts.size(); ++face) {
        const std::uint8_t count = mesh.faceVertexCounts[face];
        bool keep = offset + count <= cornerCount;
        for (std::size_t c = offset; keep && c < offset + count; ++c) keep = !outside(mesh.positionIndices[c]);
        if (keep) {
            counts.push_back(count);
            materials.push_back(face < mesh.faceMaterialIds.size() ? mesh.faceMaterialIds[face] : 0);
            for (std::size_t c = offset; c < offset + count; ++c) {
                positions.push_back(mesh.positionIndices[c]);
                texcoords.push_back(at(mesh.texcoordIndices, c));
                normals.push_back(at(mesh.normalIndices, c));
            }
        } else {
            ++dropped;
        }
        offset += count;
    }
    mesh.faceVertexCounts = std::move(counts);
    mesh.faceMaterialIds = std::move(materials);
    mesh.positionIndices = std::move(positions);
    mesh.texcoordIndices = std::move(texcoords);
    mesh.normalIndices = std::move(normals);
    return dropped;
}

bool compactMesh(const std::shared_ptr<Mesh>& mesh) {
    conformDeformersToMesh(*mesh);
    // A corner outside the positions would turn into index -1 here, and the normals
    // computed afterwards would be read from before the start of the list.
    dropFacesOutsidePositions(*mesh);
    compactPositions(*mesh);
    compactTexcoords(*mesh);
    compactNormals(*mesh);
    return true;
}

}  // namespace ovo
