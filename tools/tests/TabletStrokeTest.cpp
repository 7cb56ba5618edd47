// Pen strokes as an artist makes them in an interactive session: the sculpt tool made current with
// setToolTo on a sculpt node over a plane, real tablet events sent to the view's widget (hover,
// touch, moves with the pen's pressure, lift), and the sculpted points read back from the node.
// The pressure scales the pull brush: a firmer pen moves the plane further, and a pen pressed
// harder along the stroke moves its end more than its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include <reze/M3dView.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MPointArray.h>
#include <reze/MSelectionList.h>
#include "commands/MorvekStrokeCmd.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/reze/MorvekRefImageCallback.h"
#include "display/reze/MorvekStencilCallback.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "reze/util/MorvekBlindData.h"
#include "testing/ViewEvents.h"
#include "tools/tests/SculptToolFixture.h"

using reze::testing::Tablet;
using reze::testing::sendTablet;

namespace {

struct PenOnPlane : sculpttooltest::InteractiveSession {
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
        sculpttooltest::registerTool(s);
        // A plane 4 units wide of 60 x 60 quads, lying in the ground plane, its sculpted copy shown
        // by "outShape"; the camera brought near so that the plane fills the middle of the view.
        run("polyPlane -n src -w 4 -h 4 -sx 60 -sy 60; createNode transform -n out;"
            "createNode mesh -n outShape -p out; createNode MorvekND -n n;"
            "connectAttr srcShape.outMesh n.inputGeom; connectAttr n.outputGeom outShape.inMesh;"
            "connectAttr time1.outTime n.inTime; setAttr src.visibility 0");
        // The first evaluation binds the node to the plane.
        run("getAttr outShape.outMesh");
        start = points();
        ASSERT_EQ(start.size(), 61u * 61u);
        MPointArray p;
        MFnMesh(sculpttest::obj("srcShape")).getPoints(p);
        ASSERT_EQ(p.length(), 61u * 61u);
        for (unsigned int i = 0; i < p.length(); ++i) rest.push_back(p[i]);
        M3dView::active3dView();  // the views and their cameras
        run("setAttr persp.translate 4.2 3.15 4.2");
        run("setAttr n.sculptMode 9; setAttr n.paintPressMult[9] 1; setAttr n.toolSize[9] 0.02");
        run("select -r outShape; MorvekToolContext MorvekToolContext1; setToolTo MorvekToolContext1");
    }
    void TearDown() override {
        s.mel("setToolTo selectSuperContext");
        SetCurrentToolContext(nullptr);
    }

    std::vector<MPoint> rest;                      // the plane's points
    std::vector<DorvantaSDK::KPoint3> start;       // the node's before the first stroke
    // The sculpted state of every vertex of the node's mesh.
    std::vector<DorvantaSDK::KPoint3> points() {
        auto* n = static_cast<MorvekNode2*>(MFnDependencyNode(sculpttest::obj("n")).userNode());
        std::vector<DorvantaSDK::KPoint3> p;
        DorvantaSDK::KSubdivMesh* mesh = n->GetSubdivMesh();
        const int count = mesh ? mesh->GetVertCount() : 0;
        for (int i = 0; i < count; ++i) p.push_back(n->GetDeltaVertex(i));
        return p;
    }
    // The farthest any point whose place on the plane has x in [x0, x1] and z in [z0, z1] moved.
    double moved(double x0, double x1, double z0, double z1) {
        double best = 0;
        const std::vector<DorvantaSDK::KPoint3> now = points();
        for (size_t i = 0; i < now.size() && i < rest.size(); ++i) {
            const MPoint& r = rest[i];
            if (r.x >= x0 && r.x <= x1 && r.z >= z0 && r.z <= z1)
                best = std::max(best, double((now[i] - start[i]).Length()));
        }
        return best;
    }
    static void port(const MPoint& p, int& x, int& y) { M3dView::active3dView().worldToView(p, x, y); }

    // A pen stroke along z = `z` from x = -1.2 to x = 1.2 in 24 moves, the pressure at each
    // move given by `pressure` (0 at the start to 1 at the end of the stroke).
    void stroke(double z, const std::function<double(double)>& pressure) {
        const int n = 24;
        int x0, y0, x1, y1;
        port(MPoint(-1.2, 0, z), x0, y0);
        port(MPoint(1.2, 0, z), x1, y1);
        // The pen hovers in from the left, touches, moves, and lifts.
        ASSERT_TRUE(sendTablet(Tablet::Move, x0 - 4, y0, 0.0, Qt::NoButton));
        ASSERT_TRUE(sendTablet(Tablet::Move, x0, y0, 0.0, Qt::NoButton));
        ASSERT_TRUE(sendTablet(Tablet::Press, x0, y0, pressure(0.0)));
        for (int i = 1; i <= n; ++i) {
            const double t = double(i) / n;
            ASSERT_TRUE(sendTablet(Tablet::Move, x0 + int((x1 - x0) * t), y0 + int((y1 - y0) * t), pressure(t)));
        }
        ASSERT_TRUE(sendTablet(Tablet::Release, x1, y1, 0.0));
    }
};

// Two strokes of constant pressure on separate rows: the firmer one moves its row further, in
// proportion to the pressure, and neither touches the other's row.
TEST_F(PenOnPlane, FirmerPenPullsFurther) {
    ASSERT_EQ(moved(-5, 5, -5, 5), 0.0);
    stroke(-1.0, [](double) { return 0.2; });
    const double light = moved(-0.8, 0.8, -1.3, -0.7);
    EXPECT_EQ(moved(-0.8, 0.8, 0.7, 1.3), 0.0);
    stroke(1.0, [](double) { return 0.4; });
    const double firm = moved(-0.8, 0.8, 0.7, 1.3);
    EXPECT_GT(light, 0.0);
    EXPECT_EQ(moved(-0.8, 0.8, -1.3, -0.7), light);
    EXPECT_GT(firm, 1.5 * light);
    EXPECT_LT(firm, 2.5 * light);
}

// One stroke whose pressure rises fivefold from start to end: the end of the row moves further
// than its start. The same stroke with a steady pen moves both ends alike.
TEST_F(PenOnPlane, PressureRisingAlongTheStrokeMovesItsEndMore) {
    stroke(-1.0, [](double t) { return 0.1 + 0.4 * t; });
    const double start = moved(-1.0, -0.5, -1.3, -0.7), end = moved(0.5, 1.0, -1.3, -0.7);
    EXPECT_GT(start, 0.0);
    EXPECT_GT(end, 2.0 * start);

    stroke(1.0, [](double) { return 0.3; });
    const double steadyStart = moved(-1.0, -0.5, 0.7, 1.3), steadyEnd = moved(0.5, 1.0, 0.7, 1.3);
    EXPECT_GT(steadyStart, 0.0);
    EXPECT_NEAR(steadyEnd / steadyStart, 1.0, 0.3);
}

}  // namespace
