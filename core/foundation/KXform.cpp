/*
 * Builds, composes, inverts and applies 4x3 affine transforms on row vectors. MulLinear is the
 * shared core of composition, of point and vector transforms and of an inverse's translation; row
 * 3 is added separately where position matters. Composition, sums and differences test the null
 * flag first and yield Null(), while Scale and the rotations about coordinate axes change only the
 * rows and leave the flag alone.
 */
#include "core/foundation/KXform.h"

#include <cmath>

#include "core/foundation/KMath.h"

namespace DorvantaSDK {

namespace {

// Row vector v times the 3x3 linear part of m.
KPoint3 MulLinear(const KPoint3& v, const KXform& m)
{
    KPoint3 r;
    for (int j = 0; j < 3; ++j) r[j] = v.x * m.At(0, j) + v.y * m.At(1, j) + v.z * m.At(2, j);
    return r;
}

}  // namespace

KXform::KXform(bool nullFlag) : m_null(nullFlag ? 1 : 0)
{
    // Row 3 is not set here, so the zero translation rests on KPoint3's default constructor.
    m_rows[0] = KPoint3(1.0f, 0.0f, 0.0f);
    m_rows[1] = KPoint3(0.0f, 1.0f, 0.0f);
    m_rows[2] = KPoint3(0.0f, 0.0f, 1.0f);
}

KXform::KXform(const KPoint3& r0, const KPoint3& r1, const KPoint3& r2, const KPoint3& t) : m_null(0)
{
    m_rows[0] = r0;
    m_rows[1] = r1;
    m_rows[2] = r2;
    m_rows[3] = t;
}

const KXform& KXform::Identity()
{
    static const KXform identity(false);
    return identity;
}

const KXform& KXform::Null()
{
    static const KXform null(true);
    return null;
}

void KXform::SetIdentity()
{
    *this = KXform(false);
}

void KXform::SetZero()
{
    for (KPoint3& r : m_rows) r = KPoint3();
    m_null = 0;
}

KXform KXform::operator*(const KXform& o) const
{
    if (IsNull() || o.IsNull()) return Null();
    KXform c;
    for (int i = 0; i < 3; ++i) c.m_rows[i] = MulLinear(m_rows[i], o);
    // (p x A + t) x B + u = p x AB + (t x B + u): this translation passes through the other's
    // linear part before the other's translation is added.
    c.m_rows[3] = MulLinear(m_rows[3], o) + o.m_rows[3];
    return c;
}

// The product is built in a separate object before the assignment, so m *= m reads unchanged rows
// throughout.
KXform& KXform::operator*=(const KXform& o)
{
    *this = *this * o;
    return *this;
}

KXform& KXform::operator+=(const KXform& o)
{
    if (IsNull() || o.IsNull()) {
        *this = Null();
        return *this;
    }
    for (int i = 0; i < 4; ++i) m_rows[i] += o.m_rows[i];
    return *this;
}

KXform& KXform::operator-=(const KXform& o)
{
    if (IsNull() || o.IsNull()) {
        *this = Null();
        return *this;
    }
    for (int i = 0; i < 4; ++i) m_rows[i] -= o.m_rows[i];
    return *this;
}

void KXform::Scale(float s)
{
    for (KPoint3& r : m_rows) r *= s;
}

KXform KXform::Inverse() const
{
    const KXform& m = *this;
    float a[3][3];
    // a is the transposed cofactor matrix, so a[0][0], a[0][1] and a[0][2] belong to the first
    // column of m and give the determinant along it. Diagonal 2, 4, 5: a[0][0] = 20, det = 40,
    // inv.At(0, 0) = 0.5.
    a[0][0] = m.At(1, 1) * m.At(2, 2) - m.At(1, 2) * m.At(2, 1);
    a[0][1] = m.At(0, 2) * m.At(2, 1) - m.At(0, 1) * m.At(2, 2);
    a[0][2] = m.At(0, 1) * m.At(1, 2) - m.At(0, 2) * m.At(1, 1);
    a[1][0] = m.At(1, 2) * m.At(2, 0) - m.At(1, 0) * m.At(2, 2);
    a[1][1] = m.At(0, 0) * m.At(2, 2) - m.At(0, 2) * m.At(2, 0);
    a[1][2] = m.At(0, 2) * m.At(1, 0) - m.At(0, 0) * m.At(1, 2);
    a[2][0] = m.At(1, 0) * m.At(2, 1) - m.At(1, 1) * m.At(2, 0);
    a[2][1] = m.At(0, 1) * m.At(2, 0) - m.At(0, 0) * m.At(2, 1);
    a[2][2] = m.At(0, 0) * m.At(1, 1) - m.At(0, 1) * m.At(1, 0);
    float det = m.At(0, 0) * a[0][0] + m.At(1, 0) * a[0][1] + m.At(2, 0) * a[0][2];
    float f = det == 0.0f ? 10000000.0f : 1.0f / det;
    KXform inv;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) inv.At(i, j) = a[i][j] * f;
    // Needs the finished linear part of inv: solving p' = p x A + t for p gives p' x inv(A) - t x
    // inv(A).
    inv.m_rows[3] = -MulLinear(m_rows[3], inv);
    inv.m_null = 0;
    return inv;
}

void KXform::Invert()
{
    // Inverse clears the flag, so without this return a null transform would become an ordinary
    // one.
    if (IsNull()) return;
    *this = Inverse();
}

KXform KXform::InverseGeneral() const
{
    // 4x4 with last column (0, 0, 0, 1).
    double m[4][4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = At(i, j);
        m[i][3] = i == 3 ? 1.0 : 0.0;
    }
    auto det3 = [&](int skipRow, int skipCol) {
        double s[3][3];
        for (int i = 0, si = 0; i < 4; ++i) {
            if (i == skipRow) continue;
            for (int j = 0, sj = 0; j < 4; ++j) {
                if (j == skipCol) continue;
                s[si][sj++] = m[i][j];
            }
            ++si;
        }
        return s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) -
               s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
               s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
    };
    double det = 0.0;
    for (int j = 0; j < 4; ++j) det += ((j & 1) ? -1.0 : 1.0) * m[0][j] * det3(0, j);
    // With this last column the determinant equals that of the linear part, so small scales reach
    // the limit: a uniform scale of 0.001 gives 1e-9 and returns the identity, where Inverse would
    // still divide.
    if (std::fabs(det) < 1e-8) return Identity();
    KXform inv;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            // adjugate(i, j) = cofactor(j, i)
            double cof = (((i + j) & 1) ? -1.0 : 1.0) * det3(j, i);
            inv.At(i, j) = static_cast<float>(cof / det);
        }
    return inv;
}

KPoint3 KXform::TransformPoint(const KPoint3& p) const
{
    // The linear rows are skipped but row 3 still counts; it is zero in Null(), so there the point
    // comes back unchanged.
    if (IsNull()) return KPoint3(p.x + m_rows[3].x, p.y + m_rows[3].y, p.z + m_rows[3].z);
    return MulLinear(p, *this) + m_rows[3];
}

KPoint3 KXform::RotateVector(const KPoint3& v) const
{
    if (IsNull()) return v;
    return MulLinear(v, *this);
}

void KXform::SetRotation(const KPoint3& axis, float angle)
{
    if (angle == 0.0f) {
        SetIdentity();
        return;
    }
    float c = DorvantaSDK::cos(angle), s = DorvantaSDK::sin(angle), t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    // Row i is the image of coordinate axis i. For axis (0, 0, 1) and a quarter turn, c = 0, s = 1
    // and row 0 is (0, 1, 0): x turns towards y.
    m_rows[0] = KPoint3(x * x + (1.0f - x * x) * c, t * x * y + s * z, t * x * z - s * y);
    m_rows[1] = KPoint3(t * x * y - s * z, y * y + c * (1.0f - y * y), t * y * z + s * x);
    m_rows[2] = KPoint3(t * x * z + s * y, t * y * z - s * x, z * z + c * (1.0f - z * z));
    m_rows[3] = KPoint3();
}

namespace {

// Turns the pair (a, b) by the angle whose cosine and sine are c and s.
inline void TurnPair(float& a, float& b, float c, float s)
{
    float a0 = a, b0 = b;
    a = c * a0 - s * b0;
    b = s * a0 + c * b0;
}

}  // namespace

void KXform::RotateX(float angle)
{
    if (angle == 0.0f) return;
    float s = DorvantaSDK::sin(angle), c = DorvantaSDK::cos(angle);
    for (KPoint3& r : m_rows) TurnPair(r.y, r.z, c, s);
}

void KXform::RotateY(float angle)
{
    if (angle == 0.0f) return;
    float s = DorvantaSDK::sin(angle), c = DorvantaSDK::cos(angle);
    // The pair is (z, x), not (x, z), to turn the same way as SetRotation about the y axis;
    // swapping it would reverse the angle.
    for (KPoint3& r : m_rows) TurnPair(r.z, r.x, c, s);
}

void KXform::RotateZ(float angle)
{
    if (angle == 0.0f) return;
    float s = DorvantaSDK::sin(angle), c = DorvantaSDK::cos(angle);
    for (KPoint3& r : m_rows) TurnPair(r.x, r.y, c, s);
}

bool KXform::operator==(const KXform& o) const
{
    if (m_null != o.m_null) return false;
    for (int i = 0; i < 4; ++i)
        if (m_rows[i] != o.m_rows[i]) return false;
    return true;
}

bool KXform::IsNear(const KXform& o, float tol) const
{
    // One flag alone does not decide the result: Null() is near Identity() for a tol of 0 or more,
    // though operator== tells them apart.
    if (IsNull() && o.IsNull()) return true;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::fabs(At(i, j) - o.At(i, j)) > tol) return false;
    return true;
}

}  // namespace DorvantaSDK
