#include "model/material_split.h"

#include <cstddef>

#include "model/material.h"
#include "model/mesh.h"
#include "model/mesh_bound.h"

namespace ovo {

namespace {

void copyVertexData(const Mesh& source, Mesh& part) {
    part.name = source.name;
    part.positions = source.positions;
    part.texcoords = source.texcoords;
    part.normals = source.normals;
    if (source.skinWeight) *part.skinWeight = *source.skinWeight;
    if (source.morphTargets) {
        for (const auto& target : source.morphTargets->targets) {
            part.morphTargets->targets.push_back(target ? std::make_shared<MorphTarget>(*target)
                                                        : std::make_shared<MorphTarget>());
        }
        part.morphTargets->weights = source.morphTargets->weights;
        part.morphTargets->names = source.morphTargets->names;
    }
}

}  // namespace

std::vector<std::shared_ptr<Node>> splitByMaterial(const std::shared_ptr<Node>& node,
                                                   const PathTakenTest& isPathTaken) {
    const std::size_t slotCount = node->getMaterials().size();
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

    std::size_t offset = 0;
    for (std::size_t face = 0; face < source->faceVertexCounts.size(); ++face) {
        const std::uint8_t count = source->faceVertexCounts[face];
        const int material = source->faceMaterialIds[face];
        if (material >= 0 && static_cast<std::size_t>(material) < slotCount) {
            Mesh& part = *parts[material];
            part.faceVertexCounts.push_back(count);
            part.faceMaterialIds.push_back(0);
            for (std::size_t c = offset; c < offset + count; ++c) {
                part.positionIndices.push_back(source->positionIndices[c]);
                part.texcoordIndices.push_back(source->texcoordIndices[c]);
                part.normalIndices.push_back(source->normalIndices[c]);
            }
        }
        offset += count;
    }

    const glm::mat4 sourceMatrix = node->getTransform()->getMatrix();
    int number = 0;
    for (std::size_t slot = 0; slot < slotCount; ++slot) {
        auto& part = parts[slot];
        if (part->faceVertexCounts.empty()) continue;
        copyVertexData(*source, *part);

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
        partNode->getTransform()->setMatrix(sourceMatrix);
        partNode->setBound(computeBound(source, glm::mat4(1.0f)));
        result.push_back(partNode);
    }
    return result;
}

}  // namespace ovo
