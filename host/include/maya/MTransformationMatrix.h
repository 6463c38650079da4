/*
 * Keeps a transform as separate parts that the getters and setters read and write one at a time.
 * asMatrix builds a single MMatrix from them, and asMatrixInverse inverts that built matrix, so no
 * inverse is stored. Rotation is held as an Euler rotation next to its own order enum, and the
 * rotate orientation is held as a quaternion.
 */
#pragma once
#include <maya/MEulerRotation.h>
#include <maya/MMatrix.h>
#include <maya/MQuaternion.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>
#include <maya/MVector.h>

// A transformation kept as its parts: scale, rotate orientation, rotation (with its order) and
// translation, composed as S * Ro * R * T (pivots and shear are not modelled).
class MTransformationMatrix {
public:
    // kInvalid and kLast bound the usable orders; toEulerOrder and fromEulerOrder map between this
    // enum and MEulerRotation's own order enum.
    enum RotationOrder { kInvalid, kXYZ, kYZX, kZXY, kXZY, kYXZ, kZYX, kLast };

    MTransformationMatrix() = default;
    MTransformationMatrix(const MMatrix& matrix);

    MMatrix asMatrix() const;
    MMatrix asMatrix(double percent) const;
    // Recomputed on each call from the parts, so it follows every setter with no cached state to
    // keep in step.
    MMatrix asMatrixInverse() const { return asMatrix().inverse(); }

    MVector getTranslation(MSpace::Space space, MStatus* ReturnStatus = nullptr) const;
    MStatus setTranslation(const MVector& vector, MSpace::Space space);

    MQuaternion rotation(MStatus* ReturnStatus = nullptr) const;
    MTransformationMatrix& rotateTo(const MQuaternion& q);
    MTransformationMatrix& rotateTo(const MEulerRotation& e);
    MEulerRotation eulerRotation(MStatus* ReturnStatus = nullptr) const;
    MStatus getRotation(double rotation[3], RotationOrder& order) const;
    MStatus setRotation(const double rotation[3], RotationOrder order);
    // Cannot fail: it reports kSuccess and returns the stored order.
    RotationOrder rotationOrder(MStatus* ReturnStatus = nullptr) const { setStatus(ReturnStatus, MStatus::kSuccess); return order_; }
    MQuaternion rotationOrientation() const { return rotateOrientation_; }
    MStatus setRotationOrientation(const MQuaternion& q) { rotateOrientation_ = q; return MStatus::kSuccess; }

    MStatus getScale(double scale[3], MSpace::Space space) const;
    MStatus setScale(const double scale[3], MSpace::Space space);

    bool isEquivalent(const MTransformationMatrix& o, double tolerance = 1.0e-10) const;

    static const MTransformationMatrix identity;

    static MEulerRotation::RotationOrder toEulerOrder(RotationOrder order);
    static RotationOrder fromEulerOrder(MEulerRotation::RotationOrder order);

private:
    // Translation, rotation and orientation start from their types' defaults.
    MVector translation_;
    MEulerRotation rotation_;
    // A default-constructed transform uses kXYZ order.
    RotationOrder order_ = kXYZ;
    MQuaternion rotateOrientation_;
    // Unit scale on every axis, so an untouched transform does not scale.
    double scale_[3] = {1.0, 1.0, 1.0};
};
