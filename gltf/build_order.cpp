#include <cstddef>
#include <cstring>
#include <map>
#include <memory>

#include <glm/gtc/type_ptr.hpp>

#include "gltf/draco_queue.h"
#include "gltf/object_register.h"
#include "model/animation.h"
#include "model/mesh.h"
#include "model/node.h"

namespace ovo::gltf {

namespace {

// At most the bytes that the plain attributes of a mesh take in the buffer.
size_t plainMeshBytes(const std::shared_ptr<ovo::Mesh>& mesh) {
    if (!mesh) return 0;
    size_t bytes = mesh->positionIndices.size() * sizeof(uint32_t) + mesh->normals.size() * 3 * sizeof(float) +
                   mesh->positions.size() * 3 * sizeof(float) + mesh->texcoords.size() * 2 * sizeof(float);
    if (mesh->skinWeight) bytes += mesh->skinWeight->vertexWeights.size() * 4 * (sizeof(uint16_t) + sizeof(float));
    if (mesh->morphTargets) {
        for (const auto& target : mesh->morphTargets->targets) {
            if (target) bytes += (target->positions.size() + target->normals.size()) * 3 * sizeof(float);
        }
    }
    return bytes;
}

}  // namespace

void ObjectRegister::buildAll(const std::shared_ptr<ovo::Node>& root, bool writePlain, bool dracoDeclared) {
    if (!root) return;
    std::vector<NodePair> pairs;
    collectNodes(pairs, root);

    for (const auto& sceneSkin : root->getSkins()) addSkin(sceneSkin);

    if (writePlain) {
        // The meshes' data is written into the buffer one attribute after the other; room for all
        // of it at once spares copying the growing buffer.
        size_t meshBytes = 0;
        for (const auto& pair : pairs) meshBytes += plainMeshBytes(pair.second ? pair.second->getMesh() : nullptr);
        if (meshBytes > 0) reserveBufferBytes(meshBytes);
    }

    const bool compress = !writePlain && dracoDeclared;
    std::unique_ptr<DracoEncodeQueue> queue;
    if (compress) {
        std::size_t compressed = 0;
        for (const auto& pair : pairs) {
            const auto& mesh = pair.second->getMesh();
            if (mesh && !mesh->morphTargets) ++compressed;
        }
        const int threads = DracoEncodeQueue::threadsFor(compressed);
        if (threads > 1) queue = std::make_unique<DracoEncodeQueue>(*this, threads, 2 * static_cast<std::size_t>(threads));
    }
    // How many nodes still have each mesh to write, when the lists are let go after the last.
    std::map<const ovo::Mesh*, std::size_t> nodesLeft;
    if (letGoOfSceneMeshLists) {
        for (const auto& pair : pairs) {
            if (pair.second && pair.second->getMesh()) ++nodesLeft[pair.second->getMesh().get()];
        }
    }
    dracoQueue = queue.get();
    try {
        for (const auto& [writerNode, sceneNode] : pairs) {
            const auto& sceneMesh = sceneNode ? sceneNode->getMesh() : nullptr;
            const bool lastUse = letGoOfSceneMeshLists && sceneMesh && --nodesLeft[sceneMesh.get()] == 0;
            if (writePlain) {
                addMesh(writerNode, sceneNode, false, lastUse);
            } else if (dracoDeclared) {
                addMesh(writerNode, sceneNode, true, lastUse);
            }
        }
        if (queue) queue->placeAll();
    } catch (...) {
        dracoQueue = nullptr;
        // The encodings queued before the mesh that failed came first; one of them that failed
        // too is the failure to report.
        if (queue && !queue->failed()) queue->placeAll();
        throw;
    }
    dracoQueue = nullptr;

    for (const auto& sceneAnimation : root->getAnimations()) addAnimation(sceneAnimation);
}

std::shared_ptr<Node> ObjectRegister::collectNodes(std::vector<NodePair>& pairs,
                                                   const std::shared_ptr<ovo::Node>& sceneNode) {
    auto node = addNode(sceneNode);
    pairs.emplace_back(node, sceneNode);
    for (const auto& child : sceneNode->getChildren()) {
        if (child) node->children.push_back(collectNodes(pairs, child));
    }
    return node;
}

std::shared_ptr<Node> ObjectRegister::addNode(const std::shared_ptr<ovo::Node>& sceneNode) {
    auto node = std::make_shared<Node>(sceneNode->getName(), static_cast<int>(nodes.size()));
    node->uniqueName = sceneNode->getPath();
    const auto& transform = sceneNode->getTransform();
    if (transform && transform->isTRS()) {
        node->transform->setTRS(transform->getTranslation(), transform->getRotation(), transform->getScale());
    } else if (transform) {
        const glm::mat4 m = transform->getMatrix();
        std::memcpy(node->transform->matrix, glm::value_ptr(m), sizeof(node->transform->matrix));
    }
    nodesByName[node->uniqueName] = node;
    nodes.push_back(node);
    return node;
}

}  // namespace ovo::gltf
