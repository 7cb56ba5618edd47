#include <gtest/gtest.h>

#include "core/engine/tests/TestNode.h"
#include "core/foundation/KStrokeSegment.h"
#include "core/foundation/KFalloffCache.h"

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

namespace {
struct LinearFalloff : KFalloffCache {
    LinearFalloff() : KFalloffCache(40) { Update(); }
    void Update() override
    {
        for (size_t k = 0; k < values.size(); ++k) {
            positions[k] = float(k) * step;
            values[k] = 1.0f - positions[k];
        }
    }
};
}  // namespace

// The test node projects (x, y, z) to the pixel (x, y) with up along +x.
TEST(StrokeSegment, ScreenStripAndWeights)
{
    DorvantaSDK::testing::TestNode node;
    KStrokeSegment s(KStrokeSegment::kScreen, &node, 4, KPoint3(0, 0, 0), KPoint3(4, 0, 0), 1.0f, KPoint3(0, 0, 1),
                     0, 1.0f, nullptr);
    EXPECT_EQ(s.isPoint, 0);
    EXPECT_EQ(s.screenP0, KPoint2(0, 0));
    EXPECT_EQ(s.screenP1, KPoint2(4, 0));
    EXPECT_EQ(s.screenD, KPoint2(4, 0));
    EXPECT_EQ(s.screenDir, KPoint2(1, 0));
    EXPECT_EQ(s.screenMid, KPoint2(2, 0));
    EXPECT_FLOAT_EQ(s.screenLength, 4.0f);
    EXPECT_FLOAT_EQ(s.screenRadius0, 1.0f);
    EXPECT_FLOAT_EQ(s.screenRadius1, 1.0f);

    const struct {
        KPoint2 q;
        float plain, linear;
    } cases[] = {
        {{2, 0.5f}, 1, 0.5f},   // in the strip
        {{2, 1.5f}, 0, 0},      // beside it
        {{-0.5f, 0}, 1, 0.5f},  // round end at p0
        {{4.75f, 0}, 1, 0.25f}, // round end at p1
        {{5.5f, 0}, 0, 0},      // past the end
    };
    LinearFalloff falloff;
    KStrokeSegment f(KStrokeSegment::kScreen, &node, 4, KPoint3(0, 0, 0), KPoint3(4, 0, 0), 1.0f, KPoint3(0, 0, 1),
                     0, 1.0f, &falloff);
    for (const auto& c : cases) {
        EXPECT_NEAR(s.GetScreenWeight(c.q), c.plain, 1e-5f) << c.q.x << "," << c.q.y;
        EXPECT_NEAR(f.GetScreenWeight(c.q), c.linear, 1e-5f) << c.q.x << "," << c.q.y;
    }
}

TEST(StrokeSegment, ScreenPointsAndStillProjections)
{
    DorvantaSDK::testing::TestNode node;
    // Mirrored in x: the point and the up direction both flip.
    KStrokeSegment p(KStrokeSegment::kScreen, &node, 1, KPoint3(2, 3, 0), 0.5f, KPoint3(0, 0, 1), 0, 1.0f, nullptr);
    EXPECT_EQ(p.screenMid, KPoint2(-2, 3));
    EXPECT_EQ(p.screenP0, p.screenMid);
    EXPECT_EQ(p.screenP1, p.screenMid);
    EXPECT_FLOAT_EQ(p.screenRadius0, 0.5f);
    EXPECT_FLOAT_EQ(p.screenRadius1, 0.5f);
    EXPECT_EQ(p.screenLength, 0.0f);
    EXPECT_EQ(p.GetScreenWeight(KPoint2(-2, 3.4f)), 1.0f);
    EXPECT_EQ(p.GetScreenWeight(KPoint2(-2, 3.6f)), 0.0f);

    // A segment seen end-on projects to one pixel: it becomes a point
    // record, and its volume is the bounding sphere alone.
    KStrokeSegment s(KStrokeSegment::kScreen, &node, 4, KPoint3(0, 0, 0), KPoint3(0, 0, 3), 1.0f, KPoint3(1, 0, 0),
                     0, 1.0f, nullptr);
    EXPECT_EQ(s.isPoint, 1);
    EXPECT_EQ(s.screenLength, 0.0f);
    EXPECT_TRUE(s.PointInside(KPoint3(0, 2, 1.5f)));  // 2 from the line, inside the 2.5 sphere
    EXPECT_FALSE(s.PointInside(KPoint3(0, 2.6f, 1.5f)));

    // Without an owner there is no view: the screen fields stay zero.
    KStrokeSegment lone(KStrokeSegment::kScreen, nullptr, 4, KPoint3(1, 1, 1), 1.0f, KPoint3(0, 0, 1), 0, 1.0f,
                        nullptr);
    EXPECT_EQ(lone.screenMid, KPoint2());
    EXPECT_EQ(lone.screenRadius0, 0.0f);
}
