// A view keeps what it read of its camera only until the scene changes: moving the camera by
// MEL or by a plug write and undoing the move change the projection at once.
#include <gtest/gtest.h>

#include <reze/M3dView.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MSelectionList.h>
#include "testing/HostSession.h"

namespace {

using reze::testing::HostSession;

TEST(ViewCamera, ProjectionFollowsEveryChangeOfTheCamera) {
    HostSession s;
    M3dView view = M3dView::active3dView();
    auto project = [&](int& x, int& y) { return view.worldToView(MPoint(1, 0, 0), x, y); };
    int x0 = 0, y0 = 0, x = 0, y = 0;
    ASSERT_TRUE(project(x0, y0));
    ASSERT_TRUE(project(x, y));
    EXPECT_EQ(x, x0);
    ASSERT_TRUE(s.mel("setAttr persp.translateX 40")) << s.lastError();
    ASSERT_TRUE(project(x, y));
    EXPECT_NE(x, x0);
    ASSERT_TRUE(s.mel("undo")) << s.lastError();
    ASSERT_TRUE(project(x, y));
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);
    // Moved by a plug write through the C++ API as well.
    MSelectionList sel;
    MObject persp;
    ASSERT_TRUE(sel.add("persp"));
    ASSERT_TRUE(sel.getDependNode(0, persp));
    ASSERT_TRUE(MFnDependencyNode(persp).findPlug("translateY").setValue(60.0));
    ASSERT_TRUE(project(x, y));
    EXPECT_NE(y, y0);
}

}  // namespace
