/*
 * A 4x4 single-precision matrix stored as matrix[row][col], which can also be built from a
 * double-precision MMatrix.
 */
#pragma once
#include <maya/MMatrix.h>
#include <maya/MStatus.h>

class MFloatMatrix {
public:
    MFloatMatrix();  // identity
    explicit MFloatMatrix(const float m[4][4]);
    explicit MFloatMatrix(const MMatrix& m);

    // Both indices are masked with & 3, so an index past 3 wraps and stays inside the array: (5,
    // 1) reads row 1, column 1.
    float operator()(unsigned int row, unsigned int col) const { return matrix[row & 3][col & 3]; }
    float& operator()(unsigned int row, unsigned int col) { return matrix[row & 3][col & 3]; }
    const float* operator[](unsigned int row) const { return matrix[row & 3]; }
    MStatus get(float out[4][4]) const;
    MFloatMatrix operator*(const MFloatMatrix& o) const;
    bool operator==(const MFloatMatrix& o) const;
    MFloatMatrix transpose() const;
    MFloatMatrix inverse() const;

    float matrix[4][4];
};
