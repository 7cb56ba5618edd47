#include <gtest/gtest.h>

#include <cmath>

#include "core/engine/tests/BrushTestNode.h"
#include "core/subdiv/KUVSubdivChannel.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// A unit brush at (2, 0, 0) in the xy plane, seen along z.
struct KernelFixture : ::testing::Test {
    BrushNode node;
    KStrokeSettings s;
    RampFalloff ramp;
    const KPoint3 c{2, 0, 0};
    void SetUp() override
    {
        s.brushRadius = 1.0f;
        s.brushAxisU = KPoint3(1, 0, 0);
        s.brushAxisV = KPoint3(0, 1, 0);
        s.averagedNormal = KPoint3(0, 0, 1);
        s.cursorNormal = KPoint3(0, 0, 1);
        s.falloff2 = &ramp;
    }
};

}  // namespace

TEST_F(KernelFixture, FalloffAtCentreRimAndOutside)
{
    // Without the second falloff and a pattern every point inside weighs 1.
    EXPECT_EQ(node.GetGeomWeight(s, 0, KPoint3(2.9f, 0, 0), c), 1.0f);
    EXPECT_EQ(node.GetGeomWeight(s, 0, KPoint3(3.01f, 0, 0), c), 0.0f);
    // A point exactly at the radius is inside: the curve's value at the rim.
    s.useFalloff2 = true;
    EXPECT_FLOAT_EQ(node.GetGeomWeight(s, 0, KPoint3(3, 0, 0), c), ramp.values[39]);
    // The linear ramp: centre value at the centre, rim value at the rim.
    s.useFalloff2Curve = false;
    s.falloff2RimValue = 0.2f;
    s.falloff2CenterValue = 0.9f;
    EXPECT_FLOAT_EQ(node.GetGeomWeight(s, 0, c, c), 0.9f);
    EXPECT_FLOAT_EQ(node.GetGeomWeight(s, 0, KPoint3(2, 1, 0), c), 0.2f);
    EXPECT_FLOAT_EQ(node.GetColorWeight(s, KPoint3(2, 1, 0), c), 0.2f);
}

TEST_F(KernelFixture, SymmetryTakesTheLargerBrushNeverTheSum)
{
    s.symmetry = eSymmetryX;
    s.useFalloff2 = true;
    s.useFalloff2Curve = false;
    const KPoint3 centre(0.5f, 0, 0);  // its mirror is (-0.5, 0, 0)
    EXPECT_FLOAT_EQ(node.GetGeomWeight(s, 0, KPoint3(0, 0, 0), centre), 0.5f);
    EXPECT_FLOAT_EQ(node.GetGeomWeight(s, 0, KPoint3(-0.6f, 0, 0), centre), 0.9f);
    EXPECT_FLOAT_EQ(node.GetGeomWeightUV(s, KPoint3(-0.6f, 0, 0), centre, 0), 0.9f);
    EXPECT_EQ(node.GetGeomWeight(s, 0, KPoint3(0, 2, 0), centre), 0.0f);

    // A mirrored centre the snap cannot place stays at the mirrored position.
    s.doSymmetrySnapping = true;
    KPoint3 centres[1] = {centre};
    node.PrepareMirrors(s, centres, 1);
    EXPECT_EQ(s.snapCount, 1);
    EXPECT_FALSE(s.snapFound[0]);
    EXPECT_EQ(s.MirroredCentre(centre), KPoint3(-0.5f, 0, 0));
    // With a surface within reach the step's mirrored centre is the snapped one.
    node.Bind(4);
    node.settings.symmetrySnapRadius = 1.0f;
    const KPoint3 above(-1.5f, 2, 0.5f);
    KPoint3 lifted[1] = {above};
    s.symmetry = eSymmetryX;
    node.PrepareMirrors(s, lifted, 1);
    ASSERT_TRUE(s.snapFound[0]);
    EXPECT_NEAR(s.MirroredCentre(above).z, 0.0f, 1e-6f);
}

TEST_F(KernelFixture, PatternKinds)
{
    FlatPattern pattern(0.5f, 0.25f);
    s.pattern = &pattern;
    const KPoint3 p(2.3f, 0.2f, 0);
    EXPECT_FLOAT_EQ(node.GetGeomWeight(s, 0, p, c), 0.5f);  // planar swatch

    // Projected: from the vertex's stencil coordinates; none gives 0.
    s.isProjectivePattern = true;
    s.patternMode = 1;
    s.hasStencilProjection = true;
    KPoint2 coords[2] = {KPoint2(0.5f, 0.5f), KPoint2(-100.0f, -100.0f)};
    s.stencilCoords = coords;
    s.stencilCoordCount = 2;
    EXPECT_FLOAT_EQ(node.GetGeomWeight(s, 0, p, c), 0.25f);
    EXPECT_EQ(node.GetGeomWeight(s, 1, p, c), 0.0f);
    EXPECT_EQ(node.GetPatternColorProjected(s, 1, p, c).a, 0.0f);
    EXPECT_FLOAT_EQ(node.GetPatternColorProjected(s, 0, p, c).a, 0.25f);
    // With symmetry on the projected pattern is read as the planar swatch.
    s.symmetry = eSymmetryY;
    EXPECT_FLOAT_EQ(node.GetGeomWeight(s, 1, p, c), 0.5f);
    s.symmetry = eSymmetryOff;

    // Colour weight, planar: s or t outside [-1, 1] gives 0 (the swatch
    // gives 0 there too).
    s.isProjectivePattern = false;
    s.patternMode = 0;
    s.brushAxisU = KPoint3(0.25f, 0, 0);
    EXPECT_EQ(node.GetColorWeight(s, KPoint3(2.5f, 0, 0), c), 0.0f);
    EXPECT_EQ(node.GetGeomWeight(s, 0, KPoint3(2.5f, 0, 0), c), 0.0f);
    EXPECT_FLOAT_EQ(node.GetColorWeight(s, KPoint3(2.1f, 0, 0), c), 0.5f);

    // Parallel axes: the frame has no area and the pattern factor is 0.
    s.brushAxisU = s.brushAxisV;
    EXPECT_EQ(node.GetGeomWeight(s, 0, p, c), 0.0f);
    EXPECT_EQ(node.GetPatternColor(s, p, c).a, 0.0f);
}

TEST_F(KernelFixture, UVSetPatternAndIndexOutsideTheChannel)
{
    FlatPattern pattern(0.5f, 0.25f);
    s.pattern = &pattern;
    s.patternMode = 2;
    KUVSubdivChannel channel;
    ASSERT_TRUE(channel.Allocate(1, 3));
    for (int i = 0; i < 3; ++i) channel.SetUV(i, KPoint2(0.1f * i, 0.2f));
    s.patternUVChannel = &channel;
    const KPoint3 p(2.3f, 0, 0);
    EXPECT_FLOAT_EQ(node.GetGeomWeightUV(s, p, c, 1), 0.25f);
    EXPECT_FLOAT_EQ(node.GetColorWeightUV(s, p, c, 1), 0.25f);
    EXPECT_FLOAT_EQ(node.GetGeomWeightUV(s, p, c, 7), 1.0f);   // past the channel
    EXPECT_FLOAT_EQ(node.GetGeomWeightUV(s, p, c, -1), 1.0f);  // no UV
    s.patternUVChannel = nullptr;  // the channel does not exist
    EXPECT_FLOAT_EQ(node.GetGeomWeightUV(s, p, c, 1), 1.0f);
}

TEST(KNodeBrushSettings, ReadOnceFromTheGetters)
{
    BrushNode node;
    node.settings.symmetry = eSymmetryY;
    node.settings.useFalloff2 = true;
    node.settings.patternMode = 1;
    node.settings.isProjectivePattern = true;
    node.settings.projectiveTiling[0] = 3;
    node.settings.dynMasksOn = true;
    node.settings.dynMaskActive = 5;  // no such mask
    node.BrushRadiusRef() = 2.5f;
    KStrokeSettings s;
    node.ReadStrokeSettings(s);
    EXPECT_EQ(s.symmetry, 2);
    EXPECT_TRUE(s.useFalloff2);
    EXPECT_TRUE(s.isProjectivePattern);
    EXPECT_EQ(s.tilesX, 3);
    EXPECT_FALSE(s.dynMaskActive);
    EXPECT_EQ(s.DynMaskAt(0), 1.0f);
    EXPECT_EQ(s.brushRadius, 2.5f);
    EXPECT_EQ(s.pattern, nullptr);
}
