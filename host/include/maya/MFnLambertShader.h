/*
 * A function set over Lambert-based shaders, with getters for colours and coefficients. Colour is
 * the only value it can also set.
 */
#pragma once
#include <maya/MColor.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

// Lambert and the shaders built on it (Phong, Blinn, PhongE).
class MFnLambertShader : public MFnDependencyNode {
public:
    MFnLambertShader() = default;
    MFnLambertShader(const MObject& object, MStatus* ReturnStatus = nullptr);

    // Reports kLambert; each derived shader set overrides this with its own narrower kind.
    MFn::Type type() const override { return MFn::kLambert; }

    MColor color(MStatus* ReturnStatus = nullptr) const;
    MStatus setColor(const MColor& color);
    MColor transparency(MStatus* ReturnStatus = nullptr) const;
    MColor ambientColor(MStatus* ReturnStatus = nullptr) const;
    MColor incandescence(MStatus* ReturnStatus = nullptr) const;
    float diffuseCoeff(MStatus* ReturnStatus = nullptr) const;
    float translucenceCoeff(MStatus* ReturnStatus = nullptr) const;

protected:
    // Protected helpers that take an attribute name, so derived shader sets can read their own
    // attributes with them.
    MColor readColor(const char* attribute, MStatus* ReturnStatus) const;
    float readFloat(const char* attribute, MStatus* ReturnStatus) const;
};
