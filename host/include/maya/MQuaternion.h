#pragma once
#include <maya/MStatus.h>

class MMatrix;
class MEulerRotation;
class MVector;

// A rotation as a unit quaternion (x, y, z, w). The product a * b is the rotation a followed by b,
// so (a * b).asMatrix() == a.asMatrix() * b.asMatrix() in the row-vector convention of MMatrix.
class MQuaternion {
public:
    MQuaternion() = default;  // the identity
    MQuaternion(double x, double y, double z, double w) : x(x), y(y), z(z), w(w) {}
    explicit MQuaternion(const double q[4]) : x(q[0]), y(q[1]), z(q[2]), w(q[3]) {}
    MQuaternion(double angle, const MVector& axis);               // radians about an axis
    MQuaternion(const MVector& from, const MVector& to);          // the shortest arc

    double operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    double& operator[](unsigned int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    MQuaternion operator*(const MQuaternion& o) const;
    MQuaternion& operator*=(const MQuaternion& o) { return *this = *this * o; }
    MQuaternion operator+(const MQuaternion& o) const { return MQuaternion(x + o.x, y + o.y, z + o.z, w + o.w); }
    MQuaternion operator-() const { return MQuaternion(-x, -y, -z, -w); }
    bool operator==(const MQuaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const MQuaternion& o) const { return !(*this == o); }
    bool isEquivalent(const MQuaternion& o, double tolerance = 1.0e-10) const;

    MMatrix asMatrix() const;
    MEulerRotation asEulerRotation() const;
    MQuaternion& operator=(const MMatrix& rotationMatrix);
    MQuaternion normal() const;
    MQuaternion& normalizeIt();
    MQuaternion conjugate() const { return MQuaternion(-x, -y, -z, w); }
    MQuaternion inverse() const;
    MQuaternion log() const;
    MQuaternion exp() const;
    bool getAxisAngle(MVector& axis, double& angle) const;
    MStatus get(double out[4]) const { out[0] = x; out[1] = y; out[2] = z; out[3] = w; return MStatus::kSuccess; }

    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;

    static const MQuaternion identity;
};

MQuaternion slerp(const MQuaternion& p, const MQuaternion& q, double t, short spin = 0);
