/*
 * Provides the 4x4 double matrix used for transforms, with element access, arithmetic, inversion
 * and comparison. The default constructor and the static identity both give the identity matrix.
 */
#pragma once
#include <maya/MStatus.h>

// 4x4 double matrix, row-major, points as row vectors (p * M): the translation is row 3.
class MMatrix {
public:
    MMatrix();  // identity
    explicit MMatrix(const double m[4][4]);
    explicit MMatrix(const float m[4][4]);

    // Indices are masked with & 3, so any value wraps into 0..3: row 5 reads row 1.
    double operator()(unsigned int row, unsigned int col) const { return matrix[row & 3][col & 3]; }
    double& operator()(unsigned int row, unsigned int col) { return matrix[row & 3][col & 3]; }
    const double* operator[](unsigned int row) const { return matrix[row & 3]; }
    double* operator[](unsigned int row) { return matrix[row & 3]; }
    MStatus get(double out[4][4]) const;
    MStatus get(float out[4][4]) const;

    MMatrix operator*(const MMatrix& o) const;
    // Multiplies on the right; with row vectors, p * (A * B) applies A first, then B.
    MMatrix& operator*=(const MMatrix& o) { return *this = *this * o; }
    MMatrix operator+(const MMatrix& o) const;
    MMatrix operator-(const MMatrix& o) const;
    bool operator==(const MMatrix& o) const;
    bool operator!=(const MMatrix& o) const { return !(*this == o); }
    MMatrix transpose() const;
    MMatrix inverse() const;  // the identity for a singular matrix
    MMatrix& setToIdentity();
    double det4x4() const;
    bool isEquivalent(const MMatrix& o, double tolerance = 1.0e-10) const;

    double matrix[4][4];

    static const MMatrix identity;
};
