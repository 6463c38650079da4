/*
 * A function set over an animation curve node. It reads keys by index (time, value, in and out
 * tangent types), evaluates the curve at a time, and adds keys. It can be made over the curve node
 * or over a plug the curve drives; either constructor reports failure through ReturnStatus.
 */
#pragma once
#include <maya/MFnDependencyNode.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MTime.h>

// An animation curve of time to value (distance in centimetres, angle in radians, or unitless).
class MFnAnimCurve : public MFnDependencyNode {
public:
    enum AnimCurveType {
        kAnimCurveTA,
        kAnimCurveTL,
        kAnimCurveTT,
        kAnimCurveTU,
        kAnimCurveUA,
        kAnimCurveUL,
        kAnimCurveUT,
        kAnimCurveUU,
        kAnimCurveUnknown
    };
    enum TangentType {
        kTangentGlobal,
        kTangentFixed,
        kTangentLinear,
        kTangentFlat,
        kTangentSmooth,
        kTangentStep,
        kTangentSlow,
        kTangentFast,
        kTangentClamped,
        kTangentPlateau,
        kTangentStepNext,
        kTangentAuto
    };

    MFnAnimCurve() = default;
    MFnAnimCurve(const MObject& object, MStatus* ReturnStatus = nullptr);
    // The curve that drives a plug.
    MFnAnimCurve(const MPlug& plug, MStatus* ReturnStatus = nullptr);

    // Reports kAnimCurve as its kind, so by MFnBase's rule the set stays unattached when made over
    // a node of another kind.
    MFn::Type type() const override { return MFn::kAnimCurve; }

    AnimCurveType animCurveType(MStatus* ReturnStatus = nullptr) const;
    unsigned int numKeys(MStatus* ReturnStatus = nullptr) const;
    // Another name for numKeys; it passes the status pointer through unchanged.
    unsigned int numKeyframes(MStatus* ReturnStatus = nullptr) const { return numKeys(ReturnStatus); }
    MTime time(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    double value(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    TangentType inTangentType(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    TangentType outTangentType(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    // Two forms of the same evaluation: this one returns the value and reports through
    // ReturnStatus, while the next returns the status and writes the value into its out parameter.
    double evaluate(const MTime& at, MStatus* ReturnStatus = nullptr) const;
    MStatus evaluate(const MTime& at, double& value) const;
    bool isStatic(MStatus* ReturnStatus = nullptr) const;
    // Returns the new key's index; both tangents default to kTangentGlobal when not given.
    unsigned int addKey(const MTime& at, double value, TangentType inTangent = kTangentGlobal,
                        TangentType outTangent = kTangentGlobal, MStatus* ReturnStatus = nullptr);
};
