// The dynamic masks' host side: their kinds, direction, rendering from the
// view, the value under a point, the overlay and when the shaded draw
// renders them.
#include <gtest/gtest.h>

#include "display/reze/MKDynMask.h"
#include "display/reze/MKRenderTarget.h"
#include "display/reze/NormalDotMask.h"
#include "display/reze/SSAOMask.h"
#include "display/reze/tests/SurfaceFixture.h"
#include "ui/Views.h"

using namespace morvek_test;

namespace {

// The point of the unit sphere that faces the default camera, and one beside the sphere.
const KPoint3 kFront(0.6247f, 0.4685f, 0.6247f);
const KPoint3 kBeside(0.9f, -0.9f, 0.0f);

TEST(DynMasks, KindsNamesColoursAndTheDefaultDirection)
{
    NormalDotMask edge;
    NormalDotMaskInverted inverted;
    SSAOMask occlusion;
    EXPECT_STREQ(edge.GetName(), "Inverse Edge Mask");
    EXPECT_STREQ(inverted.GetName(), "Edge Mask");
    EXPECT_STREQ(occlusion.GetName(), "SAAO mask");
    EXPECT_EQ(edge.GetColor(), KPoint3(0, 0, 0));
    EXPECT_EQ(inverted.GetColor(), KPoint3(1, 1, 1));
    EXPECT_EQ(occlusion.GetColor(), KPoint3(0, 0, 0));
    // Altitude 0 and azimuth -85 degrees.
    const KPoint3 d = MKDynMask::Direction(0, -85);
    EXPECT_NEAR(d.x, 0.0f, 1e-6);
    EXPECT_NEAR(d.y, -0.0872f, 1e-4);
    EXPECT_NEAR(d.z, 0.9962f, 1e-4);
    // Before any render: nothing to show and nothing masked.
    EXPECT_FALSE(edge.Draw());
    EXPECT_EQ(edge.GetValue(nullptr, kFront), 0.0f);
    EXPECT_TRUE(edge.IsUploadPending());
    EXPECT_FALSE(edge.IsCurrent());
}

class DynMaskTest : public SurfaceTest {
protected:
    float Value(MKDynMask& mask, const KPoint3& p) { return mask.GetValue(node.get(), p); }
};

TEST_F(DynMaskTest, TheCeilingDecidesWhichGreyLevelsAreMasked)
{
    NormalDotMask edge;
    // Ceiling 0: a grey level would have to exceed 1.
    ASSERT_TRUE(edge.Render(view, node->cache.get(), 1.0f, 0.0f, 0, -85));
    EXPECT_TRUE(edge.IsCurrent());
    ASSERT_NE(edge.GetRenderTarget(), nullptr);
    EXPECT_EQ(edge.GetRenderTarget()->GetWidth(), view.portWidth());
    EXPECT_EQ(edge.GetWidth(), view.portWidth());
    EXPECT_EQ(Value(edge, kFront), 1.0f);
    EXPECT_EQ(Value(edge, kBeside), 1.0f);
    // Ceiling 1: every pixel with a grey level above 0, so the face toward the camera.
    ASSERT_TRUE(edge.Render(view, node->cache.get(), 1.0f, 1.0f, 0, -85));
    EXPECT_EQ(Value(edge, kFront), 0.0f);
    EXPECT_EQ(Value(edge, kBeside), 1.0f);
    // A point behind the camera does not project.
    EXPECT_EQ(Value(edge, KPoint3(10, 8, 10)), 0.0f);
    EXPECT_TRUE(edge.Draw());
    EXPECT_FALSE(edge.IsUploadPending());

    // The edge mask clears to white: the background is masked once the ceiling is above 0.
    NormalDotMaskInverted inverted;
    ASSERT_TRUE(inverted.Render(view, node->cache.get(), 1.0f, 0.5f, 0, -85));
    EXPECT_EQ(Value(inverted, kBeside), 0.0f);
    EXPECT_EQ(Value(inverted, kFront), 1.0f);  // 1 - 0.996 is below the threshold

    // The occlusion mask renders from its own occlusion pass.
    SSAOMask occlusion;
    EXPECT_TRUE(occlusion.Render(view, node->cache.get(), 1.0f, 0.0f, 0, 0));
    EXPECT_EQ(Value(occlusion, kBeside), 1.0f);
}

TEST_F(DynMaskTest, AResizedViewGetsANewTargetAndBuffers)
{
    NormalDotMask edge;
    ASSERT_TRUE(edge.Render(view, node->cache.get(), 1.0f, 1.0f, 0, -85));
    reze::Ui::get().resizeView(*reze::Ui::get().views()[0], 200, 150);
    view.beginGL();
    ASSERT_TRUE(edge.Render(view, node->cache.get(), 1.0f, 1.0f, 0, -85));
    view.endGL();
    EXPECT_EQ(edge.GetRenderTarget()->GetWidth(), 200);
    EXPECT_EQ(edge.GetWidth(), 200);
    EXPECT_EQ(edge.GetHeight(), 150);
}

TEST_F(DynMaskTest, TheShadedDrawRendersTheMaskOnlyOnceTheViewHoldsStill)
{
    auto* mask = new NormalDotMask;
    node->GetDynMasks().push_back(mask);
    node->settings.dynMasksOn = true;
    node->settings.dynMaskActive = 0;
    node->settings.dynMaksCeiling = 1.0f;
    node->settings.dynMaskAzm = -85;
    MorvekSurfaceCallback value(node.get(), node->cache.get());
    MDrawRequest request;
    request.setView(view);
    request.setToken(5);
    value.Draw(request, view);
    EXPECT_TRUE(mask->IsCurrent());
    EXPECT_EQ(Value(*mask, kFront), 0.0f);
    // The camera moves: the mask is only invalidated.
    ASSERT_TRUE(session->mel("setAttr persp.translate 3 2 3"));
    EndGL();
    ASSERT_TRUE(BeginGL());
    value.Draw(request, view);
    EXPECT_FALSE(mask->IsCurrent());
    // The same view again: rendered and shown.
    value.Draw(request, view);
    EXPECT_TRUE(mask->IsCurrent());
    // An index past the masks draws none.
    node->settings.dynMaskActive = 3;
    mask->Invalidate();
    value.Draw(request, view);
    EXPECT_FALSE(mask->IsCurrent());
}

}  // namespace
