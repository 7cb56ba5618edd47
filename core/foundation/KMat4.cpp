/*
 * Builds, combines, inverts and applies 4x4 matrices whose whole state is the sixteen floats of m.
 * Most builders reset the matrix first, but SetEuler and SetTranslationPart touch just their own
 * elements, so call order matters when they are mixed. Sums, differences and scalar products copy
 * the matrix and use the compound operators, whereas the compound matrix product is built on the
 * plain one. InverseTranspose does the general inversion and Inverse transposes its result;
 * RigidInverse is a cheaper path that needs no determinant.
 */
#include "core/foundation/KMat4.h"

#include <cmath>
#include <cstring>

namespace DorvantaSDK {

namespace {

const double kPi = 3.141592653589793;

// Stays in double so that rounding to float happens only after the sine and cosine are taken.
double ToRadians(float degrees)
{
    return static_cast<double>(degrees) * kPi / 180.0;
}

}  // namespace

KMat4::KMat4()
{
    SetIdentity();
}

KMat4::KMat4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
             float m10, float m11, float m12, float m13, float m14, float m15)
{
    const float v[16] = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15};
    std::memcpy(m, v, sizeof(m));
}

void KMat4::SetIdentity()
{
    SetZero();
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void KMat4::SetZero()
{
    for (float& e : m) e = 0.0f;
}

void KMat4::Set(int index, float value)
{
    if (index >= 0 && index < 16) m[index] = value;
}

float KMat4::Get(int index) const
{
    return (index >= 0 && index < 16) ? m[index] : 0.0f;
}

// A row has a stride of 4 in the array: row 1 is m1, m5, m9, m13, while column 1 is m4 to m7.
KPoint4 KMat4::GetRow(int i) const
{
    if (i < 0 || i > 3) return KPoint4();
    return KPoint4(m[i], m[i + 4], m[i + 8], m[i + 12]);
}

KPoint4 KMat4::GetColumn(int i) const
{
    if (i < 0 || i > 3) return KPoint4();
    return KPoint4(m[4 * i], m[4 * i + 1], m[4 * i + 2], m[4 * i + 3]);
}

// ------------------------------------------------------------- arithmetic

KMat4 KMat4::operator+(const KMat4& o) const
{
    KMat4 r(*this);
    return r += o;
}

KMat4 KMat4::operator-(const KMat4& o) const
{
    KMat4 r(*this);
    return r -= o;
}

KMat4 KMat4::operator*(float s) const
{
    KMat4 r(*this);
    return r *= s;
}

KMat4 KMat4::operator/(float s) const
{
    KMat4 r(*this);
    return r /= s;
}

KMat4 KMat4::operator-() const
{
    KMat4 r(*this);
    for (float& e : r.m) e = -e;
    return r;
}

KMat4& KMat4::operator+=(const KMat4& o)
{
    for (int i = 0; i < 16; ++i) m[i] += o.m[i];
    return *this;
}

KMat4& KMat4::operator-=(const KMat4& o)
{
    for (int i = 0; i < 16; ++i) m[i] -= o.m[i];
    return *this;
}

KMat4& KMat4::operator*=(float s)
{
    for (float& e : m) e *= s;
    return *this;
}

KMat4& KMat4::operator/=(float s)
{
    // 0 would fill the matrix with infinities and 1 changes nothing.
    if (s == 0.0f || s == 1.0f) return *this;
    for (float& e : m) e /= s;
    return *this;
}

// The product is finished in a temporary before m is overwritten, so a matrix may be multiplied by
// itself.
KMat4& KMat4::operator*=(const KMat4& o)
{
    *this = *this * o;
    return *this;
}

// Compares exactly: 0 equals -0, and a matrix holding a NaN differs even from itself.
bool KMat4::operator==(const KMat4& o) const
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != o.m[i]) return false;
    return true;
}

// Column c of the result is this matrix applied to column c of b, so b acts first on a vector. For
// finite input the four branches agree; they only leave out terms that an affine factor makes 0 or
// a plain copy.
KMat4 KMat4::operator*(const KMat4& b) const
{
    const float* a = m;
    const float* bm = b.m;
    KMat4 r;
    const bool affA = IsAffine();
    const bool affB = b.IsAffine();
    if (affA && affB) {
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row)
                r.m[4 * c + row] = a[row] * bm[4 * c] + a[4 + row] * bm[4 * c + 1] + a[8 + row] * bm[4 * c + 2];
        // An affine b has 1 at the foot of column 3, so a's translation is added unmultiplied.
        // Translations by 5 and 2 along x give m12 = 1 * 2 + 5 = 7.
        for (int row = 0; row < 3; ++row)
            r.m[12 + row] = a[row] * bm[12] + a[4 + row] * bm[13] + a[8 + row] * bm[14] + a[12 + row];
        r.m[3] = r.m[7] = r.m[11] = 0.0f;
        r.m[15] = 1.0f;
    } else if (affA) {
        // A's bottom row (0, 0, 0, 1) picks B's bottom row unchanged.
        for (int c = 0; c < 4; ++c) {
            for (int row = 0; row < 3; ++row)
                r.m[4 * c + row] = a[row] * bm[4 * c] + a[4 + row] * bm[4 * c + 1] + a[8 + row] * bm[4 * c + 2] +
                                   a[12 + row] * bm[4 * c + 3];
            r.m[4 * c + 3] = bm[4 * c + 3];
        }
    } else if (affB) {
        // b's bottom row removes the fourth term here, but all four rows are computed because this
        // matrix's own bottom row is not (0, 0, 0, 1).
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 4; ++row)
                r.m[4 * c + row] = a[row] * bm[4 * c] + a[4 + row] * bm[4 * c + 1] + a[8 + row] * bm[4 * c + 2];
        for (int row = 0; row < 4; ++row)
            r.m[12 + row] = a[row] * bm[12] + a[4 + row] * bm[13] + a[8 + row] * bm[14] + a[12 + row];
    } else {
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row)
                r.m[4 * c + row] = a[row] * bm[4 * c] + a[4 + row] * bm[4 * c + 1] + a[8 + row] * bm[4 * c + 2] +
                                   a[12 + row] * bm[4 * c + 3];
    }
    return r;
}

// ------------------------------------------------------------- transforms

KPoint4 KMat4::TransformPoint4(const KPoint4& p) const
{
    KPoint4 r(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12] * p.w,
              m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13] * p.w,
              m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14] * p.w,
              m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15] * p.w);
    // For finite coordinates the sum already equals p.w. With an infinite x, y or z, 0 times
    // infinity would have turned it into NaN.
    if (IsAffine()) r.w = p.w;
    return r;
}

KPoint3 KMat4::RotateVector(const KPoint3& v) const
{
    return KPoint3(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                   m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

// Undoes RotateVector when the 3x3 is a pure rotation. To undo a whole rigid transform call
// Untranslate first, because the translation was added last.
KPoint3 KMat4::RotateVectorTransposed(const KPoint3& v) const
{
    return KPoint3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                   m[8] * v.x + m[9] * v.y + m[10] * v.z);
}

KPoint3 KMat4::Translate(const KPoint3& v) const
{
    return KPoint3(v.x + m[12], v.y + m[13], v.z + m[14]);
}

KPoint3 KMat4::Untranslate(const KPoint3& v) const
{
    return KPoint3(v.x - m[12], v.y - m[13], v.z - m[14]);
}

KMat4 KMat4::Transpose() const
{
    KMat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) r.m[4 * row + c] = m[4 * c + row];
    return r;
}

void KMat4::TransposeInPlace()
{
    *this = Transpose();
}

// Finds c[i], the cofactor of m[i], and divides by the determinant. The inverse is the transposed
// cofactor matrix over the determinant, so skipping the transposition gives the inverse transpose
// directly. For a translation by 5 along x, c[3] is -(t[9] * m[5]) = -5.
KMat4 KMat4::InverseTranspose() const
{
    float t[12];
    float c[16];
    // Pair products of the lower half give the cofactors of elements 0..7.
    t[0] = m[10] * m[15];
    t[1] = m[11] * m[14];
    t[2] = m[9] * m[15];
    t[3] = m[11] * m[13];
    t[4] = m[9] * m[14];
    t[5] = m[10] * m[13];
    t[6] = m[8] * m[15];
    t[7] = m[11] * m[12];
    t[8] = m[8] * m[14];
    t[9] = m[10] * m[12];
    t[10] = m[8] * m[13];
    t[11] = m[9] * m[12];
    // c[0] to c[7] must be finished before t is refilled below.
    c[0] = (t[0] * m[5] + t[3] * m[6] + t[4] * m[7]) - (t[1] * m[5] + t[2] * m[6] + t[5] * m[7]);
    c[1] = (t[1] * m[4] + t[6] * m[6] + t[9] * m[7]) - (t[0] * m[4] + t[7] * m[6] + t[8] * m[7]);
    c[2] = (t[2] * m[4] + t[7] * m[5] + t[10] * m[7]) - (t[3] * m[4] + t[6] * m[5] + t[11] * m[7]);
    c[3] = (t[5] * m[4] + t[8] * m[5] + t[11] * m[6]) - (t[4] * m[4] + t[9] * m[5] + t[10] * m[6]);
    c[4] = (t[1] * m[1] + t[2] * m[2] + t[5] * m[3]) - (t[0] * m[1] + t[3] * m[2] + t[4] * m[3]);
    c[5] = (t[0] * m[0] + t[7] * m[2] + t[8] * m[3]) - (t[1] * m[0] + t[6] * m[2] + t[9] * m[3]);
    c[6] = (t[3] * m[0] + t[6] * m[1] + t[11] * m[3]) - (t[2] * m[0] + t[7] * m[1] + t[10] * m[3]);
    c[7] = (t[4] * m[0] + t[9] * m[1] + t[10] * m[2]) - (t[5] * m[0] + t[8] * m[1] + t[11] * m[2]);
    // Pair products of the upper half give the cofactors of elements 8..15.
    t[0] = m[2] * m[7];
    t[1] = m[3] * m[6];
    t[2] = m[1] * m[7];
    t[3] = m[3] * m[5];
    t[4] = m[1] * m[6];
    t[5] = m[2] * m[5];
    t[6] = m[0] * m[7];
    t[7] = m[3] * m[4];
    t[8] = m[0] * m[6];
    t[9] = m[2] * m[4];
    t[10] = m[0] * m[5];
    t[11] = m[1] * m[4];
    c[8] = (t[0] * m[13] + t[3] * m[14] + t[4] * m[15]) - (t[1] * m[13] + t[2] * m[14] + t[5] * m[15]);
    c[9] = (t[1] * m[12] + t[6] * m[14] + t[9] * m[15]) - (t[0] * m[12] + t[7] * m[14] + t[8] * m[15]);
    c[10] = (t[2] * m[12] + t[7] * m[13] + t[10] * m[15]) - (t[3] * m[12] + t[6] * m[13] + t[11] * m[15]);
    c[11] = (t[5] * m[12] + t[8] * m[13] + t[11] * m[14]) - (t[4] * m[12] + t[9] * m[13] + t[10] * m[14]);
    c[12] = (t[2] * m[10] + t[5] * m[11] + t[1] * m[9]) - (t[4] * m[11] + t[0] * m[9] + t[3] * m[10]);
    c[13] = (t[8] * m[11] + t[0] * m[8] + t[7] * m[10]) - (t[6] * m[10] + t[9] * m[11] + t[1] * m[8]);
    c[14] = (t[6] * m[9] + t[11] * m[11] + t[3] * m[8]) - (t[10] * m[11] + t[2] * m[8] + t[7] * m[9]);
    c[15] = (t[10] * m[10] + t[4] * m[8] + t[9] * m[9]) - (t[8] * m[9] + t[11] * m[10] + t[5] * m[8]);

    // Expands along column 0 in double, then rounds to float before the zero test. A uniform scale
    // of 1e-16 thus counts as singular: its determinant, 1e-48, becomes 0 as a float.
    const double detD = static_cast<double>(c[0]) * m[0] + static_cast<double>(c[1]) * m[1] +
                        static_cast<double>(c[2]) * m[2] + static_cast<double>(c[3]) * m[3];
    const float det = static_cast<float>(detD);
    if (det == 0.0f) return KMat4();
    KMat4 r(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], c[12], c[13], c[14], c[15]);
    return r / det;
}

void KMat4::InvertTransposeInPlace()
{
    *this = InverseTranspose();
}

KMat4 KMat4::Inverse() const
{
    return InverseTranspose().Transpose();
}

void KMat4::InvertInPlace()
{
    *this = Inverse();
}

// Inverts p' = R p + t by transposing R and using -R^T t as the translation. For a 90 degree turn
// about z with t = (5, 0, 0), R^T t is (0, -5, 0), so the new translation is (0, 5, 0). Scale in R
// breaks this, as its transpose is then not its inverse.
KMat4 KMat4::RigidInverse() const
{
    KMat4 r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) r.m[4 * c + row] = m[4 * row + c];
    const KPoint3 t(m[12], m[13], m[14]);
    const KPoint3 rt = RotateVectorTransposed(t);
    r.m[12] = -rt.x;
    r.m[13] = -rt.y;
    r.m[14] = -rt.z;
    r.m[3] = r.m[7] = r.m[11] = 0.0f;
    r.m[15] = 1.0f;
    return r;
}

void KMat4::RigidInvertInPlace()
{
    *this = RigidInverse();
}

KMat4 KMat4::RigidInverseTransposed() const
{
    return RigidInverse().Transpose();
}

void KMat4::RigidInvertTransposeInPlace()
{
    *this = RigidInverseTransposed();
}

// --------------------------------------------------------------- builders

void KMat4::SetTranslation(const KPoint3& v)
{
    // The reset comes first because SetTranslationPart leaves the other thirteen elements alone.
    SetIdentity();
    SetTranslationPart(v);
}

void KMat4::SetTranslationPart(const KPoint3& v)
{
    m[12] = v.x;
    m[13] = v.y;
    m[14] = v.z;
}

void KMat4::SetScale(const KPoint3& v)
{
    SetIdentity();
    m[0] = v.x;
    m[5] = v.y;
    m[10] = v.z;
}

void KMat4::SetScale(float s)
{
    SetScale(KPoint3(s, s, s));
}

void KMat4::SetRotation(float degrees, const KPoint3& axis)
{
    KPoint3 u = axis;
    const float len = u.Length();
    // The formulas below hold for a unit axis, so its length is divided out; the test avoids
    // dividing by zero.
    if (len > 0.0f) u = KPoint3(u.x / len, u.y / len, u.z / len);
    const double a = ToRadians(degrees);
    const float s = static_cast<float>(std::sin(a));
    const float c = static_cast<float>(std::cos(a));
    const float x = u.x, y = u.y, z = u.z;
    SetIdentity();
    m[0] = x * x + c * (1.0f - x * x);
    m[4] = x * y * (1.0f - c) - s * z;
    m[8] = (1.0f - c) * x * z + s * y;
    m[1] = (1.0f - c) * x * y + s * z;
    m[5] = y * y + c * (1.0f - y * y);
    m[9] = (1.0f - c) * y * z - s * x;
    m[2] = (1.0f - c) * x * z - s * y;
    m[6] = (1.0f - c) * y * z + s * x;
    m[10] = z * z + c * (1.0f - z * z);
}

void KMat4::SetRotationX(float degrees)
{
    const double a = ToRadians(degrees);
    const float s = static_cast<float>(std::sin(a)), c = static_cast<float>(std::cos(a));
    SetIdentity();
    m[5] = m[10] = c;
    m[6] = s;
    m[9] = -s;
}

// The signs are swapped against the X and Z versions because a positive angle turns z towards x:
// at 90 degrees (0, 0, 1) becomes (1, 0, 0).
void KMat4::SetRotationY(float degrees)
{
    const double a = ToRadians(degrees);
    const float s = static_cast<float>(std::sin(a)), c = static_cast<float>(std::cos(a));
    SetIdentity();
    m[0] = m[10] = c;
    m[8] = s;
    m[2] = -s;
}

void KMat4::SetRotationZ(float degrees)
{
    const double a = ToRadians(degrees);
    const float s = static_cast<float>(std::sin(a)), c = static_cast<float>(std::cos(a));
    SetIdentity();
    m[0] = m[5] = c;
    m[1] = s;
    m[4] = -s;
}

// Holds the three rotations already multiplied out, each element rounded once. With b = c = 0 it
// reduces to SetRotationX: m5 = cos a, m6 = sin a, m9 = -sin a.
void KMat4::SetEuler(float a, float b, float c)
{
    const double ra = ToRadians(a), rb = ToRadians(b), rc = ToRadians(c);
    const double sa = std::sin(ra), ca = std::cos(ra);
    const double sb = std::sin(rb), cb = std::cos(rb);
    const double sc = std::sin(rc), cc = std::cos(rc);
    m[0] = static_cast<float>(cb * cc);
    m[1] = static_cast<float>(cb * sc);
    m[2] = static_cast<float>(-sb);
    m[4] = static_cast<float>(cc * sb * sa - sc * ca);
    m[5] = static_cast<float>(sc * sb * sa + cc * ca);
    m[6] = static_cast<float>(cb * sa);
    m[8] = static_cast<float>(cc * sb * ca + sc * sa);
    m[9] = static_cast<float>(sc * sb * ca - cc * sa);
    m[10] = static_cast<float>(cb * ca);
}

void KMat4::SetEulerFromIdentity(float a, float b, float c)
{
    SetIdentity();
    SetEuler(a, b, c);
}

// m11 makes w' = -z, so dividing by w gives the perspective. With n = 1 and f = 3, m10 is -2 and
// m14 is -3: z = -1 maps to -1 / 1 = -1 and z = -3 to 3 / 3 = 1.
void KMat4::SetFrustum(float l, float r, float b, float t, float n, float f)
{
    SetZero();
    if (l == r || b == t || n == f) return;
    m[0] = 2.0f * n / (r - l);
    m[5] = 2.0f * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[11] = -1.0f;
    if (f == -1.0f) {
        // Far plane at infinity, kept just inside 1 for depth precision.
        m[10] = -0.999f;
        // The near plane then lands at -0.999: at z = -n the depth is 0.999n - 1.998n and w is n.
        m[14] = -2.0f * 0.999f * n;
    } else {
        m[10] = -(f + n) / (f - n);
        m[14] = -(2.0f * f * n) / (f - n);
    }
}

void KMat4::SetPerspective(float fov, float aspect, float n, float f)
{
    const float pi = 3.14159265358979f;
    // h is half the near plane's height, so fov is the full vertical angle. A fov of 90 with n = 2
    // gives h = 2, and an aspect of 1.5 puts the sides at -3 and 3.
    const float h = std::tan(fov * pi / 180.0f / 2.0f) * n;
    SetFrustum(-aspect * h, aspect * h, -h, h, n, f);
}

void KMat4::SetOrtho(float l, float r, float b, float t, float n, float f)
{
    SetIdentity();
    m[0] = 2.0f / (r - l);
    m[5] = 2.0f / (t - b);
    m[10] = -2.0f / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
}

}  // namespace DorvantaSDK
