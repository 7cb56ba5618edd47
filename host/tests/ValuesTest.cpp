// Value classes: number formatting of texts, row-vector matrices, rotations, time units.
#include <gtest/gtest.h>

#include <cmath>
#include <reze/MString.h>
#include <reze/MStringArray.h>
#include <reze/MMatrix.h>
#include <reze/MPoint.h>
#include <reze/MQuaternion.h>
#include <reze/MEulerRotation.h>
#include <reze/MTransformationMatrix.h>
#include <reze/MTime.h>

// Checks the value classes against small worked results, with no host session. Texts are compared
// exactly; matrices, points and vectors go through isEquivalent, with an explicit tolerance where
// rotations bring in rounding.
TEST(MStringTest, NumberAppendsPrintIntegralValuesWithoutFraction) {
    struct Case { MString got; const char* want; };
    const Case cases[] = {
        {MString("jaw_") + 2.0 + "to" + 5.0, "jaw_2to5"},
        {MString("(set) level ") + 2, "(set) level 2"},
        {MString("v") + 0.25, "v0.25"},
        {MString("v") + 0.1, "v0.1"},
        {MString("v") + -3.0, "v-3"},
        {MString("v") + -0.0, "v0"},
        {MString("n") + 3u + "/" + 4L + "/" + 0.5f, "n3/4/0.5"},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want);
    MString f;
    // Widened to double, 1.1f is about 1.10000002, so the text must be formatted to float
    // precision.
    f += 1.1f;
    EXPECT_EQ(f, "1.1");
}

TEST(MStringTest, SplitSubstringAndConversions) {
    MStringArray parts;
    // Empty pieces are dropped: the double comma adds nothing, and b is at index 1.
    EXPECT_EQ(MString("a,,b,c").split(',', parts), 3);
    EXPECT_EQ(parts[1], "b");
    // Both ends are inclusive, so 1 to 3 gives three characters; a reversed range gives an empty
    // text.
    EXPECT_EQ(MString("hello").substring(1, 3), "ell");
    EXPECT_EQ(MString("hello").substring(3, 1), "");
    EXPECT_TRUE(MString("-12").isInt());
    EXPECT_FALSE(MString("1x").isInt());
    EXPECT_DOUBLE_EQ(MString("2.5").asDouble(), 2.5);
}

TEST(MathTest, PointsAreRowVectorsTimesMatrix) {
    MMatrix t;
    // Row 3 holds the translation, as points multiply from the left.
    t[3][0] = 1; t[3][1] = 2; t[3][2] = 3;
    MPoint p = MPoint(1, 1, 1) * t;
    EXPECT_TRUE(p.isEquivalent(MPoint(2, 3, 4)));
    EXPECT_TRUE((MVector(1, 1, 1) * t).isEquivalent(MVector(1, 1, 1)));   // directions ignore translation
    // A quarter turn about z takes x to y. In the combined product below, (1, 0, 0) becomes (0, 1,
    // 0), then the translation makes it (1, 3, 3).
    MMatrix r = MQuaternion(M_PI / 2, MVector::zAxis).asMatrix();
    EXPECT_TRUE((MVector(1, 0, 0) * r).isEquivalent(MVector(0, 1, 0), 1e-12));
    // p * (A * B) applies A first.
    EXPECT_TRUE((MPoint(1, 0, 0) * (r * t)).isEquivalent(MPoint(1, 3, 3), 1e-12));
    EXPECT_TRUE(((r * t) * (r * t).inverse()).isEquivalent(MMatrix::identity, 1e-12));
}

TEST(MathTest, RotationsRoundTrip) {
    MQuaternion a(0.3, MVector(1, 2, 3)), b(-1.1, MVector(0, 1, 0));
    EXPECT_TRUE((a * b).asMatrix().isEquivalent(a.asMatrix() * b.asMatrix(), 1e-12));
    for (int o = 0; o < 6; ++o) {
        MEulerRotation e(0.2, -0.7, 1.1, (MEulerRotation::RotationOrder)o);
        // Matrices are compared rather than angles, because different angle triples can describe
        // the same rotation.
        MEulerRotation d = MEulerRotation::decompose(e.asMatrix(), e.order);
        EXPECT_TRUE(d.asMatrix().isEquivalent(e.asMatrix(), 1e-9)) << "order " << o;
    }
    MMatrix m = MQuaternion(0.5, MVector(1, 1, 0)).asMatrix();
    m[3][0] = 4; m[3][1] = -2; m[3][2] = 1;
    MTransformationMatrix tm(m);
    EXPECT_TRUE(tm.getTranslation(MSpace::kTransform).isEquivalent(MVector(4, -2, 1)));
    EXPECT_TRUE(tm.asMatrix().isEquivalent(m, 1e-12));
}

TEST(MTimeTest, ConvertsBetweenUnits) {
    // 48 frames at 24 a second last 2 seconds, which is 60 frames at 30.
    MTime t(48.0, MTime::kFilm);
    EXPECT_DOUBLE_EQ(t.as(MTime::kSeconds), 2.0);
    EXPECT_DOUBLE_EQ(t.as(MTime::kNTSCFrame), 60.0);
    EXPECT_TRUE(MTime(2.0, MTime::kSeconds) == t);
    MTime u = t;
    // Incrementing adds one frame in the time's own unit.
    ++u;
    EXPECT_DOUBLE_EQ(u.value(), 49.0);
}
