// The brush cursor locator: its two switches, its flat bounding box, what one draw emits for each
// shape and overlay, the colour the modifier keys give, and the side axis it stores.
#include <cmath>
#include <reze/MFnAttribute.h>
#include "core/foundation/KInputState.h"
#include "tools/tests/SculptToolFixture.h"

using namespace sculpttooltest;
using Part = MorvekToolLocator::Part;

namespace {

// The cursor state and the modifier keys as a fresh process has them, restored after each test.
struct CursorState : ::testing::Test {
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        MorvekCursorState::state() = MorvekCursorState::Record();
        DorvantaSDK::SetShiftPressed(false);
        DorvantaSDK::SetCtrlPressed(false);
        DorvantaSDK::SetKeySculptMode(0);
    }
    static std::vector<Part> kinds(bool visible, int shape) {
        std::vector<Part> out;
        for (const MorvekToolLocator::DrawPart& p : MorvekToolLocator::DrawParts(visible, shape)) out.push_back(p.part);
        return out;
    }
};

TEST_F(CursorState, BoundingBoxIsFlatAtTheRadius) {
    MorvekCursorState::radius() = 0.5f;
    MorvekToolLocator locator;
    const MBoundingBox box = locator.boundingBox();
    EXPECT_EQ(box.min(), MPoint(-0.5, 0, -0.5));
    EXPECT_EQ(box.max(), MPoint(0.5, 0, 0.5));
    EXPECT_TRUE(locator.isBounded());
}

TEST_F(CursorState, PartsFollowShapeVisibilityAndOverlays) {
    struct Case {
        const char* label;
        bool visible;
        int shape;
        bool pointerCross, axisCross;
        std::vector<Part> expected;
    } cases[] = {
        {"circle", true, 0, false, false, {Part::Circle, Part::AxisCross}},
        {"disc", true, 1, false, false, {Part::Disc}},
        {"other shape", true, 2, false, false, {}},
        {"hidden keeps only the pointer cross", false, 0, true, true, {Part::PointerCross}},
        {"brush modes draw the cross again", true, 0, false, true, {Part::Circle, Part::AxisCross, Part::AxisCross}},
        {"other shape with both crosses", true, 5, true, true, {Part::PointerCross, Part::AxisCross}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MorvekCursorState::state().showPointerCross = c.pointerCross;
        MorvekCursorState::state().showAxisCross = c.axisCross;
        EXPECT_EQ(kinds(c.visible, c.shape), c.expected);
    }
}

// Before the tool sets anything: a circle of radius 2 in the y-z plane, 30 points, the last one
// a step short of the first; the cross stores (0, 0, 1) as its side axis.
TEST_F(CursorState, DefaultCircleAndSideAxis) {
    MorvekCursorState::side() = MVector(7, 7, 7);
    const std::vector<MorvekToolLocator::DrawPart> parts = MorvekToolLocator::DrawParts(true, 0);
    ASSERT_EQ(parts.size(), 2u);
    const std::vector<MVector>& circle = parts[0].points;
    ASSERT_EQ(circle.size(), 30u);
    EXPECT_EQ(circle[0], MVector(0, 2, 0));
    for (const MVector& p : circle) {
        EXPECT_NEAR(p.x, 0.0, 1e-9);
        EXPECT_NEAR(p.length(), 2.0, 1e-5);
    }
    EXPECT_NEAR(circle[29].y, 2.0 * std::cos(2 * M_PI / 30), 1e-4);
    EXPECT_EQ(MorvekCursorState::side(), MVector(0, 0, 1));
    // The cross is scaled by single-precision 1.1 - 1, not 0.1.
    const float size = 2.0f * (1.1f - 1.0f);
    EXPECT_NE(size, 0.2f);
    EXPECT_EQ(parts[1].points[0], MVector(size, 0, 0));
    EXPECT_EQ(parts[1].points[5], MVector(0, 0, -size));
}

TEST_F(CursorState, DiscLiesOnTheSurfaceAndPointerCrossOnTheAnchor) {
    MorvekCursorState::state().discNormal = MVector(0, 1, 0);
    const std::vector<MVector> disc = MorvekToolLocator::DiscPoints(1.0f, 30);
    EXPECT_EQ(disc[0], MVector(1, 0, 0));
    for (const MVector& p : disc) EXPECT_NEAR(p.y, 0.0, 1e-9);
    // A normal along z has no start direction: every point falls on the origin.
    MorvekCursorState::state().discNormal = MVector(0, 0, 1);
    for (const MVector& p : MorvekToolLocator::DiscPoints(1.0f, 30)) EXPECT_EQ(p, MVector());

    MorvekCursorState::Record& s = MorvekCursorState::state();
    s.pointerX = 100, s.pointerY = 50, s.anchorOffsetX = 10, s.anchorOffsetY = -5;
    EXPECT_EQ(MorvekToolLocator::PointerCrossPoints(),
              (std::vector<MVector>{MVector(85, 55, 0), MVector(95, 55, 0), MVector(90, 50, 0), MVector(90, 60, 0)}));
}

TEST_F(CursorState, ColourTellsWhetherAHeldKeySwitchesTheBrush) {
    struct Case {
        const char* label;
        bool shift, ctrl;
        int mode;
        float r, g, b;
    } cases[] = {
        {"no key", false, false, 0, 0, 1, 0},
        {"shift smooths a geometry brush", true, false, 0, 0, 1, 1},
        {"shift in the smoothing brush itself", true, false, 6, 0, 1, 0},
        {"shift wins over control even when it changes nothing", true, true, 6, 0, 1, 0},
        {"control swaps push and pull", false, true, 2, 1, 0, 0},
        {"control without an opposite", false, true, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DorvantaSDK::SetShiftPressed(c.shift);
        DorvantaSDK::SetCtrlPressed(c.ctrl);
        DorvantaSDK::SetKeySculptMode(c.mode);
        const MorvekToolLocator::Colour col = MorvekToolLocator::CursorColour();
        EXPECT_EQ(col.r, c.r);
        EXPECT_EQ(col.g, c.g);
        EXPECT_EQ(col.b, c.b);
        EXPECT_EQ(col.a, 1.0f);
    }
}

// The two switches as the node type declares them.
TEST_F(ToolSession, LocatorSwitchesAreHiddenUnsavedAndDefaultToAShownDisc) {
    registerTool(s);
    run("createNode morvekTool -n cursorShape");
    EXPECT_EQ(run("getAttr cursorShape.brushShape"), "1");
    EXPECT_EQ(run("getAttr cursorShape.visibility2"), "1");
    for (const MObject& a : {MorvekToolLocator::brushShape, MorvekToolLocator::visibility2}) {
        MFnAttribute fn(a);
        EXPECT_TRUE(fn.isHidden());
        EXPECT_FALSE(fn.isStorable());
        EXPECT_FALSE(fn.isKeyable());
    }
    EXPECT_EQ(MFnAttribute(MorvekToolLocator::brushShape).shortName(), "sh");
    EXPECT_EQ(MFnAttribute(MorvekToolLocator::visibility2).shortName(), "v2");
}

}  // namespace
