/*
 * A three-component float vector. Between two vectors, * is the dot product and ^ the cross
 * product. length, normal and isEquivalent are built on these component operations.
 */
#pragma once
#include <maya/MStatus.h>

#include <cmath>

class MVector;
class MFloatMatrix;

class MFloatVector {
public:
    MFloatVector() = default;
    MFloatVector(float x, float y, float z = 0.0f) : x(x), y(y), z(z) {}
    explicit MFloatVector(const float v[3]) : x(v[0]), y(v[1]), z(v[2]) {}
    MFloatVector(const MVector& v);

    /* Any index other than 0 or 1 selects z, so [5] returns z rather than reading out of bounds. */
    float operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : z; }
    float& operator[](unsigned int i) { return i == 0 ? x : i == 1 ? y : z; }
    MFloatVector operator+(const MFloatVector& o) const { return MFloatVector(x + o.x, y + o.y, z + o.z); }
    MFloatVector operator-(const MFloatVector& o) const { return MFloatVector(x - o.x, y - o.y, z - o.z); }
    MFloatVector operator-() const { return MFloatVector(-x, -y, -z); }
    MFloatVector operator*(float s) const { return MFloatVector(x * s, y * s, z * s); }
    MFloatVector operator/(float s) const { return MFloatVector(x / s, y / s, z / s); }
    float operator*(const MFloatVector& o) const { return x * o.x + y * o.y + z * o.z; }
    /* Cross product by components: (1,0,0)^(0,1,0) gives (0*0-0*1, 0*0-1*0, 1*1-0*0) = (0,0,1). */
    MFloatVector operator^(const MFloatVector& o) const { return MFloatVector(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    bool operator==(const MFloatVector& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const MFloatVector& o) const { return !(*this == o); }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    /* A zero-length vector comes back unchanged instead of being divided by zero. */
    MFloatVector normal() const { float l = length(); return l > 0.0f ? *this / l : *this; }
    bool isEquivalent(const MFloatVector& o, float tolerance = 1.0e-5f) const
    {
        /* Each component is tested on its own, so the check is a box and not a distance: vectors
           that differ by up to the tolerance in every component still count as equal. */
        return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance && std::fabs(z - o.z) <= tolerance;
    }
    MStatus get(float out[3]) const { out[0] = x; out[1] = y; out[2] = z; return MStatus::kSuccess; }

    float x = 0.0f, y = 0.0f, z = 0.0f;
};
