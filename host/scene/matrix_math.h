#pragma once
// Matrix and rotation arithmetic shared by the scene's evaluation and the API's math classes.
// Matrices are row-major with points as row vectors (p * M); quaternions are (x, y, z, w).

#include "host/scene.h"

#include <array>

namespace host {

using Quat = std::array<double, 4>;

Matrix translationMatrix(double x, double y, double z);
Matrix scaleMatrix(double x, double y, double z);
// Rotation by Euler angles (radians) applied in `order`: 0 xyz, 1 yzx, 2 zxy, 3 xzy, 4 yxz, 5 zyx.
Matrix eulerMatrix(double x, double y, double z, int order);
Quat eulerQuaternion(double x, double y, double z, int order);
Matrix quaternionMatrix(const Quat& q);
Quat matrixQuaternion(const Matrix& m);  // from the rotation part (rows normalised)
// The rotation `a` followed by `b`.
Quat compose(const Quat& a, const Quat& b);
// Angles in `order` whose eulerMatrix is the rotation part of `m`.
std::array<double, 3> matrixEuler(const Matrix& m, int order);
bool nearlyIdentity(const Matrix& m, double tolerance);

} // namespace host
