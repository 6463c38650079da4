#include "gltf/object_register.h"

// The buffer is the .bin file as the values lie in memory, so memory order must be the file's.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the .bin file is little-endian and values are copied into it as they lie in memory"
#endif

namespace ovo::gltf {

namespace {

template <typename T>
std::shared_ptr<BufferView> appendBufferView(ObjectRegister& reg, const std::vector<T>& values, int target) {
    auto buffer = reg.getBuffer();
    auto view = std::make_shared<BufferView>();
    view->index = static_cast<int>(reg.bufferViews.size());
    view->name = "bufferView_" + formatIndex(static_cast<unsigned>(view->index));
    view->byteOffset = buffer->data.size();
    const size_t byteCount = values.size() * sizeof(T);
    if (byteCount > 0) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
        buffer->data.insert(buffer->data.end(), bytes, bytes + byteCount);
    }
    view->byteLength = byteCount;
    view->buffer = buffer;
    view->target = target;
    reg.bufferViews.push_back(view);
    return view;
}

}  // namespace

std::shared_ptr<Buffer> ObjectRegister::getBuffer() {
    if (buffers.empty()) {
        auto buffer = std::make_shared<Buffer>();
        buffer->name = name;
        buffer->index = 0;
        buffers.push_back(buffer);
    }
    return buffers.back();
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

std::vector<std::shared_ptr<Animation>> ObjectRegister::getAnimations() const { return animations; }

}  // namespace ovo::gltf
