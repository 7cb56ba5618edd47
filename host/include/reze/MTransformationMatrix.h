/*
 * Stores a transform as separate translation, rotation and scale parts. The inline inverse and
 * comparison go through asMatrix(), so they see the combined result rather than the parts.
 * Rotation is accepted and returned as a quaternion, Euler angles or an ordered triple, while r_
 * is the one stored form.
 */
#pragma once
// A matrix held as scale, rotation and translation (row-vector order: S * R * T).
#include <reze/MMatrix.h>
#include <reze/MVector.h>
#include <reze/MQuaternion.h>
#include <reze/MEulerRotation.h>
#include <reze/MSpace.h>
#include <reze/MStatus.h>

class MTransformationMatrix {
public:
    enum RotationOrder { kInvalid = 0, kXYZ, kYZX, kZXY, kXZY, kYXZ, kZYX, kLast };

    MTransformationMatrix() = default;
    MTransformationMatrix(const MMatrix& m);

    MMatrix asMatrix() const;
    MMatrix asMatrix(double percent) const;
    // Inverts the composed matrix, which is singular when an entry of s_ is zero.
    MMatrix asMatrixInverse() const { return asMatrix().inverse(); }
    MMatrix asRotateMatrix() const;
    MMatrix asScaleMatrix() const;

    MVector getTranslation(MSpace::Space space, MStatus* st = nullptr) const;
    MVector translation(MSpace::Space space, MStatus* st = nullptr) const { return getTranslation(space, st); }
    MStatus setTranslation(const MVector& v, MSpace::Space space);
    MStatus addTranslation(const MVector& v, MSpace::Space space);
    MQuaternion rotation(MStatus* st = nullptr) const;
    MEulerRotation eulerRotation(MStatus* st = nullptr) const;
    MTransformationMatrix& rotateTo(const MQuaternion& q);
    MTransformationMatrix& rotateTo(const MEulerRotation& e);
    MStatus setRotationQuaternion(double x, double y, double z, double w);
    MStatus getRotationQuaternion(double& x, double& y, double& z, double& w) const;
    MStatus setRotation(const double rot[3], RotationOrder order);
    MStatus getRotation(double rot[3], RotationOrder& order) const;
    MStatus getScale(double scale[3], MSpace::Space space) const;
    MStatus setScale(const double scale[3], MSpace::Space space);
    // Compares composed matrices, not parts, so rotations q and -q count as equal.
    bool isEquivalent(const MTransformationMatrix& o, double tol = 1.0e-10) const { return asMatrix().isEquivalent(o.asMatrix(), tol); }

    static const MTransformationMatrix identity;

private:
    MVector t_;
    MQuaternion r_;
    // Ones leave lengths unchanged; zeros would collapse the axes of the composed matrix.
    double s_[3] = {1.0, 1.0, 1.0};
};
