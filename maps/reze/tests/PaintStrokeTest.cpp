// A paint stroke from end to end: a plane, an engine node bound to it, a
// stroke of 20 steps driven through the node along rays of the stand-in's
// view, and the paint texture read back at the stroke end and compared with
// the band the brush swept.
#include <cmath>

#include <reze/M3dView.h>

#include "maps/reze/tests/HostFixture.h"
#include "maps/reze/tests/PaintScene.h"

using DorvantaSDK::KPoint3;
using namespace paint_test;

namespace {

class PaintStrokeTest : public morvek_test::HostTest {
protected:
    PaintStrokeTest() : HostTest("paintstroke") {}
};

// Distance of (x, y) from the segment (x0, y) - (x1, y).
float DistanceToStroke(float x, float y, float x0, float x1, float y0)
{
    const float cx = std::max(x0, std::min(x, x1));
    return std::hypot(x - cx, y - y0);
}

}  // namespace

TEST_F(PaintStrokeTest, TwentyStepsPaintTheSweptBand)
{
    PaintScene s(*session);
    ASSERT_TRUE(s.node->PrepareBrushTexture());
    const float radius = 0.4f, x0 = 0.8f, x1 = 3.2f, y = 2.0f;
    const int steps = 20;
    const MVector normal(0, 0, 1), axis(1, 0, 0);
    for (int i = 0; i <= steps; ++i) {
        const float x = x0 + (x1 - x0) * i / steps;
        float sx = 0, sy = 0;
        ASSERT_TRUE(s.node->objectToView(KPoint3(x, y, 0), sx, sy));
        // The tool's way to the surface: the view ray under the cursor.
        MPoint source;
        MVector direction;
        ASSERT_TRUE(s.view.viewToWorld(static_cast<short>(sx), static_cast<short>(sy), source, direction));
        float distance = 0;
        MVector hit, bary, shown;
        ASSERT_TRUE(s.node->HitTest(MVector(source), direction, distance, hit, bary, shown, false)) << i;
        if (i == 0)
            ASSERT_TRUE(s.node->InitTransform(hit, normal, axis, normal, sx, sy, radius, DorvantaSDK::eSculptPush,
                                              true));
        else
            s.node->Transform(hit, sx, sy, normal);
    }
    s.node->FinishTransform(true);
    EXPECT_FALSE(s.texture->IsColorOnGpu());

    // Texel (row, col) shows the plane point (4 u, 4 v) at its centre.
    const int side = PaintScene::kSide;
    const unsigned char* px = s.texture->GetPixels();
    int inside = 0, wrongInside = 0, wrongOutside = 0;
    for (int row = 0; row < side; ++row)
        for (int col = 0; col < side; ++col) {
            const float d = DistanceToStroke(4.0f * (col + 0.5f) / side, 4.0f * (row + 0.5f) / side, x0, x1, y);
            const unsigned char red = px[4 * (row * side + col)];
            if (d < 0.9f * radius) {
                ++inside;
                wrongInside += red < 200;
            } else if (d > 1.4f * radius) {
                wrongOutside += red != 0;
            }
        }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(wrongInside, 0);
    EXPECT_EQ(wrongOutside, 0);
}
