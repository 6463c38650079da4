// The steps shared by every accessor the writer creates, so that an accessor's index is always
// the number of accessors made before it.
#pragma once

#include <cmath>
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

// Notes element `i` of the accessor when it is the first with a component that is not finite.
inline void noteNonFiniteElement(Accessor& accessor, size_t i, const float* element, int components) {
    if (accessor.firstNonFiniteElement) return;
    for (int k = 0; k < components; ++k) {
        if (std::isfinite(element[k])) continue;
        accessor.firstNonFiniteElement = i;
        accessor.firstNonFiniteValues.assign(element, element + components);
        return;
    }
}

// Fills the accessor's min and max with one float per component over values.
inline void setMinMax(Accessor& accessor, const std::vector<float>& values, int components) {
    accessor.min.assign(static_cast<size_t>(components), 0.0f);
    accessor.max.assign(static_cast<size_t>(components), 0.0f);
    computeMinMax(accessor.min.data(), accessor.max.data(), values, components);
    // Only extremes that are not finite refuse the accessor; then the element is looked for.
    bool extremesFinite = true;
    for (int k = 0; k < components; ++k)
        extremesFinite = extremesFinite && std::isfinite(accessor.min[k]) && std::isfinite(accessor.max[k]);
    if (extremesFinite) return;
    const size_t n = static_cast<size_t>(components);
    for (size_t i = 0; i + n <= values.size() && !accessor.firstNonFiniteElement; i += n)
        noteNonFiniteElement(accessor, i / n, values.data() + i, components);
}

}  // namespace ovo::gltf
