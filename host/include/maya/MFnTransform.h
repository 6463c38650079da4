#pragma once
#include <maya/MDagPath.h>
#include <maya/MEulerRotation.h>
#include <maya/MFnDagNode.h>
#include <maya/MQuaternion.h>
#include <maya/MStatus.h>
#include <maya/MTransformationMatrix.h>
#include <maya/MTypes.h>
#include <maya/MVector.h>

// A transform or joint: translation, rotation (with its order), rotate orientation and scale,
// read from the node's channels as evaluated now. Rotations and rotate orientation are relative
// to the parent whatever space is asked; translation in MSpace::kWorld is the node's world position.
class MFnTransform : public MFnDagNode {
public:
    MFnTransform() = default;
    MFnTransform(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFnTransform(const MDagPath& path, MStatus* ReturnStatus = nullptr);

    MFn::Type type() const override { return MFn::kTransform; }

    MTransformationMatrix transformation(MStatus* ReturnStatus = nullptr) const;
    MVector getTranslation(MSpace::Space space, MStatus* ReturnStatus = nullptr) const;
    MStatus setTranslation(const MVector& translation, MSpace::Space space);
    MStatus getRotation(MQuaternion& rotation, MSpace::Space space = MSpace::kTransform) const;
    MStatus getRotation(MEulerRotation& rotation) const;
    MStatus getRotation(double rotation[3], MTransformationMatrix::RotationOrder& order) const;
    MStatus setRotation(const MEulerRotation& rotation);
    MStatus setRotation(const MQuaternion& rotation, MSpace::Space space = MSpace::kTransform);
    MTransformationMatrix::RotationOrder rotationOrder(MStatus* ReturnStatus = nullptr) const;
    MStatus setRotationOrder(MTransformationMatrix::RotationOrder order, bool reorder);
    MQuaternion rotateOrientation(MSpace::Space space, MStatus* ReturnStatus = nullptr) const;
    MStatus setRotateOrientation(const MQuaternion& orientation, MSpace::Space space, bool balance = true);
    MStatus getScale(double scale[3]) const;
    MStatus setScale(const double scale[3]);
};
