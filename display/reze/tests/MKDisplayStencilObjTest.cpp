// The stencil's host side: projection through the camera into the frame, the engine's hold on
// its stencil, the half-sizes from the view, and baking a warp into the selected pattern.
#include <gtest/gtest.h>

#include <memory>

#include "display/reze/tests/DisplayFixture.h"
#include "display/reze/tests/TestStencilObj.h"
#include "maps/reze/tests/HostFixture.h"

using namespace morvek_test;

namespace {

// A stencil frame of half-size 5 at height 5 over the plane y = 0, seen from (0, 10, 0): object
// point (X, 0, Z) meets the frame at (X / 2, 5, Z / 2), frame coordinates ((5 - X / 2) / 10,
// (Z / 2 + 5) / 10).
struct Frame : HostTest {
    Frame() : HostTest("stencil") {}
    DisplayNode node;
    std::unique_ptr<TestStencilObj> stencil;
    void SetUp() override {
        stencil.reset(new TestStencilObj(&node));
        stencil->SetEyePoint(KPoint3(0, 10, 0));
    }
};

}  // namespace

// Points on the frame's edges project inside (each edge test accepts 0); just past an edge, a ray
// parallel to the frame and a frame behind the eye project nothing.
TEST_F(Frame, EdgesProjectInside) {
    KPoint2 xy;
    ASSERT_TRUE(stencil->Project(KPoint3(10, 0, 0), xy));
    EXPECT_EQ(xy.x, 0.0f);
    EXPECT_EQ(xy.y, 0.5f);
    ASSERT_TRUE(stencil->Project(KPoint3(-10, 0, 10), xy));
    EXPECT_EQ(xy.x, 1.0f);
    EXPECT_EQ(xy.y, 1.0f);
    ASSERT_TRUE(stencil->Project(KPoint3(4, 0, -2), xy));
    EXPECT_FLOAT_EQ(xy.x, 0.3f);
    EXPECT_FLOAT_EQ(xy.y, 0.4f);
    EXPECT_FALSE(stencil->Project(KPoint3(10.01f, 0, 0), xy));
    EXPECT_FALSE(stencil->Project(KPoint3(3, 10, 0), xy));  // n . D = 0
    stencil->SetEyePoint(KPoint3(0, 2, 0));
    stencil->Invalidate();
    EXPECT_FALSE(stencil->Project(KPoint3(0, 0, 0), xy));  // t < 0
    // Without a node nothing projects.
    TestStencilObj bare(nullptr);
    bare.SetEyePoint(KPoint3(0, 10, 0));
    EXPECT_FALSE(bare.Project(KPoint3(0, 0, 0), xy));
}

// The engine reaches its stencil through its registered projection, and loses it when the
// stencil goes.
TEST_F(Frame, TheEngineHoldsItsStencil) {
    EXPECT_EQ(MKDisplayStencilObj::Of(&node), nullptr);
    node.SetStencilProjection(stencil.get());
    EXPECT_EQ(MKDisplayStencilObj::Of(&node), stencil.get());
    stencil.reset();
    EXPECT_EQ(node.GetStencilProjection(), nullptr);
    EXPECT_EQ(MKDisplayStencilObj::Of(nullptr), nullptr);
}

// With a node the half-sizes follow projectiveSize (in units measured on the active view) and,
// unless the tiling fits, the tiling.
TEST_F(Frame, HalfSizesFollowSizeAndTiling) {
    stencil->fixedSize = false;
    node.settings.projectiveSize[0] = 1.0f, node.settings.projectiveSize[1] = 2.0f;
    node.settings.projectiveTilingFit = true;
    const KPoint3 c0 = stencil->GetCorner(0), c2 = stencil->GetCorner(2);
    const float hx = (c0.x - c2.x) / 2, hy = (c2.z - c0.z) / 2;
    EXPECT_GT(hx, 0.0f);
    EXPECT_FLOAT_EQ(hy, 2 * hx);
    node.settings.projectiveTilingFit = false;
    node.settings.projectiveTiling[0] = 3, node.settings.projectiveTiling[1] = 1;
    const KPoint3 t0 = stencil->GetCorner(0), t2 = stencil->GetCorner(2);
    EXPECT_FLOAT_EQ((t0.x - t2.x) / 2, 3 * hx);
    EXPECT_FLOAT_EQ((t2.z - t0.z) / 2, hy);
}

// Baking the identity warp copies the pattern; a warped picture moves its texels. Both maps
// become the pattern's replacement maps.
TEST_F(Frame, BakeWritesTheWarpIntoThePattern) {
    ASSERT_TRUE(BeginGL());
    TestPatterns* patterns = node.AddPatterns(0.0f);
    KPattern* pattern = patterns->GetSelected();
    ASSERT_NE(pattern, nullptr);
    const int n = MKDisplayStencilObj::kTextureSide;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) pattern->GetMap()[r * n + c] = float(c) / n;
    stencil->BeginWarpMode();
    EXPECT_TRUE(stencil->IsWarpMode());
    EXPECT_TRUE(stencil->HasPattern());
    stencil->BakeWarp();
    EXPECT_FALSE(stencil->IsWarpMode());
    ASSERT_NE(pattern->GetAltMap(), nullptr);
    ASSERT_NE(pattern->GetAltColorMap(), nullptr);
    for (int r : {100, 700, 1300})
        for (int c : {50, 740, 1400}) EXPECT_NEAR(pattern->GetAltMapValue(r * n + c), float(c) / n, 1.5f / n) << r << "," << c;

    // Drag the middle of the picture towards x = 1: the texel under the middle now comes from
    // further along the gradient's start.
    node.settings.sculptMode = 0;
    RampFalloff falloff;
    node.FalloffRef() = &falloff;
    stencil->WarpBegin(KPoint3(0, 0, 0), KPoint3(4, 0, 0), KPoint3(0, 0, 4));
    stencil->WarpDrag(KPoint3(-2, 0, 0));
    stencil->WarpEnd();
    node.FalloffRef() = nullptr;
    const float before = pattern->GetAltMapValue(740 * n + 740);
    stencil->BakeWarp();
    EXPECT_NE(pattern->GetAltMapValue(740 * n + 740), before);
    EndGL();
}
