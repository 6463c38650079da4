/*
 * Implements 4x4 matrix and rotation arithmetic on row-major matrices used with row vectors, so a
 * point p maps to p * M and the product A * B applies A first. One table of axis orders serves
 * eulerMatrix, eulerQuaternion and matrixEuler, so the three agree on what an order index means,
 * and an index outside 0 to 5 falls back to xyz. Quaternions are composed by the Hamilton product
 * and converted to and from the rotation part of a matrix, with translation kept in elements 12 to
 * 14. transformNormal relies on inverse, which returns the identity for a singular matrix instead
 * of failing.
 */
#include "matrix_math.h"

#include <cmath>

namespace host {

Matrix identityMatrix()
{
    // Row-major 4x4: elements 0, 5, 10 and 15 are the diagonal.
    return Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    // Entry (i, j) is row i of a dotted with column j of b; with row vectors p * (a * b) equals (p
    // * a) * b, so a acts first.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
    return r;
}

Matrix inverse(const Matrix& m)
{
    // Gauss-Jordan with partial pivoting.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m[i * 4 + j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        // Partial pivoting: of the rows at or below this column, the one with the largest
        // magnitude in the column becomes the pivot, keeping the divisor as far from zero as the
        // column allows.
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // A column with no usable pivot means m is singular; the caller gets the identity instead
        // of an error, so transformNormal then keeps a normal's direction.
        if (std::fabs(a[pivot][col]) < 1e-300)
            return identityMatrix();
        if (pivot != col)
            for (int j = 0; j < 8; ++j)
                std::swap(a[col][j], a[pivot][j]);
        const double d = a[col][col];
        // Scaling the pivot row makes its diagonal entry 1 before it is used to clear the column.
        for (int j = 0; j < 8; ++j)
            a[col][j] /= d;
        // Rows above the pivot are cleared as well as those below, so no back-substitution is
        // needed once every column is done.
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            const double f = a[r][col];
            if (f != 0.0)
                for (int j = 0; j < 8; ++j)
                    a[r][j] -= f * a[col][j];
        }
    }
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i][j + 4];
    return r;
}

Double3 transformPoint(const Double3& p, const Matrix& m)
{
    Double3 r;
    // w is p dotted with the fourth column, taking the point's fourth coordinate as 1; an affine
    // matrix gives exactly 1.
    const double w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
    for (int j = 0; j < 3; ++j)
        r[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
    // The divide is skipped when w is 1, where it changes nothing, and when w is 0, where it would
    // give infinities.
    if (w != 1.0 && w != 0.0)
        for (double& c : r)
            c /= w;
    return r;
}

Double3 transformNormal(const Double3& n, const Matrix& m)
{
    // Normals go by the inverse transpose: n' = n * (M^-1)^T, i.e. n'_j = sum_k n_k * inv[j][k].
    const Matrix inv = inverse(m);
    Double3 r;
    // Only the 3x3 part of the inverse is read, so translation cannot move a normal; reading
    // inv[j][k] rather than inv[k][j] supplies the transpose.
    for (int j = 0; j < 3; ++j)
        r[j] = n[0] * inv[j * 4 + 0] + n[1] * inv[j * 4 + 1] + n[2] * inv[j * 4 + 2];
    const double len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    // The result is made unit length; a zero normal stays zero.
    if (len > 0.0)
        for (double& c : r)
            c /= len;
    return r;
}

Matrix translationMatrix(double x, double y, double z)
{
    Matrix m = identityMatrix();
    // With row vectors the translation sits in the bottom row, elements 12 to 14.
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

Matrix scaleMatrix(double x, double y, double z)
{
    Matrix m = identityMatrix();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

namespace {

Matrix axisMatrix(int axis, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    Matrix m = identityMatrix();
    switch (axis) {
    // Each case is the transpose of the column-vector rotation, so p * M turns p by +angle; for z
    // with angle pi/2, (1, 0, 0) maps to (m[0], m[1], 0) = (0, 1, 0).
    case 0: m[5] = c; m[6] = s; m[9] = -s; m[10] = c; break;
    case 1: m[0] = c; m[2] = -s; m[8] = s; m[10] = c; break;
    default: m[0] = c; m[1] = s; m[4] = -s; m[5] = c; break;
    }
    return m;
}

Quat axisQuaternion(int axis, double angle)
{
    // Half-angle form: angle pi about z gives (0, 0, 1, 0).
    Quat q{0, 0, 0, std::cos(angle / 2)};
    q[axis] = std::sin(angle / 2);
    return q;
}

// The axes in the order they apply.
const int orderAxes[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {1, 0, 2}, {2, 1, 0}};

// Any order outside 0 to 5 falls back to 0, xyz, so the table is never read out of range.
int clampOrder(int order) { return order < 0 || order > 5 ? 0 : order; }

} // namespace

Matrix eulerMatrix(double x, double y, double z, int order)
{
    const double angles[3] = {x, y, z};
    const int* axes = orderAxes[clampOrder(order)];
    // m = A0 * A1 * A2 with the first listed axis on the left, which for row vectors turns the
    // point about that axis first.
    Matrix m = axisMatrix(axes[0], angles[axes[0]]);
    m = multiply(m, axisMatrix(axes[1], angles[axes[1]]));
    return multiply(m, axisMatrix(axes[2], angles[axes[2]]));
}

Quat compose(const Quat& a, const Quat& b)
{
    // a then b: the Hamilton product b * a.
    const double ax = a[0], ay = a[1], az = a[2], aw = a[3];
    const double bx = b[0], by = b[1], bz = b[2], bw = b[3];
    return Quat{bw * ax + bx * aw + by * az - bz * ay,
                bw * ay - bx * az + by * aw + bz * ax,
                bw * az + bx * ay - by * ax + bz * aw,
                bw * aw - bx * ax - by * ay - bz * az};
}

Quat eulerQuaternion(double x, double y, double z, int order)
{
    const double angles[3] = {x, y, z};
    const int* axes = orderAxes[clampOrder(order)];
    Quat q = axisQuaternion(axes[0], angles[axes[0]]);
    // Each later axis is composed after the earlier ones, matching the left-to-right product in
    // eulerMatrix.
    q = compose(q, axisQuaternion(axes[1], angles[axes[1]]));
    return compose(q, axisQuaternion(axes[2], angles[axes[2]]));
}

Matrix quaternionMatrix(const Quat& q)
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // Row-vector form: the transpose of the usual column-vector rotation matrix.
    Matrix m = identityMatrix();
    // These entries form a rotation only for a unit quaternion; q is used as given, without
    // normalising. The fourth row and column stay those of the identity, so there is no
    // translation.
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y + z * w);
    m[2] = 2 * (x * z - y * w);
    m[4] = 2 * (x * y - z * w);
    m[5] = 1 - 2 * (x * x + z * z);
    m[6] = 2 * (y * z + x * w);
    m[8] = 2 * (x * z + y * w);
    m[9] = 2 * (y * z - x * w);
    m[10] = 1 - 2 * (x * x + y * y);
    return m;
}

Quat matrixQuaternion(const Matrix& in)
{
    double r[3][3];
    // Each of the top three rows is divided by its length, which removes scale; a zero-length row
    // is replaced by the matching identity row.
    for (int i = 0; i < 3; ++i) {
        const double len = std::sqrt(in[i * 4] * in[i * 4] + in[i * 4 + 1] * in[i * 4 + 1] + in[i * 4 + 2] * in[i * 4 + 2]);
        for (int j = 0; j < 3; ++j)
            r[i][j] = len > 0 ? in[i * 4 + j] / len : (i == j ? 1.0 : 0.0);
    }
    // r is the transpose of the column-vector matrix c: c[i][j] = r[j][i].
    auto c = [&](int i, int j) { return r[j][i]; };
    Quat q;
    const double trace = c(0, 0) + c(1, 1) + c(2, 2);
    // Dividing by s is only accurate when s is large, so the branch is chosen by the largest of
    // the trace and the three diagonal entries. For the identity, trace 3 gives s = sqrt(4) * 2 =
    // 4 and q = (0, 0, 0, 1).
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        q = {(c(2, 1) - c(1, 2)) / s, (c(0, 2) - c(2, 0)) / s, (c(1, 0) - c(0, 1)) / s, 0.25 * s};
    } else if (c(0, 0) > c(1, 1) && c(0, 0) > c(2, 2)) {
        const double s = std::sqrt(1.0 + c(0, 0) - c(1, 1) - c(2, 2)) * 2;
        q = {0.25 * s, (c(0, 1) + c(1, 0)) / s, (c(0, 2) + c(2, 0)) / s, (c(2, 1) - c(1, 2)) / s};
    } else if (c(1, 1) > c(2, 2)) {
        const double s = std::sqrt(1.0 + c(1, 1) - c(0, 0) - c(2, 2)) * 2;
        q = {(c(0, 1) + c(1, 0)) / s, 0.25 * s, (c(1, 2) + c(2, 1)) / s, (c(0, 2) - c(2, 0)) / s};
    } else {
        const double s = std::sqrt(1.0 + c(2, 2) - c(0, 0) - c(1, 1)) * 2;
        q = {(c(0, 2) + c(2, 0)) / s, (c(1, 2) + c(2, 1)) / s, 0.25 * s, (c(1, 0) - c(0, 1)) / s};
    }
    return q;
}

std::array<double, 3> matrixEuler(const Matrix& m, int order)
{
    // Solve in the frame where the order is x, y, z: R = A0 * A1 * A2 over the permuted axes.
    const int* axes = orderAxes[clampOrder(order)];
    const int i = axes[0], j = axes[1], k = axes[2];
    // Parity: an odd permutation of (0, 1, 2) flips the signs.
    const bool even = (i == 0 && j == 1) || (i == 1 && j == 2) || (i == 2 && j == 0);
    const double sign = even ? 1.0 : -1.0;
    double r[3][3];
    for (int a = 0; a < 3; ++a) {
        // Rows are normalised as in matrixQuaternion, so scale in m does not reach the angles.
        const double len = std::sqrt(m[a * 4] * m[a * 4] + m[a * 4 + 1] * m[a * 4 + 1] + m[a * 4 + 2] * m[a * 4 + 2]);
        for (int b = 0; b < 3; ++b)
            r[a][b] = len > 0 ? m[a * 4 + b] / len : (a == b ? 1.0 : 0.0);
    }
    // For row vectors, R = Ri(a) Rj(b) Rk(c); element r[i][k] = -sign * sin(b) ... derived from
    // the xyz case: r[0][2] = -sin(y), r[0][0] = cos y cos z, r[0][1] = cos y sin z,
    // r[1][2] = sin x cos y, r[2][2] = cos x cos y.
    std::array<double, 3> out{0, 0, 0};
    const double sy = -sign * r[i][k];
    // Clamping keeps asin defined when rounding pushes |sy| slightly past 1.
    double b = std::asin(std::max(-1.0, std::min(1.0, sy)));
    double a, c;
    // Below the threshold the first and last angles can be told apart; for xyz and the identity,
    // sy = 0, so b = 0, a = atan2(0, 1) = 0 and c = atan2(0, 1) = 0.
    if (std::fabs(sy) < 0.9999999) {
        a = std::atan2(sign * r[j][k], r[k][k]);
        c = std::atan2(sign * r[i][j], r[i][i]);
    } else {
        // Gimbal lock: put the whole remaining turn into the first angle.
        c = 0.0;
        a = std::atan2(-sign * r[k][j], r[j][j]);
    }
    // The result is indexed by axis (x, y, z), not by the position in which each axis applies,
    // matching eulerMatrix's parameters.
    out[i] = a;
    out[j] = b;
    out[k] = c;
    return out;
}

bool nearlyIdentity(const Matrix& m, double tolerance)
{
    const Matrix id = identityMatrix();
    // Compares all sixteen elements, including the translation row and fourth column; a tolerance
    // of 0 accepts only an exact identity.
    for (int i = 0; i < 16; ++i)
        if (std::fabs(m[i] - id[i]) > tolerance)
            return false;
    return true;
}

} // namespace host
