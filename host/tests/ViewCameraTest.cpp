// A view keeps what it read of its camera only until the scene changes: moving the camera by
// MEL or by a plug write and undoing the move change the projection at once.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <reze/M3dView.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MSelectionList.h>
#include "testing/HostSession.h"
#include "ui/Camera.h"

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

// The matrices a camera keeps between calls are those a camera set up afresh the same way makes,
// after every kind of change: placement, lens, clipping, projection kind and port size.
TEST(ViewCamera, KeptMatricesFollowEveryFieldOfTheCamera) {
    reze::Camera kept;
    kept.lookAt(MPoint(3, 4, 5), MPoint(0, 0, 0), MVector(0, 1, 0));
    const std::vector<std::function<void(reze::Camera&)>> changes = {
        [](reze::Camera&) {},
        [](reze::Camera& c) { c.lookAt(MPoint(-2, 1, 7), MPoint(0, 1, 0), MVector(0, 1, 0)); },
        [](reze::Camera& c) { c.focalLength = 50.0; },
        [](reze::Camera& c) { c.horizontalAperture = 1.0; },
        [](reze::Camera& c) { c.nearClip = 0.5; c.farClip = 50.0; },
        [](reze::Camera& c) { c.orthographic = true; },
        [](reze::Camera& c) { c.orthoWidth = 12.0; },
        [](reze::Camera& c) { c.eye = MPoint(1, 2, 3); },
    };
    reze::Camera fresh = kept;
    int size = 0;
    for (auto& change : changes) {
        change(kept);
        change(fresh);
        for (int w : {640, 320}) {
            const int h = 480 - 40 * size++;
            reze::Camera once = fresh;   // copied before it made any matrix of this placement
            EXPECT_TRUE(kept.worldToCamera() == once.worldToCamera());
            EXPECT_TRUE(kept.projection(w, h) == once.projection(w, h));
            EXPECT_TRUE(kept.projection(w, h) == reze::Camera(once).projection(w, h));
        }
    }
}

}  // namespace
