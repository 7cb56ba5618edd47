#include <gtest/gtest.h>

#include "core/foundation/KStrokeSegment.h"

using namespace DorvantaSDK;

TEST(StrokeSegment, SegmentMeasuresAndVolume)
{
    KStrokeSegment s(nullptr, 4, KPoint3(0, 0, 0), KPoint3(4, 0, 0), 1.0f, KPoint3(0, 0, 1), 1, 0.5f, nullptr);
    EXPECT_EQ(s.isPoint, 0);
    EXPECT_EQ(s.mid, KPoint3(2, 0, 0));
    EXPECT_EQ(s.half, KPoint3(2, 0, 0));
    EXPECT_EQ(s.dir, KPoint3(1, 0, 0));
    EXPECT_FLOAT_EQ(s.length, 4.0f);
    EXPECT_FLOAT_EQ(s.halfLength, 2.0f);
    EXPECT_FLOAT_EQ(s.boundRadius, 3.0f);
    EXPECT_FLOAT_EQ(s.boundRadiusSq, 9.0f);
    EXPECT_FLOAT_EQ(s.radiusSq, 1.0f);
    EXPECT_EQ(s.flag, 1);
    EXPECT_FLOAT_EQ(s.value, 0.5f);
    EXPECT_EQ(s.engineValue, 0);
    // n' = normalise(dir x (dir x n)) = (0, 0, -1); offset n'.mid = 0.
    EXPECT_FLOAT_EQ(s.planeOffset, 0.0f);

    EXPECT_TRUE(s.PointInside(KPoint3(1, 0.5f, 0)));
    EXPECT_FALSE(s.PointInside(KPoint3(1, 1.0f, 0)));   // at the brush radius: outside
    EXPECT_FALSE(s.PointInside(KPoint3(5.1f, 0, 0)));   // on the line but past the bounding sphere
    EXPECT_TRUE(s.SphereOverlap(KPoint3(2, 4, 0), 1.01f));
    EXPECT_FALSE(s.SphereOverlap(KPoint3(2, 4, 0), 1.0f));  // touching is not overlapping
}

TEST(StrokeSegment, PointRecordAndMirroring)
{
    KStrokeSegment p(nullptr, 2, KPoint3(1, 2, 3), 0.5f, KPoint3(0, 1, 0), 0, 1.0f, nullptr);
    EXPECT_EQ(p.isPoint, 1);
    EXPECT_EQ(p.mid, KPoint3(1, -2, 3));
    EXPECT_FLOAT_EQ(p.boundRadius, 0.5f);
    // Mirrored normal (0, -1, 0) . mirrored point (1, -2, 3).
    EXPECT_FLOAT_EQ(p.planeOffset, 2.0f);
    EXPECT_TRUE(p.PointInside(KPoint3(1, -2.4f, 3)));
    EXPECT_FALSE(p.PointInside(KPoint3(1, -2.5f, 3)));  // exactly at the bounding radius

    for (int axis = 1; axis <= 4; ++axis) {
        KStrokeSegment s(nullptr, axis, KPoint3(1, 2, 3), KPoint3(4, 5, 6), 1.0f, KPoint3(0, 0, 1), 0, 1.0f,
                         nullptr);
        KPoint3 e0(1, 2, 3), e1(4, 5, 6);
        if (axis <= 3) {
            e0[axis - 1] = -e0[axis - 1];
            e1[axis - 1] = -e1[axis - 1];
        }
        EXPECT_EQ(s.p0, e0) << axis;
        EXPECT_EQ(s.p1, e1) << axis;
    }
}

TEST(StrokeSegment, SegmentFromOnePointIsItsSphere)
{
    KStrokeSegment s(nullptr, 4, KPoint3(1, 1, 1), KPoint3(1, 1, 1), 2.0f, KPoint3(0, 0, 1), 0, 1.0f, nullptr);
    EXPECT_TRUE(s.PointInside(KPoint3(1, 2.5f, 1)));
    EXPECT_FALSE(s.PointInside(KPoint3(1, 3.5f, 1)));
}
