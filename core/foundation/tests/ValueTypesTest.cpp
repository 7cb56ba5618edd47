/*
 * Checks the small math value types against results that can be worked out by hand: points, the
 * four-row transform, the quaternion and a few scalar helpers. Exact comparisons are used where
 * the arithmetic has one fixed result, bitwise ones where an input must come back untouched, and
 * tolerances where trigonometry or inversion rounds. The transform tests start from one sample
 * matrix, and each test builds its own values, so the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/foundation/KMath.h"
#include "core/foundation/KPoint2.h"
#include "core/foundation/KPoint3.h"
#include "core/foundation/KPoint4.h"
#include "core/foundation/KQuat.h"
#include "core/foundation/KXform.h"

using namespace DorvantaSDK;

namespace {

void ExpectNear3(const KPoint3& a, const KPoint3& b, float tol = 1e-6f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Compares raw bytes, so -0.0 and 0.0 count as different and a result that is merely close fails.
bool SameBits(const KPoint3& a, const KPoint3& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The determinant is 2 * 4.35 + 0.5 * 0.825, about 9.11, far enough from zero for a stable
// inverse. The last row is the translation.
KXform SomeXform()
{
    KXform m(KPoint3(2.0f, 0.5f, 0.0f), KPoint3(-0.25f, 1.5f, 0.75f), KPoint3(0.1f, 0.2f, 3.0f),
             KPoint3(4.0f, -5.0f, 6.0f));
    return m;
}

}  // namespace

TEST(KPoint, NormalizeAndNear)
{
    // A zero vector has no direction; it must stay exact zero instead of turning into NaN through
    // 0 / 0.
    KPoint3 z;
    z.Normalize();
    EXPECT_TRUE(SameBits(z, KPoint3(0, 0, 0)));
    KPoint3 p(3, 4, 0);
    p.Normalize();
    EXPECT_FLOAT_EQ(p.x, 0.6f);
    EXPECT_FLOAT_EQ(p.y, 0.8f);
    EXPECT_EQ(p.z, 0.0f);
    KPoint2 q(3, 4);
    q.Normalize();
    EXPECT_FLOAT_EQ(q.u, 0.6f);
    EXPECT_FLOAT_EQ(q.v, 0.8f);
    KPoint2 zero2;
    zero2.Normalize();
    EXPECT_EQ(zero2, KPoint2(0, 0));

    // A distance exactly equal to the tolerance is not near.
    EXPECT_FALSE(KPoint3(0, 0, 0).IsNear(KPoint3(0, 0, 2), 2.0f));
    EXPECT_TRUE(KPoint3(0, 0, 0).IsNear(KPoint3(0, 0, 1.999f), 2.0f));
    EXPECT_FALSE(KPoint2(0, 0).IsNear(KPoint2(2, 0), 2.0f));
    EXPECT_TRUE(KPoint2(0, 0).IsNear(KPoint2(1.9f, 0), 2.0f));
}

TEST(KPoint, ArithmeticAndCross)
{
    KPoint3 a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a + b, KPoint3(5, 7, 9));
    EXPECT_EQ(b - a, KPoint3(3, 3, 3));
    EXPECT_EQ(-a, KPoint3(-1, -2, -3));
    EXPECT_EQ(a * 2.0f, KPoint3(2, 4, 6));
    EXPECT_EQ(2.0f * a, KPoint3(2, 4, 6));
    EXPECT_EQ(b / 2.0f, KPoint3(2, 2.5, 3));
    EXPECT_FLOAT_EQ(a.Dot(b), 32.0f);
    EXPECT_EQ(KPoint3(1, 0, 0).Cross(KPoint3(0, 1, 0)), KPoint3(0, 0, 1));
    // (2 * 6 - 3 * 5, 3 * 4 - 1 * 6, 1 * 5 - 2 * 4) = (-3, 6, -3); swapped operands would flip the
    // signs.
    EXPECT_EQ(a.Cross(b), KPoint3(-3, 6, -3));
    EXPECT_FLOAT_EQ(KPoint3(1, 2, 2).Length(), 3.0f);
    EXPECT_FLOAT_EQ(KPoint3(1, 2, 2).LengthSquared(), 9.0f);
    EXPECT_TRUE(a != b);
    // Three doubles are narrowed to floats.
    EXPECT_EQ(KPoint3(0.1, 0.2, 0.3), KPoint3(0.1f, 0.2f, 0.3f));
}

TEST(KPoint, Rotations)
{
    // Angles are in degrees, and a positive quarter turn takes x to y, y to z and z to x.
    KPoint3 r = KPoint3(1, 0, 0).RotateZ(90.0);
    ExpectNear3(r, KPoint3(0, 1, 0));
    ExpectNear3(KPoint3(0, 1, 0).RotateX(90.0), KPoint3(0, 0, 1));
    ExpectNear3(KPoint3(0, 0, 1).RotateY(90.0), KPoint3(1, 0, 0));
    KPoint3 odd(0.1f, -7.3f, 1e-30f);
    // A zero angle must return the input bit for bit, even with an axis that is not of unit
    // length, where the general formula could round.
    EXPECT_TRUE(SameBits(odd.RotateX(0.0), odd));
    EXPECT_TRUE(SameBits(odd.RotateAxis(0.0, KPoint3(1, 1, 0)), odd));
    // About an unnormalised axis: same as about its unit vector.
    ExpectNear3(KPoint3(1, 0, 0).RotateAxis(90.0, KPoint3(0, 0, 5)), KPoint3(0, 1, 0));
    // A third of a turn about the cube diagonal cycles the axes, so x lands on y.
    ExpectNear3(KPoint3(1, 0, 0).RotateAxis(120.0, KPoint3(1, 1, 1)), KPoint3(0, 1, 0), 1e-5f);
    KPoint3 in(2, 0, 0);
    in.RotateZInPlace(180.0);
    ExpectNear3(in, KPoint3(-2, 0, 0));
}

TEST(KPoint, ClampsColourAndHomogeneous)
{
    KPoint3 c(1.5f, -0.2f, 0.3f);
    c.Clamp01();
    EXPECT_EQ(c, KPoint3(1.0f, 0.0f, 0.3f));
    // NaN fails every ordered comparison; the clamp is expected to pass it on, not to turn it into
    // 0 or 1.
    KPoint3 n(NAN, 2.0f, -1.0f);
    n.Clamp01();
    EXPECT_TRUE(std::isnan(n.x));
    KPoint3 m(2, -1, 0.5f);
    m.ClampMax1();
    EXPECT_EQ(m, KPoint3(1, -1, 0.5f));
    m.ClampMin0();
    EXPECT_EQ(m, KPoint3(1, 0, 0.5f));
    KPoint3 a(-1, 2, -3);
    a.Abs();
    EXPECT_EQ(a, KPoint3(1, 2, 3));
    // The result matches normalising to (0, 0, 1) and then mapping -1..1 to 0..1: 0 gives 0.5 and
    // 1 gives 1.
    ExpectNear3(KPoint3(0, 0, 4).ToColor(), KPoint3(0.5f, 0.5f, 1.0f));

    // w divides the other three: 2 / 2, 4 / 2, 6 / 2. With w = 0 there is no quotient, and x, y, z
    // come back unchanged.
    EXPECT_EQ(KPoint4(2, 4, 6, 2).ToPoint3(), KPoint3(1, 2, 3));
    EXPECT_EQ(KPoint4(2, 4, 6, 0).ToPoint3(), KPoint3(2, 4, 6));
    EXPECT_EQ(KPoint4(2, 4, 6, 1).ToPoint3(), KPoint3(2, 4, 6));
    EXPECT_EQ(KPoint4(KPoint3(1, 2, 3)), KPoint4(1, 2, 3, 1));
    KPoint4 col(1.5f, -0.5f, 0.25f, 2.0f);
    col.Clamp01();
    EXPECT_EQ(col, KPoint4(1, 0, 0.25f, 1));
    EXPECT_EQ(col.r, 1.0f);
    EXPECT_EQ(col.a, 1.0f);
}

TEST(KXform, CompositionAndInverse)
{
    KXform m = SomeXform();
    KXform i = m * m.Inverse();
    EXPECT_TRUE(i.IsNear(KXform::Identity(), 1e-5f));
    KXform j = m.Inverse() * m;
    EXPECT_TRUE(j.IsNear(KXform::Identity(), 1e-5f));
    // Composition: m first, then the other.
    KPoint3 p(1, -2, 0.5f);
    KXform r;
    r.SetRotation(KPoint3(0, 0, 1), 0.7f);
    r.GetRow(3) = KPoint3(1, 1, 1);
    ExpectNear3((m * r).TransformPoint(p), r.TransformPoint(m.TransformPoint(p)), 1e-5f);
    KXform mm = m;
    mm *= r;
    EXPECT_EQ(mm, m * r);

    // A zero linear part inverts with the factor 1e7 to a zero transform.
    KXform z;
    z.SetZero();
    z.GetRow(3) = KPoint3(1, 2, 3);
    KXform zi = z.Inverse();
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 3; ++b) EXPECT_EQ(zi.At(a, b), 0.0f);
    // Null is a flag and not a value: a transform whose entries are all zero is still not null.
    EXPECT_FALSE(zi.IsNull());

    // Singular but not zero: the adjugate scaled by 10,000,000.
    KXform s(KPoint3(1, 0, 0), KPoint3(0, 1, 0), KPoint3(0, 0, 0), KPoint3());
    KXform si = s.Inverse();
    // Of the cofactors of diag(1, 1, 0) just the one at (2, 2) is nonzero, 1 * 1, so it becomes
    // 1e7 while (0, 0) stays 1 * 0.
    EXPECT_EQ(si.At(2, 2), 10000000.0f);
    EXPECT_EQ(si.At(0, 0), 0.0f);

    KXform g = m.InverseGeneral();
    EXPECT_TRUE((m * g).IsNear(KXform::Identity(), 1e-5f));
    // InverseGeneral answers this singular z with the identity, where Inverse gave zeros.
    EXPECT_EQ(z.InverseGeneral(), KXform::Identity());
}

TEST(KXform, NullTransformAbsorbs)
{
    const KXform& null = KXform::Null();
    KXform m = SomeXform();
    // Null absorbs what it is combined with: on either side of a product, in a sum or difference,
    // and under inversion.
    EXPECT_EQ(m * null, null);
    EXPECT_EQ(null * m, null);
    KXform sum = m;
    sum += null;
    EXPECT_EQ(sum, null);
    KXform diff = null;
    diff -= m;
    EXPECT_EQ(diff, null);
    KXform inv = null;
    inv.Invert();
    EXPECT_TRUE(inv.IsNull());
    KPoint3 p(1.25f, -3.0f, 7.0f);
    EXPECT_TRUE(SameBits(null.TransformPoint(p), p));
    EXPECT_TRUE(SameBits(null.RotateVector(p), p));
    // A flagged transform with a translation moves points by it only.
    KXform t(true);
    // Row 0 is filled to show that the flag makes the linear part ignored.
    t.GetRow(0) = KPoint3(5, 5, 5);
    t.GetRow(3) = KPoint3(1, 2, 3);
    EXPECT_EQ(t.TransformPoint(p), p + KPoint3(1, 2, 3));
    EXPECT_TRUE(SameBits(t.RotateVector(p), p));
    // Passes with tolerance 0 although t has a translation: two flagged transforms count as near.
    EXPECT_TRUE(null.IsNear(t, 0.0f));
    EXPECT_TRUE(KXform::Identity() != null);
}

TEST(KXform, NearAndRotations)
{
    KXform a = SomeXform(), b = SomeXform();
    // 0.75 becomes 1.25; both are exact in binary, so the difference is exactly 0.5 and hits the
    // boundary itself. Unlike the points' IsNear, this one accepts equality.
    b.At(1, 2) += 0.5f;
    EXPECT_TRUE(a.IsNear(b, 0.5f));  // a difference equal to tol passes
    EXPECT_FALSE(a.IsNear(b, 0.49f));

    // SetRotation about z by 90 degrees turns x into y for row vectors.
    KXform r;
    // The transform's rotations take radians and the point rotations degrees, hence the 180 / pi
    // factors below.
    r.SetRotation(KPoint3(0, 0, 1), static_cast<float>(M_PI / 2));
    ExpectNear3(r.RotateVector(KPoint3(1, 0, 0)), KPoint3(0, 1, 0));
    // It agrees with the point rotation about the same axis.
    KPoint3 v(0.3f, -1.2f, 2.0f), axis = KPoint3(1, 2, 3).Normalized();
    r.SetRotation(axis, 0.9f);
    ExpectNear3(r.RotateVector(v), v.RotateAxis(0.9 * 180.0 / M_PI, axis), 1e-5f);
    // Angle 0 gives the identity with the flag cleared; otherwise the flag stays.
    KXform f(true);
    f.SetRotation(axis, 0.9f);
    EXPECT_TRUE(f.IsNull());
    f.SetRotation(axis, 0.0f);
    EXPECT_EQ(f, KXform::Identity());

    // RotateZ applies after the transform, translation included.
    KXform m = SomeXform();
    KXform rz = m;
    rz.RotateZ(0.4f);
    KPoint3 p(1, 2, 3);
    ExpectNear3(rz.TransformPoint(p), m.TransformPoint(p).RotateZ(0.4 * 180.0 / M_PI), 1e-4f);
    KXform rx = m;
    rx.RotateX(0.4f);
    ExpectNear3(rx.TransformPoint(p), m.TransformPoint(p).RotateX(0.4 * 180.0 / M_PI), 1e-4f);
    KXform ry = m;
    ry.RotateY(0.4f);
    ExpectNear3(ry.TransformPoint(p), m.TransformPoint(p).RotateY(0.4 * 180.0 / M_PI), 1e-4f);

    KXform sc = SomeXform();
    sc.Scale(2.0f);
    // Scale reaches the translation row too: (4, -5, 6) * 2.
    EXPECT_EQ(sc.GetRow(3), KPoint3(8, -10, 12));
}

TEST(KQuat, Operations)
{
    KQuat i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    KQuat ij = i * j;
    EXPECT_EQ(ij.v, k.v);
    EXPECT_EQ(ij.w, 0.0f);
    KQuat ii = i * i;
    EXPECT_EQ(ii.w, -1.0f);
    KQuat q(1, 2, 3, 4);
    EXPECT_FLOAT_EQ(q.Norm(), std::sqrt(30.0f));
    // The inverse divides the conjugate by the norm, not its square.
    KQuat p = q * q.Inverse();
    // q times its conjugate has w = 30; divided by sqrt(30) that leaves sqrt(30), about 5.48. With
    // a unit quaternion the same product gives 1.
    EXPECT_NEAR(p.w, q.Norm(), 1e-5f);
    KQuat u = q.Normalized();
    KQuat one = u * u.Inverse();
    EXPECT_NEAR(one.w, 1.0f, 1e-6f);
    EXPECT_NEAR(one.v.Length(), 0.0f, 1e-6f);
    // Half angles go into the quaternion: pi about z gives w = cos(pi / 2) = 0 and z = sin(pi / 2)
    // = 1.
    KQuat e = KQuat::FromEuler(0.0f, 0.0f, static_cast<float>(M_PI));
    EXPECT_NEAR(e.w, 0.0f, 1e-6f);
    EXPECT_NEAR(e.v.z, 1.0f, 1e-6f);
    EXPECT_EQ(q.Conjugate().v, KPoint3(-1, -2, -3));
}

TEST(KMath, FloatTrigAndPadDigits)
{
    EXPECT_EQ(DorvantaSDK::sin(0.5f), static_cast<float>(std::sin(0.5)));
    EXPECT_EQ(DorvantaSDK::cos(0.5f), static_cast<float>(std::cos(0.5)));
    // The pad is 9 minus the digit count: 10 has two digits and gives 7, ten digits give -1. Zero
    // and negative numbers count as having no digits, hence 9.
    struct {
        int n, pad;
    } cases[] = {{-5, 9}, {0, 9}, {1, 8}, {9, 8}, {10, 7}, {100000000, 0}, {999999999, 0}, {1000000000, -1}};
    for (auto& c : cases) EXPECT_EQ(CountPadDigits(c.n), c.pad) << c.n;
    EXPECT_EQ(FloatAbs(-2.5f), 2.5f);
    // -0.0 == 0.0 holds, so it takes the sign bit to show that the sign was cleared.
    EXPECT_FALSE(std::signbit(FloatAbs(-0.0f)));
}
