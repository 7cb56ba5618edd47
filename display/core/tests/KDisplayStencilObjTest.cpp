// The stencil's warp grid: drags of every warp kind, the undo stack, reset, the inverse warp of a
// cell and the frame's corner numbering.
#include <gtest/gtest.h>

#include <cmath>

#include "core/engine/tests/EngineFixtures.h"
#include "display/core/KDisplayStencilObj.h"
#include "core/foundation/KFalloffCache.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// A flat falloff: every distance inside the radius weighs 1.
struct FlatFalloff : KFalloffCache {
    FlatFalloff() : KFalloffCache(40) { Update(); }
    void Update() override
    {
        for (int i = 0; i < GetSampleCount(); ++i) {
            positions[i] = float(i) * step;
            values[i] = 1.0f;
        }
    }
};

// A stencil whose frame is the unit square of the z = 0 plane seen straight down: an object point
// (x, y, z) has frame coordinates (x, y) and misses outside [0, 1] x [0, 1].
class SquareStencil : public KDisplayStencilObj {
public:
    explicit SquareStencil(KNode* node) : KDisplayStencilObj(node) {}
    KPoint3 GetAxis() override { return KPoint3(0, 0, -1); }
    KPoint3 GetRight() override { return KPoint3(1, 0, 0); }
    KPoint3 GetUp() override { return KPoint3(0, 1, 0); }
    KPoint3 GetCenter() override { return KPoint3(0, 0, 5); }
    int forgotten = 0;

protected:
    bool ProjectToFrame(const KPoint3& p, KPoint2& xy) override
    {
        if (p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1) return false;
        xy = KPoint2(p.x, p.y);
        return true;
    }
    void ForgetFrame() override { ++forgotten; }
};

struct Warp : ::testing::Test {
    EngineNode node;
    FlatFalloff falloff;
    SquareStencil stencil{&node};
    void SetUp() override { node.FalloffRef() = &falloff; }
    void TearDown() override { node.FalloffRef() = nullptr; }
    // One drag: grab at (gx, gy) with radius r, then move the brush by (dx, dy).
    void Drag(int mode, float gx, float gy, float r, float dx, float dy)
    {
        node.settings.sculptMode = mode;
        stencil.WarpBegin(KPoint3(gx, gy, 0), KPoint3(gx + r, gy, 0), KPoint3(gx, gy + r, 0));
        stencil.WarpDrag(KPoint3(gx + dx, gy + dy, 0));
        stencil.WarpEnd();
    }
};

bool IsBorder(int i, int j) { return i == 0 || j == 0 || i == 40 || j == 40; }

}  // namespace

// Every warp kind, dragged hard from near the border, moves interior points only: the frame's
// edge stays where the picture's edge is. A move drag first gives the smoothing something to undo.
TEST_F(Warp, NoDragMovesTheBorder)
{
    const KDisplayStencilObj::Grid identity = KDisplayStencilObj::IdentityGrid();
    for (int mode : {0, 1, 4, 6}) {
        stencil.Reset();
        Drag(0, 0.3f, 0.3f, 0.3f, 0.1f, 0.05f);
        const KDisplayStencilObj::Grid before = stencil.GridA();
        Drag(mode, 0.05f, 0.05f, 0.6f, 0.4f, 0.3f);
        Drag(mode, 0.9f, 0.5f, 0.5f, -0.5f, 0.2f);
        int moved = 0;
        for (int i = 0; i <= 40; ++i)
            for (int j = 0; j <= 40; ++j) {
                const KPoint2& p = stencil.GridA()[i * 41 + j];
                if (IsBorder(i, j))
                    EXPECT_EQ(p, identity[i * 41 + j]) << "mode " << mode << " point " << i << "," << j;
                else if (p != before[i * 41 + j])
                    ++moved;
                EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1);
            }
        EXPECT_GT(moved, 0) << "mode " << mode;
    }
}

// A move drag shifts a fully weighted point by the brush motion; other modes (here 2) leave it.
TEST_F(Warp, MoveDragShiftsByTheBrushMotion)
{
    Drag(0, 0.5f, 0.5f, 0.2f, 0.1f, -0.05f);
    EXPECT_NEAR(stencil.GridA()[20 * 41 + 20].x, 0.6f, 1e-6);
    EXPECT_NEAR(stencil.GridA()[20 * 41 + 20].y, 0.45f, 1e-6);
    EXPECT_EQ(stencil.GridA()[30 * 41 + 30], KPoint2(0.75f, 0.75f));  // outside the radius
    Drag(2, 0.5f, 0.5f, 0.2f, 0.1f, -0.05f);
    EXPECT_NEAR(stencil.GridA()[20 * 41 + 20].x, 0.6f, 1e-6);
}

// A pinch drag pulls points towards the grab point but never across it: each point keeps its side.
TEST_F(Warp, PinchNeverCrossesTheGrabPoint)
{
    const KPoint2 grab(0.5f, 0.5f);
    Drag(4, grab.x, grab.y, 0.3f, 0.45f, 0.0f);
    Drag(4, grab.x, grab.y, 0.3f, 0.45f, 0.0f);
    const KDisplayStencilObj::Grid identity = KDisplayStencilObj::IdentityGrid();
    int pulled = 0;
    for (int g = 0; g < KDisplayStencilObj::kGridPoints; ++g) {
        const KPoint2 before = identity[g] - grab, after = stencil.GridA()[g] - grab;
        if (before.LengthSquared() == 0.0f) continue;
        EXPECT_GE(before.Dot(after), 0.0f) << g;
        if (after.LengthSquared() < before.LengthSquared()) ++pulled;
    }
    EXPECT_GT(pulled, 0);
}

// Every begin stores one undo state, even when the drag changes nothing; undo with an empty stack
// changes nothing; reset restores the identity and keeps the stack.
TEST_F(Warp, UndoStackAndReset)
{
    const KDisplayStencilObj::Grid identity = KDisplayStencilObj::IdentityGrid();
    stencil.Undo();
    EXPECT_EQ(stencil.GridA(), identity);

    Drag(0, 0.5f, 0.5f, 0.2f, 0.1f, 0.0f);
    const KDisplayStencilObj::Grid once = stencil.GridA();
    Drag(2, 0.5f, 0.5f, 0.2f, 0.1f, 0.0f);  // a mode that warps nothing
    EXPECT_EQ(stencil.GetUndoCount(), 2);
    EXPECT_EQ(stencil.GridA(), once);

    stencil.Reset();
    EXPECT_EQ(stencil.GridA(), identity);
    EXPECT_EQ(stencil.GetUndoCount(), 2);
    stencil.Undo();
    EXPECT_EQ(stencil.GridA(), once);
    stencil.Undo();
    EXPECT_EQ(stencil.GridA(), identity);
    EXPECT_EQ(stencil.GetUndoCount(), 0);
}

// A grab that misses the frame leaves everything as it was: no undo state, not dragging; a drag
// point that misses moves nothing.
TEST_F(Warp, MissesChangeNothing)
{
    stencil.WarpBegin(KPoint3(2, 2, 0), KPoint3(0.5f, 0.5f, 0), KPoint3(0.5f, 0.5f, 0));
    EXPECT_EQ(stencil.GetUndoCount(), 0);
    EXPECT_FALSE(stencil.IsDragging());
    EXPECT_EQ(stencil.forgotten, 1);

    node.settings.sculptMode = 0;
    stencil.WarpBegin(KPoint3(0.5f, 0.5f, 0), KPoint3(0.7f, 0.5f, 0), KPoint3(0.5f, 0.7f, 0));
    EXPECT_TRUE(stencil.IsDragging());
    EXPECT_NEAR(stencil.GetGrabRadius(), 0.2f, 1e-6);
    stencil.WarpDrag(KPoint3(3, 3, 0));
    stencil.WarpEnd();
    EXPECT_EQ(stencil.GridA(), KDisplayStencilObj::IdentityGrid());
}

// A drag whose grab misses, after a warp was undone, leaves the frame unwarped and records
// nothing: its drag points and its end never bring back the grid of the drag undone.
TEST_F(Warp, ADragThatMissesAfterAnUndoChangesNothing)
{
    Drag(0, 0.5f, 0.5f, 0.2f, 0.1f, 0.0f);
    stencil.Undo();
    stencil.WarpBegin(KPoint3(2, 2, 0), KPoint3(0.5f, 0.5f, 0), KPoint3(0.5f, 0.5f, 0));
    stencil.WarpDrag(KPoint3(0.6f, 0.5f, 0));
    EXPECT_EQ(stencil.ShownGrid(), KDisplayStencilObj::IdentityGrid());
    stencil.WarpEnd();
    EXPECT_EQ(stencil.GridA(), KDisplayStencilObj::IdentityGrid());
    EXPECT_EQ(stencil.GetUndoCount(), 0);
}

// The smoothing target keeps the border and averages the interior; a smoothing drag with the full
// brush motion moves the weighted points onto it.
TEST_F(Warp, SmoothDragMovesTowardsTheSmoothedGrid)
{
    Drag(0, 0.5f, 0.5f, 0.2f, 0.1f, 0.0f);
    const KDisplayStencilObj::Grid bumped = stencil.GridA();
    Drag(6, 0.5f, 0.5f, 0.2f, 0.2f, 0.0f);
    const KDisplayStencilObj::Grid& c = stencil.GridC();
    EXPECT_EQ(c[0], bumped[0]);
    // Point (13, 20) was bumped from x 0.325 to 0.425; its neighbourhood reaches unbumped points.
    const int g = 13 * 41 + 20;
    EXPECT_EQ(stencil.GridA()[g], c[g]);
    EXPECT_LT(stencil.GridA()[g].x, bumped[g].x);
}

// The unwarped inverse of a cell maps frame point (x, y) to texture point (1 - x, 1 - y); a point
// outside the cell has none.
TEST(KDisplayStencilObj, InverseWarpAndCorners)
{
    SquareStencil stencil(nullptr);
    KPoint2 st;
    const int cell = 7 * 40 + 12;  // row 7, column 12: grid x 0.175..0.2, y 0.3..0.325
    ASSERT_TRUE(stencil.InverseWarp(cell, KPoint2(0.18f, 0.31f), st));
    EXPECT_NEAR(st.x, 0.82f, 1e-5);
    EXPECT_NEAR(st.y, 0.69f, 1e-5);
    EXPECT_FALSE(stencil.InverseWarp(cell, KPoint2(0.5f, 0.5f), st));
    EXPECT_EQ(KDisplayStencilObj::CellTexCoord(cell, 2), KPoint2(1 - 0.025f * 8, 1 - 0.025f * 13));

    // Corners: centre + right + up, + right - up, - right - up, - right + up, at half-size 10.
    EXPECT_EQ(stencil.GetCorner(0), KPoint3(10, 10, 5));
    EXPECT_EQ(stencil.GetCorner(1), KPoint3(10, -10, 5));
    EXPECT_EQ(stencil.GetCorner(2), KPoint3(-10, -10, 5));
    EXPECT_EQ(stencil.GetCorner(3), KPoint3(-10, 10, 5));
    EXPECT_EQ(stencil.GetCorner(4), KPoint3(0, 0, 5));
    EXPECT_EQ(stencil.GetCornerTexCoord(1), KPoint2(1, 0));
}
