/*
 * A function set for Phong shaders that adds only cosPower to the reflect shader's reads.
 */
#pragma once
#include <maya/MFnReflectShader.h>

class MFnPhongShader : public MFnReflectShader {
public:
    MFnPhongShader() = default;
    MFnPhongShader(const MObject& object, MStatus* ReturnStatus = nullptr);

    MFn::Type type() const override { return MFn::kPhong; }

    float cosPower(MStatus* ReturnStatus = nullptr) const;
};
