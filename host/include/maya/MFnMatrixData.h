#pragma once
#include <maya/MFnBase.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

// A matrix data block, as a matrix plug holds it.
class MFnMatrixData : public MFnBase {
public:
    MFnMatrixData() = default;
    MFnMatrixData(const MObject& object, MStatus* ReturnStatus = nullptr);

    MFn::Type type() const override { return MFn::kMatrixData; }

    MMatrix matrix(MStatus* ReturnStatus = nullptr) const;
    MStatus set(const MMatrix& matrix);
    MObject create(const MMatrix& matrix, MStatus* ReturnStatus = nullptr);
};
