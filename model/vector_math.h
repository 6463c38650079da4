#pragma once

#include <cmath>

#include <glm/glm.hpp>

namespace ovo {

// Shortest normal length taken as a direction; shorter ones (and NaN) fall
// back to the default normal.
inline constexpr float kNormalLengthGuard = 1e-6f;
inline const glm::vec3 kDefaultNormal(0.0f, 1.0f, 0.0f);

inline glm::vec3 normalizedOrDefault(const glm::vec3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > kNormalLengthGuard) return v * (1.0f / length);
    return kDefaultNormal;
}

}  // namespace ovo
