// One register per written document: every writer record (writer_records.h) in glTF index order,
// and the single buffer that becomes the .bin file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gltf/writer_records.h"

namespace ovo {
class Animation;
class Mesh;
class Node;
class Skin;
class Texture;
}  // namespace ovo

namespace ovo::gltf {

class DracoEncodeQueue;

// A writer node with the scene node it was made from, in creation order.
using NodePair = std::pair<std::shared_ptr<Node>, std::shared_ptr<ovo::Node>>;

class ObjectRegister {
public:
    // The single buffer, created on the first call.
    std::shared_ptr<Buffer> getBuffer();

    // Appends the raw bytes of values to the buffer (no padding) and returns the new view,
    // which is the last element of bufferViews. target is 34962, 34963 or -1.
    std::shared_ptr<BufferView> addBufferView(const std::vector<uint16_t>& values, int target);
    std::shared_ptr<BufferView> addBufferView(const std::vector<uint32_t>& values, int target);
    std::shared_ptr<BufferView> addBufferView(const std::vector<float>& values, int target);
    // Appends byteCount bytes to the buffer for the caller to fill and returns the new view; the
    // bytes start at buffer->data.data() + view->byteOffset and stay there until the next append.
    std::shared_ptr<BufferView> addBufferView(size_t byteCount, int target);
    // Makes room in the buffer for byteCount more bytes, so that appending them moves nothing.
    void reserveBufferBytes(size_t byteCount);

    std::vector<std::shared_ptr<Animation>> getAnimations() const;

    // Creates every node, skin, mesh and animation record in the order that numbers the document:
    // nodes in pre-order, then skins, then meshes in node order, then animations.
    void buildAll(const std::shared_ptr<ovo::Node>& root, bool writePlain, bool dracoDeclared);
    std::shared_ptr<Node> collectNodes(std::vector<NodePair>& pairs, const std::shared_ptr<ovo::Node>& sceneNode);
    std::shared_ptr<Node> addNode(const std::shared_ptr<ovo::Node>& sceneNode);
    std::shared_ptr<Skin> addSkin(const std::shared_ptr<ovo::Skin>& sceneSkin);
    void addAnimation(const std::shared_ptr<ovo::Animation>& sceneAnimation);
    // An existing sampler with the texture's filter and wrap settings, or a new one.
    std::shared_ptr<TextureSampler> getTextureSampler(const std::shared_ptr<ovo::Texture>& texture);

    // The glTF mesh of sceneNode's mesh (nothing for a node without one). compress keeps the vertex
    // attributes for the Draco encoder instead of writing them to the buffer.
    // With letGoOfSceneMesh the scene mesh's lists are emptied (its name stays) once the records
    // and data are made, before its Draco encoding starts.
    void addMesh(const std::shared_ptr<Node>& writerNode, const std::shared_ptr<ovo::Node>& sceneNode, bool compress,
                 bool letGoOfSceneMesh = false);
    std::vector<std::shared_ptr<MorphTarget>> addMorphTargets(const std::shared_ptr<ovo::Mesh>& sceneMesh);

    // Encodes the mesh's kept attributes with Draco, appends the stream (padded to four bytes) to
    // the buffer and returns its view; empty when the encoding failed. Defined with the Draco glue.
    std::shared_ptr<BufferView> addDracoBufferView(const std::shared_ptr<Mesh>& mesh);
    // Appends an encoded stream (padded to four bytes) to the buffer and returns its view.
    std::shared_ptr<BufferView> addDracoStreamView(std::vector<std::uint8_t> stream);
    // Gives a compressed mesh its stream's view, or, when stream is null (the encoder refused the
    // mesh), plain views of its kept attributes; then drops the kept copies. Defined with addMesh.
    void placeDracoStream(const std::shared_ptr<Mesh>& mesh, std::vector<std::uint8_t>* stream);

    // While buildAll runs with compression: the encodings running side by side (else null).
    DracoEncodeQueue* dracoQueue = nullptr;
    // Set for a scene that is dropped after the write: buildAll empties each scene mesh's lists
    // once the last node of the mesh has its records and buffer data (or kept copies for Draco),
    // so that the scene's meshes and the buffer made from them are never both whole in memory.
    bool letGoOfSceneMeshLists = false;

    std::map<std::string, std::shared_ptr<Node>> nodesByName;  // Node::uniqueName -> node
    std::vector<std::shared_ptr<Node>> nodes;                  // node 0 is the scene root
    std::vector<std::shared_ptr<Mesh>> meshes;
    std::vector<std::shared_ptr<Accessor>> accessors;
    std::vector<std::shared_ptr<BufferView>> bufferViews;
    std::vector<std::shared_ptr<Buffer>> buffers;  // empty, or exactly one
    std::vector<std::shared_ptr<Skin>> skins;
    std::vector<std::shared_ptr<MorphTarget>> morphTargets;
    std::vector<std::shared_ptr<Animation>> animations;
    std::vector<std::shared_ptr<TextureSampler>> samplers;
    std::string name;  // stem of the .gltf file name; names the buffer and its .bin file
};

}  // namespace ovo::gltf
