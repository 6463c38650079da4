#pragma once
// Conversions between the API's matrices and the scene's (sixteen numbers, row by row).

#include "host/scene.h"

#include <maya/MMatrix.h>

namespace host {

MMatrix toMMatrix(const Matrix& m);
Matrix toSceneMatrix(const MMatrix& m);

} // namespace host
