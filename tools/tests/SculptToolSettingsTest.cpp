// The sculpt tool on the real sculpt node: the brush settings and their fallbacks, the falloff
// ramps, the sculpt mode's cursor shapes and node state, the manipulation modes and their drags,
// the clone brush's anchor and the stroke-start marker.
#include <sstream>
#include <reze/MFloatArray.h>
#include <reze/MFnTransform.h>
#include <reze/MIntArray.h>
#include <reze/MRampAttribute.h>
#include "core/engine/KNode.h"
#include "testing/ViewEvents.h"
#include "tools/tests/SculptToolFixture.h"

using namespace sculpttooltest;
using reze::testing::Mouse;
using reze::testing::sendMouse;

namespace {

struct Ramp {
    std::vector<float> positions, values;
    std::vector<int> interps;
};

Ramp rampOf(const char* plug) {
    MRampAttribute ramp(MFnDependencyNode(obj("n")).findPlug(plug));
    MIntArray indices, interps;
    MFloatArray positions, values;
    ramp.getEntries(indices, positions, values, interps);
    Ramp r;
    for (unsigned int i = 0; i < indices.length(); ++i) {
        r.positions.push_back(positions[i]);
        r.values.push_back(values[i]);
        r.interps.push_back(interps[i]);
    }
    return r;
}

// n ramp entries in, k curve points out of order: k entries sorted by position, the first
// smooth whatever the curve says; points with equal positions keep their order.
TEST_F(RealNode, RampsEndSortedWithASmoothFirstEntry) {
    setTool();
    run("setAttr n.falloff[5].falloff_Position 0.3; setAttr n.falloff[9].falloff_Position 0.6");
    setCurve("MorvekGetFalloffCurve", {"0.2,0.9,1", "0.5,0.4,3", "0.7,0.4,1", "1,0.1,1"});
    ASSERT_TRUE(tool()->syncFalloffRamp());
    const Ramp r = rampOf("falloff");
    EXPECT_EQ(r.positions, (std::vector<float>{0.1f, 0.4f, 0.4f, 0.9f}));
    EXPECT_EQ(r.values, (std::vector<float>{1.0f, 0.5f, 0.7f, 0.2f}));
    EXPECT_EQ(r.interps, (std::vector<int>{2, 3, 1, 1}));

    // The second ramp starts empty: there is no first entry to reuse, so every point is added
    // with its own interpolation.
    ASSERT_EQ(rampOf("falloff2").positions.size(), 0u);
    setCurve("MorvekGetFalloffCurve2", {"0.25,0.5,0", "0.5,0.2,1"});
    ASSERT_TRUE(tool()->syncFalloff2Ramp());
    const Ramp r2 = rampOf("falloff2");
    EXPECT_EQ(r2.positions, (std::vector<float>{0.2f, 0.5f}));
    EXPECT_EQ(r2.values, (std::vector<float>{0.5f, 0.25f}));
    EXPECT_EQ(r2.interps, (std::vector<int>{1, 0}));
}

TEST_F(ToolSession, SettingsWithoutANodeAnswerTheirFallbacks) {
    MorvekToolContext tool;
    EXPECT_EQ(tool.getPushPullMode(), 2);
    EXPECT_EQ(tool.getToolSize(), 0.3f);
    EXPECT_EQ(tool.getEffectiveSculptMode(), 0);
    EXPECT_EQ(tool.getSculptMode(), 0);
    EXPECT_TRUE(tool.getUseFalloff());
    EXPECT_TRUE(tool.getUseFalloff2());
    EXPECT_FALSE(tool.getAccumulate());
    EXPECT_EQ(tool.getBrushStrength(), 0.1f);
    EXPECT_EQ(tool.syncFalloffRamp(), MStatus::kNotFound);
    tool.setUseFalloff(false);
    tool.setUseFalloff2(false);
    tool.setAccumulate(true);
    tool.setBrushStrength(0.7f);
    tool.setToolSize(0.9f, 0);
    EXPECT_FALSE(tool.getUseFalloff());
    EXPECT_FALSE(tool.getUseFalloff2());
    EXPECT_TRUE(tool.getAccumulate());
    EXPECT_EQ(tool.getBrushStrength(), 0.7f);
    EXPECT_EQ(tool.getToolSize(), 0.3f);
    // Nothing was sent and nothing reported: there is no node to talk to.
    EXPECT_TRUE(s.lines(Line::kError).empty());
}

TEST_F(RealNode, SculptModeSetsCursorShapesAndNodeState) {
    setTool();
    tool()->setSculptMode(3);
    EXPECT_EQ(run("getAttr n.sculptMode"), "3");
    EXPECT_EQ(run("getAttr n.lastSculptMode1"), "3");
    EXPECT_EQ(MorvekToolContext::shapePlug(tool()->cursorLocator, "brushShape").asInt(), 1);
    tool()->setSculptMode(1);
    EXPECT_EQ(MorvekToolContext::shapePlug(tool()->cursorLocator, "brushShape").asInt(), 0);

    run("setAttr n.porjEditMush 1");
    s.clearJournal();
    tool()->setSculptMode(12);
    EXPECT_EQ(run("getAttr n.lastSculptMode2"), "12");
    EXPECT_EQ(run("getAttr n.porjEditMush"), "0");
    EXPECT_TRUE(ran("rebuildMorvekBrushPatternLayout"));
    EXPECT_TRUE(ran("MorvekUpdateBrushPreview"));
    EXPECT_TRUE(MorvekNode2::s_restoreBrushMode);
    EXPECT_EQ(MorvekToolContext::shapePlug(tool()->cursorLocator, "brushShape").asInt(), 1);
}

// The strength array the channel switches choose, element m of it for sculpt mode m.
TEST_F(RealNode, BrushStrengthFollowsTheChannel) {
    setTool();
    run("setAttr n.sculptMode 9");
    for (const char* array : {"paintPressMult", "vertColorStrength", "textureStrength"})
        run(std::string("setAttr n.") + array + "[9] 1");
    struct Case {
        const char* label;
        const char* channels;
        const char* array;
    } cases[] = {
        {"geometry", "1 0 0 0 0", "paintPressMult"},
        {"vertex colour", "0 1 0 0 0", "vertColorStrength"},
        {"vertex stencil", "0 0 1 0 0", "vertColorStrength"},
        {"texture", "0 0 0 1 0", "textureStrength"},
    };
    float value = 0.25f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        run(std::string("string $a[] = {\"affectGeometry\", \"affectVertColor\", \"affectStencil\", "
                        "\"affectTexture\", \"affectTexStencil\"}; int $v[] = {") +
            [&] {
                std::string v = c.channels;
                for (char& ch : v)
                    if (ch == ' ') ch = ',';
                return v;
            }() +
            "}; for ($i = 0; $i < 5; $i++) setAttr (\"n.\" + $a[$i]) $v[$i];");
        tool()->setBrushStrength(value);
        EXPECT_EQ(std::stof(run(std::string("getAttr n.") + c.array + "[9]")), value);
        EXPECT_EQ(tool()->getBrushStrength(), value);
        value += 0.25f;
    }
    run("setAttr n.affectTexture 0; setAttr n.toolSize[9] 0.5");
    s.clearJournal();
    tool()->setBrushStrength(0.9f);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: can not set bursh strength."));
    EXPECT_EQ(tool()->brushStrengthCache, 0.9f);
}

TEST_F(RealNode, ToolSizeOfTheCurrentModeAndItsCursorRadius) {
    setTool();
    // An array without elements is reported and left alone.
    run("setAttr n.sculptMode 4");
    s.clearJournal();
    tool()->setToolSize(0.125f, -1);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: toolSize plug has 0 elements"));
    run("setAttr n.toolSize[0] 0.3");
    tool()->setToolSize(0.125f, -1);
    EXPECT_EQ(run("getAttr n.toolSize[4]"), "0.125");
    EXPECT_EQ(tool()->getToolSize(), 0.125f);
    // A size of 0 puts both rays through the same pixel.
    tool()->setToolSize(0.0f, -1);
    tool()->updateCursorRadius();
    EXPECT_EQ(MorvekCursorState::radius(), 0.0f);
    // Farther from the camera, the same size is a larger world radius.
    tool()->setToolSize(0.1f, -1);
    MFnTransform cursor(tool()->cursorLocator);
    cursor.setTranslation(MVector(0, 0, 0), MSpace::kTransform);
    tool()->updateCursorRadius();
    const float near = MorvekCursorState::radius();
    cursor.setTranslation(MVector(-20, -20, -20), MSpace::kTransform);
    tool()->updateCursorRadius();
    EXPECT_GT(MorvekCursorState::radius(), near * 1.5f);
}

TEST_F(RealNode, StencilModesAreExclusiveAndResizeShowsTheCursor) {
    setTool();
    MorvekToolContext& t = *tool();
    t.setTrackStencil(true);
    t.setRotateStencil(true);
    EXPECT_TRUE(t.rotateStencil);
    EXPECT_FALSE(t.trackStencil || t.resizeStencil || t.reopacStencil);
    t.setRotateStencil(false);
    EXPECT_FALSE(t.trackStencil || t.rotateStencil || t.resizeStencil || t.reopacStencil);
    t.setResizeStencil(true);
    t.setReopacStencil(true);
    EXPECT_FALSE(t.resizeStencil);
    t.setReopacStencil(false);

    t.setResizeTool(true);
    EXPECT_EQ(MorvekToolContext::shapePlug(t.cursorLocator, "visibility2").asBool(), true);
    t.setResizeTool(false);
    EXPECT_EQ(MorvekToolContext::shapePlug(t.cursorLocator, "visibility2").asBool(), false);
}

// Drags in the manipulation modes, from port (100, 100).
TEST_F(RealNode, ManipulationDrags) {
    setTool();
    MorvekToolContext& t = *tool();
    run("setAttr n.sculptMode 0; setAttr n.toolSize[0] 0.2");
    t.setResizeTool(true);
    MorvekCursorState::radius() = 1.0f;
    ASSERT_TRUE(sendMouse(Mouse::Press, 100, 100));
    s.clearJournal();
    // Up (port y grows upwards) by far more than the width: the size would fall below zero and
    // stops at 0.0001.
    ASSERT_TRUE(sendMouse(Mouse::Move, 100, 100 + 4000));
    EXPECT_FLOAT_EQ(t.getToolSize(), 0.0001f);
    EXPECT_NEAR(MorvekCursorState::radius(), 0.0001 / 0.2, 1e-6);
    EXPECT_TRUE(ran("MorvekToolContextUpdateIconSize"));
    // No motion: no setting and no MEL.
    s.clearJournal();
    ASSERT_TRUE(sendMouse(Mouse::Move, 100, 100 + 4000));
    EXPECT_FALSE(ran("MorvekToolContextUpdateIconSize"));
    ASSERT_TRUE(sendMouse(Mouse::Release, 100, 100 + 4000));
    EXPECT_FALSE(t.resizeTool);

    struct Case {
        const char* label;
        void (MorvekToolContext::*mode)(bool);
        int dx;
        const char* mel;
        const char* plug;
        const char* before;
        const char* after;
    } cases[] = {
        {"rotate", &MorvekToolContext::setRotateStencil, 7, "MorvekToolContextUpdateProjPatternRot",
         "projectiveRot", "3", "10"},
        {"resize", &MorvekToolContext::setResizeStencil, 100, "MorvekToolContextUpdateProjPatternSize",
         "projectiveSize", "2 3", "2.1 3.1"},
        {"resize to nothing", &MorvekToolContext::setResizeStencil, -2000, "MorvekToolContextUpdateProjPatternSize",
         "projectiveSize", "2 3", "2 3"},
        {"fade", &MorvekToolContext::setReopacStencil, -20, "MorvekToolContextUpdateProjPatternOpac",
         "projectiveOpac", "0.5", "0.3"},
        {"fade past zero", &MorvekToolContext::setReopacStencil, -60, "MorvekToolContextUpdateProjPatternOpac",
         "projectiveOpac", "0.5", "0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        run(std::string("setAttr n.") + c.plug + " " + c.before);
        (t.*c.mode)(true);
        ASSERT_TRUE(sendMouse(Mouse::Press, 100, 100));
        s.clearJournal();
        ASSERT_TRUE(sendMouse(Mouse::Move, 100 + c.dx, 100));
        EXPECT_TRUE(ran(c.mel));
        std::vector<std::string> values;
        s.melArray(std::string("getAttr n.") + c.plug, values);
        std::istringstream expected(c.after);
        for (const std::string& v : values) {
            double e = 0;
            expected >> e;
            EXPECT_NEAR(std::stod(v), e, 1e-6);
        }
        ASSERT_TRUE(sendMouse(Mouse::Release, 100 + c.dx, 100));
        (t.*c.mode)(false);
    }
}

// Effective mode 18: Control alone arms the anchor and clears the engine's flags; the next press
// without it fixes the offset; Control with Shift leaves the anchor as it was.
TEST_F(RealNode, CloneAnchorTakesTheOffsetBetweenTwoPresses) {
    setTool();
    run("setAttr n.sculptMode 18");
    MorvekCursorState::Record& cs = MorvekCursorState::state();
    DorvantaSDK::firstAnchorSet = DorvantaSDK::secondAnchorSet = true;
    ASSERT_TRUE(sendMouse(Mouse::Press, 40, 50, Qt::RightButton, Qt::ControlModifier));
    ASSERT_TRUE(sendMouse(Mouse::Release, 40, 50, Qt::RightButton, Qt::ControlModifier));
    EXPECT_TRUE(cs.anchorArmed);
    EXPECT_TRUE(DorvantaSDK::anchorRequested);
    EXPECT_FALSE(DorvantaSDK::firstAnchorSet || DorvantaSDK::secondAnchorSet);
    // Shift held makes the effective mode the paint smoothing brush: no anchor logic runs.
    ASSERT_TRUE(reze::testing::sendKey(true, Qt::Key_Shift));
    ASSERT_TRUE(sendMouse(Mouse::Press, 70, 90, Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier));
    ASSERT_TRUE(sendMouse(Mouse::Release, 70, 90, Qt::RightButton));
    ASSERT_TRUE(reze::testing::sendKey(false, Qt::Key_Shift));
    EXPECT_TRUE(cs.anchorArmed);
    EXPECT_EQ(cs.anchorOffsetX, 0);
    ASSERT_TRUE(sendMouse(Mouse::Press, 65, 45, Qt::RightButton));
    ASSERT_TRUE(sendMouse(Mouse::Release, 65, 45, Qt::RightButton));
    EXPECT_FALSE(cs.anchorArmed);
    EXPECT_EQ(cs.anchorOffsetX, 25);
    EXPECT_EQ(cs.anchorOffsetY, -5);
    cs = MorvekCursorState::Record();
    DorvantaSDK::anchorRequested = false;
}

// A left press in modes 1 to 7 leaves a stroke-start marker at the cursor until the release.
TEST_F(RealNode, StrokeStartMarkerInTheGeometryModes) {
    setTool();
    struct Case {
        int mode;
        const char* markerShape;   // null: no marker
    } cases[] = {{0, nullptr}, {1, "0"}, {2, "1"}, {4, "1"}, {5, "0"}, {9, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        run("setAttr n.sculptMode " + std::to_string(c.mode));
        ASSERT_TRUE(sendMouse(Mouse::Press, 100, 100));
        EXPECT_EQ(run("size(`ls -type morvekTool`)"), c.markerShape ? "2" : "1");
        if (c.markerShape) {
            EXPECT_EQ(MorvekToolContext::shapePlug(tool()->anchorLocator, "brushShape").asInt(),
                      std::atoi(c.markerShape));
            EXPECT_FALSE(MorvekToolContext::shapePlug(tool()->cursorLocator, "visibility2").asBool());
        }
        ASSERT_TRUE(sendMouse(Mouse::Release, 100, 100));
        EXPECT_EQ(run("size(`ls -type morvekTool`)"), "1");
        EXPECT_TRUE(tool()->anchorLocator.isNull());
    }
}

}  // namespace
