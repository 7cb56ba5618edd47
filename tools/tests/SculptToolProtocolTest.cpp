// The sculpt tool against a node that records every request: the set-up and clean-up sequences,
// the press that starts a stroke (start point, both ramps, the two matrices, the stroke command,
// the connection), the release with the corrective-sculpt autokey, and the presses that start no
// stroke.
#include <reze/MFnTransform.h>
#include <reze/MSelectionList.h>
#include "testing/ViewEvents.h"
#include "tools/MorvekToolState.h"
#include "tools/tests/SculptToolFixture.h"

using namespace sculpttooltest;
using reze::testing::Mouse;
using reze::testing::sendMouse;

namespace {

std::vector<Write> writesSince(size_t from) {
    return std::vector<Write>(RecordingNode::writes.begin() + long(from), RecordingNode::writes.end());
}

struct ToolOnRecorded : Recorded {
    void setTool() {
        run("setToolTo MorvekToolContext1");
        ASSERT_NE(tool(), nullptr);
    }
    std::string connection() { return run("connectionInfo -sourceFromDestination rec.brush"); }
};

TEST_F(ToolOnRecorded, SetUpStartsSculptingAndMakesOneHiddenCursor) {
    s.clearJournal();
    setTool();
    EXPECT_EQ(RecordingNode::writes,
              (std::vector<Write>{{183, "ex", 198}, {185, "ex", 197}, {132, "ex", 199}, {0, "ex", 200}}));
    EXPECT_EQ(run("size(`ls -type morvekTool`)"), "1");
    const std::string shape = run("string $l[] = `ls -type morvekTool`; $l[0]");
    EXPECT_EQ(run("getAttr " + shape + ".visibility2"), "0");
    EXPECT_TRUE(ran("MorvekToolContextHotkeys on"));
    M3dView view = M3dView::active3dView();
    EXPECT_TRUE(view.objectDisplay() & M3dView::kDisplayLocators);
    EXPECT_NE(MorvekToolContext::InstalledWatcher(), nullptr);
    EXPECT_EQ(tool()->node, obj("rec"));
}

TEST_F(ToolOnRecorded, SetUpWithoutANodeSaysSoAndMakesNoCursor) {
    run("select -cl");
    s.clearJournal();
    setTool();
    EXPECT_TRUE(s.saw(Line::kError, "MorvekToolContext: can not find Morvek node."));
    EXPECT_TRUE(RecordingNode::writes.empty());
    EXPECT_EQ(run("size(`ls -type morvekTool`)"), "0");
    EXPECT_EQ(MorvekToolContext::InstalledWatcher(), nullptr);
    // Press and release then report both missing objects and start nothing.
    s.clearJournal();
    ASSERT_TRUE(sendMouse(Mouse::Press, 100, 100));
    ASSERT_TRUE(sendMouse(Mouse::Release, 100, 100));
    EXPECT_TRUE(s.saw(Line::kError, "MorvekToolContext: no deformer node"));
    EXPECT_TRUE(s.saw(Line::kError, "MorvekToolContext: no locator node"));
    EXPECT_FALSE(ran("MorvekStroke"));
}

// A real left press through the view's widget: start point from the cursor, both ramps and their
// caches, the matrices, the stroke command echoed and undoable, then the connection; the release
// disconnects and shows the cursor again.
TEST_F(ToolOnRecorded, LeftPressStartsAStrokeAndReleaseEndsIt) {
    setTool();
    MFnTransform(tool()->cursorLocator).setTranslation(MVector(1.5, -2, 3), MSpace::kTransform);
    const size_t before = s.host().commands().undoDepth();
    RecordingNode::writes.clear();
    s.clearJournal();
    ASSERT_TRUE(sendMouse(Mouse::Press, 120, 80));
    EXPECT_EQ(run("getAttr rec.startX") + " " + run("getAttr rec.startY") + " " + run("getAttr rec.startZ"), "1.5 -2 3");
    EXPECT_EQ(RecordingNode::writes, (std::vector<Write>{{111, "ex0", 1110}, {112, "ex0", 1110}}));
    EXPECT_TRUE(ran("$ok = `MorvekToolContext -q -falloff MorvekToolContext1`"));
    EXPECT_TRUE(ran("MorvekStroke"));
    EXPECT_EQ(s.host().commands().undoDepth(), before + 1);
    EXPECT_EQ(connection(), run("string $l[] = `ls -type transform \"morvekTool*\"`; $l[0]") + ".matrix");
    EXPECT_TRUE(tool()->stroking);
    EXPECT_EQ(tool()->pointerX[0], 120);
    EXPECT_EQ(tool()->pointerY[1], 80);

    ASSERT_TRUE(sendMouse(Mouse::Release, 120, 80));
    EXPECT_EQ(connection(), "");
    EXPECT_FALSE(tool()->stroking);
    EXPECT_EQ(run("getAttr " + MFnDependencyNode(MorvekToolContext::shapeOf(tool()->cursorLocator)).name().str() +
                  ".visibility2"),
              "1");
    // Releases send no autokey codes while csAutokey is off.
    EXPECT_EQ(RecordingNode::writes.size(), 2u);
}

TEST_F(ToolOnRecorded, ReleaseWithAutokeyAsksForTheActiveCorrectiveTrack) {
    struct Case {
        const char* label;
        int track, type;
        std::vector<Write> expected;
    } cases[] = {
        {"no active track", 888, 2, {{42, "ex0", 245}}},
        {"none at all", -1, 2, {{42, "ex0", 245}}},
        {"a plain track", 3, 1, {{42, "ex0", 245}, {37, "ex0", 2450}}},
        {"a corrective track", 0, 2, {{42, "ex0", 245}, {37, "ex0", 2450}, {177, "ex0", 2456}}},
    };
    setTool();
    run("setAttr rec.csAutokey 1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        run("setAttr rec.activeTrack " + std::to_string(c.track) + "; setAttr rec.trackType " + std::to_string(c.type));
        ASSERT_TRUE(sendMouse(Mouse::Press, 50, 50));
        const size_t from = RecordingNode::writes.size();
        ASSERT_TRUE(sendMouse(Mouse::Release, 50, 50));
        EXPECT_EQ(writesSince(from), c.expected);
        EXPECT_EQ(connection(), "");
    }
}

// The presses that manipulate instead of stroking: no start point, no ramps, no stroke command,
// no connection.
TEST_F(ToolOnRecorded, PressesThatStartNoStroke) {
    struct Case {
        const char* label;
        Qt::MouseButton button;
        void (MorvekToolContext::*mode)(bool);
    } cases[] = {
        {"resize tool", Qt::LeftButton, &MorvekToolContext::setResizeTool},
        {"rotate stencil", Qt::LeftButton, &MorvekToolContext::setRotateStencil},
        {"resize stencil", Qt::LeftButton, &MorvekToolContext::setResizeStencil},
        {"fade stencil", Qt::LeftButton, &MorvekToolContext::setReopacStencil},
        {"right button", Qt::RightButton, nullptr},
        {"middle button", Qt::MiddleButton, nullptr},
    };
    setTool();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.mode) (tool()->*c.mode)(true);
        RecordingNode::writes.clear();
        s.clearJournal();
        ASSERT_TRUE(sendMouse(Mouse::Press, 60, 60, c.button));
        EXPECT_TRUE(RecordingNode::writes.empty());
        EXPECT_FALSE(ran("MorvekStroke"));
        EXPECT_EQ(connection(), "");
        EXPECT_FALSE(tool()->stroking);
        ASSERT_TRUE(sendMouse(Mouse::Release, 60, 60, c.button));
        if (c.mode) (tool()->*c.mode)(false);
    }
    // The middle-button modifier held with a left press counts as a manipulation too.
    MEvent e;
    e.set(60, 60, MEvent::kLeftMouse, MEvent::middleMouseButton);
    RecordingNode::writes.clear();
    EXPECT_TRUE(tool()->doPress(e));
    EXPECT_TRUE(RecordingNode::writes.empty());
}

TEST_F(ToolOnRecorded, CleanupEndsSculptingUnlessAnotherToolSwitches) {
    struct Case {
        const char* label;
        bool selecting, sculptSwitching;
        bool finishes;
    } cases[] = {
        {"plain switch", false, false, true},
        {"selection command switching", true, false, false},
        {"sculpt command switching", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        setTool();
        RecordingNode::writes.clear();
        s.clearJournal();
        selCmdRunning = c.selecting;
        SetToolSwitching(c.sculptSwitching);
        run("setToolTo selectSuperContext");
        selCmdRunning = false;
        SetToolSwitching(false);
        // The settings the cleanup resets (pattern mode, active reference image) send requests of
        // their own; the session's end is the only finishing one.
        const std::vector<Write> finish{{1, "ex", 201}};
        std::vector<Write> finishing;
        for (const Write& w : RecordingNode::writes)
            if (w.code == 1) finishing.push_back(w);
        EXPECT_EQ(finishing, c.finishes ? finish : std::vector<Write>());
        EXPECT_EQ(run("size(`ls -type morvekTool`)"), "0");
        EXPECT_TRUE(ran("selectMode -object"));
        EXPECT_TRUE(ran("MorvekToolContextHotkeys off"));
        EXPECT_EQ(MorvekToolContext::InstalledWatcher(), nullptr);
        EXPECT_EQ(GetCurrentToolContext(), nullptr);
    }
}

// A falloff plug that cannot be found ends the press with failure after the start point.
TEST_F(ToolOnRecorded, EmptyCurveLetsThePressGoOn) {
    setTool();
    setCurve("MorvekGetFalloffCurve", {});
    s.clearJournal();
    RecordingNode::writes.clear();
    ASSERT_TRUE(sendMouse(Mouse::Press, 70, 70));
    EXPECT_TRUE(s.saw(Line::kError, "MorvekToolContext: can not grab falloff ramp entries"));
    // Only the second ramp went through; the stroke still started.
    EXPECT_EQ(RecordingNode::writes, (std::vector<Write>{{112, "ex0", 1110}}));
    EXPECT_NE(connection(), "");
    ASSERT_TRUE(sendMouse(Mouse::Release, 70, 70));
}

}  // namespace
