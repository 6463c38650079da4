/*
 * Builds the axis-aligned box of a mesh's positions after each is transformed by matrix and
 * divided by w.
 */
#include "model/mesh_bound.h"

#include <cfloat>

namespace ovo {

std::shared_ptr<Bound> computeBound(const std::shared_ptr<Mesh>& mesh, const glm::mat4& matrix) {
    // Starting from +FLT_MAX and -FLT_MAX, a null or empty mesh leaves min above max, which is the
    // inverted empty box.
    glm::vec3 min(FLT_MAX), max(-FLT_MAX);
    if (mesh) {
        for (const auto& p : mesh->positions) {
            const glm::vec4 q = matrix * glm::vec4(p, 1.0f);
            const glm::vec3 point(q.x / q.w, q.y / q.w, q.z / q.w);
            for (int axis = 0; axis < 3; ++axis) {
                // Comparisons with NaN are false, so such coordinates change nothing.
                if (point[axis] < min[axis]) min[axis] = point[axis];
                if (point[axis] > max[axis]) max[axis] = point[axis];
            }
        }
    }
    return std::make_shared<Bound>(min, max);
}

}  // namespace ovo
