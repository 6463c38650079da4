/*
 * The layer between MFnLambertShader and the Phong, Blinn and PhongE sets. It adds reads of
 * specular colour, reflectivity and reflected colour to Lambert's.
 */
#pragma once
#include <maya/MColor.h>
#include <maya/MFnLambertShader.h>

// Shaders with a specular highlight (Phong, Blinn, PhongE).
class MFnReflectShader : public MFnLambertShader {
public:
    MFnReflectShader() = default;
    MFnReflectShader(const MObject& object, MStatus* ReturnStatus = nullptr);

    // Reports kReflect here; each derived set replaces it with its own kind.
    MFn::Type type() const override { return MFn::kReflect; }

    MColor specularColor(MStatus* ReturnStatus = nullptr) const;
    float reflectivity(MStatus* ReturnStatus = nullptr) const;
    MColor reflectedColor(MStatus* ReturnStatus = nullptr) const;
};
