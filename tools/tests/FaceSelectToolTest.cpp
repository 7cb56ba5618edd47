// The face selection tool as an artist uses it: "MorvekSel" switching to the tool, the tool's
// requests to the sculpt node on entering and leaving, and marquees dragged with real mouse events
// in the view, whose selection follows the modifier keys and whose XOR outline leaves no trace.
#include <algorithm>
#include <reze/M3dView.h>
#include <reze/MPoint.h>
#include <reze/MSelectionList.h>
#include "commands/MorvekCmd.h"
#include "testing/ViewEvents.h"
#include "tools/MorvekSelCmd.h"
#include "tools/MorvekSelCtx.h"
#include "tools/MorvekSelCtxCmd.h"
#include "nodes/common/MorvekSelMessage.h"
#include "tools/MorvekToolState.h"
#include "tools/tests/SculptToolFixture.h"

using namespace sculpttooltest;
using reze::testing::Mouse;
using reze::testing::sendMouse;

namespace {

// An interactive session with the selection tool's commands, the recording node type and the
// "Morvek" command (for its UV check).
struct SelectSession : InteractiveSession {
    void SetUp() override {
        registerRecordingNode(s);
        reze::Commands& c = s.host().commands();
        ASSERT_TRUE(c.registerCommand("MorvekSelectContext", MorvekSelCtxCmd::creator, nullptr, true, nullptr));
        ASSERT_TRUE(c.registerCommand("MorvekSel", MorvekSelCmd::creator, nullptr, false, nullptr));
        ASSERT_TRUE(c.registerCommand("Morvek", MorvekCmd::creator, MorvekCmd::newSyntax, false, nullptr));
        RecordingNode::writes.clear();
    }
    void TearDown() override { s.mel("setToolTo selectSuperContext"); }
    int count(const std::string& mel) {
        const auto lines = s.lines(reze::testing::Line::kMel);
        return static_cast<int>(std::count(lines.begin(), lines.end(), mel));
    }
    // The recording node "rec" feeding the selected mesh "recMesh".
    void recordedNode() {
        run("createNode MorvekND -n rec; createNode transform -n recT; createNode mesh -n recMesh -p recT");
        run("connectAttr rec.outputGeom recMesh.inMesh; select -r recMesh");
        RecordingNode::writes.clear();
    }
};

TEST_F(SelectSession, SelMakesTheToolOnceAndSendsSetupAndCleanupCodes) {
    recordedNode();
    run("MorvekSel");
    MorvekSelCtx* first = GetCurrentSelContext();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(run("currentCtx"), "MorvekSelectContext1");
    EXPECT_EQ(run("selectMode -q -component"), "1");
    EXPECT_FALSE(first->node().isNull());
    EXPECT_FALSE(selCmdRunning);
    // Entering the tool ends the session and marks the node.
    EXPECT_EQ(RecordingNode::writes, (std::vector<Write>{{2, "ex", 99}}));

    run("setToolTo selectSuperContext");
    EXPECT_EQ(RecordingNode::writes, (std::vector<Write>{{2, "ex", 99}, {3, "ex", 21}}));
    EXPECT_TRUE(first->node().isNull());

    // A second run reuses the instance: no new context, and the node is sent to it again.
    run("MorvekSel");
    EXPECT_EQ(GetCurrentSelContext(), first);
    EXPECT_EQ(count("MorvekSelectContext MorvekSelectContext1;"), 1);
    EXPECT_EQ(RecordingNode::writes.back(), (Write{2, "ex", 99}));
}

TEST_F(SelectSession, LeavingWithoutANodePrintsBothPlugErrorsAndSendsNothing) {
    run("MorvekSelectContext MorvekSelectContext1; select -cl; setToolTo MorvekSelectContext1");
    s.clearJournal();
    run("setToolTo selectSuperContext");
    EXPECT_TRUE(s.saw(reze::testing::Line::kError, "MorvekSelCtx: can not find command plug"));
    EXPECT_TRUE(s.saw(reze::testing::Line::kError, "MorvekSelCtx: can not find the exe plug"));
    EXPECT_TRUE(RecordingNode::writes.empty());
}

TEST_F(SelectSession, UvLessMeshGetsTheDialogAndNoNode) {
    run("createNode transform -n bareT; createNode mesh -n bare -p bareT; select -r bare");
    run("MorvekSel");
    EXPECT_EQ(count("confirmDialog -title \"Dorvanta\" -message \"Can not create Morvek Node - no UV set is present\" "
                    "-button \"Continue\" -defaultButton \"Continue\""),
              1);
    EXPECT_FALSE(selCmdRunning);
    EXPECT_EQ(run("size(`ls -type MorvekND`)"), "0");
    EXPECT_NE(run("currentCtx"), "MorvekSelectContext1");
    // The instance exists all the same.
    EXPECT_EQ(run("contextInfo -exists MorvekSelectContext1"), "1");
}

// Two cubes side by side in the view, the selection tool current in object mode.
struct Marquee : SelectSession {
    struct Box {
        short x0, y0, x1, y1;
    };
    Box left, right;
    void SetUp() override {
        SelectSession::SetUp();
        run("polyCube -n a -w 1 -h 1 -d 1; setAttr a.tx -3; polyCube -n b -w 1 -h 1 -d 1; setAttr b.tx 3");
        run("select -cl; selectMode -object");
        run("MorvekSelectContext MorvekSelectContext1; setToolTo MorvekSelectContext1");
        left = around(-3);
        right = around(3);
    }
    // The port box around every corner of the cube centred at (x, 0, 0), with a margin.
    static Box around(double cx) {
        Box b{32767, 32767, -32768, -32768};
        M3dView view = M3dView::active3dView();
        for (int i = 0; i < 8; ++i) {
            short x = 0, y = 0;
            EXPECT_TRUE(view.worldToView(MPoint(cx + (i & 1 ? 0.5 : -0.5), i & 2 ? 0.5 : -0.5, i & 4 ? 0.5 : -0.5),
                                         x, y));
            b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
        }
        return {short(b.x0 - 4), short(b.y0 - 4), short(b.x1 + 4), short(b.y1 + 4)};
    }
    void drag(int x0, int y0, int x1, int y1, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        ASSERT_TRUE(sendMouse(Mouse::Press, x0, y0, Qt::LeftButton, mods));
        ASSERT_TRUE(sendMouse(Mouse::Move, (x0 + x1) / 2, (y0 + y1) / 2, Qt::LeftButton, mods));
        ASSERT_TRUE(sendMouse(Mouse::Move, x1, y1, Qt::LeftButton, mods));
        ASSERT_TRUE(sendMouse(Mouse::Release, x1, y1, Qt::LeftButton, mods));
    }
    std::string selected() {
        std::vector<std::string> names;
        EXPECT_TRUE(s.melArray("ls -sl", names));
        std::string joined;
        for (const std::string& n : names) joined += (joined.empty() ? "" : " ") + n;
        return joined;
    }
};

TEST_F(Marquee, EveryDragDirectionSelectsTheSameObject) {
    const int corners[4][4] = {{left.x0, left.y0, left.x1, left.y1},
                               {left.x1, left.y1, left.x0, left.y0},
                               {left.x1, left.y0, left.x0, left.y1},
                               {left.x0, left.y1, left.x1, left.y0}};
    for (const auto& c : corners) {
        run("select -cl");
        drag(c[0], c[1], c[2], c[3]);
        EXPECT_EQ(selected(), "a") << c[0] << "," << c[1] << " -> " << c[2] << "," << c[3];
    }
}

TEST_F(Marquee, ModifiersAdjustTheListShiftBeforeControl) {
    struct Case {
        const char* before;
        bool overLeft;
        Qt::KeyboardModifiers mods;
        const char* after;
    };
    const Case cases[] = {
        {"a", false, Qt::NoModifier, "b"},                         // replaces
        {"a", false, Qt::ShiftModifier, "a b"},                    // adds
        {"a b", true, Qt::ControlModifier, "b"},                   // removes
        {"a", false, Qt::ShiftModifier | Qt::ControlModifier, "a b"},  // Shift wins
    };
    for (const Case& c : cases) {
        run(std::string("select -r ") + c.before);
        const Box& b = c.overLeft ? left : right;
        drag(b.x0, b.y0, b.x1, b.y1, c.mods);
        EXPECT_EQ(selected(), c.after) << c.before << " mods " << int(c.mods);
    }
}

TEST_F(Marquee, AnotherButtonStartsNoMarquee) {
    run("select -r a");
    // A right-button drag over b leaves the list alone.
    ASSERT_TRUE(sendMouse(Mouse::Press, right.x0, right.y0, Qt::RightButton));
    ASSERT_TRUE(sendMouse(Mouse::Move, right.x1, right.y1, Qt::RightButton));
    ASSERT_TRUE(sendMouse(Mouse::Release, right.x1, right.y1, Qt::RightButton));
    EXPECT_EQ(selected(), "a");
}

// A click is a marquee of zero size at the press point: over empty space it clears the list,
// even when the release lands elsewhere, since the release position is not read.
TEST_F(Marquee, ClickSelectsAtThePressPointOnly) {
    run("select -r a");
    const short emptyX = (left.x1 + right.x0) / 2, emptyY = left.y1 + 20;
    ASSERT_TRUE(sendMouse(Mouse::Press, emptyX, emptyY));
    ASSERT_TRUE(sendMouse(Mouse::Release, (right.x0 + right.x1) / 2, (right.y0 + right.y1) / 2));
    EXPECT_EQ(selected(), "");
}

// The outline is drawn into the view while dragging and erased by drawing it again: after the
// release the view's pixels are as they were before the press.
TEST_F(Marquee, XorOutlineLeavesTheViewUnchanged) {
    M3dView view = M3dView::active3dView();
    ASSERT_TRUE(view.refresh());
    const size_t size = size_t(view.portWidth()) * view.portHeight() * 4;
    std::vector<unsigned char> before(size), during(size), after(size);
    ASSERT_TRUE(view.readColorBuffer(before.data(), (unsigned int)size));

    const int x0 = left.x0, y0 = left.y0 - 10, x1 = right.x1, y1 = right.y1 + 10;
    ASSERT_TRUE(sendMouse(Mouse::Press, x0, y0));
    ASSERT_TRUE(sendMouse(Mouse::Move, (x0 + x1) / 2, (y0 + y1) / 2));
    ASSERT_TRUE(sendMouse(Mouse::Move, x1, y1));
    ASSERT_TRUE(view.readColorBuffer(during.data(), (unsigned int)size));
    EXPECT_NE(during, before) << "the outline is drawn while dragging";
    // The last outline is on screen alone: the first one was erased by the second drag.
    const auto at = [&](const std::vector<unsigned char>& px, int x, int y) {
        return px[(size_t(y) * view.portWidth() + x) * 4];
    };
    const int midX = (x0 + x1) / 2, midY = (y0 + y1) / 2;
    EXPECT_EQ(at(during, midX, y0 + 1), at(before, midX, y0 + 1));
    EXPECT_EQ(at(during, midX + 1, midY), at(before, midX + 1, midY));

    ASSERT_TRUE(sendMouse(Mouse::Release, x1, y1));
    ASSERT_TRUE(view.readColorBuffer(after.data(), (unsigned int)size));
    EXPECT_EQ(after, before);
    EXPECT_EQ(selected(), "a b");

    // A left press with the middle button held starts no marquee; its release must not erase the
    // outline that is already gone, which would leave a stray one on screen.
    MorvekSelCtx* tool = GetCurrentSelContext();
    ASSERT_NE(tool, nullptr);
    MEvent press;
    press.set(short(x0), short(y0), MEvent::kLeftMouse, MEvent::middleMouseButton);
    tool->doPress(press);
    tool->doRelease(press);
    ASSERT_TRUE(view.readColorBuffer(after.data(), (unsigned int)size));
    EXPECT_EQ(after, before);
}

// Two real sculpt nodes, each showing a plane: "n" on "outShape" and "n2" on "out2Shape".
struct TwoNodes : sculpttest::Bound {
    void SetUp() override {
        sculpttest::Bound::SetUp();
        run("polyPlane -n src2 -sx 2 -sy 2; createNode MorvekND -n n2");
        run("createNode transform -n out2; createNode mesh -n out2Shape -p out2");
        run("connectAttr src2Shape.outMesh n2.inputGeom; connectAttr n2.outputGeom out2Shape.inMesh");
        MObject mesh = obj("src2Shape");
        MorvekNode2& n2 = node("n2");
        n2.Init(mesh, false);
        n2.plug(MorvekAttr::aOutputGeom).setValue(MFnDependencyNode(mesh).findPlug("outMesh").asMObject());
    }
    int updates() {
        int n = 0;
        for (const std::string& l : s.lines(reze::testing::Line::kInfo))
            if (l.find("MorvekNode2::UpdateComponentSelection") != std::string::npos) ++n;
        return n;
    }
};

// The handler hands the new selection to each sculpt node behind the selected faces, and only
// while it is registered.
TEST_F(TwoNodes, SelectionChangedReachesEveryNodeFound) {
    run("select -r outShape.f[0] out2Shape.f[1]");
    s.clearJournal();
    MorvekSelChangedCbk(nullptr);
    EXPECT_EQ(updates(), 2);

    MorvekSelMessage::RegisterCallbacks();
    MorvekSelMessage::RegisterCallbacks();
    s.clearJournal();
    run("select -r outShape.f[1]");
    EXPECT_EQ(updates(), 1) << "one handler however often registered";
    MorvekSelMessage::RemoveCallbacks();
    s.clearJournal();
    run("select -r outShape.f[2]");
    EXPECT_EQ(updates(), 0);
}

}  // namespace
