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
