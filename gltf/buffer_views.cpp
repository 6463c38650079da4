/*
 * Keeps all buffer-view data in one buffer that is created on first use. addBufferView appends the
 * requested bytes to the end of that buffer and records where they start, and the typed overloads
 * then copy values into that space byte for byte. reserveBufferBytes lets a caller set aside room
 * for many later views at once. The check at the top refuses to build on a big-endian target,
 * since the copied bytes are written to the file unchanged.
 */
#include "gltf/object_register.h"

#include <algorithm>
#include <cstring>

// The buffer is the .bin file as the values lie in memory, so memory order must be the file's.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the .bin file is little-endian and values are copied into it as they lie in memory"
#endif

namespace ovo::gltf {

namespace {

// Copies the values' raw bytes into a new view; an empty vector still gets a view, of length 0, at
// the current end, and the copy is skipped because data() need not point anywhere.
template <typename T>
std::shared_ptr<BufferView> appendBufferView(ObjectRegister& reg, const std::vector<T>& values, int target) {
    const size_t byteCount = values.size() * sizeof(T);
    auto view = reg.addBufferView(byteCount, target);
    if (byteCount > 0) std::memcpy(view->buffer->data.data() + view->byteOffset, values.data(), byteCount);
    return view;
}

}  // namespace

// The buffer is indexed 0 and named after the register; later calls return that same buffer, so
// every view shares it.
std::shared_ptr<Buffer> ObjectRegister::getBuffer() {
    if (buffers.empty()) {
        auto buffer = std::make_shared<Buffer>();
        buffer->name = name;
        buffer->index = 0;
        buffers.push_back(buffer);
    }
    return buffers.back();
}

std::shared_ptr<BufferView> ObjectRegister::addBufferView(size_t byteCount, int target) {
    auto buffer = getBuffer();
    auto view = std::make_shared<BufferView>();
    view->index = static_cast<int>(bufferViews.size());
    view->name = "bufferView_" + formatIndex(static_cast<unsigned>(view->index));
    // No padding is added between views, so a view's offset is the total byte length of all views
    // made before it.
    view->byteOffset = buffer->data.size();
    // Growing by at least half again keeps many small appends linear where no room was reserved.
    const size_t needed = buffer->data.size() + byteCount;
    // With size 900, capacity 1000 and 200 new bytes, needed is 1100, so capacity becomes
    // max(1100, 1500) = 1500.
    if (needed > buffer->data.capacity()) buffer->data.reserve(std::max(needed, buffer->data.capacity() * 3 / 2));
    buffer->data.resize(needed);
    view->byteLength = byteCount;
    view->buffer = buffer;
    view->target = target;
    bufferViews.push_back(view);
    return view;
}

// Appends that stay within this reserved room find needed no larger than capacity and skip the
// growth step above.
void ObjectRegister::reserveBufferBytes(size_t byteCount) {
    auto buffer = getBuffer();
    buffer->data.reserve(buffer->data.size() + byteCount);
}

std::shared_ptr<BufferView> ObjectRegister::addBufferView(const std::vector<uint16_t>& values, int target) {
    return appendBufferView(*this, values, target);
}

std::shared_ptr<BufferView> ObjectRegister::addBufferView(const std::vector<uint32_t>& values, int target) {
    return appendBufferView(*this, values, target);
}

std::shared_ptr<BufferView> ObjectRegister::addBufferView(const std::vector<float>& values, int target) {
    return appendBufferView(*this, values, target);
}

// Returns a copy of the list; the animations it points to are shared with the register.
std::vector<std::shared_ptr<Animation>> ObjectRegister::getAnimations() const { return animations; }

}  // namespace ovo::gltf
