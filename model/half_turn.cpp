#include "model/half_turn.h"

#include <map>
#include <set>

#include "model/animation.h"
#include "model/mesh.h"
#include "model/skin.h"

namespace ovo {

namespace {

glm::vec3 turned(const glm::vec3& v) { return {-v.x, v.y, -v.z}; }

// R·m·R⁻¹ with R = diag(-1, 1, -1): the element in column c, row r changes sign when exactly one
// of c and r is an X or Z index.
glm::mat4 turned(const glm::mat4& m) {
    static const float sign[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
    glm::mat4 result = m;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) result[c][r] = m[c][r] * sign[c] * sign[r];
    return result;
}

// The rotation about the turned axis by the same angle.
glm::quat turned(const glm::quat& q) {
    glm::quat result = q;
    result.x = -q.x;
    result.z = -q.z;
    return result;
}

void turnPoints(std::vector<glm::vec3>& points) {
    for (glm::vec3& p : points) p = turned(p);
}

class HalfTurn {
public:
    void node(const std::shared_ptr<Node>& node) {
        if (!node || !nodes.insert(node.get()).second) return;
        transform(*node->getTransform());
        bound(*node);
        mesh(node->getMesh());
        for (const auto& child : node->getChildren()) this->node(child);
    }

    void skin(Skin& skin) {
        for (const auto& joint : skin.joints) node(joint);
        for (glm::mat4& m : skin.inverseBindMatrices) m = turned(m);
        for (const auto& weight : skin.skinWeights) skinWeight(weight);
    }

    void animation(const Animation& animation) {
        for (const auto& instruction : animation.instructions) {
            if (!instruction) continue;
            for (const auto& path : instruction->paths) {
                // Scale and weights do not change under the turn; translations and rotation
                // axes lose the signs of X and Z (cubic-spline tangents with them).
                if (!path || (path->name != "translation" && path->name != "rotation")) continue;
                for (const char* component : {"x", "z"}) {
                    const auto found = path->curves.find(component);
                    if (found == path->curves.end() || !found->second || !curves.insert(found->second.get()).second)
                        continue;
                    for (float& value : found->second->values) value = -value;
                }
            }
        }
    }

private:
    void transform(Transform& transform) {
        if (!transforms.insert(&transform).second) return;
        if (auto* trs = dynamic_cast<TRSTransformCore*>(transform.core.get())) {
            trs->translation = turned(trs->translation);
            trs->rotation = turned(trs->rotation);
        } else if (auto* matrix = dynamic_cast<MatrixTransformCore*>(transform.core.get())) {
            matrix->matrix = turned(matrix->matrix);
        } else {
            transform.setMatrix(turned(transform.getMatrix()));
        }
    }

    // Bounds are never changed in place: a turned copy replaces each, shared as the original was.
    void bound(Node& node) {
        const std::shared_ptr<Bound> original = node.getBound();
        if (!original) return;
        auto& copy = bounds[original.get()];
        if (!copy) {
            const glm::vec3 a = turned(original->getMin()), b = turned(original->getMax());
            // X and Z change sign, so their ends swap; an empty box stays empty.
            copy = std::make_shared<Bound>(glm::vec3(b.x, a.y, b.z), glm::vec3(a.x, b.y, a.z));
        }
        node.setBound(copy);
    }

    void mesh(const std::shared_ptr<Mesh>& mesh) {
        if (!mesh || !meshes.insert(mesh.get()).second) return;
        turnPoints(mesh->positions);
        turnPoints(mesh->normals);
        if (mesh->morphTargets) {
            for (const auto& target : mesh->morphTargets->targets) {
                if (!target || !morphTargets.insert(target.get()).second) continue;
                turnPoints(target->positions);
                turnPoints(target->normals);
            }
        }
        skinWeight(mesh->skinWeight);
    }

    void skinWeight(const std::shared_ptr<SkinWeight>& weight) {
        if (!weight || !skinWeights.insert(weight.get()).second) return;
        for (glm::mat4& m : weight->bindMatrices) m = turned(m);
        if (weight->shapeBindMatrix) weight->shapeBindMatrix = turned(*weight->shapeBindMatrix);
    }

    std::set<const Node*> nodes;
    std::set<const Transform*> transforms;
    std::set<const Mesh*> meshes;
    std::set<const MorphTarget*> morphTargets;
    std::set<const SkinWeight*> skinWeights;
    std::set<const AnimationCurve*> curves;
    std::map<const Bound*, std::shared_ptr<Bound>> bounds;
};

}  // namespace

void turnSceneHalfAboutY(const std::shared_ptr<Node>& root) {
    if (!root) return;
    HalfTurn turn;
    turn.node(root);
    for (const auto& skin : root->getSkins())
        if (skin) turn.skin(*skin);
    for (const auto& animation : root->getAnimations())
        if (animation) turn.animation(*animation);
}

}  // namespace ovo
