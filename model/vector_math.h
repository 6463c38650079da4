#pragma once

#include <cmath>

#include <glm/glm.hpp>

namespace ovo {

// Shortest normal length taken as a direction; shorter ones (and NaN) fall
// back to the default normal.
inline constexpr float kNormalLengthGuard = 1e-6f;
inline const glm::vec3 kDefaultNormal(0.0f, 1.0f, 0.0f);

// The direction of a vector whose single-precision length does not serve as a
// divisor: too short for the guard, or so long that its square overflowed. In
// double precision every finite float vector has a finite, exact enough length,
// so only a zero vector (or one holding NaN or infinity) has no direction.
inline glm::vec3 wideNormalizedOrDefault(const glm::dvec3& v, double cancelledBelow = 0.0) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (std::isfinite(length) && length > 0.0 && length > cancelledBelow) return glm::vec3(v / length);
    return kDefaultNormal;
}

inline glm::vec3 normalizedOrDefault(const glm::vec3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > kNormalLengthGuard && std::isfinite(length)) return v * (1.0f / length);
    return wideNormalizedOrDefault(glm::dvec3(v));
}

}  // namespace ovo
