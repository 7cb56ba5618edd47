/*
 * Pins down the conventions of the geometry helpers and of the key and settings state: which way
 * rotations turn, which hits count, and what flat or missed shapes return. The geometry tests use
 * inputs small enough to work out by hand. The state tests read and write values that outlive a
 * single test, so they expect the starting values and put them back at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KGeometry.h"
#include "core/foundation/KInputState.h"

using namespace DorvantaSDK;

// In these rows Shift leads modes 0 to 7 to 6 and the listed modes 8 to 19 to 12, while Control
// swaps some pairs, such as 8 and 9. Modes 20, 25 and -1 come back unchanged from both maps.
TEST(InputState, ModifierMapsFollowTheTables)
{
    // mode, Shift map, Control map
    const int table[][3] = {{0, 6, 2},    {1, 6, 1},    {2, 6, 3},    {3, 6, 2},   {4, 6, 4},
                            {5, 6, 6},    {6, 6, 5},    {7, 6, 7},    {8, 12, 9},  {9, 12, 8},
                            {10, 12, 10}, {11, 12, 11}, {12, 12, 13}, {13, 12, 12}, {14, 12, 14},
                            {19, 12, 19}, {20, 20, 20}, {25, 25, 25}, {-1, -1, -1}};
    for (const auto& row : table) {
        EXPECT_EQ(GetShiftSculptMode(row[0]), row[1]) << "mode " << row[0];
        EXPECT_EQ(GetCtrlSculptMode(row[0]), row[2]) << "mode " << row[0];
    }
}

TEST(InputState, KeyStateIsKept)
{
    EXPECT_FALSE(IsCtrlPressed());
    EXPECT_FALSE(IsShiftPressed());
    SetCtrlPressed(true);
    SetShiftPressed(true);
    SetKeySculptMode(9);
    EXPECT_TRUE(IsCtrlPressed());
    EXPECT_TRUE(IsShiftPressed());
    EXPECT_EQ(GetKeySculptMode(), 9);
    // Put back to the released state, since the checks at the top of this test expect to find it
    // so.
    SetCtrlPressed(false);
    SetShiftPressed(false);
    SetKeySculptMode(0);
}

TEST(CoreSettings, LeafSizeIgnoresSmallValuesAndCullStartsOn)
{
    EXPECT_EQ(GetOctTreeLeafSize(), 70);
    SetOctTreeLeafSize(5);
    SetOctTreeLeafSize(9);
    EXPECT_EQ(GetOctTreeLeafSize(), 70);
    SetOctTreeLeafSize(10);
    EXPECT_EQ(GetOctTreeLeafSize(), 10);
    // Back to the starting value, so that code run later in this process doesn't work with leaves
    // of 10.
    SetOctTreeLeafSize(70);
    EXPECT_TRUE(GetBackFaceCulling());
    EXPECT_EQ(BackFaceCulling, 1);
}

TEST(Geometry, RotationsTurnTheSpecifiedWay)
{
    // About +z by a quarter turn: opposite to the right-hand rule.
    KPoint3 p(1, 0, 0);
    RotateAroundAxis(KPoint3(0, 0, 1), float(M_PI / 2), p);
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, -1.0f, 1e-6f);
    EXPECT_NEAR(p.z, 0.0f, 1e-6f);

    // The quaternion version turns the other way: the same axis and angle take +x to +y here and
    // to -y above. Swapping one function for the other therefore needs the angle's sign changed.
    KPoint3 viaQuat(1, 0, 0);
    RotateAroundAxisQuat(KPoint3(0, 0, 1), float(M_PI / 2), viaQuat);
    EXPECT_NEAR(viaQuat.x, 0.0f, 1e-6f);
    EXPECT_NEAR(viaQuat.y, 1.0f, 1e-6f);

    // The part along the axis is kept.
    KPoint3 q(1, 2, 3);
    RotateAroundAxis(KPoint3(0, 0, 1), 1.0f, q);
    EXPECT_FLOAT_EQ(q.z, 3.0f);
    EXPECT_NEAR(q.Length(), std::sqrt(14.0f), 1e-5f);

    KPoint2 a(2, 1);
    // The offset from the centre, (1, 0), turns to (0, 1), which puts the point at (1, 2).
    Rotate2DAround(KPoint2(1, 1), float(M_PI / 2), a);
    EXPECT_NEAR(a.x, 1.0f, 1e-6f);
    EXPECT_NEAR(a.y, 2.0f, 1e-6f);
    KPoint2 b(1, 0);
    Rotate2D(float(M_PI), b);
    EXPECT_NEAR(b.x, -1.0f, 1e-6f);
    EXPECT_NEAR(b.y, 0.0f, 1e-6f);
}

// The weights belong to p0, p1 and p2 in that order: the hit (0.2, 0.2, 0) gives 1 - 0.2 - 0.2 =
// 0.6, then 0.2 and 0.2. The last argument, when true, refuses triangles seen from behind.
TEST(Geometry, RayTriangleHitsAndMisses)
{
    const KPoint3 p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);  // normal +z
    float t = -1;
    KPoint3 hit, w;
    ASSERT_TRUE(IntersectRayTriangle(p0, p1, p2, KPoint3(0.2f, 0.2f, 5), KPoint3(0, 0, -1), t, hit, w, true));
    EXPECT_FLOAT_EQ(t, 5.0f);
    EXPECT_NEAR(w.x, 0.6f, 1e-6f);
    EXPECT_NEAR(w.y, 0.2f, 1e-6f);
    EXPECT_NEAR(w.z, 0.2f, 1e-6f);
    EXPECT_NEAR(hit.x, 0.2f, 1e-6f);
    EXPECT_NEAR(hit.z, 0.0f, 1e-6f);

    // The same ray against the reversed triangle (normal -z): a back face.
    EXPECT_FALSE(IntersectRayTriangle(p0, p2, p1, KPoint3(0.2f, 0.2f, 5), KPoint3(0, 0, -1), t, hit, w, true));
    EXPECT_TRUE(IntersectRayTriangle(p0, p2, p1, KPoint3(0.2f, 0.2f, 5), KPoint3(0, 0, -1), t, hit, w, false));

    // Parallel, behind the origin.
    EXPECT_FALSE(IntersectRayTriangle(p0, p1, p2, KPoint3(0.2f, 0.2f, 5), KPoint3(1, 0, 0), t, hit, w, false));
    EXPECT_FALSE(IntersectRayTriangle(p0, p1, p2, KPoint3(0.2f, 0.2f, 5), KPoint3(0, 0, 1), t, hit, w, false));

    // On an edge: a weight of 0 is inside.
    ASSERT_TRUE(IntersectRayTriangle(p0, p1, p2, KPoint3(0.5f, 0, 5), KPoint3(0, 0, -1), t, hit, w, true));
    EXPECT_EQ(w.z, 0.0f);

    // Degenerate triangle: no plane, no hit.
    EXPECT_FALSE(IntersectRayTriangle(p0, p1, p1, KPoint3(0.2f, 0, 5), KPoint3(0, 0, -1), t, hit, w, false));
}

TEST(Geometry, RayTriangleRejectsPointsOutsideTrianglesThroughTheOrigin)
{
    // Triangles whose plane contains the origin: a coordinate plane, and a
    // tilted plane. Points outside the triangle must not be hits.
    struct Case {
        // Each ray points straight down, so the x and y of its origin are those of the point where
        // it meets the plane.
        KPoint3 p0, p1, p2, origin, dir;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.8f, 0.8f, 3}, {0, 0, -1}},       // beyond the hypotenuse
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-0.3f, 0.2f, 3}, {0, 0, -1}},      // left of the y edge
        {{-1, -1, -1}, {1, -1, 1}, {0, 1, 0}, {0.9f, 0.9f, 3}, {0, 0, -1}},   // tilted plane through 0
        {{1, 0, 0}, {0, 1, 0}, {-1, -1, 0}, {2, 2, 3}, {0, 0, -1}},           // origin inside, point far out
    };
    for (const Case& c : cases) {
        float t;
        KPoint3 hit, w;
        EXPECT_FALSE(IntersectRayTriangle(c.p0, c.p1, c.p2, c.origin, c.dir, t, hit, w, false))
            << "origin " << c.origin.x << "," << c.origin.y;
    }
    // Inside such a triangle the weights reproduce the point.
    float t;
    KPoint3 hit, w;
    // The plane here is z = x, so the ray meets it at (0.1, 0, 0.1). The weights are 0.2, 0.3 and
    // 0.5: y gives -0.2 - 0.3 + 0.5 = 0 and x gives -0.2 + 0.3 = 0.1.
    ASSERT_TRUE(IntersectRayTriangle(KPoint3(-1, -1, -1), KPoint3(1, -1, 1), KPoint3(0, 1, 0), KPoint3(0.1f, 0, 3),
                                     KPoint3(0, 0, -1), t, hit, w, false));
    KPoint3 back = KPoint3(-1, -1, -1) * w.x + KPoint3(1, -1, 1) * w.y + KPoint3(0, 1, 0) * w.z;
    EXPECT_NEAR((back - hit).Length(), 0.0f, 1e-5f);
    EXPECT_NEAR(w.x + w.y + w.z, 1.0f, 1e-6f);
}

TEST(Geometry, Barycentric2D)
{
    KPoint3 w = GetBarycentric2D(KPoint2(0, 0), KPoint2(4, 0), KPoint2(0, 4), KPoint2(1, 1));
    EXPECT_FLOAT_EQ(w.x, 0.5f);
    EXPECT_FLOAT_EQ(w.y, 0.25f);
    EXPECT_FLOAT_EQ(w.z, 0.25f);
    const int a[2] = {0, 0}, b[2] = {4, 0}, c[2] = {0, 4};
    // The overload with integer corners must give the very same weights, compared without a
    // tolerance.
    KPoint3 wi = GetBarycentric2D(a, b, c, KPoint2(1, 1));
    EXPECT_EQ(wi, w);
    // Corners on one line enclose no area, so the weights aren't finite. Callers have to check for
    // that, as no error is returned.
    KPoint3 z = GetBarycentric2D(KPoint2(0, 0), KPoint2(1, 1), KPoint2(2, 2), KPoint2(1, 0));
    EXPECT_FALSE(std::isfinite(z.x));
}

TEST(Geometry, RaySphere)
{
    float t0, t1;
    // Distances count in lengths of the direction, which need not be a unit vector: radius 2 along
    // (0, 0, 2) gives -1 and 1. A negative t0 is accepted when the origin lies inside the sphere.
    ASSERT_TRUE(IntersectRaySphere(KPoint3(1, 2, 3), 2.0f, KPoint3(1, 2, 3), KPoint3(0, 0, 2), t0, t1));
    EXPECT_FLOAT_EQ(t0, -1.0f);
    EXPECT_FLOAT_EQ(t1, 1.0f);
    ASSERT_TRUE(IntersectRaySphere(KPoint3(0, 0, 0), 1.0f, KPoint3(-5, 0, 0), KPoint3(1, 0, 0), t0, t1));
    EXPECT_FLOAT_EQ(t0, 4.0f);
    EXPECT_FLOAT_EQ(t1, 6.0f);
    EXPECT_FALSE(IntersectRaySphere(KPoint3(0, 0, 0), 1.0f, KPoint3(-5, 2, 0), KPoint3(1, 0, 0), t0, t1));
    // The line does cross this sphere, but wholly behind the origin, which counts as a miss.
    EXPECT_FALSE(IntersectRaySphere(KPoint3(0, 0, 0), 1.0f, KPoint3(5, 0, 0), KPoint3(1, 0, 0), t0, t1));
}
