// The host's vector, point, matrix and rotation classes.

#include "matrix_access.h"
#include "scene/matrix_math.h"

#include <maya/MEulerRotation.h>
#include <maya/MFloatMatrix.h>
#include <maya/MFloatVector.h>
#include <maya/MMatrix.h>
#include <maya/MPoint.h>
#include <maya/MQuaternion.h>
#include <maya/MTransformationMatrix.h>
#include <maya/MVector.h>

#include <cmath>

namespace host {

// Element (i, j) sits at index i*4+j, so row 3 column 0 (the x translation) is index 12.
// toSceneMatrix reads the same layout back, so a round trip keeps every entry.
MMatrix toMMatrix(const Matrix& m)
{
    MMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.matrix[i][j] = m[i * 4 + j];
    return r;
}

Matrix toSceneMatrix(const MMatrix& m)
{
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = m.matrix[i][j];
    return r;
}

} // namespace host

namespace {

// host::Quat holds x, y, z, w in that order, which fromQuat reads back as q[0] to q[3].
host::Quat toQuat(const MQuaternion& q) { return host::Quat{q.x, q.y, q.z, q.w}; }
MQuaternion fromQuat(const host::Quat& q) { return MQuaternion(q[0], q[1], q[2], q[3]); }

} // namespace

// ---- MVector, MPoint, MFloatVector ----

const MVector MVector::zero(0, 0, 0);
const MVector MVector::xAxis(1, 0, 0);
const MVector MVector::yAxis(0, 1, 0);
const MVector MVector::zAxis(0, 0, 1);
const MPoint MPoint::origin(0, 0, 0, 1);

MVector::MVector(const MPoint& p) : x(p.x), y(p.y), z(p.z) {}

MStatus MVector::get(double out[3]) const
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
    return MStatus::kSuccess;
}

// A scalar on the left forwards to vector-times-scalar.
MVector operator*(double s, const MVector& v) { return v * s; }

// The vector is a row multiplied on the left, using only the upper 3x3 block, so the translation
// in row 3 never affects it.
MVector operator*(const MVector& v, const MMatrix& m)
{
    return MVector(v.x * m.matrix[0][0] + v.y * m.matrix[1][0] + v.z * m.matrix[2][0],
                   v.x * m.matrix[0][1] + v.y * m.matrix[1][1] + v.z * m.matrix[2][1],
                   v.x * m.matrix[0][2] + v.y * m.matrix[1][2] + v.z * m.matrix[2][2]);
}

// Row 3 contributes through p.w, and w is not divided out afterwards, so a projective matrix can
// leave w different from 1.
MPoint operator*(const MPoint& p, const MMatrix& m)
{
    MPoint r;
    for (int j = 0; j < 4; ++j)
        r[j] = p.x * m.matrix[0][j] + p.y * m.matrix[1][j] + p.z * m.matrix[2][j] + p.w * m.matrix[3][j];
    return r;
}

MFloatVector::MFloatVector(const MVector& v)
    : x(static_cast<float>(v.x)), y(static_cast<float>(v.y)), z(static_cast<float>(v.z))
{
}

// ---- MMatrix ----

const MMatrix MMatrix::identity;

// A default matrix is identity, not zero. The operators below that start from a default MMatrix
// overwrite every entry.
MMatrix::MMatrix() { setToIdentity(); }

MMatrix::MMatrix(const double m[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            matrix[i][j] = m[i][j];
}

MMatrix::MMatrix(const float m[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            matrix[i][j] = m[i][j];
}

MStatus MMatrix::get(double out[4][4]) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = matrix[i][j];
    return MStatus::kSuccess;
}

MStatus MMatrix::get(float out[4][4]) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = static_cast<float>(matrix[i][j]);
    return MStatus::kSuccess;
}

// Multiplication runs in the scene's matrix math, through the row-by-row conversion both ways.
MMatrix MMatrix::operator*(const MMatrix& o) const { return host::toMMatrix(host::multiply(host::toSceneMatrix(*this), host::toSceneMatrix(o))); }

MMatrix MMatrix::operator+(const MMatrix& o) const
{
    MMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.matrix[i][j] = matrix[i][j] + o.matrix[i][j];
    return r;
}

MMatrix MMatrix::operator-(const MMatrix& o) const
{
    MMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.matrix[i][j] = matrix[i][j] - o.matrix[i][j];
    return r;
}

bool MMatrix::operator==(const MMatrix& o) const
{
    // The comparison is exact; isEquivalent allows a tolerance.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (matrix[i][j] != o.matrix[i][j])
                return false;
    return true;
}

MMatrix MMatrix::transpose() const
{
    MMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.matrix[i][j] = matrix[j][i];
    return r;
}

MMatrix MMatrix::inverse() const { return host::toMMatrix(host::inverse(host::toSceneMatrix(*this))); }

MMatrix& MMatrix::setToIdentity()
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            matrix[i][j] = i == j ? 1.0 : 0.0;
    return *this;
}

double MMatrix::det4x4() const
{
    // Laplace expansion along the first row.
    auto det3 = [&](int skip) {
        // det3(skip) is the minor of row 0, column skip: rows 1 to 3 without that column. c
        // collects the kept columns, e.g. skip = 1 gives c = {0, 2, 3}.
        int c[3], n = 0;
        for (int j = 0; j < 4; ++j)
            if (j != skip)
                c[n++] = j;
        const double(*m)[4] = matrix;
        return m[1][c[0]] * (m[2][c[1]] * m[3][c[2]] - m[2][c[2]] * m[3][c[1]]) -
               m[1][c[1]] * (m[2][c[0]] * m[3][c[2]] - m[2][c[2]] * m[3][c[0]]) +
               m[1][c[2]] * (m[2][c[0]] * m[3][c[1]] - m[2][c[1]] * m[3][c[0]]);
    };
    // The cofactor signs alternate +, -, +, - along row 0.
    return matrix[0][0] * det3(0) - matrix[0][1] * det3(1) + matrix[0][2] * det3(2) - matrix[0][3] * det3(3);
}

bool MMatrix::isEquivalent(const MMatrix& o, double tolerance) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(matrix[i][j] - o.matrix[i][j]) > tolerance)
                return false;
    return true;
}

// ---- MFloatMatrix ----

MFloatMatrix::MFloatMatrix()
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            matrix[i][j] = i == j ? 1.0f : 0.0f;
}

MFloatMatrix::MFloatMatrix(const float m[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            matrix[i][j] = m[i][j];
}

MFloatMatrix::MFloatMatrix(const MMatrix& m)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            matrix[i][j] = static_cast<float>(m.matrix[i][j]);
}

MStatus MFloatMatrix::get(float out[4][4]) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = matrix[i][j];
    return MStatus::kSuccess;
}

namespace {
// Float matrices are widened to double so the double operations can be reused. MFloatMatrix(const
// MMatrix&) then narrows the result back.
MMatrix widen(const MFloatMatrix& f)
{
    MMatrix m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.matrix[i][j] = f.matrix[i][j];
    return m;
}
} // namespace

MFloatMatrix MFloatMatrix::operator*(const MFloatMatrix& o) const { return MFloatMatrix(widen(*this) * widen(o)); }

bool MFloatMatrix::operator==(const MFloatMatrix& o) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (matrix[i][j] != o.matrix[i][j])
                return false;
    return true;
}

MFloatMatrix MFloatMatrix::transpose() const { return MFloatMatrix(widen(*this).transpose()); }

MFloatMatrix MFloatMatrix::inverse() const { return MFloatMatrix(widen(*this).inverse()); }

// ---- MQuaternion ----

const MQuaternion MQuaternion::identity;

MQuaternion::MQuaternion(double angle, const MVector& axis)
{
    // The axis is normalized, so a non-unit axis still yields a unit quaternion. Half-angle form:
    // an angle of pi about z gives (0, 0, 1, 0).
    const MVector n = axis.normal();
    const double s = std::sin(angle / 2);
    x = n.x * s;
    y = n.y * s;
    z = n.z * s;
    w = std::cos(angle / 2);
}

MQuaternion::MQuaternion(const MVector& from, const MVector& to)
{
    const MVector a = from.normal(), b = to.normal();
    const double d = a * b;
    // Vectors within 1e-12 of parallel give the identity rotation.
    if (d >= 1.0 - 1e-12) {
        *this = MQuaternion();
        return;
    }
    // For opposite vectors any perpendicular axis works, so the code crosses with the x axis. If a
    // lies along x and that cross product is near zero, it falls back to the y axis; it then turns
    // by pi.
    if (d <= -1.0 + 1e-12) {
        MVector axis = MVector::xAxis ^ a;
        if (axis.length() < 1e-6)
            axis = MVector::yAxis ^ a;
        *this = MQuaternion(M_PI, axis);
        return;
    }
    // (a x b, 1 + a.b), once normalized, is the rotation from a to b. For x to y, c = (0, 0, 1)
    // and w = 1, which normalizes to (0, 0, 0.707, 0.707): 90 degrees about z.
    const MVector c = a ^ b;
    x = c.x;
    y = c.y;
    z = c.z;
    w = 1.0 + d;
    normalizeIt();
}

// The product order is whatever host::compose defines, applied to this and o.
MQuaternion MQuaternion::operator*(const MQuaternion& o) const { return fromQuat(host::compose(toQuat(*this), toQuat(o))); }

bool MQuaternion::isEquivalent(const MQuaternion& o, double tolerance) const
{
    return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance && std::fabs(z - o.z) <= tolerance &&
           std::fabs(w - o.w) <= tolerance;
}

// The quaternion is normalized first, so a non-unit quaternion cannot scale the matrix.
MMatrix MQuaternion::asMatrix() const { return host::toMMatrix(host::quaternionMatrix(toQuat(normal()))); }

// The Euler angles always use XYZ order.
MEulerRotation MQuaternion::asEulerRotation() const { return MEulerRotation::decompose(asMatrix(), MEulerRotation::kXYZ); }

MQuaternion& MQuaternion::operator=(const MMatrix& rotationMatrix)
{
    *this = fromQuat(host::matrixQuaternion(host::toSceneMatrix(rotationMatrix)));
    return *this;
}

MQuaternion MQuaternion::normal() const
{
    MQuaternion q(*this);
    return q.normalizeIt();
}

MQuaternion& MQuaternion::normalizeIt()
{
    const double len = std::sqrt(x * x + y * y + z * z + w * w);
    // A zero quaternion is left as it is rather than divided by zero.
    if (len > 0.0) {
        x /= len;
        y /= len;
        z /= len;
        w /= len;
    }
    return *this;
}

MQuaternion MQuaternion::inverse() const
{
    // The inverse is the conjugate divided by the squared norm; for a unit quaternion that is just
    // the conjugate. A zero quaternion comes back unchanged.
    const double n = x * x + y * y + z * z + w * w;
    if (n == 0.0)
        return *this;
    return MQuaternion(-x / n, -y / n, -z / n, w / n);
}

MQuaternion MQuaternion::log() const
{
    // atan2 keeps the angle in [0, pi]. The vector part is rescaled to length angle and w becomes
    // 0; identity has v = 0, so its log is all zeros.
    const double v = std::sqrt(x * x + y * y + z * z);
    const double angle = std::atan2(v, w);
    const double k = v > 0.0 ? angle / v : 0.0;
    return MQuaternion(x * k, y * k, z * k, 0.0);
}

MQuaternion MQuaternion::exp() const
{
    const double angle = std::sqrt(x * x + y * y + z * z);
    // At a zero vector part, sin(angle)/angle is replaced by its limit 1, so exp of zero gives (0,
    // 0, 0, 1).
    const double k = angle > 0.0 ? std::sin(angle) / angle : 1.0;
    return MQuaternion(x * k, y * k, z * k, std::cos(angle));
}

bool MQuaternion::getAxisAngle(MVector& axis, double& angle) const
{
    const MQuaternion q = normal();
    const double s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // The angle lies in [0, 2pi]. Without a rotation axis (s = 0), the axis defaults to z and the
    // call returns false.
    angle = 2.0 * std::atan2(s, q.w);
    axis = s > 0.0 ? MVector(q.x / s, q.y / s, q.z / s) : MVector(0, 0, 1);
    return s > 0.0;
}

MQuaternion slerp(const MQuaternion& p, const MQuaternion& q, double t, short spin)
{
    double d = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
    MQuaternion target = q;
    // With spin 0, a negative dot product flips the target so the interpolation takes the shorter
    // arc.
    if (d < 0.0 && spin == 0) {
        d = -d;
        target = -q;
    }
    // Near-parallel quaternions are blended linearly and renormalized, which avoids dividing by a
    // sin(angle) close to zero.
    if (d > 0.9999) {
        MQuaternion r(p.x + (target.x - p.x) * t, p.y + (target.y - p.y) * t, p.z + (target.z - p.z) * t,
                      p.w + (target.w - p.w) * t);
        return r.normalizeIt();
    }
    // std::min clamps rounding above 1 before acos. spin adds spin * pi to the arc between the two
    // quaternions.
    const double angle = std::acos(std::min(1.0, d)) + spin * M_PI;
    const double s = std::sin(angle);
    const double a = std::sin((1.0 - t) * angle) / s, b = std::sin(t * angle) / s;
    return MQuaternion(p.x * a + target.x * b, p.y * a + target.y * b, p.z * a + target.z * b, p.w * a + target.w * b);
}

// ---- MEulerRotation ----

const MEulerRotation MEulerRotation::identity;

MEulerRotation::MEulerRotation(const MVector& v, RotationOrder order) : x(v.x), y(v.y), z(v.z), order(order) {}

bool MEulerRotation::isEquivalent(const MEulerRotation& o, double tolerance) const
{
    // Rotations in different orders never compare as equivalent, even if they describe the same
    // rotation.
    return order == o.order && std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance &&
           std::fabs(z - o.z) <= tolerance;
}

MQuaternion MEulerRotation::asQuaternion() const { return fromQuat(host::eulerQuaternion(x, y, z, order)); }

MMatrix MEulerRotation::asMatrix() const { return host::toMMatrix(host::eulerMatrix(x, y, z, order)); }

MVector MEulerRotation::asVector() const { return MVector(x, y, z); }

// Going through the matrix keeps the same rotation while the angles change to suit the new order.
MEulerRotation MEulerRotation::reorder(RotationOrder newOrder) const { return decompose(asMatrix(), newOrder); }

MEulerRotation MEulerRotation::decompose(const MMatrix& matrix, RotationOrder order)
{
    const auto a = host::matrixEuler(host::toSceneMatrix(matrix), order);
    return MEulerRotation(a[0], a[1], a[2], order);
}

// ---- MTransformationMatrix ----

const MTransformationMatrix MTransformationMatrix::identity;

MEulerRotation::RotationOrder MTransformationMatrix::toEulerOrder(RotationOrder order)
{
    // Each order is mapped by name. Any value not listed, including kXYZ, falls to XYZ.
    switch (order) {
    case kYZX: return MEulerRotation::kYZX;
    case kZXY: return MEulerRotation::kZXY;
    case kXZY: return MEulerRotation::kXZY;
    case kYXZ: return MEulerRotation::kYXZ;
    case kZYX: return MEulerRotation::kZYX;
    default: return MEulerRotation::kXYZ;
    }
}

MTransformationMatrix::RotationOrder MTransformationMatrix::fromEulerOrder(MEulerRotation::RotationOrder order)
{
    // This relies on each transformation-matrix order being one greater than the Euler order of
    // the same name.
    return static_cast<RotationOrder>(static_cast<int>(order) + 1);
}

MTransformationMatrix::MTransformationMatrix(const MMatrix& m)
{
    // Translation is read from row 3.
    translation_ = MVector(m.matrix[3][0], m.matrix[3][1], m.matrix[3][2]);
    MMatrix rotationPart;
    // Each of rows 0 to 2 is split into its length (the scale on that axis) and a unit row for the
    // rotation. For example, row (2, 0, 0) gives scale 2 and row (1, 0, 0). A zero-length row
    // becomes the identity row, so the rotation stays valid.
    for (int i = 0; i < 3; ++i) {
        const double len = std::sqrt(m.matrix[i][0] * m.matrix[i][0] + m.matrix[i][1] * m.matrix[i][1] +
                                     m.matrix[i][2] * m.matrix[i][2]);
        scale_[i] = len;
        for (int j = 0; j < 3; ++j)
            rotationPart.matrix[i][j] = len > 0.0 ? m.matrix[i][j] / len : (i == j ? 1.0 : 0.0);
    }
    // A mirroring matrix keeps its flip in the x scale.
    if (rotationPart.det4x4() < 0.0) {
        scale_[0] = -scale_[0];
        for (int j = 0; j < 3; ++j)
            rotationPart.matrix[0][j] = -rotationPart.matrix[0][j];
    }
    // Rotation is always decomposed in XYZ order; order_ is not set here.
    rotation_ = MEulerRotation::decompose(rotationPart, MEulerRotation::kXYZ);
}

MMatrix MTransformationMatrix::asMatrix() const
{
    // With row vectors, the product applies scale first, then the orientation, then the rotation,
    // and translation last.
    host::Matrix m = host::scaleMatrix(scale_[0], scale_[1], scale_[2]);
    m = host::multiply(m, host::quaternionMatrix(toQuat(rotateOrientation_.normal())));
    m = host::multiply(m, host::eulerMatrix(rotation_.x, rotation_.y, rotation_.z, rotation_.order));
    m = host::multiply(m, host::translationMatrix(translation_.x, translation_.y, translation_.z));
    return host::toMMatrix(m);
}

MMatrix MTransformationMatrix::asMatrix(double percent) const
{
    // Every part moves from identity by percent. At percent 0.5, a scale of 3 becomes 2, and the
    // orientation is slerped from identity. Percent 1 reproduces asMatrix().
    MTransformationMatrix partial;
    partial.translation_ = translation_ * percent;
    partial.rotation_ = MEulerRotation(rotation_.x * percent, rotation_.y * percent, rotation_.z * percent, rotation_.order);
    partial.order_ = order_;
    partial.rotateOrientation_ = slerp(MQuaternion(), rotateOrientation_, percent);
    for (int i = 0; i < 3; ++i)
        partial.scale_[i] = 1.0 + (scale_[i] - 1.0) * percent;
    return partial.asMatrix();
}

MVector MTransformationMatrix::getTranslation(MSpace::Space, MStatus* ReturnStatus) const
{
    // The space argument is ignored; the stored value is returned for any space.
    setStatus(ReturnStatus, MStatus::kSuccess);
    return translation_;
}

MStatus MTransformationMatrix::setTranslation(const MVector& vector, MSpace::Space)
{
    translation_ = vector;
    return MStatus::kSuccess;
}

MQuaternion MTransformationMatrix::rotation(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return rotation_.asQuaternion();
}

MTransformationMatrix& MTransformationMatrix::rotateTo(const MQuaternion& q)
{
    // The quaternion is decomposed in the current order_, so the stored order is kept.
    rotation_ = MEulerRotation::decompose(q.asMatrix(), toEulerOrder(order_));
    return *this;
}

MTransformationMatrix& MTransformationMatrix::rotateTo(const MEulerRotation& e)
{
    rotation_ = e;
    // rotation_ and order_ are updated together, so getRotation reports the order of the new
    // angles.
    order_ = fromEulerOrder(e.order);
    return *this;
}

MEulerRotation MTransformationMatrix::eulerRotation(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return rotation_;
}

MStatus MTransformationMatrix::getRotation(double rotation[3], RotationOrder& order) const
{
    rotation[0] = rotation_.x;
    rotation[1] = rotation_.y;
    rotation[2] = rotation_.z;
    order = order_;
    return MStatus::kSuccess;
}

MStatus MTransformationMatrix::setRotation(const double rotation[3], RotationOrder order)
{
    // Only values strictly between kInvalid and kLast are accepted.
    if (order <= kInvalid || order >= kLast)
        return MStatus::kInvalidParameter;
    order_ = order;
    rotation_ = MEulerRotation(rotation[0], rotation[1], rotation[2], toEulerOrder(order));
    return MStatus::kSuccess;
}

MStatus MTransformationMatrix::getScale(double scale[3], MSpace::Space) const
{
    for (int i = 0; i < 3; ++i)
        scale[i] = scale_[i];
    return MStatus::kSuccess;
}

MStatus MTransformationMatrix::setScale(const double scale[3], MSpace::Space)
{
    for (int i = 0; i < 3; ++i)
        scale_[i] = scale[i];
    return MStatus::kSuccess;
}

bool MTransformationMatrix::isEquivalent(const MTransformationMatrix& o, double tolerance) const
{
    // Composed matrices are compared, so two decompositions of the same transform count as
    // equivalent.
    return asMatrix().isEquivalent(o.asMatrix(), tolerance);
}
