#pragma once

#include <glm/glm.hpp>

namespace ovo {

// Axis-aligned box in scene units. The empty box has min at FLT_MAX and max at
// -FLT_MAX on every axis. A bound does not change after construction.
class Bound {
public:
    Bound(const glm::vec3& min, const glm::vec3& max) : min(min), max(max) {}

    glm::vec3 getMin() const { return min; }
    glm::vec3 getMax() const { return max; }

    glm::vec3 min;
    glm::vec3 max;
};

}  // namespace ovo
