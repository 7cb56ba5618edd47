/*
 * Stores a position with a weight w and mixes it with vectors and matrices. Adding or subtracting
 * a vector, or scaling, changes x, y and z and keeps w. Differences and distances also use the
 * stored x, y and z without dividing by w, so call cartesianize first when weights may differ.
 */
#pragma once
// Homogeneous double point; p * M treats p as a row vector (translation in row 3).
#include <cmath>
#include <reze/MVector.h>

class MMatrix;
class MFloatPoint;

class MPoint {
public:
    MPoint() = default;
    MPoint(double xx, double yy, double zz = 0.0, double ww = 1.0) : x(xx), y(yy), z(zz), w(ww) {}
    MPoint(const double d[4]) : x(d[0]), y(d[1]), z(d[2]), w(d[3]) {}
    MPoint(const MVector& v) : x(v.x), y(v.y), z(v.z), w(1.0) {}
    MPoint(const MFloatPoint& p);

    // Index 3 gives w, and so does every larger index; there is no range check.
    double& operator[](unsigned int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    double operator[](unsigned int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    MPoint operator+(const MVector& v) const { return MPoint(x + v.x, y + v.y, z + v.z, w); }
    MPoint operator-(const MVector& v) const { return MPoint(x - v.x, y - v.y, z - v.z, w); }
    MVector operator-(const MPoint& o) const { return MVector(x - o.x, y - o.y, z - o.z); }
    MPoint operator+(const MPoint& o) const { return MPoint(x + o.x, y + o.y, z + o.z, w); }
    MPoint& operator+=(const MVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
    MPoint& operator-=(const MVector& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    MPoint operator*(double s) const { return MPoint(x * s, y * s, z * s, w); }
    MPoint operator/(double s) const { return MPoint(x / s, y / s, z / s, w); }
    MPoint operator*(const MMatrix& m) const;
    MPoint& operator*=(const MMatrix& m) { return *this = *this * m; }
    bool operator==(const MPoint& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const MPoint& o) const { return !(*this == o); }

    double distanceTo(const MPoint& o) const { return (*this - o).length(); }
    // Divides by w and sets it to 1, so (2, 4, 6, 2) becomes (1, 2, 3, 1). A zero w is left alone,
    // which avoids dividing by zero.
    MPoint& cartesianize() { if (w != 0.0 && w != 1.0) { x /= w; y /= w; z /= w; w = 1.0; } return *this; }
    // Divides like cartesianize but keeps w: (2, 4, 6, 2) becomes (1, 2, 3, 2), which homogenize
    // turns back.
    MPoint& rationalize() { if (w != 0.0 && w != 1.0) { x /= w; y /= w; z /= w; } return *this; }
    MPoint& homogenize() { x *= w; y *= w; z *= w; return *this; }
    bool isEquivalent(const MPoint& o, double tol = 1.0e-10) const {
        return std::fabs(x - o.x) <= tol && std::fabs(y - o.y) <= tol && std::fabs(z - o.z) <= tol && std::fabs(w - o.w) <= tol;
    }
    void get(double d[4]) const { d[0] = x; d[1] = y; d[2] = z; d[3] = w; }

    static const MPoint origin;

    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
};
