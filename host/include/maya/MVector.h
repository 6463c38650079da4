/*
 * Three-component double vector with component-wise arithmetic, a cross product through operator^,
 * and tolerance comparison. The free operator* lets a scalar multiply from either side.
 */
#pragma once
#include <maya/MStatus.h>

#include <cmath>

class MMatrix;
class MPoint;

class MVector {
public:
    MVector() = default;
    MVector(double x, double y, double z = 0.0) : x(x), y(y), z(z) {}
    explicit MVector(const double v[3]) : x(v[0]), y(v[1]), z(v[2]) {}
    MVector(const MPoint& p);

    // Any index other than 0 or 1 gives z, so index 7 reads z rather than failing.
    double operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : z; }
    // Same mapping as the const form, but returns a reference that writes into the vector.
    double& operator[](unsigned int i) { return i == 0 ? x : i == 1 ? y : z; }
    MVector operator+(const MVector& o) const { return MVector(x + o.x, y + o.y, z + o.z); }
    MVector operator-(const MVector& o) const { return MVector(x - o.x, y - o.y, z - o.z); }
    MVector operator-() const { return MVector(-x, -y, -z); }
    MVector operator*(double s) const { return MVector(x * s, y * s, z * s); }
    MVector operator/(double s) const { return MVector(x / s, y / s, z / s); }
    double operator*(const MVector& o) const { return x * o.x + y * o.y + z * o.z; }  // dot product
    // Right-handed cross product: xAxis ^ yAxis gives (0, 0, 1).
    MVector operator^(const MVector& o) const { return MVector(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    MVector& operator+=(const MVector& o) { x += o.x; y += o.y; z += o.z; return *this; }
    MVector& operator-=(const MVector& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    MVector& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const MVector& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const MVector& o) const { return !(*this == o); }
    double length() const { return std::sqrt(x * x + y * y + z * z); }
    // A zero-length vector comes back unchanged instead of dividing by zero; (3, 4, 0) gives (0.6,
    // 0.8, 0).
    MVector normal() const { double l = length(); return l > 0.0 ? *this / l : *this; }
    // Tests each component on its own, not the distance: (0,0,0) and (1e-10,1e-10,1e-10) count as
    // equivalent although they are about 1.7e-10 apart.
    bool isEquivalent(const MVector& o, double tolerance = 1.0e-10) const
    {
        return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance && std::fabs(z - o.z) <= tolerance;
    }
    MStatus get(double out[3]) const;

    // Public components, zero by default; the two-argument constructor leaves z at 0.
    double x = 0.0, y = 0.0, z = 0.0;

    static const MVector zero, xAxis, yAxis, zAxis;
};

MVector operator*(double s, const MVector& v);
MVector operator*(const MVector& v, const MMatrix& m);  // direction: no translation
