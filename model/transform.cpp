/*
 * Transform holds a swappable core that is either a plain matrix (type 0) or a translation,
 * rotation and scale (type 1). Reads of the matrix go through the core. The setters replace the
 * whole core, so they can change its kind. reset keeps the kind and sets its identity.
 */
#include "model/transform.h"

#include <glm/gtc/matrix_transform.hpp>

namespace ovo {

glm::mat4 MatrixTransformCore::getMatrix() const { return matrix; }
int MatrixTransformCore::getType() const { return 0; }
std::unique_ptr<TransformCore> MatrixTransformCore::clone() const {
    return std::make_unique<MatrixTransformCore>(matrix);
}
void MatrixTransformCore::setIdentity() { matrix = glm::mat4(1.0f); }

glm::mat4 TRSTransformCore::getMatrix() const {
    const glm::mat4 identity(1.0f);
    // Applied to a column vector, the scale acts first, then the rotation, then the translation.
    return glm::translate(identity, translation) * glm::mat4_cast(rotation) * glm::scale(identity, scale);
}
int TRSTransformCore::getType() const { return 1; }
std::unique_ptr<TransformCore> TRSTransformCore::clone() const {
    return std::make_unique<TRSTransformCore>(translation, rotation, scale);
}
void TRSTransformCore::setIdentity() {
    translation = glm::vec3(0.0f);
    rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);  // glm's constructor takes w first
    scale = glm::vec3(1.0f);
}

Transform::Transform() : core(std::make_unique<MatrixTransformCore>()) {}
Transform::~Transform() = default;

glm::mat4 Transform::getMatrix() const { return core->getMatrix(); }
// The static_casts below rely on getType returning 1 only for TRSTransformCore.
bool Transform::isTRS() const { return core->getType() == 1; }

glm::vec3 Transform::getTranslation() const {
    if (isTRS()) return static_cast<const TRSTransformCore&>(*core).translation;
    // A matrix core reports zero translation here even when its matrix moves points.
    return glm::vec3(0.0f);
}
glm::quat Transform::getRotation() const {
    if (isTRS()) return static_cast<const TRSTransformCore&>(*core).rotation;
    return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}
glm::vec3 Transform::getScale() const {
    if (isTRS()) return static_cast<const TRSTransformCore&>(*core).scale;
    return glm::vec3(1.0f);
}

// Any TRS parts are discarded; isTRS is false afterwards.
void Transform::setMatrix(const glm::mat4& m) { core = std::make_unique<MatrixTransformCore>(m); }
void Transform::setTRS(const glm::vec3& translation, const glm::quat& rotation, const glm::vec3& scale) {
    core = std::make_unique<TRSTransformCore>(translation, rotation, scale);
}
// A TRS transform stays TRS, with zero translation, no rotation and unit scale.
void Transform::reset() { core->setIdentity(); }

}  // namespace ovo
