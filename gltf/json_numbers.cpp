/*
 * Number helpers for the JSON writer: one checks that a run of floats stays within epsilon of
 * zero, the other copies floats into a JSON array.
 */
#include <cmath>

#include "gltf/gltf_writer.h"

namespace ovo::gltf {

bool isNearlyZero(const float* values, int count, float epsilon) {
    for (int i = 0; i < count; ++i) {
        if (std::fabs(values[i]) > epsilon) return false;
    }
    return true;
}

picojson::value makeNumberArray(const float* values, int count) {
    picojson::array array;
    // Guarded so a negative count gives an empty array instead of an enormous reserve after the
    // cast to size_t.
    if (count > 0) array.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) array.emplace_back(static_cast<double>(values[i]));
    return picojson::value(std::move(array));
}

}  // namespace ovo::gltf
