// Selecting from the screen, by the built-in select tool and from code; tools that switch tools.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <reze/M3dView.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include <reze/MIntArray.h>
#include <reze/MPointArray.h>
#include <reze/MSelectionList.h>
#include <reze/MFnSingleIndexedComponent.h>
#include "testing/HostSession.h"
#include "testing/ViewEvents.h"

namespace {

using reze::testing::HostSession;
using reze::testing::Line;
using reze::testing::Mouse;

class ScreenSelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.loadPlugin(REZE_VIEW_TEST_PLUGIN)) << s.lastError();
        view = M3dView::active3dView();
        near = square(0, 0, 1.0, 0.0);
        far = square(0, 0, 3.0, -1.0);   // a bigger square below the first, further from the camera
        side = square(8, -6, 0.5, 0.0);
    }
    // A square in the plane y = h of side 2a around (cx, cz); its transform's name.
    std::string square(double cx, double cz, double a, double h) {
        MPointArray pts;
        for (auto p : {MPoint(cx - a, h, cz + a), MPoint(cx + a, h, cz + a), MPoint(cx + a, h, cz - a),
                       MPoint(cx - a, h, cz - a)})
            pts.append(p);
        MIntArray counts, connects;
        counts.append(4);
        for (int i : {0, 1, 2, 3}) connects.append(i);
        MObject t = MFnMesh().create(4, 1, pts, counts, connects);
        return MFnDagNode(t).name().asChar();
    }
    std::vector<std::string> selected() {
        std::vector<std::string> out;
        s.melArray("ls -sl", out);
        return out;
    }
    void port(const MPoint& p, short& x, short& y) { ASSERT_TRUE(view.worldToView(p, x, y)); }

    HostSession s;
    M3dView view;
    std::string near, far, side;
};

TEST_F(ScreenSelectTest, PointPicksTheNearestRectanglePicksAll) {
    short x, y;
    port(MPoint(0, 0, 0), x, y);
    ASSERT_TRUE(MGlobal::selectFromScreen(x, y));
    EXPECT_EQ(selected(), std::vector<std::string>{near});
    // Outside the near square only the far one is there.
    port(MPoint(2.5, -1, 0), x, y);
    ASSERT_TRUE(MGlobal::selectFromScreen(x, y, MGlobal::kAddToList));
    EXPECT_EQ(selected(), (std::vector<std::string>{near, far}));
    // Nothing under the pointer: a replacing click empties the selection.
    ASSERT_TRUE(MGlobal::selectFromScreen(2, 2));
    EXPECT_TRUE(selected().empty());
    // A rectangle over the whole port takes everything shown; hidden objects are not taken.
    ASSERT_TRUE(s.mel("setAttr " + side + ".visibility 0"));
    ASSERT_TRUE(MGlobal::selectFromScreen(0, 0, (short)(view.portWidth() - 1), (short)(view.portHeight() - 1)));
    EXPECT_EQ(selected(), (std::vector<std::string>{near, far}));
    ASSERT_TRUE(MGlobal::selectByName(side.c_str(), MGlobal::kReplaceList));
    EXPECT_EQ(selected(), std::vector<std::string>{side});
}

TEST_F(ScreenSelectTest, SelectToolClicksAndDragsInTheView) {
    ASSERT_TRUE(s.mel("setToolTo selectSuperContext"));
    short x, y;
    port(MPoint(0, 0, 0), x, y);
    reze::testing::sendMouse(Mouse::Press, x, y);
    reze::testing::sendMouse(Mouse::Release, x, y);
    EXPECT_EQ(selected(), std::vector<std::string>{near});
    // Shift toggles: the same click again deselects.
    reze::testing::sendMouse(Mouse::Press, x, y, Qt::LeftButton, Qt::ShiftModifier);
    reze::testing::sendMouse(Mouse::Release, x, y, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(selected().empty());
    // A drag around the side square alone.
    short x0, y0, x1, y1;
    port(MPoint(7, 0, -7), x0, y0);
    port(MPoint(9, 0, -5), x1, y1);
    int pts[3][2] = {{std::min(x0, x1) - 10, std::min(y0, y1) - 10},
                     {std::max(x0, x1), std::max(y0, y1)},
                     {std::max(x0, x1) + 10, std::max(y0, y1) + 10}};
    reze::testing::dragMouse(pts, 3);
    EXPECT_EQ(selected(), std::vector<std::string>{side});
}

TEST_F(ScreenSelectTest, ToolSwitchesFromCleanupFollowTheSwitchInProgress) {
    ASSERT_TRUE(s.mel("testContextCmd -switchOnCleanup true toolA"));
    ASSERT_TRUE(s.mel("testContextCmd toolB"));
    ASSERT_TRUE(s.mel("setToolTo toolA"));
    s.clearJournal();
    // toolA's cleanup asks for the select tool while toolB is being set up: toolB gets its setup,
    // then the select tool follows, once.
    ASSERT_TRUE(s.mel("setToolTo toolB"));
    std::string cur;
    ASSERT_TRUE(s.mel("currentCtx", &cur));
    EXPECT_EQ(cur, "selectSuperContext");
    int setups = 0, cleanups = 0;
    for (auto& l : s.lines(Line::kInfo)) {
        if (l.find("testContext setup") != std::string::npos) ++setups;
        if (l.find("testContext cleanup") != std::string::npos) ++cleanups;
    }
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(cleanups, 2);
    // Setting the current tool again cleans it up and sets it up again.
    ASSERT_TRUE(s.mel("setToolTo toolB; setToolTo toolB"));
    ASSERT_TRUE(s.mel("currentCtx", &cur));
    EXPECT_EQ(cur, "toolB");
}

}  // namespace

namespace {

// The faces of the first polygon component in the active list (of that mesh shape when named).
std::vector<int> selectedFaces(std::string* meshName = nullptr, const std::string& only = "") {
    MSelectionList l;
    MGlobal::getActiveSelectionList(l);
    for (auto& it : l.items()) {
        if (it.component.isNull() || it.component.apiType() != MFn::kMeshPolygonComponent) continue;
        if (!only.empty() && only != MFnDagNode(it.node).name().asChar()) continue;
        MIntArray e;
        MFnSingleIndexedComponent(it.component).getElements(e);
        if (meshName) *meshName = MFnDagNode(it.node).name().asChar();
        std::vector<int> out;
        for (unsigned int i = 0; i < e.length(); ++i) out.push_back(e[i]);
        return out;
    }
    return {};
}

TEST_F(ScreenSelectTest, ComponentModeTakesTheVisibleFacesOfHilitedMeshes) {
    // A 2 x 2 grid of faces at y = 1, above the near square: faces 0..3 at (-1|1, 1, -1|1).
    MPointArray pts;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) pts.append(MPoint(-2 + 2 * c, 1, 2 - 2 * r));
    MIntArray counts, connects;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            counts.append(4);
            int a = r * 3 + c;
            for (int i : {a, a + 1, a + 4, a + 3}) connects.append(i);
        }
    MObject gridT = MFnMesh().create(9, 4, pts, counts, connects);
    std::string grid = MFnDagNode(gridT).name().asChar();
    std::string gridShape = MFnDagNode(MFnDagNode(gridT).child(0)).name().asChar();
    ASSERT_TRUE(s.mel("select -r " + grid + "; selectMode -component; selectType -facet true"));
    std::string r;
    ASSERT_TRUE(s.mel("selectMode -q -component", &r));
    EXPECT_EQ(r, "1");
    ASSERT_TRUE(s.mel("selectType -q -facet", &r));
    EXPECT_EQ(r, "1");

    // A rectangle around the centres of faces 0 and 1 (the row at z = 1) takes those two.
    short xa, ya, xb, yb;
    port(MPoint(-1.5, 1, 1.5), xa, ya);
    port(MPoint(1.5, 1, 0.5), xb, yb);
    ASSERT_TRUE(MGlobal::selectFromScreen(xa, ya, xb, yb));
    std::string mesh;
    EXPECT_EQ(selectedFaces(&mesh), (std::vector<int>{0, 1}));
    EXPECT_EQ(mesh, gridShape);
    // Dragged the other way round, the same faces.
    ASSERT_TRUE(MGlobal::selectFromScreen(xb, yb, xa, ya));
    EXPECT_EQ(selectedFaces(), (std::vector<int>{0, 1}));
    // Adding a face by a click, removing one by a click.
    short x, y;
    port(MPoint(1, 1, -1), x, y);
    ASSERT_TRUE(MGlobal::selectFromScreen(x, y, MGlobal::kAddToList));
    EXPECT_EQ(selectedFaces(), (std::vector<int>{0, 1, 3}));
    port(MPoint(-1, 1, 1), x, y);
    ASSERT_TRUE(MGlobal::selectFromScreen(x, y, MGlobal::kRemoveFromList));
    EXPECT_EQ(selectedFaces(), (std::vector<int>{1, 3}));
    // The squares below the grid are not hilited: a rectangle over everything takes only grid faces.
    ASSERT_TRUE(MGlobal::selectFromScreen(0, 0, (short)(view.portWidth() - 1), (short)(view.portHeight() - 1)));
    EXPECT_EQ(selectedFaces(&mesh), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(mesh, gridShape);
    // With nothing hilited every visible mesh counts, and a face whose centre lies hidden behind
    // another surface is not taken: a small square above face 3, between it and the camera.
    ASSERT_TRUE(s.mel("selectMode -object"));
    ASSERT_TRUE(s.mel("selectMode -q -object", &r));
    EXPECT_EQ(r, "1");
    square(1.7, -0.3, 0.5, 1.5);
    ASSERT_TRUE(s.mel("select -cl; selectMode -component"));
    ASSERT_TRUE(MGlobal::selectFromScreen(0, 0, (short)(view.portWidth() - 1), (short)(view.portHeight() - 1)));
    EXPECT_EQ(selectedFaces(nullptr, gridShape), (std::vector<int>{0, 1, 2}));
    // Without facets nothing is taken.
    ASSERT_TRUE(s.mel("selectType -facet false"));
    ASSERT_TRUE(MGlobal::selectFromScreen(0, 0, (short)(view.portWidth() - 1), (short)(view.portHeight() - 1)));
    EXPECT_TRUE(selectedFaces().empty());
    EXPECT_FALSE(s.mel("selectMode -bogus"));
}

// The hilite list goes with the scene: after a new scene component mode picks among the new
// meshes instead of looking for a node that is gone.
TEST_F(ScreenSelectTest, HiliteListIsClearedWithTheScene) {
    ASSERT_TRUE(s.mel("select -r " + near + "; selectMode -component; selectType -facet true"));
    ASSERT_TRUE(s.mel("file -f -new"));
    square(0, 0, 1.0, 0.0);
    ASSERT_TRUE(MGlobal::selectFromScreen(0, 0, (short)(view.portWidth() - 1), (short)(view.portHeight() - 1)));
    EXPECT_EQ(selectedFaces(), (std::vector<int>{0}));
}

}  // namespace
