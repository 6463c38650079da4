/*
 * A function set for PhongE shaders that adds roughness, highlight size and whiteness to the
 * reflect shader's reads.
 */
#pragma once
#include <maya/MColor.h>
#include <maya/MFnReflectShader.h>

class MFnPhongEShader : public MFnReflectShader {
public:
    MFnPhongEShader() = default;
    MFnPhongEShader(const MObject& object, MStatus* ReturnStatus = nullptr);

    /* The set attaches only to objects whose kind is kPhongExplorer. */
    MFn::Type type() const override { return MFn::kPhongExplorer; }

    float roughness(MStatus* ReturnStatus = nullptr) const;
    float highlightSize(MStatus* ReturnStatus = nullptr) const;
    MColor whiteness(MStatus* ReturnStatus = nullptr) const;
};
