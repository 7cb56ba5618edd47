#include <gtest/gtest.h>

#include "core/foundation/KFalloffCache.h"

using namespace DorvantaSDK;

namespace {

// Samples of a curve at k / n, as the host fills them from its ramp.
struct CurveCache : KFalloffCache {
    float (*curve)(float);
    explicit CurveCache(float (*f)(float)) : KFalloffCache(40), curve(f) { Update(); }
    void Update() override
    {
        float x = 0.0f;
        for (int k = 0; k < 40; ++k, x += step) {
            values[k] = curve(x);
            positions[k] = x;
        }
    }
};

float Ramp(float x) { return 1.0f - x; }
float Square(float x) { return (1.0f - x) * (1.0f - x); }

}  // namespace

TEST(KFalloffCache, LooksUpSamplesWithLinearInterpolation)
{
    CurveCache ramp(Ramp);
    EXPECT_EQ(ramp.GetSampleCount(), 40);
    EXPECT_FLOAT_EQ(ramp.step, 0.025f);
    EXPECT_FLOAT_EQ(ramp.GetSamplePosition(20), 0.5f);
    EXPECT_EQ(ramp.GetSampleValue(40), 0.0f);

    struct Case {
        float d, r, expected;
    } cases[] = {
        {0.0f, 2.0f, 1.0f},            // the first sample
        {2.0f, 2.0f, ramp.values[39]},  // d = R exactly: the last sample, not the ramp's 0
        {1.0f, 2.0f, ramp.values[20]},  // x = 0.5: i = 19, t = 1
        {1.999f, 2.0f, 0.0005f},        // the last two samples carried on to x = 1
        {2.001f, 2.0f, 0.0f},           // beyond the radius
        {-0.1f, 2.0f, 0.0f},            // below zero
    };
    for (const Case& c : cases) EXPECT_NEAR(ramp.GetValue(c.d, c.r), c.expected, 1e-4f) << c.d;

    // Beyond the radius is 0 even where the curve itself is not.
    CurveCache flat([](float) { return 0.7f; });
    EXPECT_EQ(flat.GetValue(3.0f, 2.0f), 0.0f);
    EXPECT_FLOAT_EQ(flat.GetValue(1.3f, 2.0f), 0.7f);

    CurveCache square(Square);
    EXPECT_NEAR(square.GetValue(0.5f, 1.0f), square.values[20], 1e-6f);
}
