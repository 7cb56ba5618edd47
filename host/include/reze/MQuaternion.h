/*
 * Holds a rotation as four doubles that start as the identity (0, 0, 0, 1), with conversions to
 * and from matrices and axis-angle form, and interpolation through slerp. The inline sum and scale
 * operators work component by component and do not normalize, so a blended result generally needs
 * normalizeIt before it serves as a rotation.
 */
#pragma once
// Rotation quaternion (x, y, z imaginary, w real).
#include <reze/MVector.h>

class MMatrix;
class MEulerRotation;

class MQuaternion {
public:
    MQuaternion() = default;
    MQuaternion(double xx, double yy, double zz, double ww) : x(xx), y(yy), z(zz), w(ww) {}
    MQuaternion(double angle, const MVector& axis);
    // The shortest rotation that turns a onto b.
    MQuaternion(const MVector& a, const MVector& b);

    // An index above 2 selects w, so 3 and 7 reach the same component and no range error is
    // raised.
    double& operator[](unsigned int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    double operator[](unsigned int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    MQuaternion operator*(const MQuaternion& o) const;
    MQuaternion operator+(const MQuaternion& o) const { return MQuaternion(x + o.x, y + o.y, z + o.z, w + o.w); }
    MQuaternion operator*(double s) const { return MQuaternion(x * s, y * s, z * s, w * s); }
    MQuaternion operator-() const { return MQuaternion(-x, -y, -z, -w); }
    // Exact comparison per component: q and -q describe the same rotation but are unequal here, as
    // w is 1 in one and -1 in the other for the identity.
    bool operator==(const MQuaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

    MMatrix asMatrix() const;
    MEulerRotation asEulerRotation() const;
    MQuaternion& operator=(const MMatrix& m);
    // Equals the inverse only at unit length; otherwise the inverse also needs dividing by the
    // squared length.
    MQuaternion conjugate() const { return MQuaternion(-x, -y, -z, w); }
    MQuaternion inverse() const;
    MQuaternion normal() const;
    MQuaternion& normalizeIt() { return *this = normal(); }
    bool getAxisAngle(MVector& axis, double& angle) const;
    MQuaternion& setAxisAngle(const MVector& axis, double angle) { return *this = MQuaternion(angle, axis); }
    bool isEquivalent(const MQuaternion& o, double tol = 1.0e-10) const;

    static const MQuaternion identity;

    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
};

MQuaternion slerp(const MQuaternion& p, const MQuaternion& q, double t);
