// The performance-group tool as a user drives it: real mouse events on the offscreen view, the
// protocol writes the node receives, the choice of a group, and the recorder on the session's
// manual clock (one tick every 0.03 s).
#include <cstdlib>
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <reze/MAnimControl.h>
#include "nodes/sculpt/MorvekNode2.h"
#include "tools/KQtRecMouseWatcher.h"
#include "tools/tests/PickGroupFixture.h"

using namespace picktest;
using reze::testing::Mouse;
using reze::testing::sendMouse;

namespace {

const double kTick = 0.03;

struct GroupBlendTool : Logged {
    int cx = 0, cy = 0;
    void SetUp() override {
        Logged::SetUp();
        cx = width() / 2;
        cy = height() / 2;
    }
    // The writes that choose group g's swatches with `code`, slot by slot.
    static Writes swatches(int g, int code) {
        Writes w;
        for (int slot = 0; slot < 4; ++slot)
            for (const std::string& x : {"p0=" + std::to_string(g), "p1=" + std::to_string(slot),
                                         "cmd=" + std::to_string(code), "ex=" + std::to_string(10 + slot)})
                w.push_back(x);
        return w;
    }
    static Writes concat(std::initializer_list<Writes> parts) {
        Writes all;
        for (const Writes& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    }
    // The pad-point request: group, -u, v, the code and the trigger.
    static Writes pad(int g, const char* minusU, const char* v, int code, const char* trigger, int value) {
        return {"p0=" + std::to_string(g), std::string("p1=") + minusU, std::string("p3=") + v,
                "cmd=" + std::to_string(code), std::string(trigger) + "=" + std::to_string(value)};
    }
    int ticks(int n) {
        int ran = 0;
        for (int i = 0; i < n; ++i) ran += s.advanceClock(kTick);
        return ran;
    }
    double now() { return MAnimControl::currentTime().as(MTime::kFilm); }
    std::vector<std::string> dialogMel() {
        std::vector<std::string> out;
        for (const std::string& m : melRun())
            if (m.rfind("MorvekGroupRecordDlg", 0) == 0) out.push_back(m);
        return out;
    }
};

}  // namespace

// Making the tool current asks the node to begin blending; leaving it writes the four member
// swatches of the current group and ends blending.
TEST_F(GroupBlendTool, SetupAndCleanupRequests) {
    run("MorvekGroupContext MorvekGroupContext1; setToolTo MorvekGroupContext1");
    EXPECT_EQ(writes(), (Writes{"cmd=60", "ex=98"}));
    EXPECT_EQ(run("MorvekGroupContext -q -groupIdx MorvekGroupContext1"), "0");
    run("setToolTo selectSuperContext");
    EXPECT_EQ(writes(), concat({swatches(0, 55), {"cmd=64", "ex=2"}}));
    EXPECT_TRUE(ran("MorvekUpdateGrpSwatches"));
}

// u = offset / (width / 2), v = offset / (height / 2), clamped; "param1" gets -u. A drag of
// exactly half the view is exactly 1.
TEST_F(GroupBlendTool, DragsSendThePadPointOfTheOffset) {
    run("MorvekGroupContext MorvekGroupContext1; setToolTo MorvekGroupContext1");
    run("MorvekGroupContext -e -groupblend 2 MorvekGroupContext1");
    ASSERT_EQ(width() % 4, 0);
    ASSERT_EQ(height() % 4, 0);
    const int w = width(), h = height();
    struct Row {
        int dx, dy;
        const char *minusU, *v;
    } rows[] = {
        {w / 2, 0, "-1", "0"},        {-w / 2, h / 2, "1", "1"},       {w, -h, "-1", "-1"},
        {w / 4, -h / 4, "-0.5", "-0.5"}, {-w / 4, 3 * h / 8, "0.5", "0.75"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.dx) + "," + std::to_string(r.dy));
        writes();
        ASSERT_TRUE(sendMouse(Mouse::Press, cx, cy));
        sendMouse(Mouse::Move, cx + r.dx, cy + r.dy);
        sendMouse(Mouse::Release, cx + r.dx, cy + r.dy);
        EXPECT_EQ(writes(), pad(2, r.minusU, r.v, 62, "ex", 90));
    }
}

// Shift, Control or a held middle button: no drag, though the key stamp still moves on. Without
// a node the press is refused.
TEST_F(GroupBlendTool, PressesThatStartNoDrag) {
    run("MorvekGroupContext MorvekGroupContext1; setToolTo MorvekGroupContext1");
    writes();
    for (Qt::KeyboardModifiers mods : {Qt::ShiftModifier, Qt::ControlModifier}) {
        const int stamp = g_groupKeyPass;
        sendMouse(Mouse::Press, cx, cy, Qt::LeftButton, mods);
        sendMouse(Mouse::Move, cx + 10, cy, Qt::LeftButton, mods);
        sendMouse(Mouse::Release, cx + 10, cy, Qt::LeftButton, mods);
        EXPECT_EQ(g_groupKeyPass, stamp + 1);
    }
    EXPECT_TRUE(writes().empty());

    run("setToolTo selectSuperContext; select -cl");
    writes();
    run("setToolTo MorvekGroupContext1");
    EXPECT_TRUE(writes().empty());
    s.clearJournal();
    sendMouse(Mouse::Press, cx, cy);
    sendMouse(Mouse::Move, cx + 10, cy);
    sendMouse(Mouse::Release, cx + 10, cy);
    EXPECT_EQ(s.lines(Line::kError), (std::vector<std::string>{"MorvekGroupCtx: no deformer node\n"}));
}

TEST_F(GroupBlendTool, ChoosingAGroupForBlending) {
    run("MorvekGroupContext MorvekGroupContext1; setToolTo MorvekGroupContext1");
    writes();
    run("MorvekGroupContext -e -groupblend 3 MorvekGroupContext1");
    EXPECT_EQ(writes(), concat({{"p0=3", "cmd=61", "ex=198"}, swatches(3, 56)}));
    EXPECT_EQ(run("MorvekGroupContext -q -groupIdx MorvekGroupContext1"), "3");
    EXPECT_FALSE(GetGroupRecorder().recording);
}

// -autoaction records only with auto-key on; it never selects the group's curve.
TEST_F(GroupBlendTool, AutoActionRecordsOnlyWithAutoKey) {
    run("MorvekGroupContext MorvekGroupContext1; setToolTo MorvekGroupContext1");
    writes();
    run("autoKeyframe -state off; MorvekGroupContext -e -autoaction 1 MorvekGroupContext1");
    EXPECT_EQ(writes(), swatches(1, 56));
    EXPECT_FALSE(GetGroupRecorder().recording);
    run("autoKeyframe -state on; MorvekGroupContext -e -autoaction 2 MorvekGroupContext1");
    EXPECT_EQ(writes(), swatches(2, 56));
    EXPECT_TRUE(GetGroupRecorder().recording);
    EXPECT_EQ(GetGroupRecorder().groupIndex, 2);
}

// Range 1 to 3: a countdown of 132 ticks with its four labels, then at tick 132 the group's keys
// are cleared and the point under the pointer keyed; each tick keys and steps one frame, and the
// step past frame 3 leaves the tool, which stops the recorder.
TEST_F(GroupBlendTool, RecorderCountsDownThenKeysOneFramePerTick) {
    run("playbackOptions -min 1 -max 3; currentTime 7");
    run("MorvekGroups -rec 1");
    EXPECT_EQ(currentTool(), "MorvekGroupContext1");
    EXPECT_EQ(writes(), concat({{"cmd=60", "ex=98", "p0=1", "cmd=61", "ex=199"}, swatches(1, 57)}));
    ASSERT_TRUE(GetGroupRecorder().recording);
    EXPECT_TRUE(ran("timeControl -e -beginScrub $gPlayBackSlider;"));
    // The tool starts no drag while recording.
    sendMouse(Mouse::Press, cx, cy);
    sendMouse(Mouse::Move, cx + 40, cy);
    sendMouse(Mouse::Release, cx, cy);
    EXPECT_TRUE(writes().empty());

    s.clearJournal();
    sendMouse(Mouse::Move, cx, cy);
    EXPECT_EQ(ticks(132), 132);
    EXPECT_EQ(dialogMel(), (std::vector<std::string>{"MorvekGroupRecordDlg 1", "MorvekGroupRecordDlgLabel 4",
                                                     "MorvekGroupRecordDlgLabel 3", "MorvekGroupRecordDlgLabel 2",
                                                     "MorvekGroupRecordDlgLabel 1"}));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(now(), 1.0);

    // The pointer at the centre when the countdown ends is the pad's centre.
    s.clearJournal();
    ticks(1);
    EXPECT_EQ(dialogMel(), (std::vector<std::string>{"MorvekGroupRecordDlg 0"}));
    EXPECT_EQ(writes(), concat({{"p0=1", "cmd=66", "ex0=14"}, pad(1, "0", "0", 63, "ex0", 90)}));
    EXPECT_EQ(now(), 2.0);

    sendMouse(Mouse::Move, cx + width() / 4, cy);
    ticks(1);
    EXPECT_EQ(writes(), pad(1, "-0.5", "0", 63, "ex0", 90));
    EXPECT_EQ(now(), 3.0);

    s.clearJournal();
    sendMouse(Mouse::Move, cx, cy + height() / 2);
    ticks(1);
    EXPECT_EQ(writes(), concat({pad(1, "0", "1", 63, "ex0", 90), swatches(1, 55), {"cmd=64", "ex=2"}}));
    EXPECT_EQ(now(), 3.0);
    EXPECT_EQ(currentTool(), "selectSuperContext");
    EXPECT_FALSE(GetGroupRecorder().recording);
    EXPECT_EQ(RecorderMouseWatcher(), nullptr);
    for (const char* mel : {"timeControl -e -endScrub $gPlayBackSlider;", "MorvekUpdateGrpButtons",
                            "MorvekResetAEModes", "release_morvekRecordGroupBox"})
        EXPECT_TRUE(ran(mel)) << mel;
    EXPECT_EQ(ticks(5), 0);
}

// With the range's minimum equal to its maximum the first recording tick keys that frame and
// then leaves the tool.
TEST_F(GroupBlendTool, ARangeOfOneFrameGivesOneKey) {
    run("playbackOptions -min 5 -max 5");
    run("MorvekGroups -rec 0");
    writes();
    ticks(133);
    EXPECT_EQ(writes(), concat({{"p0=0", "cmd=66", "ex0=14"}, pad(0, "0", "0", 63, "ex0", 90), swatches(0, 55),
                                {"cmd=64", "ex=2"}}));
    EXPECT_EQ(now(), 5.0);
    EXPECT_EQ(currentTool(), "selectSuperContext");
}

// The recorder steps one film frame (1/24 s) per tick whatever the scene's rate.
TEST_F(GroupBlendTool, TheRecorderStepsFilmFramesInAThirtyFrameScene) {
    MTime::setUIUnit(MTime::kNTSCFrame);
    run("playbackOptions -min 0 -max 100");
    run("MorvekGroups -rec 0");
    ticks(135);
    EXPECT_NEAR(MAnimControl::currentTime().as(MTime::kSeconds), 3.0 / 24.0, 1e-9);
    MTime::setUIUnit(MTime::kFilm);
}

// The watcher keeps the last position inside a view when the pointer leaves every view; it reads
// the cursor, not the event.
TEST_F(GroupBlendTool, TheWatcherKeepsTheLastPositionInsideAView) {
    KQtRecMouseWatcher watcher;
    QCoreApplication::instance()->installEventFilter(&watcher);
    sendMouse(Mouse::Move, 30, 40);
    EXPECT_EQ(watcher.viewPos(), QPoint(30, 40));
    QWidget* view = M3dView::active3dView().widget();
    QCursor::setPos(view->mapToGlobal(QPoint(width() + 50, 10)));
    QMouseEvent outside(QEvent::MouseMove, QPointF(0, 0), QPointF(0, 0), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &outside);
    EXPECT_EQ(watcher.viewPos(), QPoint(30, 40));
}
