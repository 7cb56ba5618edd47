/*
 * Holds a 4x4 transform as a plain array and combines transforms by the row-vector rule, so in a *
 * b the matrix a acts on a point first and b second. A move by 5 along x is the identity with
 * matrix[3][0] set to 5.
 */
#pragma once
// 4x4 double matrix for row vectors: p' = p * M, translation in row 3.

class MMatrix {
public:
    MMatrix();
    MMatrix(const double m[4][4]);
    MMatrix(const float m[4][4]);

    double& operator()(unsigned int r, unsigned int c) { return matrix[r][c]; }
    double operator()(unsigned int r, unsigned int c) const { return matrix[r][c]; }
    // Gives a pointer to the row, so m[r][c] reads like m(r, c); neither form checks that indices
    // stay within 0 to 3.
    double* operator[](unsigned int r) { return matrix[r]; }
    const double* operator[](unsigned int r) const { return matrix[r]; }

    MMatrix operator*(const MMatrix& o) const;
    MMatrix& operator*=(const MMatrix& o) { return *this = *this * o; }
    MMatrix operator*(double s) const;
    MMatrix operator+(const MMatrix& o) const;
    MMatrix operator-(const MMatrix& o) const;
    bool operator==(const MMatrix& o) const;
    bool operator!=(const MMatrix& o) const { return !(*this == o); }

    MMatrix& setToIdentity();
    MMatrix transpose() const;
    // The inverse; a singular matrix gives the identity.
    MMatrix inverse() const;
    MMatrix adjoint() const;
    MMatrix homogenize() const;
    double det4x4() const;
    double det3x3() const;
    bool isEquivalent(const MMatrix& o, double tol = 1.0e-10) const;
    bool isSingular() const;
    void get(double dest[4][4]) const;
    void get(float dest[4][4]) const;

    static const MMatrix identity;

    double matrix[4][4];
};
