/*
 * A homogeneous point in floats with w defaulting to 1, which converts to and from the
 * double-precision MPoint.
 */
#pragma once
#include <maya/MPoint.h>
#include <maya/MStatus.h>

class MFloatPoint {
public:
    MFloatPoint() = default;
    MFloatPoint(float x, float y, float z = 0.0f, float w = 1.0f) : x(x), y(y), z(z), w(w) {}
    /* Each double is narrowed to float, so any precision beyond float's is lost. */
    MFloatPoint(const MPoint& p)
        : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)), z(static_cast<float>(p.z)), w(static_cast<float>(p.w)) {}

    /* Any index above 2 selects w, so [3] and [7] both read w. */
    float operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    float& operator[](unsigned int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    /* Compares exactly, with no tolerance; use MPoint-style tolerance checks elsewhere if rounding
       matters. */
    bool operator==(const MFloatPoint& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const MFloatPoint& o) const { return !(*this == o); }
    MPoint asMPoint() const { return MPoint(x, y, z, w); }
    MStatus get(float out[4]) const { out[0] = x; out[1] = y; out[2] = z; out[3] = w; return MStatus::kSuccess; }

    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};
