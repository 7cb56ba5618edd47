#pragma once

#include <cstdint>

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

// 4x3 affine transform: rows 0 to 2 are the linear part, row 3 the
// translation. Points are row vectors: p' = p x M.
//
// The null flag marks the null transform, which stands for a missing frame
// (for example the tangent frame of a degenerate face): identity rows, zero
// translation, flag set. It absorbs every composition, sum and difference,
// and leaves points and vectors unchanged, so code that walks frames need
// not test for missing ones.
class KXform {
public:
    explicit KXform(bool nullFlag = false);
    // Three rows of the linear part and the translation; the flag is cleared.
    KXform(const KPoint3& r0, const KPoint3& r1, const KPoint3& r2, const KPoint3& t);

    // The shared identity (flag cleared) and null transform (flag set).
    static const KXform& Identity();
    static const KXform& Null();

    void SetIdentity();
    void SetZero();
    bool IsNull() const { return m_null != 0; }
    void SetNullFlag(bool f) { m_null = f ? 1 : 0; }

    KPoint3& GetRow(int i) { return m_rows[i]; }
    const KPoint3& GetRow(int i) const { return m_rows[i]; }
    float& At(int row, int col) { return m_rows[row][col]; }
    float At(int row, int col) const { return m_rows[row][col]; }

    // Composition: this first, then other.
    KXform operator*(const KXform& other) const;
    KXform& operator*=(const KXform& other);
    KXform& operator+=(const KXform& other);
    KXform& operator-=(const KXform& other);
    void Scale(float s);

    // Inverse by cofactors; a singular linear part is inverted with the
    // factor 10,000,000 instead of 1/det (no error). The result's flag is
    // cleared. Invert leaves a flagged transform as it is.
    KXform Inverse() const;
    void Invert();
    // General inverse of the transform extended to 4x4 with last column
    // (0, 0, 0, 1); the identity when |det| < 1e-8.
    KXform InverseGeneral() const;

    KPoint3 TransformPoint(const KPoint3& p) const;
    void TransformPointInPlace(KPoint3& p) const { p = TransformPoint(p); }
    KPoint3 RotateVector(const KPoint3& v) const;
    void RotateVectorInPlace(KPoint3& v) const { v = RotateVector(v); }

    // Rotation about a unit axis, angle in radians; the flag is kept
    // (an angle of 0 gives the identity with the flag cleared).
    void SetRotation(const KPoint3& axis, float angle);
    // Rotate every row, translation included, about a coordinate axis
    // (radians): the rotation applies after the transform.
    void RotateX(float angle);
    void RotateY(float angle);
    void RotateZ(float angle);

    bool operator==(const KXform& other) const;
    bool operator!=(const KXform& other) const { return !(*this == other); }
    // True when both are flagged; otherwise every element may differ by at
    // most tol (a difference equal to tol passes).
    bool IsNear(const KXform& other, float tol) const;

private:
    KPoint3 m_rows[4];
    uint8_t m_null;
};

}  // namespace DorvantaSDK
