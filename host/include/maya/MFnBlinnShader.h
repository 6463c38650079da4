/*
 * A function set for Blinn shaders that adds eccentricity and specular roll-off to the reflect
 * shader's reads.
 */
#pragma once
#include <maya/MFnReflectShader.h>

class MFnBlinnShader : public MFnReflectShader {
public:
    MFnBlinnShader() = default;
    MFnBlinnShader(const MObject& object, MStatus* ReturnStatus = nullptr);

    MFn::Type type() const override { return MFn::kBlinn; }

    float eccentricity(MStatus* ReturnStatus = nullptr) const;
    float specularRollOff(MStatus* ReturnStatus = nullptr) const;
};
