/*
 * Encodes a mesh with Draco and appends the stream to the register's buffer as a new buffer view.
 * The view's offset is the buffer's size before the append, and its index is the number of views
 * already registered.
 */
#include <cstdint>
#include <utility>
#include <vector>

#include "gltf/draco_encoder.h"
#include "gltf/object_register.h"

namespace ovo::gltf {

// Returns null when encoding fails, and the buffer and views stay unchanged.
std::shared_ptr<BufferView> ObjectRegister::addDracoBufferView(const std::shared_ptr<Mesh>& mesh) {
    std::vector<std::uint8_t> stream;
    if (!encodeDracoMesh(stream, mesh)) return nullptr;
    return addDracoStreamView(std::move(stream));
}

std::shared_ptr<BufferView> ObjectRegister::addDracoStreamView(std::vector<std::uint8_t> stream) {
    auto buffer = getBuffer();
    auto view = std::make_shared<BufferView>();
    // The index equals the current count, so views are numbered in the order they are added.
    view->index = static_cast<int>(bufferViews.size());
    view->name = "bufferView_" + formatIndex(static_cast<unsigned>(view->index));
    view->buffer = buffer;
    view->byteOffset = buffer->data.size();
    view->byteLength = stream.size();
    // Padding keeps the next view on a four-byte boundary; byteLength leaves it out.
    stream.resize((stream.size() + 3) / 4 * 4, 0);
    buffer->data.insert(buffer->data.end(), stream.begin(), stream.end());
    view->target = kTargetArrayBuffer;
    bufferViews.push_back(view);
    return view;
}

}  // namespace ovo::gltf
