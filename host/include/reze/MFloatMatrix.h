/*
 * Stores a 4x4 matrix as a public float array and converts it to and from the double MMatrix. With
 * row vectors, the left factor of a product applies first.
 */
#pragma once
// 4x4 float matrix for row vectors, translation in row 3.

class MMatrix;

class MFloatMatrix {
public:
    MFloatMatrix();
    MFloatMatrix(const float m[4][4]);
    MFloatMatrix(const double m[4][4]);
    // Explicit, so an MMatrix is not narrowed to float unasked.
    explicit MFloatMatrix(const MMatrix& m);

    // Both indices must be 0 to 3; (3, 0) is the x translation.
    float& operator()(unsigned int r, unsigned int c) { return matrix[r][c]; }
    float operator()(unsigned int r, unsigned int c) const { return matrix[r][c]; }
    float* operator[](unsigned int r) { return matrix[r]; }
    const float* operator[](unsigned int r) const { return matrix[r]; }

    MFloatMatrix operator*(const MFloatMatrix& o) const;
    // The product is complete before it is assigned, so m *= m works.
    MFloatMatrix& operator*=(const MFloatMatrix& o) { return *this = *this * o; }
    bool operator==(const MFloatMatrix& o) const;
    bool operator!=(const MFloatMatrix& o) const { return !(*this == o); }

    MFloatMatrix& setToIdentity();
    MFloatMatrix transpose() const;
    MFloatMatrix inverse() const;
    double det4x4() const;
    bool isEquivalent(const MFloatMatrix& o, float tol = 1.0e-5f) const;
    void get(float dest[4][4]) const;
    MMatrix asMatrix() const;

    float matrix[4][4];
};
