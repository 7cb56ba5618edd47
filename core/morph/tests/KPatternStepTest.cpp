/*
 * Drives KPatternStep::Next along short strokes and checks when it takes a step, which axes it
 * leaves and which random values it draws. Stroke owns the fields that its State is bound to, so
 * Next moves points, axes, radius and anchor in place and the tests read them back directly. Step
 * shifts the stroke on by one point before calling Next, while ScriptedRandom supplies the draws
 * and records their ranges.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "core/foundation/IKRandGenerator.h"
#include "core/foundation/KRandomMother.h"
#include "core/foundation/KXform.h"
#include "core/morph/KPatternStep.h"

using namespace DorvantaSDK;

namespace {

// Hands out scripted values in order and records the ranges asked for.
struct ScriptedRandom : IKRandGenerator {
    std::deque<float> values;
    std::vector<std::pair<float, float>> asked;
    void Seed(int) override {}
    float Random(float a, float b) override
    {
        asked.push_back({a, b});
        // Once the script runs out, a draw returns its lower bound, which is still within the
        // range asked for.
        float v = values.empty() ? a : values.front();
        if (!values.empty()) values.pop_front();
        return v;
    }
    // Not recorded, so asked shows only draws made through Random.
    int IRandom(int a, int) override { return a; }
};

struct Stroke {
    KPoint3 points[4];
    KPoint3 u{1, 0, 0}, v{0, 1, 0};
    KPoint3 strokeNormal{0, 0, 1}, averagedNormal{0, 0, 1};
    float radius = 1.0f;
    bool chainStarted = false;
    KPoint3 anchor;
    // Bound to the members above, so setting s.radius or s.points changes what Next sees. A copied
    // Stroke would still have its state tied to the original's fields.
    KPatternStep::State state{points[1], points[2], u, v, strokeNormal, averagedNormal, radius, chainStarted, anchor};
    KPatternStep::Settings settings;
    ScriptedRandom random;
    // -1 cannot be a real radius, so finding it after a step means that Next saved none.
    float saved = -1.0f;

    bool Step(const KPoint3& to)
    {
        // The old current point has to move to points[1] before it is overwritten, since Next
        // takes the movement between the two.
        points[1] = points[2];
        points[2] = to;
        saved = -1.0f;
        return KPatternStep::Next(state, settings, random, &saved);
    }
};

void ExpectNear(const KPoint3& a, const KPoint3& b, float tol = 1e-6f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(KPatternStep, ChainedStepsAreOneDiameterApart)
{
    Stroke s;
    s.settings.useChainPatterns = true;
    // Jitter settings are ignored in chained mode.
    s.settings.randScale = s.settings.randRotation = s.settings.randOffset = true;
    s.settings.maxOffset = 1.0f;
    EXPECT_FALSE(s.Step(KPoint3(0, 0, 0)));  // anchors only
    EXPECT_TRUE(s.chainStarted);
    EXPECT_EQ(s.anchor, KPoint3(0, 0, 0));
    EXPECT_FALSE(s.Step(KPoint3(1, 0, 0)));
    EXPECT_FALSE(s.Step(KPoint3(1.999f, 0, 0)));
    EXPECT_EQ(s.anchor, KPoint3(0, 0, 0));
    // Exactly two radii away takes the step.
    EXPECT_TRUE(s.Step(KPoint3(2, 0, 0)));
    EXPECT_EQ(s.anchor, KPoint3(2, 0, 0));
    // V ran from one radius ahead of the anchor along the old V (0, 1, 0)
    // to the current point: (2, 0, 0) - (0, 1, 0) = (2, -1, 0), normalised.
    ExpectNear(s.v, KPoint3(2, -1, 0).Normalized());
    // U is the normal crossed with the new V: (0, 0, 1) x (2, -1, 0) = (1, 2, 0), then normalised.
    ExpectNear(s.u, KPoint3(0, 0, 1).Cross(s.v).Normalized());
    EXPECT_NEAR(s.u.Length(), 1.0f, 1e-6f);
    // Never jittered: no draws, radius and point unchanged, no saved radius.
    EXPECT_TRUE(s.random.asked.empty());
    EXPECT_EQ(s.radius, 1.0f);
    EXPECT_EQ(s.points[2], KPoint3(2, 0, 0));
    EXPECT_EQ(s.saved, -1.0f);
    // Distance is now measured from the moved anchor at (2, 0, 0), and one radius is too short.
    EXPECT_FALSE(s.Step(KPoint3(3, 0, 0)));
}

TEST(KPatternStep, UnchainedWithoutMovementTakesNoStep)
{
    Stroke s;
    s.settings.randScale = true;
    // Step copies this point into points[1], so both ends of the movement are equal.
    s.points[2] = KPoint3(1, 2, 3);
    KPoint3 u = s.u;
    EXPECT_FALSE(s.Step(KPoint3(1, 2, 3)));
    // V is overwritten with zero even though no step is taken, while U keeps its old value.
    EXPECT_EQ(s.v, KPoint3(0, 0, 0));
    EXPECT_EQ(s.u, u);
    EXPECT_EQ(s.radius, 1.0f);
    EXPECT_EQ(s.points[2], KPoint3(1, 2, 3));
    EXPECT_TRUE(s.random.asked.empty());
}

TEST(KPatternStep, UnchainedAxesFollowTheStroke)
{
    Stroke s;
    EXPECT_TRUE(s.Step(KPoint3(0, 3, 4)));
    // The movement (0, 3, 4) has length 5, giving V = (0, 0.6, 0.8).
    ExpectNear(s.v, KPoint3(0, 0.6f, 0.8f));
    ExpectNear(s.u, KPoint3(0, 0, 1).Cross(KPoint3(0, 0.6f, 0.8f)).Normalized());
    EXPECT_EQ(s.saved, -1.0f);
    EXPECT_TRUE(s.random.asked.empty());

    // Moving along the averaged normal leaves U without a direction.
    EXPECT_TRUE(s.Step(KPoint3(0, 3, 9)));
    // The movement (0, 0, 5) is parallel to the normal, so the cross product is zero. The step is
    // still taken, and users of U must cope with a zero axis.
    EXPECT_EQ(s.u, KPoint3(0, 0, 0));
}

TEST(KPatternStep, JitterDrawsInOrderAndApplies)
{
    Stroke s;
    s.settings.randScale = true;
    s.settings.minScale = 0.5f;
    s.settings.maxScale = 2.0f;
    s.settings.randRotation = true;
    s.settings.maxRotation = 90;
    s.settings.randOffset = true;
    s.settings.maxOffset = 0.25f;
    s.radius = 2.0f;
    // scale 1.5, rotation 0.5 (= 90 degrees), offsets 0.25 and -0.125
    s.random.values = {1.5f, 0.5f, 0.25f, -0.125f};
    ASSERT_TRUE(s.Step(KPoint3(0, 1, 0)));
    // Stops the test here if draws are missing, as the lines below index asked directly.
    ASSERT_EQ(s.random.asked.size(), 4u);
    EXPECT_EQ(s.random.asked[0], std::make_pair(0.5f, 2.0f));
    // The limit in degrees is divided by 180, so 90 asks for -0.5 to 0.5, and the drawn value is a
    // multiple of pi.
    EXPECT_EQ(s.random.asked[1], std::make_pair(-0.5f, 0.5f));
    EXPECT_EQ(s.random.asked[2], std::make_pair(-0.25f, 0.25f));
    EXPECT_EQ(s.random.asked[3], std::make_pair(-0.25f, 0.25f));
    // The radius from before scaling is saved; the new one is 2 * 1.5 = 3.
    EXPECT_EQ(s.saved, 2.0f);
    EXPECT_EQ(s.radius, 3.0f);
    // Before rotation V = (0, 1, 0) and U = z x V = (-1, 0, 0); a quarter
    // turn about z takes them to (-1, 0, 0) and (0, -1, 0).
    KXform rot;
    // The exact comparisons below need the same KXform route and the same float value of pi as the
    // step itself.
    rot.SetRotation(KPoint3(0, 0, 1), 0.5f * 3.1415927f);
    KPoint3 u = rot.RotateVector(KPoint3(-1, 0, 0));
    KPoint3 v = rot.RotateVector(KPoint3(0, 1, 0));
    EXPECT_EQ(s.u, u);
    EXPECT_EQ(s.v, v);
    ExpectNear(v, KPoint3(-1, 0, 0));
    // Offsets run along the rotated axes and scale with the new radius: (0, 1, 0) + (0.125, -0.25,
    // 0) * 3 = (0.375, 0.25, 0).
    EXPECT_EQ(s.points[2], KPoint3(0, 1, 0) + (u * 0.25f + v * -0.125f) * 3.0f);
}

TEST(KPatternStep, ZeroMaxRotationStillDrawsButKeepsAxes)
{
    Stroke s;
    s.settings.randRotation = true;
    s.settings.maxRotation = 0;
    // Two fresh generators yield the same sequence, so matching next values after one reference
    // draw prove that Next drew exactly once. Dropping the draw at a zero limit would shift the
    // later values of a stroke.
    KRandomMother mother;
    s.saved = -1.0f;
    s.points[2] = KPoint3(0, 0, 0);
    // Shifts the points by hand because Step would pass the scripted generator instead of mother.
    s.points[1] = s.points[2];
    s.points[2] = KPoint3(2, 0, 0);
    ASSERT_TRUE(KPatternStep::Next(s.state, s.settings, mother, &s.saved));
    KRandomMother reference;
    reference.NextValue();  // the one draw the rotation made
    EXPECT_EQ(mother.NextValue(), reference.NextValue());
    EXPECT_EQ(s.v, KPoint3(1, 0, 0));
    EXPECT_EQ(s.u, KPoint3(0, 1, 0));
    EXPECT_EQ(s.saved, -1.0f);
}

}  // namespace
