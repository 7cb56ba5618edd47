/*
 * Stores three angles together with their order, and declares conversions to and from matrices.
 * The order is part of the value, as the same angles in another order generally give another
 * rotation.
 */
#pragma once
// Rotation by three angles in radians applied in the given order.
#include <reze/MVector.h>

class MMatrix;
class MQuaternion;

class MEulerRotation {
public:
    enum RotationOrder { kXYZ = 0, kYZX, kZXY, kXZY, kYXZ, kZYX };

    MEulerRotation() = default;
    MEulerRotation(double xx, double yy, double zz, RotationOrder ord = kXYZ) : x(xx), y(yy), z(zz), order(ord) {}
    MEulerRotation(const MVector& v, RotationOrder ord = kXYZ) : x(v.x), y(v.y), z(v.z), order(ord) {}

    MMatrix asMatrix() const;
    MQuaternion asQuaternion() const;
    // Drops the order; pass it again when rebuilding, or the constructor assumes kXYZ.
    MVector asVector() const { return MVector(x, y, z); }
    static MEulerRotation decompose(const MMatrix& m, RotationOrder ord);
    bool isEquivalent(const MEulerRotation& o, double tol = 1.0e-10) const;

    double x = 0.0, y = 0.0, z = 0.0;
    RotationOrder order = kXYZ;
};
