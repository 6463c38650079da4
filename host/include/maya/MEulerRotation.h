#pragma once
#include <maya/MStatus.h>

class MMatrix;
class MQuaternion;
class MVector;

// Three angles in radians with the order in which they apply: kXYZ turns about x first, then y, then z.
class MEulerRotation {
public:
    enum RotationOrder { kXYZ, kYZX, kZXY, kXZY, kYXZ, kZYX };

    MEulerRotation() = default;
    MEulerRotation(double x, double y, double z, RotationOrder order = kXYZ) : x(x), y(y), z(z), order(order) {}
    MEulerRotation(const MVector& v, RotationOrder order = kXYZ);

    double operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : z; }
    MEulerRotation& setValue(double nx, double ny, double nz, RotationOrder nOrder = kXYZ)
    {
        x = nx; y = ny; z = nz; order = nOrder;
        return *this;
    }
    bool operator==(const MEulerRotation& o) const { return x == o.x && y == o.y && z == o.z && order == o.order; }
    bool operator!=(const MEulerRotation& o) const { return !(*this == o); }
    bool isEquivalent(const MEulerRotation& o, double tolerance = 1.0e-10) const;

    MQuaternion asQuaternion() const;
    MMatrix asMatrix() const;
    MVector asVector() const;
    // The same rotation as angles in another order.
    MEulerRotation reorder(RotationOrder newOrder) const;
    static MEulerRotation decompose(const MMatrix& matrix, RotationOrder order);

    double x = 0.0, y = 0.0, z = 0.0;
    RotationOrder order = kXYZ;

    static const MEulerRotation identity;
};
