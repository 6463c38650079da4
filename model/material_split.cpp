/*
 * Splits a node whose mesh uses several material slots into one node per slot that has faces.
 * Faces are first counted per slot so each part's lists are reserved exactly, then copied into the
 * part meshes with material id 0. For each non-empty part, three UsedElements (positions,
 * texcoords, normals) renumber its index lists and copy only the source elements those lists name,
 * and positions also drive the skin weights and morph-target positions. The same three objects
 * serve every part in turn, because each renumber leaves its scratch table back at -1. Each part
 * node gets a numbered name and path that skips taken paths, the source's matrix and visibility,
 * and a copy of the source mesh's box.
 */
#include "model/material_split.h"

#include <algorithm>
#include <cstddef>

#include "model/material.h"
#include "model/mesh.h"
#include "model/mesh_bound.h"

namespace ovo {

namespace {

// The elements of a source list that a part's index list names, renumbered in their source
// order, with the part's indices changed to match: what compacting a part that held the whole
// list would leave, without copying the whole list into every part first. Negative indices stay;
// indices beyond the list become -1.
class UsedElements {
public:
    explicit UsedElements(std::size_t sourceCount) : newIndex(sourceCount, -1) {}

    // First pass marks each in-range index once and records it; sorting then gives source order
    // and each index's rank becomes its new number. Example: indices {7, 3, 7, 5} give used {3, 5,
    // 7} and indices {2, 0, 2, 1}.
    void renumber(std::vector<int>& indices) {
        used.clear();
        for (int i : indices) {
            if (i >= 0 && static_cast<std::size_t>(i) < newIndex.size() && newIndex[i] == -1) {
                newIndex[i] = 0;
                used.push_back(i);
            }
        }
        std::sort(used.begin(), used.end());
        for (std::size_t k = 0; k < used.size(); ++k) newIndex[used[k]] = static_cast<int>(k);
        for (int& i : indices) {
            if (i < 0) continue;
            i = static_cast<std::size_t>(i) < newIndex.size() ? newIndex[i] : -1;
        }
        // Resetting the marks is needed for the next part: the first pass only records an index
        // whose entry is still -1.
        for (int i : used) newIndex[i] = -1;
    }

    template <typename T>
    std::vector<T> copy(const std::vector<T>& list) const {
        std::vector<T> kept;
        kept.reserve(used.size());
        // Used indices beyond this list are skipped, so a shorter list (such as a morph target's)
        // gives fewer entries rather than reading past its end.
        for (int i : used) {
            if (static_cast<std::size_t>(i) < list.size()) kept.push_back(list[i]);
        }
        return kept;
    }

    // Skin weights the same way: the used vertices that the table holds, in source order.
    VertexWeights copy(const VertexWeights& weights) const {
        // Because used is ascending, the indices inside the weight table all come first and
        // partition_point finds where they end; gather gets that count and the source index of
        // each k-th one.
        const auto inside = std::partition_point(used.begin(), used.end(), [&](int i) {
            return static_cast<std::size_t>(i) < weights.size();
        });
        return weights.gather(static_cast<std::size_t>(inside - used.begin()),
                              [&](std::size_t k) { return used[k]; });
    }

private:
    std::vector<int> newIndex;  // -1 everywhere between parts
    std::vector<int> used;      // source indices the last part names, ascending
};

// Positions must be renumbered before skin weights and morph positions are copied, since those
// copies use the positions' used list.
void copyVertexData(const Mesh& source, Mesh& part, UsedElements& positions, UsedElements& texcoords,
                    UsedElements& normals) {
    part.name = source.name;
    positions.renumber(part.positionIndices);
    part.positions = positions.copy(source.positions);
    if (source.skinWeight) {
        part.skinWeight->name = source.skinWeight->name;
        part.skinWeight->jointNames = source.skinWeight->jointNames;
        part.skinWeight->bindMatrices = source.skinWeight->bindMatrices;
        part.skinWeight->shapeBindMatrix = source.skinWeight->shapeBindMatrix;
        part.skinWeight->vertexWeights = positions.copy(source.skinWeight->vertexWeights);
    }
    // An empty index list does not count as having no texcoords; when every index is negative, or
    // the source has none, the part's texcoords stay empty and its texcoord indices are left as
    // copied.
    const bool noTexcoords = !part.texcoordIndices.empty() &&
                             std::all_of(part.texcoordIndices.begin(), part.texcoordIndices.end(),
                                         [](int i) { return i < 0; });
    if (!noTexcoords && !source.texcoords.empty()) {
        texcoords.renumber(part.texcoordIndices);
        part.texcoords = texcoords.copy(source.texcoords);
    }
    if (!source.normals.empty()) {
        normals.renumber(part.normalIndices);
        part.normals = normals.copy(source.normals);
    }
    if (source.morphTargets) {
        for (const auto& target : source.morphTargets->targets) {
            auto copied = std::make_shared<MorphTarget>();
            if (target) {
                copied->positions = positions.copy(target->positions);
                // Without source normals the normals table was never renumbered, so the target's
                // normals are taken whole.
                copied->normals = source.normals.empty() ? target->normals : normals.copy(target->normals);
            }
            // A null target still adds an empty target, which keeps targets, weights and names the
            // same length.
            part.morphTargets->targets.push_back(copied);
        }
        part.morphTargets->weights = source.morphTargets->weights;
        part.morphTargets->names = source.morphTargets->names;
    }
}

}  // namespace

std::vector<std::shared_ptr<Node>> splitByMaterial(const std::shared_ptr<Node>& node,
                                                   const PathTakenTest& isPathTaken) {
    const std::size_t slotCount = node->getMaterials().size();
    // With zero slots no face falls in range, so no part is made and the list comes back empty.
    if (slotCount == 1) return {node};

    std::vector<std::shared_ptr<Node>> result;
    const auto& source = node->getMesh();
    if (!source) return result;

    std::vector<std::shared_ptr<Mesh>> parts(slotCount);
    for (auto& part : parts) {
        part = std::make_shared<Mesh>();
        if (source->skinWeight) part->skinWeight = std::make_shared<SkinWeight>();
        if (source->morphTargets) part->morphTargets = std::make_shared<MorphTargets>();
    }

    // Every part's lists sized exactly before they are filled.
    {
        std::vector<std::size_t> faces(slotCount, 0), corners(slotCount, 0);
        for (std::size_t face = 0; face < source->faceVertexCounts.size(); ++face) {
            const int material = source->faceMaterialIds[face];
            // Faces whose material id is outside the slots go into no part.
            if (material < 0 || static_cast<std::size_t>(material) >= slotCount) continue;
            ++faces[material];
            corners[material] += source->faceVertexCounts[face];
        }
        for (std::size_t slot = 0; slot < slotCount; ++slot) {
            Mesh& part = *parts[slot];
            part.faceVertexCounts.reserve(faces[slot]);
            part.faceMaterialIds.reserve(faces[slot]);
            part.positionIndices.reserve(corners[slot]);
            part.texcoordIndices.reserve(corners[slot]);
            part.normalIndices.reserve(corners[slot]);
        }
    }

    std::size_t offset = 0;
    for (std::size_t face = 0; face < source->faceVertexCounts.size(); ++face) {
        const std::uint8_t count = source->faceVertexCounts[face];
        const int material = source->faceMaterialIds[face];
        if (material >= 0 && static_cast<std::size_t>(material) < slotCount) {
            Mesh& part = *parts[material];
            part.faceVertexCounts.push_back(count);
            // Each part node holds a single material, so every face points at slot 0.
            part.faceMaterialIds.push_back(0);
            for (std::size_t c = offset; c < offset + count; ++c) {
                part.positionIndices.push_back(source->positionIndices[c]);
                part.texcoordIndices.push_back(source->texcoordIndices[c]);
                part.normalIndices.push_back(source->normalIndices[c]);
            }
        }
        // The offset advances over skipped faces too, so corners stay lined up with their faces.
        offset += count;
    }

    const glm::mat4 sourceMatrix = node->getTransform()->getMatrix();
    UsedElements positions(source->positions.size()), texcoords(source->texcoords.size()),
        normals(source->normals.size());
    // Every part starts with the source mesh's box; it is measured once, not once per part.
    const std::shared_ptr<Bound> sourceBound = computeBound(source, glm::mat4(1.0f));
    int number = 0;
    for (std::size_t slot = 0; slot < slotCount; ++slot) {
        auto& part = parts[slot];
        // Slots without faces make no node and use no number, so the numbers have no gaps for
        // them.
        if (part->faceVertexCounts.empty()) continue;
        copyVertexData(*source, *part, positions, texcoords, normals);

        ++number;
        while (isPathTaken && isPathTaken(node->getPath() + "_" + std::to_string(number))) ++number;
        const std::string suffix = "_" + std::to_string(number);
        auto partNode = std::make_shared<Node>();
        partNode->setMesh(part);
        partNode->addMaterial(node->getMaterials()[slot]);
        partNode->setName(node->getName() + suffix);
        partNode->setPath(node->getPath() + suffix);
        partNode->setSourcePath(node->getPath());
        partNode->setVisibility(node->isVisible());
        // Parts keep the source's local matrix, so they stand where the source mesh stood.
        partNode->getTransform()->setMatrix(sourceMatrix);
        // Every part gets its own copy of the source mesh's box, not a box measured from its own
        // faces.
        partNode->setBound(std::make_shared<Bound>(*sourceBound));
        result.push_back(partNode);
    }
    return result;
}

}  // namespace ovo
