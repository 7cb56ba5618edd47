/*
 * Does three-component arithmetic on plain public doubles. Binary operators return new values,
 * while the compound ones change the vector in place and return it for chaining. The meaning of *
 * depends on its right operand: a number scales, a vector gives the dot product and a matrix
 * transforms.
 */
#pragma once
// Double-precision direction; multiplied by a matrix as a row vector (no translation).
#include <cmath>

class MMatrix;
class MFloatVector;
class MPoint;
class MQuaternion;

class MVector {
public:
    MVector() = default;
    MVector(double xx, double yy, double zz = 0.0) : x(xx), y(yy), z(zz) {}
    MVector(const double d[3]) : x(d[0]), y(d[1]), z(d[2]) {}
    MVector(const MFloatVector& v);
    MVector(const MPoint& p);

    // Indices above 1 all select z, so v[7] aliases v[2] instead of reading past the members.
    double& operator[](unsigned int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](unsigned int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    double operator()(unsigned int i) const { return (*this)[i]; }

    MVector operator+(const MVector& o) const { return MVector(x + o.x, y + o.y, z + o.z); }
    MVector operator-(const MVector& o) const { return MVector(x - o.x, y - o.y, z - o.z); }
    MVector operator-() const { return MVector(-x, -y, -z); }
    MVector operator*(double s) const { return MVector(x * s, y * s, z * s); }
    MVector operator/(double s) const { return MVector(x / s, y / s, z / s); }
    double operator*(const MVector& o) const { return x * o.x + y * o.y + z * o.z; }
    // Cross product: x axis ^ y axis gives (0, 0, 1). C++ ranks ^ below + and ==, so parenthesize
    // it in larger expressions.
    MVector operator^(const MVector& o) const { return MVector(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    MVector operator*(const MMatrix& m) const;
    MVector& operator*=(const MMatrix& m) { return *this = *this * m; }
    MVector& operator+=(const MVector& o) { x += o.x; y += o.y; z += o.z; return *this; }
    MVector& operator-=(const MVector& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    MVector& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    MVector& operator/=(double s) { x /= s; y /= s; z /= s; return *this; }
    bool operator==(const MVector& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const MVector& o) const { return !(*this == o); }

    double length() const { return std::sqrt(x * x + y * y + z * z); }
    // A zero-length vector comes back unchanged, which avoids dividing by zero; callers cannot
    // assume length 1.
    MVector normal() const { double l = length(); return l > 0.0 ? *this / l : *this; }
    void normalize() { *this = normal(); }
    double angle(const MVector& o) const;
    bool isEquivalent(const MVector& o, double tol = 1.0e-10) const {
        return std::fabs(x - o.x) <= tol && std::fabs(y - o.y) <= tol && std::fabs(z - o.z) <= tol;
    }
    // The cross product's length grows with both inputs, so tol is not an angle. Opposite
    // directions pass, as does a zero vector against any finite one.
    bool isParallel(const MVector& o, double tol = 1.0e-10) const { return (*this ^ o).length() <= tol; }
    MVector rotateBy(const MQuaternion& q) const;
    void get(double d[3]) const { d[0] = x; d[1] = y; d[2] = z; }

    static const MVector zero, one, xAxis, yAxis, zAxis, xNegAxis, yNegAxis, zNegAxis;

    double x = 0.0, y = 0.0, z = 0.0;
};

inline MVector operator*(double s, const MVector& v) { return v * s; }
