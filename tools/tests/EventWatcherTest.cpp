// The sculpt tool's pointer watcher with real Qt events sent to the view's widget: which moves
// reach the brush (new global position, pen up, one tablet sample in flight, over a view), the pen
// pressure it stores, the modifier keys, the falloff-curve check after a release outside the
// views, and where each move puts the cursor: on the surface hit, or along the ray at the node's
// distance on a miss.
#include <algorithm>
#include <cmath>
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <reze/M3dView.h>
#include <reze/MFnTransform.h>
#include "core/foundation/KInputState.h"
#include "display/reze/DisplayState.h"
#include "reze/binding/MKPenPressure.h"
#include "testing/ViewEvents.h"
#include "tools/KQtMouseWatcher.h"
#include "tools/tests/SculptToolFixture.h"

using namespace sculpttooltest;
using reze::testing::Mouse;
using reze::testing::Tablet;
using reze::testing::sendMouse;
using reze::testing::sendTablet;

namespace {

QWidget* viewWidget() { return M3dView::active3dView().widget(); }

// A mouse event whose system cursor position is `global`, whatever the event's own position.
void sendAt(QEvent::Type type, const QPoint& global, const QPoint& local = QPoint(5, 5)) {
    QCursor::setPos(global);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, local, global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewWidget(), &e);
}
// A global position that lies in no view.
QPoint outside() { return viewWidget()->mapToGlobal(QPoint(-60, -60)); }

MVector cursorAt(const MObject& cursor) { return MFnTransform(cursor).getTranslation(MSpace::kTransform); }

void expectNear(const MVector& got, const MVector& want, double tol, const char* what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// The tool current on the recording node, the watcher installed, and the last handled position
// (kept between tool uses) moved off the views, so that every test's first move is new.
struct Watched : Recorded {
    void SetUp() override {
        Recorded::SetUp();
        run("global proc MorvekUpdateBrushPreview() { print \"preview\\n\"; }");
        run("setToolTo MorvekToolContext1");
        ASSERT_NE(tool(), nullptr);
        ASSERT_NE(watcher(), nullptr);
        sendAt(QEvent::MouseMove, outside());
        RecordingNode::writes.clear();
        s.clearJournal();
    }
    void TearDown() override {
        reze::testing::deliverPostedEvents(true);
        reze::testing::processQtEvents();
        Recorded::TearDown();
    }
    static KQtMouseWatcher* watcher() { return MorvekToolContext::InstalledWatcher(); }
    // The hit tests the node was sent.
    static std::vector<int> hitTests() {
        std::vector<int> ex0;
        for (const Write& w : RecordingNode::writes)
            if (w.code == 5) {
                EXPECT_EQ(w.trigger, "ex0");
                ex0.push_back(w.value);
            }
        return ex0;
    }
    static size_t hits() { return hitTests().size(); }
    bool ranCurveCheck() { return ran("MorvekGetFalloffCurve2"); }
};

// The hit test goes out on execute0 with the ray's start x truncated towards zero; without the
// node's ray and screen plugs each missing plug is named and the request is still sent.
TEST_F(Watched, HitTestCarriesTheTruncatedRayStart) {
    struct Case {
        double cameraX;
        int ex0;
    } cases[] = {{-3.7, -3}, {2.6, 2}, {0.4, 0}};
    M3dView view = M3dView::active3dView();
    for (const Case& c : cases) {
        run("setAttr persp.translateX " + std::to_string(c.cameraX));
        RecordingNode::writes.clear();
        ASSERT_TRUE(sendMouse(Mouse::Move, view.portWidth() / 2, view.portHeight() / 2, Qt::NoButton));
        EXPECT_EQ(hitTests(), std::vector<int>{c.ex0}) << "camera x " << c.cameraX;
        sendAt(QEvent::MouseMove, outside());
    }
    for (const char* missing :
         {"MorvekToolContext: can not find the screenX plug", "MorvekToolContext: can not find the screenY plug",
          "MorvekToolContext: can not find rayPosX plug", "MorvekToolContext: can not find rayDirZ plug"})
        EXPECT_TRUE(s.saw(Line::kError, missing)) << missing;
    EXPECT_FALSE(s.saw(Line::kError, "param0 plug"));
}

// The filter table: a new global position over a view moves the brush; the same position again
// (even with another event position), a mouse move while the pen touches, and a pointer over no
// view do not; the next move into a view does.
TEST_F(Watched, OnlyNewPositionsOverAViewWithThePenUpMoveTheBrush) {
    ASSERT_TRUE(sendMouse(Mouse::Move, 200, 150, Qt::NoButton));
    EXPECT_EQ(hits(), 1u);
    const MVector first = cursorAt(tool()->cursorLocator);
    sendAt(QEvent::MouseMove, QCursor::pos(), QPoint(300, 300));
    EXPECT_EQ(hits(), 1u);

    sendAt(QEvent::MouseMove, outside());
    EXPECT_EQ(hits(), 1u);
    expectNear(cursorAt(tool()->cursorLocator), first, 0.0, "over no view");

    ASSERT_TRUE(sendMouse(Mouse::Move, 210, 150, Qt::NoButton));
    EXPECT_EQ(hits(), 2u);
    EXPECT_NE(cursorAt(tool()->cursorLocator).x, first.x);

    ASSERT_TRUE(sendTablet(Tablet::Press, 220, 150, 0.4));
    EXPECT_TRUE(watcher()->penDown);
    const size_t down = hits();
    ASSERT_TRUE(sendMouse(Mouse::Move, 230, 160, Qt::NoButton));
    EXPECT_EQ(hits(), down);
    ASSERT_TRUE(sendTablet(Tablet::Release, 220, 150, 0.0));
    EXPECT_FALSE(watcher()->penDown);
    EXPECT_FALSE(watcher()->busy);
    ASSERT_TRUE(sendMouse(Mouse::Move, 240, 160, Qt::NoButton));
    EXPECT_EQ(hits(), down + 1);
}

// Tablet samples arriving faster than the event loop turns: the first moves the brush and posts
// the pacing event; the ones queued before it comes back are passed on untouched. A press also
// paces, and a release clears the pacing at once.
TEST_F(Watched, OneTabletSampleInFlight) {
    reze::testing::deliverPostedEvents(false);
    ASSERT_TRUE(sendTablet(Tablet::Move, 100, 100, 0.5, Qt::NoButton));
    ASSERT_TRUE(sendTablet(Tablet::Move, 110, 100, 0.9, Qt::NoButton));
    ASSERT_TRUE(sendTablet(Tablet::Move, 120, 100, 0.9, Qt::NoButton));
    EXPECT_EQ(hits(), 1u);
    EXPECT_TRUE(watcher()->busy);
    // The dropped samples stored no pressure either.
    EXPECT_FLOAT_EQ(Tablet_GetPressure(), 3.0f);

    // (Posted events only: the window system's own pointer events would move the brush too.)
    // The pacing event is event type 4500, whoever delivers it.
    QEvent back(QEvent::Type(4500));
    QApplication::sendEvent(viewWidget(), &back);
    EXPECT_FALSE(watcher()->busy);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(sendTablet(Tablet::Move, 130, 100, 0.25, Qt::NoButton));
    EXPECT_EQ(hits(), 2u);
    EXPECT_FLOAT_EQ(Tablet_GetPressure(), 1.5f);

    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(sendMouse(Mouse::Press, 130, 100));
    EXPECT_TRUE(watcher()->busy);
    ASSERT_TRUE(sendMouse(Mouse::Release, 130, 100));
    EXPECT_FALSE(watcher()->busy);
    ASSERT_TRUE(sendTablet(Tablet::Move, 140, 100, 0.5, Qt::NoButton));
    EXPECT_EQ(hits(), 3u);
}

// The pressure store: six times the pen's pressure for a tablet move, 1.0 for a mouse move;
// presses and releases leave it alone.
TEST_F(Watched, PenPressureIsSixTimesTheTabletsAndOneForTheMouse) {
    struct Case {
        double pen;
        float stored;
    } cases[] = {{0.5, 3.0f}, {1.0, 6.0f}, {0.0, 0.0f}, {0.125, 0.75f}};
    int x = 100;
    for (const Case& c : cases) {
        ASSERT_TRUE(sendTablet(Tablet::Move, x += 7, 120, c.pen, Qt::NoButton));
        EXPECT_FLOAT_EQ(Tablet_GetPressure(), c.stored) << c.pen;
        ASSERT_TRUE(sendMouse(Mouse::Move, x += 7, 120, Qt::NoButton));
        EXPECT_FLOAT_EQ(Tablet_GetPressure(), 1.0f);
    }
    ASSERT_TRUE(sendTablet(Tablet::Move, x += 7, 120, 0.5, Qt::NoButton));
    ASSERT_TRUE(sendTablet(Tablet::Press, x, 120, 0.9));
    ASSERT_TRUE(sendTablet(Tablet::Release, x, 120, 0.1));
    EXPECT_FLOAT_EQ(Tablet_GetPressure(), 3.0f);
}

// Control and Shift follow the keys into the core's flags; Control switches the cursor to the
// disc when pressed in sculpt mode 0 and back to the circle when released in mode 2; every key
// event refreshes the view and replays the last port position.
TEST_F(Watched, ModifierKeysSetTheFlagsTheCursorShapeAndReplayTheMove) {
    ASSERT_TRUE(sendMouse(Mouse::Move, 150, 110, Qt::NoButton));
    const std::vector<int> moved = hitTests();
    const std::string shape = run("string $l[] = `ls -type morvekTool`; $l[0]");
    auto cursorShape = [&] { return std::stoi(run("getAttr " + shape + ".brushShape")); };
    struct Case {
        int mode;
        int key;
        bool press;
        int shapeBefore, shapeAfter;
        bool ctrl, shift;
    } cases[] = {
        {0, Qt::Key_Control, true, 0, 1, true, false},  {0, Qt::Key_Control, false, 1, 1, false, false},
        {2, Qt::Key_Control, true, 0, 0, true, false},  {2, Qt::Key_Control, false, 1, 0, false, false},
        {1, Qt::Key_Control, false, 1, 1, false, false}, {0, Qt::Key_Shift, true, 0, 0, false, true},
        {5, Qt::Key_Shift, false, 0, 0, false, false},   {3, Qt::Key_A, true, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        run("setAttr rec.sculptMode " + std::to_string(c.mode) + "; setAttr " + shape + ".brushShape " +
            std::to_string(c.shapeBefore));
        RecordingNode::writes.clear();
        ASSERT_TRUE(reze::testing::sendKey(c.press, c.key));
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " key " + std::to_string(c.key) + (c.press ? " down" : " up"));
        EXPECT_EQ(cursorShape(), c.shapeAfter);
        EXPECT_EQ(DorvantaSDK::IsCtrlPressed(), c.ctrl);
        EXPECT_EQ(DorvantaSDK::IsShiftPressed(), c.shift);
        EXPECT_EQ(DorvantaSDK::GetKeySculptMode(), c.mode);
        EXPECT_EQ(hitTests(), moved);
    }
}

// The second falloff curve is compared on the first move after a release outside every view:
// unchanged, nothing follows; changed, the brush image is rebuilt (217 on execute0 133333) and
// the preview refreshed. A release inside a view arms nothing. The release outside also clears
// the display's pending refresh.
TEST_F(Watched, ReleaseOutsideTheViewsRearmsTheFalloffCheck) {
    // Other tools' tests may have left another curve behind: compare once against this one.
    sendAt(QEvent::MouseButtonRelease, outside());
    ASSERT_TRUE(sendMouse(Mouse::Move, 100, 100, Qt::NoButton));
    s.clearJournal();
    ASSERT_TRUE(sendMouse(Mouse::Move, 101, 100, Qt::NoButton));
    EXPECT_FALSE(ranCurveCheck());

    ASSERT_TRUE(sendMouse(Mouse::Release, 101, 100));
    ASSERT_TRUE(sendMouse(Mouse::Move, 102, 100, Qt::NoButton));
    EXPECT_FALSE(ranCurveCheck());

    MorvekDisplay::SetRefreshPending(true);
    sendAt(QEvent::MouseButtonRelease, outside());
    EXPECT_FALSE(MorvekDisplay::RefreshPending());
    RecordingNode::writes.clear();
    s.clearJournal();
    ASSERT_TRUE(sendMouse(Mouse::Move, 103, 100, Qt::NoButton));
    EXPECT_TRUE(ranCurveCheck());
    EXPECT_FALSE(ran("MorvekUpdateBrushPreview"));
    ASSERT_EQ(RecordingNode::writes.size(), 1u);
    EXPECT_EQ(RecordingNode::writes[0].code, 5);

    setCurve("MorvekGetFalloffCurve2", {"1,0,1", "0.5,0.5,1", "0,1,1"});
    sendAt(QEvent::MouseButtonRelease, outside());
    RecordingNode::writes.clear();
    s.clearJournal();
    ASSERT_TRUE(sendMouse(Mouse::Move, 104, 100, Qt::NoButton));
    EXPECT_TRUE(ranCurveCheck());
    EXPECT_TRUE(ran("MorvekUpdateBrushPreview"));
    const Write rebuilt{217, "ex0", 133333};
    const std::vector<Write>& w = RecordingNode::writes;
    EXPECT_NE(std::find(w.begin(), w.end(), rebuilt), w.end());
    s.clearJournal();
    ASSERT_TRUE(sendMouse(Mouse::Move, 105, 100, Qt::NoButton));
    EXPECT_FALSE(ranCurveCheck());
}

// While the brush is being resized, moves neither test for a hit nor move the cursor.
TEST_F(Watched, ResizingTheBrushHoldsTheCursor) {
    ASSERT_TRUE(sendMouse(Mouse::Move, 100, 100, Qt::NoButton));
    const MVector before = cursorAt(tool()->cursorLocator);
    tool()->resizeTool = true;
    RecordingNode::writes.clear();
    ASSERT_TRUE(sendMouse(Mouse::Move, 300, 200, Qt::NoButton));
    EXPECT_TRUE(hitTests().empty());
    expectNear(cursorAt(tool()->cursorLocator), before, 0.0, "resizing");
    tool()->resizeTool = false;
}

// The port position relative to the active view's centre: 0 at the centre, -1 at the left and
// bottom borders, +1 at the right and top, clamped beyond.
TEST_F(Watched, ViewportNormaliseMeasuresFromTheCentre) {
    M3dView view = M3dView::active3dView();
    const int w = view.portWidth(), h = view.portHeight();
    ASSERT_GT(w, 4);
    ASSERT_GT(h, 4);
    struct Case {
        int x, y;
        float nx, ny;
    } cases[] = {
        {w / 2, h / 2, 0, 0},          {0, 0, -1, -1},           {(w / 2) * 2, (h / 2) * 2, 1, 1},
        {w / 4, h / 2, -0.5f, 0},      {-500, 5000, -1, 1},      {w / 2 + w / 4, h / 2 - h / 4, 0.5f, -0.5f},
    };
    for (const Case& c : cases) {
        float nx = 9, ny = 9;
        tool()->viewportNormalise(short(c.x), short(c.y), nx, ny);
        EXPECT_NEAR(nx, c.nx, 2.0f / float(w)) << c.x << "," << c.y;
        EXPECT_NEAR(ny, c.ny, 2.0f / float(h)) << c.x << "," << c.y;
    }
}

// The real sculpt node over a plane of 4 x 4 quads, the camera brought near so that the plane
// fills much of the view.
struct WatchedPlane : RealNode {
    void SetUp() override {
        RealNode::SetUp();
        M3dView::active3dView();  // the views and their cameras
        run("setAttr persp.translate 1.4 1.05 1.4");
        setTool();
        sendAt(QEvent::MouseMove, outside());
    }
    void TearDown() override {
        run("setAttr n.sculptMode 0");
        RealNode::TearDown();
    }
    // The port position of a world point.
    static void port(const MPoint& p, int& x, int& y) { M3dView::active3dView().worldToView(p, x, y); }
    static void ray(int x, int y, MPoint& P, MVector& D) {
        M3dView::active3dView().viewToWorld(short(x), short(y), P, D);
    }
};

// Over the plane the cursor sits where the ray meets it, with the disc facing up; off the plane
// it sits along the ray at the distance of the node's origin from the near point, the disc facing
// along the ray. The node gets the pointer relative to the view's centre.
TEST_F(WatchedPlane, CursorSitsOnTheHitOrAtTheNodesDistanceAlongTheRay) {
    int x, y;
    port(MPoint(0.2, 0, -0.1), x, y);
    ASSERT_TRUE(sendMouse(Mouse::Move, x, y, Qt::NoButton));
    MPoint P;
    MVector D;
    ray(x, y, P, D);
    const MPoint onPlane = P + D * (-P.y / D.y);
    expectNear(cursorAt(tool()->cursorLocator), MVector(onPlane), 1e-3, "hit");
    expectNear(MorvekCursorState::state().discNormal, MVector(0, 1, 0), 1e-4, "hit normal");
    float nx, ny;
    tool()->viewportNormalise(short(x), short(y), nx, ny);
    EXPECT_FLOAT_EQ(std::stof(run("getAttr n.screenx")), nx);
    EXPECT_FLOAT_EQ(std::stof(run("getAttr n.screeny")), ny);
    EXPECT_GT(MorvekCursorState::state().radius, 0.0f);

    // The view's bottom-left corner looks past the plane.
    ASSERT_TRUE(sendMouse(Mouse::Move, 3, 3, Qt::NoButton));
    ray(3, 3, P, D);
    const MPoint missed = P + D * MVector(P).length();
    expectNear(cursorAt(tool()->cursorLocator), MVector(missed), 1e-3, "miss");
    expectNear(MorvekCursorState::state().discNormal, D, 1e-6, "miss normal");
}

// The overlays follow the sculpt mode: the pointer cross at the port position in mode 18, the
// axis cross in modes 2 to 4, neither otherwise.
TEST_F(WatchedPlane, OverlaysFollowTheSculptMode) {
    struct Case {
        int mode;
        bool pointerCross, axisCross;
    } cases[] = {{18, true, false}, {2, false, true}, {4, false, true}, {0, false, false}, {9, false, false}};
    int x = 300;
    for (const Case& c : cases) {
        run("setAttr n.sculptMode " + std::to_string(c.mode));
        ASSERT_TRUE(sendMouse(Mouse::Move, x += 3, 200, Qt::NoButton));
        const MorvekCursorState::Record& cs = MorvekCursorState::state();
        EXPECT_EQ(cs.showPointerCross, c.pointerCross) << c.mode;
        EXPECT_EQ(cs.showAxisCross, c.axisCross) << c.mode;
        if (c.pointerCross) {
            EXPECT_EQ(cs.pointerX, x);
            EXPECT_EQ(cs.pointerY, 200);
        }
    }
}

// Tracking the stencil, the cursor stays where it was and is hidden.
TEST_F(WatchedPlane, TrackingTheStencilHoldsAndHidesTheCursor) {
    ASSERT_TRUE(sendMouse(Mouse::Move, 320, 240, Qt::NoButton));
    const std::string shape = run("string $l[] = `ls -type morvekTool`; $l[0]");
    EXPECT_EQ(run("getAttr " + shape + ".visibility2"), "1");
    const MVector before = cursorAt(tool()->cursorLocator);
    tool()->trackStencil = true;
    ASSERT_TRUE(sendMouse(Mouse::Move, 340, 250, Qt::NoButton));
    expectNear(cursorAt(tool()->cursorLocator), before, 0.0, "tracking");
    EXPECT_EQ(run("getAttr " + shape + ".visibility2"), "0");
    tool()->trackStencil = false;
}

}  // namespace
