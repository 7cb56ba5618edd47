// A stroke as an artist makes one in an interactive session: the sculpt tool made current with
// setToolTo on a sculpt node over a subdivided sphere, the pointer hovering onto the sphere, then a
// left-button drag of 20 real mouse events across it in the view. The sphere's points change along
// the drag, the stroke is one undo entry, and undo puts every point back.
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <reze/M3dView.h>
#include <reze/MFnMesh.h>
#include "core/subdiv/KSubdivMesh.h"
#include "commands/MorvekSubdivsCmd.h"
#include "display/reze/MorvekRefImageCallback.h"
#include "display/reze/MorvekStencilCallback.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "reze/util/MorvekBlindData.h"
#include "testing/ViewEvents.h"
#include "tools/tests/SculptToolFixture.h"
#include "ui/Views.h"

using namespace sculpttooltest;
using reze::testing::Mouse;
using reze::testing::sendMouse;

namespace {

struct InteractiveStroke : InteractiveSession {
    void SetUp() override {
        reze::Graph& g = s.host().graph();
        ASSERT_TRUE(g.registerDataType("MorvekBlindData", MorvekBlindData::id.id(), MorvekBlindData::creator, nullptr));
        ASSERT_TRUE(g.registerDataType("MorvekSurfaceCallback", MorvekSurfaceCallback::id.id(),
                                       MorvekSurfaceCallback::creator, nullptr));
        ASSERT_TRUE(g.registerDataType("MorvekStencilCallback", MorvekStencilCallback::id.id(),
                                       MorvekStencilCallback::creator, nullptr));
        ASSERT_TRUE(g.registerDataType("MorvekRefImageCallback", MorvekRefImageCallback::id.id(),
                                       MorvekRefImageCallback::creator, nullptr));
        MFn::Type api;
        const char* base = reze::baseTypeFor(MPxNode::kDependNode, &api);
        ASSERT_TRUE(g.registerNodeType("MorvekND", MorvekNode2::id.id(), MorvekNode2::creator,
                                       MorvekNode2::initialize, MPxNode::kDependNode, api, base, nullptr));
        sculpttest::registerSurfaceShape(g);
        registerTool(s);
        ASSERT_TRUE(s.host().commands().registerCommand("MorvekSubdivs", MorvekSubdivsCmd::creator,
                                                        MorvekSubdivsCmd::newSyntax, false, nullptr));
        run("polySphere -n src -r 1 -sx 24 -sy 16");
        run("createNode transform -n ball; createNode mesh -n ballShape -p ball; createNode MorvekND -n n");
        run("connectAttr srcShape.outMesh n.inputGeom; connectAttr n.outputGeom ballShape.inMesh");
        run("connectAttr time1.outTime n.inTime; getAttr ballShape.outMesh");
        run("setAttr src.visibility 0");
        // One subdivision level on the node: the stroke works on the subdivided surface.
        run("select -r ball; MorvekSubdivs -n");
        run("setAttr n.sculptMode 0; setAttr n.toolSize[0] 0.05; setAttr n.paintPressMult[0] 1");
        run("MorvekToolContext MorvekToolContext1");
    }
    void TearDown() override {
        s.mel("setToolTo selectSuperContext");
        SetCurrentToolContext(nullptr);
    }
    // The sculpted positions of every vertex of the node's current (subdivided) level: the base
    // position plus the sculpt delta.
    std::vector<DorvantaSDK::KPoint3> points() {
        auto* n = static_cast<MorvekNode2*>(MFnDependencyNode(obj("n")).userNode());
        std::vector<DorvantaSDK::KPoint3> p;
        DorvantaSDK::KSubdivMesh* mesh = n->GetSubdivMesh();
        const int count = mesh ? mesh->GetVertCount() : 0;
        for (int i = 0; i < count; ++i) p.push_back(n->GetDeltaVertex(i));
        return p;
    }
    static int changed(const std::vector<DorvantaSDK::KPoint3>& a, const std::vector<DorvantaSDK::KPoint3>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if ((a[i] - b[i]).Length() > 1e-5f) ++n;
        return n + int(a.size() != b.size());
    }
    // The port position of a world point in the active view.
    static void port(const MPoint& p, int& x, int& y) {
        M3dView::active3dView().worldToView(p, x, y);
    }
    // Twenty port positions across the sphere's front, left to right.
    void across(int (&path)[20][2]) {
        int x0, y0, x1, y1;
        port(MPoint(-0.5, 0.1, 0), x0, y0);
        port(MPoint(0.5, 0.1, 0), x1, y1);
        for (int i = 0; i < 20; ++i) {
            path[i][0] = x0 + (x1 - x0) * i / 19;
            path[i][1] = y0 + (y1 - y0) * i / 19;
        }
    }
    static reze::View& view() { return *reze::Ui::get().activeView(); }
    // A pointer event that reaches the view late, as when events queue up behind a slow sample:
    // it carries its own position while the system cursor is elsewhere (port positions).
    static void lateEvent(QEvent::Type type, int x, int y, Qt::MouseButtons held) {
        QWidget* w = M3dView::active3dView().widget();
        const QPoint local(x, w->height() - y);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, local, local, w->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(InteractiveStroke, DragAcrossTheSphereSculptsOneUndoableStroke) {
    ASSERT_TRUE(s.host().interactive);
    run("setToolTo MorvekToolContext1");
    ASSERT_NE(dynamic_cast<MorvekToolContext*>(GetCurrentToolContext()), nullptr);
    ASSERT_EQ(run("currentCtx"), "MorvekToolContext1");
    const std::vector<DorvantaSDK::KPoint3> before = points();
    // One level above the 362 vertices of the sphere.
    ASSERT_GT(before.size(), 1000u);

    // Twenty events from left of the sphere's centre to the right of it, over its front.
    int x0, y0, x1, y1;
    port(MPoint(-0.5, 0.1, 0), x0, y0);
    port(MPoint(0.5, 0.1, 0), x1, y1);
    ASSERT_LT(x0, x1);
    int path[20][2];
    for (int i = 0; i < 20; ++i) {
        path[i][0] = x0 + (x1 - x0) * i / 19;
        path[i][1] = y0 + (y1 - y0) * i / 19;
    }
    // The pointer arrives over the sphere first: the cursor sits on the surface at the press.
    ASSERT_TRUE(sendMouse(Mouse::Move, path[0][0] - 3, path[0][1], Qt::NoButton));
    ASSERT_TRUE(sendMouse(Mouse::Move, path[0][0], path[0][1], Qt::NoButton));
    const size_t entries = s.host().commands().undoDepth();

    ASSERT_TRUE(sendMouse(Mouse::Press, path[0][0], path[0][1]));
    for (int i = 1; i < 10; ++i) ASSERT_TRUE(sendMouse(Mouse::Move, path[i][0], path[i][1]));
    const std::vector<DorvantaSDK::KPoint3> half = points();
    for (int i = 10; i < 20; ++i) ASSERT_TRUE(sendMouse(Mouse::Move, path[i][0], path[i][1]));
    ASSERT_TRUE(sendMouse(Mouse::Release, path[19][0], path[19][1]));
    const std::vector<DorvantaSDK::KPoint3> after = points();

    // The brush moved with the pointer: points changed by the first half, and the second half
    // changed points again.
    EXPECT_GT(changed(before, half), 0);
    EXPECT_GT(changed(half, after), 0);
    EXPECT_EQ(run("connectionInfo -sourceFromDestination n.brush"), "");
    EXPECT_EQ(s.host().commands().undoDepth(), entries + 1);

    run("undo");
    EXPECT_EQ(changed(before, points()), 0);
}

}  // namespace

namespace {

// Moves that queue up behind a slow sample (the machine is busy) are each applied where the pointer
// was, and the view draws once for all of them when the queue has drained: the stroke comes out as
// it does when every move is handled at once, and the picture is never more than one draw behind.
// The release draws the stroke's last sample without waiting for the next move.
TEST_F(InteractiveStroke, MovesQueuedBehindASampleAreAllAppliedAndDrawnOnce) {
    run("setToolTo MorvekToolContext1");
    int path[20][2];
    across(path);
    const int endX = path[19][0] + 4, endY = path[19][1];
    // Each move handled as it comes. The first stroke after the tool came on is made and taken
    // back first: it does not come out as the ones after it do, queued or not.
    auto stroke = [&] {
        ASSERT_TRUE(sendMouse(Mouse::Move, path[0][0] - 3, path[0][1], Qt::NoButton));
        ASSERT_TRUE(sendMouse(Mouse::Move, path[0][0], path[0][1], Qt::NoButton));
        ASSERT_TRUE(sendMouse(Mouse::Press, path[0][0], path[0][1]));
        for (int i = 1; i < 20; ++i) ASSERT_TRUE(sendMouse(Mouse::Move, path[i][0], path[i][1]));
        ASSERT_TRUE(sendMouse(Mouse::Move, endX, endY));
        ASSERT_TRUE(sendMouse(Mouse::Release, endX, endY));
    };
    const std::vector<DorvantaSDK::KPoint3> before = points();
    stroke();
    run("undo");
    stroke();
    const std::vector<DorvantaSDK::KPoint3> handledAtOnce = points();
    ASSERT_GT(changed(before, handledAtOnce), 0);
    run("undo");
    ASSERT_EQ(changed(before, points()), 0);

    // The same events queued up behind the first sample, the system cursor already at their end.
    QWidget* w = M3dView::active3dView().widget();
    QCursor::setPos(w->mapToGlobal(QPoint(endX, w->height() - endY)));
    reze::testing::processQtEvents();
    reze::testing::deliverPostedEvents(false);
    lateEvent(QEvent::MouseMove, path[0][0] - 3, path[0][1], Qt::NoButton);
    lateEvent(QEvent::MouseMove, path[0][0], path[0][1], Qt::NoButton);
    lateEvent(QEvent::MouseButtonPress, path[0][0], path[0][1], Qt::LeftButton);
    const unsigned long drawn = view().draws;
    for (int i = 1; i < 20; ++i) lateEvent(QEvent::MouseMove, path[i][0], path[i][1], Qt::LeftButton);
    EXPECT_EQ(view().draws, drawn) << "no draw while moves are queued";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view().draws, drawn + 1) << "one draw for the queued moves";
    // A last move, then the release before the loop turns again: the release draws it.
    lateEvent(QEvent::MouseMove, endX, endY, Qt::LeftButton);
    const unsigned long beforeRelease = view().draws;
    lateEvent(QEvent::MouseButtonRelease, endX, endY, Qt::NoButton);
    EXPECT_EQ(view().draws, beforeRelease + 1) << "the release draws the stroke's last sample";
    reze::testing::deliverPostedEvents(true);
    EXPECT_EQ(changed(handledAtOnce, points()), 0) << "the queued stroke lost or moved samples";
}

}  // namespace
