/*
 * Provides float vector arithmetic in which the operand type selects the meaning of *: a float
 * scales, another vector gives the dot product, and a matrix transforms. The operators return new
 * values, while the compound assignments and normalize() change the vector in place.
 */
#pragma once
// Single-precision direction; row vector like MVector.
#include <cmath>

class MFloatMatrix;
class MVector;
class MFloatPoint;

class MFloatVector {
public:
    MFloatVector() = default;
    MFloatVector(float xx, float yy, float zz = 0.0f) : x(xx), y(yy), z(zz) {}
    MFloatVector(const float d[3]) : x(d[0]), y(d[1]), z(d[2]) {}
    MFloatVector(const MVector& v);
    MFloatVector(const MFloatPoint& p);

    // Any index above 1 yields z.
    float& operator[](unsigned int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](unsigned int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    MFloatVector operator+(const MFloatVector& o) const { return MFloatVector(x + o.x, y + o.y, z + o.z); }
    MFloatVector operator-(const MFloatVector& o) const { return MFloatVector(x - o.x, y - o.y, z - o.z); }
    MFloatVector operator-() const { return MFloatVector(-x, -y, -z); }
    MFloatVector operator*(float s) const { return MFloatVector(x * s, y * s, z * s); }
    // Does not test for zero; normal() checks the length before it divides.
    MFloatVector operator/(float s) const { return MFloatVector(x / s, y / s, z / s); }
    float operator*(const MFloatVector& o) const { return x * o.x + y * o.y + z * o.z; }
    // The cross product: (1, 0, 0) ^ (0, 1, 0) gives (0, 0, 1). In C++ ^ binds more loosely than
    // +, * and ==, so put it in parentheses.
    MFloatVector operator^(const MFloatVector& o) const { return MFloatVector(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    MFloatVector operator*(const MFloatMatrix& m) const;
    MFloatVector& operator+=(const MFloatVector& o) { x += o.x; y += o.y; z += o.z; return *this; }
    MFloatVector& operator-=(const MFloatVector& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    MFloatVector& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const MFloatVector& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const MFloatVector& o) const { return !(*this == o); }

    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // (3, 0, 4) has length 5 and gives (0.6, 0, 0.8). A zero vector comes back unchanged, so the
    // result is not always of unit length.
    MFloatVector normal() const { float l = length(); return l > 0.0f ? *this / l : *this; }
    void normalize() { *this = normal(); }
    // The tolerance applies to each component separately, not to the distance, and a difference
    // equal to tol still passes.
    bool isEquivalent(const MFloatVector& o, float tol = 1.0e-5f) const {
        return std::fabs(x - o.x) <= tol && std::fabs(y - o.y) <= tol && std::fabs(z - o.z) <= tol;
    }
    void get(float d[3]) const { d[0] = x; d[1] = y; d[2] = z; }

    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Lets the scale stand on the left, as in 2.0f * v.
inline MFloatVector operator*(float s, const MFloatVector& v) { return v * s; }
