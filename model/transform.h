#pragma once

#include <memory>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace ovo {

// One representation of a node's local transform. Cores are owned through the
// base pointer, so the destructor is virtual.
class TransformCore {
public:
    virtual ~TransformCore() = default;
    virtual glm::mat4 getMatrix() const = 0;
    // 0 for a matrix core, 1 for a translation/rotation/scale core.
    virtual int getType() const = 0;
    virtual std::unique_ptr<TransformCore> clone() const = 0;
    // Back to the identity; the kind of core stays the same.
    virtual void setIdentity() = 0;
};

class MatrixTransformCore : public TransformCore {
public:
    MatrixTransformCore() = default;
    explicit MatrixTransformCore(const glm::mat4& m) : matrix(m) {}

    glm::mat4 getMatrix() const override;
    int getType() const override;
    std::unique_ptr<TransformCore> clone() const override;
    void setIdentity() override;

    glm::mat4 matrix = glm::mat4(1.0f);  // column-major, translation in elements 12..14
};

class TRSTransformCore : public TransformCore {
public:
    TRSTransformCore(const glm::vec3& t, const glm::quat& r, const glm::vec3& s)
        : translation(t), rotation(r), scale(s) {}

    // T * R * S: scale first, then rotation (used as stored, not normalised), then translation.
    glm::mat4 getMatrix() const override;
    int getType() const override;
    std::unique_ptr<TransformCore> clone() const override;
    void setIdentity() override;

    glm::vec3 translation;
    glm::quat rotation;  // x, y, z, w
    glm::vec3 scale;
};

// A node's transform. It always owns exactly one core; changing the
// representation replaces the core as a whole.
class Transform {
public:
    Transform();
    ~Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    glm::mat4 getMatrix() const;
    bool isTRS() const;
    // The component getters never decompose a matrix: a matrix core reports
    // the identity parts whatever it holds.
    glm::vec3 getTranslation() const;
    glm::quat getRotation() const;
    glm::vec3 getScale() const;

    void setMatrix(const glm::mat4& m);
    void setTRS(const glm::vec3& translation, const glm::quat& rotation, const glm::vec3& scale);
    void reset();

    std::unique_ptr<TransformCore> core;  // never null
};

}  // namespace ovo
