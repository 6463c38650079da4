/*
 * Represents a homogeneous point for geometry code. Arithmetic with MVector treats x, y and z as
 * coordinates and carries w along unchanged, while cartesianize divides it out. Points are
 * transformed by the free p * M operator, in MMatrix's row-vector convention.
 */
#pragma once
#include <maya/MStatus.h>
#include <maya/MVector.h>

#include <cmath>

class MMatrix;

// A point in homogeneous coordinates (w is 1 for an ordinary point).
class MPoint {
public:
    MPoint() = default;
    MPoint(double x, double y, double z = 0.0, double w = 1.0) : x(x), y(y), z(z), w(w) {}
    // w keeps its default of 1, so the vector becomes an ordinary point.
    MPoint(const MVector& v) : x(v.x), y(v.y), z(v.z) {}
    explicit MPoint(const double v[4]) : x(v[0]), y(v[1]), z(v[2]), w(v[3]) {}

    // Any index above 2 reads w, so p[7] gives w.
    double operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    double& operator[](unsigned int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    // Point minus point gives a vector and ignores both w values.
    MVector operator-(const MPoint& o) const { return MVector(x - o.x, y - o.y, z - o.z); }
    MPoint operator+(const MVector& v) const { return MPoint(x + v.x, y + v.y, z + v.z, w); }
    MPoint operator-(const MVector& v) const { return MPoint(x - v.x, y - v.y, z - v.z, w); }
    // Only x, y and z are scaled: (2,4,6,1) * 0.5 is (1,2,3,1).
    MPoint operator*(double s) const { return MPoint(x * s, y * s, z * s, w); }
    bool operator==(const MPoint& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const MPoint& o) const { return !(*this == o); }
    double distanceTo(const MPoint& o) const { return (*this - o).length(); }
    bool isEquivalent(const MPoint& o, double tolerance = 1.0e-10) const
    {
        return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance && std::fabs(z - o.z) <= tolerance &&
               std::fabs(w - o.w) <= tolerance;
    }
    // Divides only when w is neither 0 nor 1: (2,4,6,2) becomes (1,2,3,1), while a w of 0 comes
    // back unchanged.
    MPoint cartesianize() const { return w != 0.0 && w != 1.0 ? MPoint(x / w, y / w, z / w, 1.0) : *this; }
    MStatus get(double out[4]) const { out[0] = x; out[1] = y; out[2] = z; out[3] = w; return MStatus::kSuccess; }

    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;

    static const MPoint origin;
};

MPoint operator*(const MPoint& p, const MMatrix& m);
