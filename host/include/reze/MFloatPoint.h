/*
 * Holds a position as x, y, z and w, with w 1 by default, and combines it with MFloatVector: point
 * minus point is a vector, point plus vector a point. The arithmetic uses x, y and z as stored, so
 * call cartesianize() first when w is not 1.
 */
#pragma once
// Homogeneous float point; row vector like MPoint.
#include <cmath>
#include <reze/MFloatVector.h>

class MFloatMatrix;
class MPoint;

class MFloatPoint {
public:
    MFloatPoint() = default;
    MFloatPoint(float xx, float yy, float zz = 0.0f, float ww = 1.0f) : x(xx), y(yy), z(zz), w(ww) {}
    MFloatPoint(const float d[4]) : x(d[0]), y(d[1]), z(d[2]), w(d[3]) {}
    MFloatPoint(const MFloatVector& v) : x(v.x), y(v.y), z(v.z), w(1.0f) {}
    MFloatPoint(const MPoint& p);

    float& operator[](unsigned int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](unsigned int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    MFloatPoint operator+(const MFloatVector& v) const { return MFloatPoint(x + v.x, y + v.y, z + v.z, w); }
    MFloatPoint operator-(const MFloatVector& v) const { return MFloatPoint(x - v.x, y - v.y, z - v.z, w); }
    // Ignores w: (2, 0, 0, 2) and (1, 0, 0, 1) are one position, yet their difference is (1, 0,
    // 0).
    MFloatVector operator-(const MFloatPoint& o) const { return MFloatVector(x - o.x, y - o.y, z - o.z); }
    MFloatPoint& operator+=(const MFloatVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
    MFloatPoint operator*(const MFloatMatrix& m) const;
    bool operator==(const MFloatPoint& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const MFloatPoint& o) const { return !(*this == o); }

    float distanceTo(const MFloatPoint& o) const { return (*this - o).length(); }
    // (2, 4, 6, 2) becomes (1, 2, 3, 1). A w of 0 cannot be divided by, so such a point stays as
    // it is.
    MFloatPoint& cartesianize() { if (w != 0.0f && w != 1.0f) { x /= w; y /= w; z /= w; w = 1.0f; } return *this; }
    // Compares w like the other components, so the same position with a different w does not
    // match.
    bool isEquivalent(const MFloatPoint& o, float tol = 1.0e-5f) const {
        return std::fabs(x - o.x) <= tol && std::fabs(y - o.y) <= tol && std::fabs(z - o.z) <= tol && std::fabs(w - o.w) <= tol;
    }
    void get(float d[4]) const { d[0] = x; d[1] = y; d[2] = z; d[3] = w; }

    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};
