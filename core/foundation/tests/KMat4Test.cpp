/*
 * Pins down the matrix conventions: column-major storage, column vectors, angles in degrees and
 * right-handed turns. Products are checked against FullProduct, a plain triple loop, and the
 * inverses and builders against one another or against values worked out by hand. Singular
 * matrices, division by zero, a zero axis and an empty frustum have fixed results that callers may
 * meet, so those are checked too. The closing test holds the KPoint4 rotations to the KPoint3
 * ones.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/foundation/KMat4.h"

using namespace DorvantaSDK;

namespace {

KMat4 Translation(float x, float y, float z)
{
    KMat4 t;
    t.SetTranslation(KPoint3(x, y, z));
    return t;
}

// A tolerance of 0 asks for equal elements; the index in the message is 4 * column + row.
void ExpectNear(const KMat4& a, const KMat4& b, float tol)
{
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.Get(i), b.Get(i), tol) << "element " << i;
}

// The full column-major product, written out once, for checking the
// shortcut paths.
KMat4 FullProduct(const KMat4& a, const KMat4& b)
{
    KMat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            // Row of a times column of b: the element at row 1, column 2 is stored at 4 * 2 + 1 =
            // 9.
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a.Get(4 * k + row) * b.Get(4 * c + k);
            r.Set(4 * c + row, s);
        }
    return r;
}

}  // namespace

TEST(KMat4, LayoutIsColumnMajor)
{
    KMat4 m(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    EXPECT_EQ(m.GetRow(1), KPoint4(1, 5, 9, 13));
    EXPECT_EQ(m.GetColumn(3), KPoint4(12, 13, 14, 15));
    // Rows, columns and elements out of range read as zeros, and writes to them are dropped, so a
    // bad index goes unnoticed.
    EXPECT_EQ(m.GetRow(4), KPoint4());
    EXPECT_EQ(m.GetColumn(-1), KPoint4());
    EXPECT_EQ(m.Get(16), 0.0f);
    EXPECT_EQ(m.Get(-1), 0.0f);
    KMat4 before = m;
    m.Set(-1, 99.0f);
    m.Set(16, 99.0f);
    EXPECT_EQ(m, before);
    // A translation carries a column point by its last column.
    KPoint4 p = Translation(1, 2, 3).TransformPoint4(KPoint4(1, 1, 1, 1));
    EXPECT_EQ(p, KPoint4(2, 3, 4, 1));
}

TEST(KMat4, ProductPathsAgreeWithFullSum)
{
    KMat4 affine1;
    affine1.SetRotation(30.0f, KPoint3(1, 2, 3));
    affine1.SetTranslationPart(KPoint3(4, -5, 6));
    KMat4 affine2;
    affine2.SetEulerFromIdentity(10, 20, 30);
    affine2.SetTranslationPart(KPoint3(-1, 2, 0.5f));
    KMat4 proj;
    proj.SetFrustum(-1, 1, -0.75f, 0.75f, 1, 100);
    KMat4 general(1, 2, 3, 4, 0, 1, 5, 6, 2, 0, 1, 7, 3, 1, 0, 2);
    // Two matrices with last row (0, 0, 0, 1), a projection and one with no special form: the 16
    // ordered pairs mix the kinds on both sides.
    const KMat4* ms[] = {&affine1, &affine2, &proj, &general};
    for (const KMat4* a : ms)
        for (const KMat4* b : ms) ExpectNear(*a * *b, FullProduct(*a, *b), 1e-4f);
    KMat4 prod = affine1 * affine2;
    // Compared exactly: rounding must not creep into the last row of an affine product.
    EXPECT_EQ(prod.GetRow(3), KPoint4(0, 0, 0, 1));
    KMat4 inPlace = affine1;
    inPlace *= affine2;
    EXPECT_EQ(inPlace, prod);
}

TEST(KMat4, InverseOfGeneralAndTranslation)
{
    KMat4 general(1, 2, 3, 4, 0, 1, 5, 6, 2, 0, 1, 7, 3, 1, 0, 2);
    ExpectNear(general * general.Inverse(), KMat4(), 1e-5f);
    ExpectNear(general.Inverse().Transpose(), general.InverseTranspose(), 0.0f);

    KMat4 t = Translation(1, 2, 3);
    EXPECT_EQ(t.Inverse(), Translation(-1, -2, -3));
    KMat4 it = t.InverseTranspose();
    // Transposing moves the offsets from elements 12 to 14, the last column, to 3, 7 and 11, the
    // last row.
    EXPECT_EQ(it.Get(3), -1.0f);
    EXPECT_EQ(it.Get(7), -2.0f);
    EXPECT_EQ(it.Get(11), -3.0f);

    KMat4 rigid;
    rigid.SetRotation(40.0f, KPoint3(0, 1, 1));
    rigid.SetTranslationPart(KPoint3(3, -2, 1));
    // RigidInverse is compared on a rotation plus a translation, without any scale.
    ExpectNear(rigid.RigidInverse(), rigid.Inverse(), 1e-5f);
    ExpectNear(rigid.RigidInverseTransposed(), rigid.InverseTranspose(), 1e-5f);
}

// A matrix without an inverse gives the identity, not an error, so a caller can't tell it from the
// inverse of the identity. Scaling y by 0 is enough to get there.
TEST(KMat4, SingularInverseIsIdentity)
{
    KMat4 zero;
    zero.SetZero();
    EXPECT_EQ(zero.Inverse(), KMat4());
    EXPECT_EQ(zero.InverseTranspose(), KMat4());
    KMat4 flat;
    flat.SetScale(KPoint3(1, 0, 1));
    EXPECT_EQ(flat.Inverse(), KMat4());
    KMat4 inPlace = flat;
    inPlace.InvertInPlace();
    EXPECT_EQ(inPlace, KMat4());
}

TEST(KMat4, DivisionByZeroOrOneLeavesMatrix)
{
    KMat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(m / 0.0f, m);
    EXPECT_EQ(m / 1.0f, m);
    EXPECT_EQ((m / 2.0f).Get(15), 8.0f);
    EXPECT_EQ((2.0f * m).Get(0), 2.0f);
    EXPECT_EQ((-m).Get(1), -2.0f);
    EXPECT_EQ(m + m - m, m);
}

TEST(KMat4, TransformPointKeepsWThroughAffine)
{
    KMat4 a;
    a.SetRotationZ(90.0f);
    a.SetTranslationPart(KPoint3(1, 0, 0));
    KPoint4 p = a.TransformPoint4(KPoint4(1, 0, 0, 5));
    EXPECT_EQ(p.w, 5.0f);
    EXPECT_NEAR(p.x, 5.0f, 1e-6f);  // rotated (0, 1, 0) plus 5 times the translation
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
    KMat4 proj;
    proj.SetFrustum(-1, 1, -1, 1, 1, 10);
    KPoint4 q = proj.TransformPoint4(KPoint4(0, 0, -2, 1));
    // The frustum's last row makes w equal to -z, so z = -2 gives 2, whereas the affine matrix
    // above hands w through.
    EXPECT_EQ(q.w, 2.0f);
}

TEST(KMat4, RotationsAreRightHanded)
{
    KMat4 rz;
    rz.SetRotationZ(90.0f);
    KPoint3 v = rz.RotateVector(KPoint3(1, 0, 0));
    EXPECT_NEAR(v.y, 1.0f, 1e-6f);
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    KPoint3 back = rz.RotateVectorTransposed(v);
    EXPECT_NEAR(back.x, 1.0f, 1e-6f);

    const struct {
        KPoint3 axis;
        void (KMat4::*set)(float);
    } axes[] = {{KPoint3(1, 0, 0), &KMat4::SetRotationX},
                {KPoint3(0, 1, 0), &KMat4::SetRotationY},
                {KPoint3(0, 0, 1), &KMat4::SetRotationZ}};
    for (const auto& a : axes) {
        KMat4 general, single;
        general.SetRotation(33.0f, a.axis * 2.0f);  // the axis is normalised
        (single.*a.set)(33.0f);
        ExpectNear(general, single, 1e-6f);
    }
    KMat4 zeroAxis;
    // With no axis to normalise the result still holds numbers: the axis terms vanish and the
    // cosine stays on the diagonal.
    zeroAxis.SetRotation(45.0f, KPoint3(0, 0, 0));
    EXPECT_FLOAT_EQ(zeroAxis.Get(0), static_cast<float>(std::cos(3.141592653589793 / 4)));

    // Euler: x first, then y, then z.
    KMat4 euler, rx, ry;
    euler.SetEulerFromIdentity(20, 30, 40);
    rx.SetRotationX(20);
    ry.SetRotationY(30);
    rz.SetRotationZ(40);
    // With column vectors the rightmost factor acts first, so this product turns about x, then y,
    // then z.
    ExpectNear(euler, rz * ry * rx, 1e-6f);
}

TEST(KMat4, ProjectionBuilders)
{
    KMat4 f;
    // A far value of -1, below the near value, selects fixed depth terms: -0.999, and -1.998 times
    // the near distance of 2.
    f.SetFrustum(-1, 1, -1, 1, 2, -1);
    EXPECT_FLOAT_EQ(f.Get(10), -0.999f);
    EXPECT_FLOAT_EQ(f.Get(14), -1.998f * 2.0f);
    EXPECT_EQ(f.Get(11), -1.0f);
    EXPECT_EQ(f.Get(15), 0.0f);
    KMat4 flat;
    // Left equals right, so the width is zero; the result is the zero matrix instead of a division
    // by zero.
    flat.SetFrustum(1, 1, -1, 1, 1, 10);
    KMat4 zero;
    zero.SetZero();
    EXPECT_EQ(flat, zero);

    KMat4 p, q;
    // Half of 90 degrees has tangent 1, so at near distance 1 the half height is 1, and the aspect
    // of 2 makes the half width 2.
    p.SetPerspective(90.0f, 2.0f, 1.0f, 11.0f);
    q.SetFrustum(-2, 2, -1, 1, 1, 11);
    ExpectNear(p, q, 1e-6f);
    // From near 1 and far 11: -(11 + 1) / (11 - 1) = -1.2, and below -2 * 11 * 1 / 10 = -2.2.
    EXPECT_FLOAT_EQ(q.Get(10), -1.2f);
    EXPECT_FLOAT_EQ(q.Get(14), -2.2f);

    KMat4 o;
    o.SetOrtho(0, 4, 0, 2, -1, 1);
    // The far corner of the box in x and y maps to 1, while z changes sign, from 1 to -1.
    KPoint4 c = o.TransformPoint4(KPoint4(4, 2, 1, 1));
    EXPECT_FLOAT_EQ(c.x, 1.0f);
    EXPECT_FLOAT_EQ(c.y, 1.0f);
    EXPECT_FLOAT_EQ(c.z, -1.0f);
}

// The four-float rotations turn x, y, z exactly as the three-float ones do and never touch w.
TEST(KPoint4, RotationsKeepWAndMatchThreeFloatRotations)
{
    const KPoint4 p(1.0f, 2.0f, 3.0f, 7.0f);
    const KPoint3 q(1.0f, 2.0f, 3.0f);
    const KPoint3 axis(1.0f, 1.0f, 0.0f);
    const struct { KPoint4 got; KPoint3 want; } rows[] = {
        {p.RotateX(30.0), q.RotateX(30.0)},
        {p.RotateY(-45.0), q.RotateY(-45.0)},
        {p.RotateZ(90.0), q.RotateZ(90.0)},
        {p.RotateAxis(60.0, axis), q.RotateAxis(60.0, axis)},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.got, KPoint4(r.want.x, r.want.y, r.want.z, 7.0f));
    }
    KPoint4 z = p;
    z.RotateZInPlace(90.0);
    // A quarter turn about z takes (1, 2) to (-2, 1).
    EXPECT_NEAR(z.x, -2.0f, 1e-6f);
    EXPECT_NEAR(z.y, 1.0f, 1e-6f);
    EXPECT_EQ(z.w, 7.0f);
    KPoint4 a = p;
    a.RotateAxisInPlace(60.0, axis);
    EXPECT_EQ(a, p.RotateAxis(60.0, axis));
    KPoint4 x = p;
    x.RotateXInPlace(30.0);
    EXPECT_EQ(x, p.RotateX(30.0));
    KPoint4 y = p;
    y.RotateYInPlace(-45.0);
    EXPECT_EQ(y, p.RotateY(-45.0));
}
