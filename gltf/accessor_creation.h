// The steps shared by every accessor the writer creates, so that an accessor's index is always
// the number of accessors made before it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gltf/object_register.h"

namespace ovo::gltf {

struct AccessorLayout {
    const char* type;   // "SCALAR", "VEC2", "VEC3", "VEC4" or "MAT4"
    int componentType;  // 5123, 5125 or 5126
    int components;     // values per element
    int target;         // buffer-view target, or -1
};

// Creates the accessor with the next index, puts its data into a new buffer view or, when
// keepForDraco is set, into a DracoTemporaryBuffer instead, and appends it to the register.
// min and max are left to the caller.
template <typename T>
std::shared_ptr<Accessor> createAccessor(ObjectRegister& reg, const std::vector<T>& values,
                                         const AccessorLayout& layout, bool keepForDraco) {
    const int index = static_cast<int>(reg.accessors.size());
    auto accessor = std::make_shared<Accessor>("accessor_" + formatIndex(static_cast<unsigned>(index)), index);
    if (keepForDraco) {
        accessor->dracoBuffer = std::make_shared<DracoTemporaryBuffer>(values.data(), values.size() * sizeof(T));
    } else {
        accessor->bufferView = reg.addBufferView(values, layout.target);
    }
    accessor->count = values.size() / static_cast<size_t>(layout.components);
    accessor->type = layout.type;
    accessor->componentType = layout.componentType;
    accessor->byteOffset = 0;
    reg.accessors.push_back(accessor);
    return accessor;
}

// Fills the accessor's min and max with one float per component over values.
inline void setMinMax(Accessor& accessor, const std::vector<float>& values, int components) {
    accessor.min.assign(static_cast<size_t>(components), 0.0f);
    accessor.max.assign(static_cast<size_t>(components), 0.0f);
    computeMinMax(accessor.min.data(), accessor.max.data(), values, components);
}

}  // namespace ovo::gltf
