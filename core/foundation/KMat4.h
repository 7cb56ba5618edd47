#pragma once

#include "core/foundation/KPoint3.h"
#include "core/foundation/KPoint4.h"

namespace DorvantaSDK {

// 4x4 float matrix of the display code, stored column-major exactly as the
// graphics library reads and returns matrices: element (row r, column c) is
// m[4c + r], the translation is m[12..14]. Vectors are columns (p' = M p),
// so a matrix queried from the library is usable at once and one built here
// loads unchanged. Angles are in degrees.
//
// "Affine" below means the bottom row (m3, m7, m11, m15) is exactly
// (0, 0, 0, 1); the product and TransformPoint4 take shortcuts for it.
class KMat4 {
public:
    KMat4();
    KMat4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
          float m10, float m11, float m12, float m13, float m14, float m15);
    KMat4(const KMat4&) = default;
    KMat4& operator=(const KMat4&) = default;

    void SetIdentity();
    void SetZero();
    // Indices outside 0..15 are ignored (Set) or read as 0 (Get).
    void Set(int index, float value);
    float Get(int index) const;
    // Zero vector for an index outside 0..3.
    KPoint4 GetRow(int i) const;
    KPoint4 GetColumn(int i) const;
    const float* Data() const { return m; }
    float* Data() { return m; }
    bool IsAffine() const { return m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f; }

    KMat4 operator+(const KMat4& o) const;
    KMat4 operator-(const KMat4& o) const;
    KMat4 operator*(const KMat4& o) const;
    KMat4 operator*(float s) const;
    // A divisor of exactly 0 or 1 leaves the matrix as it is.
    KMat4 operator/(float s) const;
    KMat4 operator-() const;
    KMat4& operator+=(const KMat4& o);
    KMat4& operator-=(const KMat4& o);
    KMat4& operator*=(const KMat4& o);
    KMat4& operator*=(float s);
    KMat4& operator/=(float s);
    bool operator==(const KMat4& o) const;
    bool operator!=(const KMat4& o) const { return !(*this == o); }

    // M p; an affine matrix keeps p's w.
    KPoint4 TransformPoint4(const KPoint4& p) const;
    KPoint3 RotateVector(const KPoint3& v) const;
    KPoint3 RotateVectorTransposed(const KPoint3& v) const;
    KPoint3 Translate(const KPoint3& v) const;
    KPoint3 Untranslate(const KPoint3& v) const;

    KMat4 Transpose() const;
    void TransposeInPlace();
    // Inverse by cofactors; a singular matrix (determinant exactly 0) gives
    // the identity, so a broken matrix read back from the library never
    // poisons the caller with infinities.
    KMat4 Inverse() const;
    void InvertInPlace();
    KMat4 InverseTranspose() const;
    void InvertTransposeInPlace();
    // For rotation-plus-translation matrices only.
    KMat4 RigidInverse() const;
    void RigidInvertInPlace();
    KMat4 RigidInverseTransposed() const;
    void RigidInvertTransposeInPlace();

    void SetTranslation(const KPoint3& v);
    // Writes m12..m14 only.
    void SetTranslationPart(const KPoint3& v);
    void SetScale(const KPoint3& v);
    void SetScale(float s);
    void SetRotation(float degrees, const KPoint3& axis);
    void SetRotationX(float degrees);
    void SetRotationY(float degrees);
    void SetRotationZ(float degrees);
    // Rz(c) Ry(b) Rx(a): x turns first. Writes only the upper 3x3, so it is
    // meant for an identity matrix; SetEulerFromIdentity resets first.
    void SetEuler(float a, float b, float c);
    void SetEulerFromIdentity(float a, float b, float c);
    // Perspective projection; equal planes give the zero matrix, a far plane
    // of -1 puts it at infinity.
    void SetFrustum(float left, float right, float bottom, float top, float nearPlane, float farPlane);
    void SetPerspective(float fovDegrees, float aspect, float nearPlane, float farPlane);
    void SetOrtho(float left, float right, float bottom, float top, float nearPlane, float farPlane);

private:
    float m[16];
};

inline KMat4 operator*(float s, const KMat4& a) { return a * s; }

}  // namespace DorvantaSDK
