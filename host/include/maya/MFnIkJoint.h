#pragma once
#include <maya/MEulerRotation.h>
#include <maya/MFnTransform.h>
#include <maya/MQuaternion.h>
#include <maya/MStatus.h>

// A joint: a transform with a joint orientation applied after its rotation.
class MFnIkJoint : public MFnTransform {
public:
    MFnIkJoint() = default;
    MFnIkJoint(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFnIkJoint(const MDagPath& path, MStatus* ReturnStatus = nullptr);

    MFn::Type type() const override { return MFn::kJoint; }

    MStatus getOrientation(MQuaternion& orientation) const;
    MStatus getOrientation(MEulerRotation& orientation) const;
    MStatus setOrientation(const MEulerRotation& orientation);
};
