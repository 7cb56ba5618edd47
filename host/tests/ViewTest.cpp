// Views over offscreen GL: ports, camera projection and pixels, read-back, widgets.
#include <gtest/gtest.h>
#include <limits>

#include <cmath>
#include <memory>
#include <vector>
#include <QWidget>
#include <reze/M3dView.h>
#include <reze/MFnCamera.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MSceneMessage.h>
#include "core/Host.h"
#include "core/Messages.h"
#include "mel/Mel.h"
#include "ui/GLApi.h"
#include "ui/Views.h"

namespace {

// Each test builds a fresh host, takes its active view and checks the view's answers against a
// second source: drawn pixels, GL's own matrices, the Qt widget's size or the camera's function
// set. Tests that read pixels or depth first add a drawer to the Ui, then refresh the view so the
// drawer fills the buffers, and only then read back. Pixel positions count from the bottom left,
// row by row, so the same x and y serve projection and buffers.
class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The host has to exist before the active view is asked for. If that lookup fails, the
        // ASSERT keeps the test body from running.
        host = std::make_unique<reze::Host>();
        host->echo = false;
        view = M3dView::active3dView(&st);
        ASSERT_TRUE(st);
    }
    void TearDown() override { host.reset(); }

    // A small square of colour c drawn around a world point, facing the camera.
    static void drawMarker(const MPoint& p, double half, float r, float g, float b) {
        reze::GLApi& gl = reze::gl();
        gl.Color4f(r, g, b, 1.0f);
        gl.Begin(GL_QUADS);
        // The corners differ in x and y only, so the square lies in the plane z = p.z with sides
        // of 2 * half: 0.2 gives 0.4 units.
        gl.Vertex3d(p.x - half, p.y - half, p.z);
        gl.Vertex3d(p.x + half, p.y - half, p.z);
        gl.Vertex3d(p.x + half, p.y + half, p.z);
        gl.Vertex3d(p.x - half, p.y + half, p.z);
        gl.End();
    }
    std::vector<unsigned char> pixels() {
        // Four bytes a pixel, 640 * 480 * 4 = 1228800 for the default port. The check below is an
        // EXPECT because an ASSERT cannot return from a function that yields a value.
        std::vector<unsigned char> px((size_t)view.portWidth() * view.portHeight() * 4);
        EXPECT_TRUE(view.readColorBuffer(px.data(), (unsigned int)px.size()));
        return px;
    }
    const unsigned char* at(const std::vector<unsigned char>& px, int x, int y) {
        // Nothing checks x and y here, so they must lie inside the port; the pointer holds only
        // while px is neither resized nor destroyed.
        return &px[((size_t)y * view.portWidth() + x) * 4];
    }

    std::unique_ptr<reze::Host> host;
    MStatus st;
    M3dView view;
};

TEST_F(ViewTest, DefaultViewLooksThroughPerspectiveCamera) {
    EXPECT_EQ(M3dView::numberOf3dViews(), 1u);
    EXPECT_EQ(view.portWidth(), 640);
    EXPECT_EQ(view.portHeight(), 480);
    EXPECT_STREQ(view.cameraName().asChar(), "persp");
    M3dView again;
    ASSERT_TRUE(M3dView::get3dView(0, again));
    EXPECT_TRUE(again == view);
    EXPECT_FALSE(M3dView::get3dView(1, again));
    const GLubyte* renderer = reze::gl().GetString(GL_RENDERER);
    ASSERT_NE(renderer, nullptr);
    // The projection maps the centre of interest to the middle of the port.
    short x, y;
    ASSERT_TRUE(view.worldToView(MPoint(0, 0, 0), x, y));
    EXPECT_NEAR(x, 320, 1);
    EXPECT_NEAR(y, 240, 1);
    // Behind the eye nothing projects; nor does a point that is not finite.
    EXPECT_FALSE(view.worldToView(MPoint(60, 45, 60), x, y));
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    int ix, iy;
    // The third point is finite, though just below the largest float (about 3.4028e38), and must
    // be refused as well.
    for (const MPoint& p : {MPoint(nan, 0, 0), MPoint(0, inf, 0), MPoint(3.4e38, 3.4e38, 0)})
        EXPECT_FALSE(view.worldToView(p, ix, iy)) << p.x << " " << p.y;
}

TEST_F(ViewTest, WorldToViewAgreesWithDrawnPixels) {
    reze::Ui& ui = reze::Ui::get();
    const MPoint a(0, 0, 0), b(3, 2, -1), c(-4, 1, 2);
    // The drawer refers to a, b and c in this test's frame, so the refresh that runs it must come
    // before the test returns.
    ui.drawers.push_back([&](reze::View&) {
        drawMarker(a, 0.2, 1, 0, 0);
        drawMarker(b, 0.2, 0, 1, 0);
        drawMarker(c, 0.2, 0, 0, 1);
    });
    ASSERT_TRUE(view.refresh(false, true));
    auto px = pixels();
    const MPoint pts[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        int x, y;
        ASSERT_TRUE(view.worldToView(pts[i], x, y));
        // Marker i is drawn with only colour channel i at full strength, so byte i of its pixel
        // tells which marker was hit: 0 red, 1 green, 2 blue.
        const unsigned char* p = at(px, x, y);
        // Port origin is bottom-left: the marker sits exactly on the reported pixel.
        EXPECT_EQ(p[i], 255) << "marker " << i << " at " << x << "," << y;
        // The ray back through that pixel passes the point within a pixel's width.
        MPoint n, f;
        ASSERT_TRUE(view.viewToWorld((short)x, (short)y, n, f));
        MVector d = (f - n).normal();
        MVector toP = pts[i] - n;
        // Taking away the part of toP along the ray leaves the perpendicular distance. This needs
        // d at unit length, hence normal() above.
        double off = (toP - d * (toP * d)).length();
        EXPECT_LT(off, 0.1) << "marker " << i;
    }
    // The background stays untouched far from the markers.
    const unsigned char* corner = at(px, 2, 2);
    EXPECT_EQ(corner[0], (unsigned char)std::lround(ui.background[0] * 255));
}

TEST_F(ViewTest, DepthBufferAndMatricesFollowTheCamera) {
    reze::Ui& ui = reze::Ui::get();
    ui.drawers.push_back([&](reze::View&) { drawMarker(MPoint(0, 0, 0), 0.5, 1, 1, 1); });
    ASSERT_TRUE(view.refresh());
    // One float a pixel, and the size passed below counts floats, not bytes.
    std::vector<float> depth((size_t)view.portWidth() * view.portHeight());
    ASSERT_TRUE(view.readDepthBuffer(depth.data(), (unsigned int)depth.size()));
    // Row 240, column 320 is the middle of the port, where the marker at the origin was drawn; row
    // 5, column 5 below shows the cleared depth of exactly 1.
    EXPECT_LT(depth[240 * 640 + 320], 1.0f);
    EXPECT_FLOAT_EQ(depth[5 * 640 + 5], 1.0f);
    // GL's own matrices after beginGL are the view's.
    MMatrix proj, mv;
    ASSERT_TRUE(view.projectionMatrix(proj));
    ASSERT_TRUE(view.modelViewMatrix(mv));
    ASSERT_TRUE(view.beginGL());
    double glp[16], glmv[16];
    // The matrices are read between beginGL and endGL, while the view's own are loaded.
    reze::gl().GetDoublev(GL_PROJECTION_MATRIX, glp);
    reze::gl().GetDoublev(GL_MODELVIEW_MATRIX, glmv);
    view.endGL();
    for (int i = 0; i < 16; ++i) {
        // Both sides keep the same element order, so no transpose is needed: element 13 is row 3,
        // column 1.
        EXPECT_NEAR(glp[i], proj.matrix[i / 4][i % 4], 1e-6);
        EXPECT_NEAR(glmv[i], mv.matrix[i / 4][i % 4], 1e-6);
    }
    EXPECT_FALSE(view.readColorBuffer(nullptr, 0));
    std::vector<unsigned char> small(16);
    // Sixteen bytes hold four pixels, far fewer than the port has, so the read must fail instead
    // of filling part of the buffer.
    EXPECT_FALSE(view.readColorBuffer(small.data(), (unsigned int)small.size()));
}

TEST_F(ViewTest, WidgetIsARealQtWidgetOfThePortSize) {
    QWidget* w = view.widget(&st);
    ASSERT_TRUE(st);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->width(), view.portWidth());
    EXPECT_EQ(w->height(), view.portHeight());
    w->resize(320, 200);
    // The port has the new size straight after resize(), with no turn of the event loop between.
    EXPECT_EQ(view.portWidth(), 320);
    EXPECT_EQ(view.portHeight(), 200);
    ASSERT_TRUE(view.refresh());
    short x, y;
    ASSERT_TRUE(view.worldToView(MPoint(0, 0, 0), x, y));
    EXPECT_NEAR(x, 160, 1);
    EXPECT_NEAR(y, 100, 1);
}

}  // namespace

namespace {

TEST_F(ViewTest, CamerasAreSceneNodesThatTheViewFollows) {
    MDagPath cam;
    ASSERT_TRUE(view.getCamera(cam));
    MFnCamera fn(cam, &st);
    ASSERT_TRUE(st);
    EXPECT_FALSE(fn.isOrtho());
    MPoint eye = fn.eyePoint(MSpace::kWorld);
    EXPECT_NEAR(eye.x, 28, 1e-9);
    EXPECT_NEAR(eye.y, 21, 1e-9);
    // Looking at the origin, with up perpendicular to the view and right = view x up.
    MVector toOrigin = (MPoint(0, 0, 0) - eye).normal();
    EXPECT_TRUE(fn.viewDirection(MSpace::kWorld).isEquivalent(toOrigin, 1e-9));
    EXPECT_NEAR(fn.upDirection(MSpace::kWorld) * toOrigin, 0.0, 1e-9);
    EXPECT_TRUE(fn.centerOfInterestPoint(MSpace::kWorld).isEquivalent(MPoint(0, 0, 0), 1e-6));
    double hfov, vfov;
    ASSERT_TRUE(fn.getPortFieldOfView(640, 480, hfov, vfov));
    // Port width and height go with the tangents of the half angles, not with the angles
    // themselves, so the tangents are what must have the ratio 4 to 3.
    EXPECT_NEAR(std::tan(hfov / 2) / std::tan(vfov / 2), 640.0 / 480.0, 1e-9);
    double l, r, b, t;
    ASSERT_TRUE(fn.getViewingFrustum(2.0, l, r, b, t));
    // The half width matches the 640 by 480 field of view although the aspect here is 2: the
    // aspect changes only the height, which becomes r / 2.
    EXPECT_NEAR(r, fn.nearClippingPlane() * std::tan(hfov / 2), 1e-12);
    EXPECT_NEAR(t, r / 2.0, 1e-12);
    EXPECT_DOUBLE_EQ(l, -r);
    EXPECT_FALSE(fn.getPortFieldOfView(0, 480, hfov, vfov));

    // Moving the camera's transform moves what the view shows.
    MFnDependencyNode xf(cam.transform());
    // The eye goes from x 28 to 38 and keeps its direction, so the point ten units along x takes
    // the origin's place in mid-port.
    xf.findPlug("translateX").setValue(38.0);
    short x, y;
    ASSERT_TRUE(view.worldToView(MPoint(10, 0, 0), x, y));
    EXPECT_NEAR(x, 320, 1);

    // An orthographic camera: the frustum is the ortho width whatever the near plane.
    ASSERT_NE(reze::Ui::get().camera("top"), nullptr);
    MDagPath top = reze::Ui::get().camera("top")->shape;
    EXPECT_STREQ(top.partialPathName().asChar(), "topShape");
    MFnCamera ortho(top);
    EXPECT_TRUE(ortho.isOrtho());
    ASSERT_TRUE(ortho.getViewingFrustum(1.5, l, r, b, t));
    // Half the ortho width is 15, and the aspect of 1.5 gives a half height of 15 / 1.5 = 10.
    EXPECT_DOUBLE_EQ(r, 15.0);
    EXPECT_DOUBLE_EQ(t, 10.0);
    EXPECT_TRUE(ortho.viewDirection(MSpace::kWorld).isEquivalent(MVector(0, -1, 0), 1e-9));
    EXPECT_TRUE(ortho.upDirection(MSpace::kWorld).isEquivalent(MVector(0, 0, -1), 1e-9));
    ASSERT_TRUE(view.setCamera(top));
    // Looking down with up along -z, x runs right and z runs down the port. 7.5 is half of the
    // half width 15, so x is 480; z = 5 lies 5 / 11.25 * 240, about 107 rows, below the middle, so
    // y is about 133.
    ASSERT_TRUE(view.worldToView(MPoint(7.5, 0, 5), x, y));
    EXPECT_NEAR(x, 320 + 320 / 2, 1);
    EXPECT_NEAR(y, 240 - 5.0 / 11.25 * 240, 1);   // half height 15 / (640 / 480)
}

}  // namespace

namespace {

TEST_F(ViewTest, CamerasComeBackAfterANewScene) {
    MDagPath cam;
    ASSERT_TRUE(view.getCamera(cam));
    reze::MelValue r;
    // Deleting the transform takes the camera shape with it, so the view has no camera path to
    // give.
    ASSERT_TRUE(host->mel().execute("delete persp", r));
    EXPECT_FALSE(view.getCamera(cam));
    // The view keeps looking where it looked until the scene gives it a camera again.
    short x, y;
    EXPECT_TRUE(view.worldToView(MPoint(0, 0, 0), x, y));
    // Only the message is sent, no new scene is made: the message alone must bring the camera
    // back, at its starting place.
    host->messages().fireScene(MSceneMessage::kAfterNew);
    ASSERT_TRUE(view.getCamera(cam));
    EXPECT_STREQ(cam.partialPathName().asChar(), "perspShape");
    EXPECT_TRUE(MFnCamera(cam).eyePoint(MSpace::kWorld).isEquivalent(MPoint(28, 21, 28), 1e-9));
}

}  // namespace
