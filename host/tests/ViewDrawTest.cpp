// What views draw: meshes where the camera says, plug-in shapes through their UI's requests,
// locators through their draw; the view written to PNG; tool contexts fed by mouse events.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <reze/M3dView.h>
#include <reze/MFnDagNode.h>
#include <reze/MGlobal.h>
#include <reze/MSelectionList.h>
#include <reze/MFnMesh.h>
#include <reze/MImage.h>
#include <reze/MIntArray.h>
#include <reze/MPointArray.h>
#include <reze/MPxContext.h>
#include <reze/MPxContextCommand.h>
#include "core/Commands.h"
#include "core/Host.h"
#include "testing/HostSession.h"
#include "testing/ViewEvents.h"
#include "ui/Views.h"

namespace {

using reze::testing::HostSession;
using reze::testing::Line;

class ViewDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.loadPlugin(REZE_VIEW_TEST_PLUGIN)) << s.lastError();
        view = M3dView::active3dView();
    }
    // A square in the plane y = 0 of side 2a around (cx, cz), under its own transform.
    MObject square(double cx, double cz, double a) {
        MPointArray pts;
        pts.append(MPoint(cx - a, 0, cz + a));
        pts.append(MPoint(cx + a, 0, cz + a));
        pts.append(MPoint(cx + a, 0, cz - a));
        pts.append(MPoint(cx - a, 0, cz - a));
        MIntArray counts, connects;
        counts.append(4);
        for (int i : {0, 1, 2, 3}) connects.append(i);
        MStatus st;
        MObject t = MFnMesh().create(4, 1, pts, counts, connects, MObject::kNullObj, &st);
        EXPECT_TRUE(st);
        return t;
    }
    std::vector<unsigned char> pixels() {
        view.refresh(false, true);
        std::vector<unsigned char> px((size_t)view.portWidth() * view.portHeight() * 4);
        EXPECT_TRUE(view.readColorBuffer(px.data(), (unsigned int)px.size()));
        return px;
    }
    const unsigned char* at(const std::vector<unsigned char>& px, int x, int y) {
        return &px[((size_t)y * view.portWidth() + x) * 4];
    }
    const unsigned char* atWorld(const std::vector<unsigned char>& px, const MPoint& p) {
        int x = -1, y = -1;
        EXPECT_TRUE(view.worldToView(p, x, y));
        EXPECT_TRUE(x >= 0 && y >= 0 && x < view.portWidth() && y < view.portHeight());
        return at(px, x, y);
    }
    static bool isBackground(const unsigned char* p) {
        float* bg = reze::Ui::get().background;
        return std::abs(p[0] - bg[0] * 255) < 2 && std::abs(p[1] - bg[1] * 255) < 2 && std::abs(p[2] - bg[2] * 255) < 2;
    }
    int countInfo(const std::string& text) {
        int n = 0;
        for (auto& l : s.lines(Line::kInfo))
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }

    HostSession s;
    M3dView view;
};

TEST_F(ViewDrawTest, PluginLoadsWithGLContextAndQtApplication) {
    EXPECT_TRUE(s.saw(Line::kInfo, "GL at load: "));
    EXPECT_FALSE(s.saw(Line::kInfo, "OpenGL is not supported."));
    EXPECT_TRUE(s.saw(Line::kInfo, "Qt at load"));
}

TEST_F(ViewDrawTest, MeshIsDrawnWhereTheCameraSaysAndWrittenToPng) {
    square(0, 0, 1.0);
    auto px = pixels();
    // Inside the square, shaded; just outside its corners, the background.
    EXPECT_FALSE(isBackground(atWorld(px, MPoint(0, 0, 0))));
    EXPECT_FALSE(isBackground(atWorld(px, MPoint(0.8, 0, -0.8))));
    EXPECT_TRUE(isBackground(atWorld(px, MPoint(1.6, 0, 1.6))));
    EXPECT_TRUE(isBackground(atWorld(px, MPoint(-1.6, 0, 0))));
    // Hidden meshes are not drawn; neither when the view's mask leaves meshes out.
    MObject t = square(6, 0, 1.0);
    px = pixels();
    EXPECT_FALSE(isBackground(atWorld(px, MPoint(6, 0, 0))));
    MFnDependencyNode(t).findPlug("visibility").setValue(false);
    px = pixels();
    EXPECT_TRUE(isBackground(atWorld(px, MPoint(6, 0, 0))));
    view.setObjectDisplay(M3dView::kDisplayEverything & ~M3dView::kDisplayMeshes);
    px = pixels();
    EXPECT_TRUE(isBackground(atWorld(px, MPoint(0, 0, 0))));
    view.setObjectDisplay(M3dView::kDisplayEverything);

    // The host command writes the same picture, top row first in the file.
    std::string file = ::testing::TempDir() + "view_mesh_" + std::to_string(getpid()) + ".png";
    std::string result;
    ASSERT_TRUE(s.mel("writeViewImage \"" + file + "\"", &result)) << s.lastError();
    MImage img;
    ASSERT_TRUE(img.readFromFile(file.c_str()));
    unsigned int w = 0, h = 0;
    img.getSize(w, h);
    EXPECT_EQ((int)w, view.portWidth());
    EXPECT_EQ((int)h, view.portHeight());
    px = pixels();
    int x, y;
    ASSERT_TRUE(view.worldToView(MPoint(0, 0, 0), x, y));
    const unsigned char* fromFile = img.pixels() + ((size_t)y * w + x) * 4;
    const unsigned char* fromView = at(px, x, y);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(fromFile[c], fromView[c]);
    std::remove(file.c_str());
    EXPECT_FALSE(s.mel("writeViewImage"));
    EXPECT_FALSE(s.mel("writeViewImage -view 3 \"x.png\""));
}

TEST_F(ViewDrawTest, LocatorsAndShapesDrawThroughTheirHooks) {
    MStatus st;
    // Created first, drawn last: it is transparent.
    ASSERT_FALSE(MFnDagNode().create("testGlassLocator", "glassShape1", MObject::kNullObj, &st).isNull());
    MObject locT = MFnDagNode().create("testLocator", "locShape1", MObject::kNullObj, &st);
    ASSERT_TRUE(st);
    ASSERT_FALSE(MFnDagNode().create("testShape", "shapeShape1", MObject::kNullObj, &st).isNull());
    // The locator's transform moves it; the shape stays at the origin.
    std::string locXf = MFnDagNode(locT).name().asChar();
    ASSERT_TRUE(s.mel("setAttr " + locXf + ".translateX 5")) << locXf << ": " << s.lastError();
    s.clearJournal();
    auto px = pixels();
    const unsigned char* loc = atWorld(px, MPoint(5, 0, 0));
    EXPECT_EQ(loc[0], 255);
    EXPECT_EQ(loc[1], 0);
    const unsigned char* shapeA = atWorld(px, MPoint(0, 0, 0));
    EXPECT_EQ(shapeA[1], 255);
    EXPECT_EQ(shapeA[0], 0);
    const unsigned char* shapeB = atWorld(px, MPoint(0, 2, 0));
    EXPECT_EQ(shapeB[2], 255);
    // One request pass, then the draws in queue order with the requests' own styles.
    auto info = s.lines(Line::kInfo);
    std::vector<std::string> shapeLines;
    for (auto& l : info)
        if (l.find("testShapeUI") != std::string::npos) shapeLines.push_back(l);
    ASSERT_EQ(shapeLines.size(), 3u);
    EXPECT_NE(shapeLines[0].find("requests with shape"), std::string::npos);
    EXPECT_NE(shapeLines[1].find("draw 7 style 2"), std::string::npos);
    EXPECT_NE(shapeLines[2].find("draw 9 style 3"), std::string::npos);
    EXPECT_EQ(countInfo("testLocator draw style 2 status 2"), 1);
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info.back().find("glass draw") != std::string::npos, true) << info.back();
    // The draw info's projection stays while the camera stays, and changes when it orbits.
    s.clearJournal();
    pixels();
    EXPECT_EQ(countInfo("requests with shape same view"), 1);
    MDagPath cam;
    ASSERT_TRUE(view.getCamera(cam));
    MFnDependencyNode(cam.transform()).findPlug("rotateY").setValue(0.9);
    s.clearJournal();
    pixels();
    EXPECT_EQ(countInfo("requests with shape new view"), 1);
    MFnDependencyNode(cam.transform()).findPlug("rotateY").setValue(M_PI / 4);
    // Selected, the locator draws as the lead object.
    ASSERT_TRUE(s.mel("select -r " + locXf));
    s.clearJournal();
    pixels();
    EXPECT_EQ(countInfo("testLocator draw style 2 status 8"), 1);
    // Without the locator bit in the view's mask, no locator draw.
    view.setObjectDisplay(M3dView::kDisplayEverything & ~M3dView::kDisplayLocators);
    s.clearJournal();
    pixels();
    EXPECT_EQ(countInfo("testLocator draw"), 0);
    EXPECT_EQ(countInfo("testShapeUI draw"), 2);
    // The UI object goes with its node.
    ASSERT_TRUE(s.mel("delete shapeShape1")) << s.lastError();
    s.clearJournal();
    pixels();
    EXPECT_EQ(countInfo("testShapeUI"), 0);
}

// A plug-in's shape and locator draws see the view's head light switched on, as the view's own
// mesh draw does (a plug-in that draws lit with its own material needs nothing more), whether a
// lit mesh was drawn before them or not.
TEST_F(ViewDrawTest, ShapeAndLocatorDrawsSeeTheViewsLight) {
    MStatus st;
    ASSERT_FALSE(MFnDagNode().create("testLocator", "locShape1", MObject::kNullObj, &st).isNull());
    ASSERT_FALSE(MFnDagNode().create("testShape", "shapeShape1", MObject::kNullObj, &st).isNull());
    for (bool withMesh : {false, true}) {
        SCOPED_TRACE(withMesh ? "after a mesh" : "alone");
        if (withMesh) square(0, 0, 1);
        s.clearJournal();
        pixels();
        EXPECT_EQ(countInfo("testShapeUI draw 7 style 2 light0 on 0.80 0.80 0.80"), 1);
        EXPECT_EQ(countInfo("testShapeUI draw 9 style 3 light0 on 0.80 0.80 0.80"), 1);
        EXPECT_EQ(countInfo("testLocator draw style 2 status 2 light0 on 0.80 0.80 0.80"), 1);
    }
}

// When only a locator moved (a brush ring following the pointer), the view's redraw puts back the
// kept picture of the meshes and shapes, depths and all, and draws the locators over it: no shape
// is drawn again, and the picture is the one a full draw makes. A change to a shape draws it again.
TEST_F(ViewDrawTest, AMovedLocatorDrawsOverTheKeptPictureOfTheShapes) {
    MStatus st;
    square(0, 0, 1.5);
    ASSERT_FALSE(MFnDagNode().create("testShape", "shapeShape1", MObject::kNullObj, &st).isNull());
    MObject locT = MFnDagNode().create("testLocator", "locShape1", MObject::kNullObj, &st);
    ASSERT_TRUE(st);
    const std::string locXf = MFnDagNode(locT).name().asChar();
    // Half under the mesh: the kept depths must hide that half.
    ASSERT_TRUE(s.mel("setAttr " + locXf + ".translate 1.4 -0.01 0"));
    reze::View& v = *reze::Ui::get().activeView();
    // (A mesh's buffers are made at its first draw: the second is the one to keep.)
    view.refresh(false, true);
    view.refresh(false, true);
    for (double x : {1.0, 1.6, 2.2}) {
        ASSERT_TRUE(s.mel("setAttr " + locXf + ".translateX " + std::to_string(x)));
        // A picture of another size drawn meanwhile leaves the views' depths as it likes.
        std::vector<unsigned char> small;
        ASSERT_TRUE(reze::Ui::get().renderImage(reze::Ui::get().camera("top"), 32, 32, small));
        s.clearJournal();
        EXPECT_EQ(reze::Ui::get().redrawChanged(), 1);
        EXPECT_EQ(countInfo("testShapeUI"), 0) << x;
        EXPECT_EQ(countInfo("testLocator draw"), 1) << x;
        const std::vector<unsigned char> over = v.surface.pixels;
        view.refresh(false, true);
        EXPECT_TRUE(over == v.surface.pixels) << "the locator over the kept picture at x = " << x;
    }
    ASSERT_TRUE(s.mel("setAttr shapeShape1.open 1"));
    s.clearJournal();
    EXPECT_EQ(reze::Ui::get().redrawChanged(), 1);
    EXPECT_EQ(countInfo("testShapeUI draw"), 2);
}

TEST_F(ViewDrawTest, UnloadingThePluginWithItsShapeDrawnIsSafe) {
    MStatus st;
    ASSERT_FALSE(MFnDagNode().create("testShape", "shapeShape1", MObject::kNullObj, &st).isNull());
    ASSERT_FALSE(MFnDagNode().create("testLocator", "locShape1", MObject::kNullObj, &st).isNull());
    pixels();
    EXPECT_EQ(countInfo("testShapeUI draw"), 2);
    // With its nodes in the scene the plug-in stays; the shape's UI is made again and draws on.
    EXPECT_FALSE(s.unloadPlugin("rezeViewTestPlugin"));
    s.clearJournal();
    pixels();
    EXPECT_EQ(countInfo("testShapeUI requests with shape new view"), 1);
    EXPECT_EQ(countInfo("testShapeUI draw"), 2);
    // Without them it goes, and nothing of it is drawn any more.
    ASSERT_TRUE(s.mel("delete shapeShape1 locShape1")) << s.lastError();
    ASSERT_TRUE(s.unloadPlugin("rezeViewTestPlugin")) << s.lastError();
    s.clearJournal();
    pixels();
    EXPECT_EQ(countInfo("testShapeUI"), 0);
    EXPECT_EQ(countInfo("testLocator"), 0);
}

// The pen is a pointer too: touching, moving and lifting it press, drag and release the current
// tool, with the pen's position and modifiers; a hover before the touch drags nothing.
TEST_F(ViewDrawTest, ContextReceivesPressDragReleaseFromThePen) {
    using reze::testing::Tablet;
    ASSERT_TRUE(s.mel("testContextCmd penTool; setToolTo penTool")) << s.lastError();
    s.clearJournal();
    reze::testing::sendTablet(Tablet::Move, 5, 5, 0.0, Qt::NoButton);
    reze::testing::sendTablet(Tablet::Press, 100, 50, 0.3, Qt::LeftButton, Qt::ShiftModifier);
    reze::testing::sendTablet(Tablet::Move, 110, 60, 0.6);
    reze::testing::sendTablet(Tablet::Release, 110, 60, 0.0);
    std::vector<std::string> seen;
    for (auto& l : s.lines(Line::kInfo))
        if (l.find("testContext") != std::string::npos) seen.push_back(l);
    const std::vector<std::string> want = {"testContext press 100 50 left shift", "testContext drag 110 60 left",
                                           "testContext release 110 60 left"};
    ASSERT_EQ(seen.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NE(seen[i].find(want[i]), std::string::npos) << seen[i];
    ASSERT_TRUE(s.mel("setToolTo selectSuperContext"));
}

TEST_F(ViewDrawTest, ContextReceivesPressDragReleaseFromMouseEvents) {
    using reze::testing::Mouse;
    std::string name;
    ASSERT_TRUE(s.mel("testContextCmd myTool", &name)) << s.lastError();
    EXPECT_EQ(name, "myTool");
    std::string r;
    ASSERT_TRUE(s.mel("testContextCmd -exists myTool", &r));
    EXPECT_EQ(r, "1");
    ASSERT_TRUE(s.mel("testContextCmd -e -title \"Edited\" myTool"));
    ASSERT_TRUE(s.mel("testContextCmd -q -title myTool", &r));
    EXPECT_EQ(r, "Edited");
    ASSERT_TRUE(s.mel("currentCtx", &r));
    EXPECT_EQ(r, "selectSuperContext");
    s.clearJournal();
    ASSERT_TRUE(s.mel("setToolTo myTool"));
    ASSERT_TRUE(s.mel("currentCtx", &r));
    EXPECT_EQ(r, "myTool");
    ASSERT_TRUE(s.mel("contextInfo -q -c myTool", &r));
    EXPECT_EQ(r, "testContext");
    ASSERT_TRUE(s.mel("contextInfo -q -t myTool", &r));
    EXPECT_EQ(r, "Edited");
    ASSERT_TRUE(s.mel("contextInfo -ex nothing", &r));
    EXPECT_EQ(r, "0");
    EXPECT_FALSE(s.mel("contextInfo -q -c nothing"));
    EXPECT_FALSE(s.mel("setToolTo nothing"));

    // A move before any press is no drag; press, moves, release arrive in order, with port
    // coordinates, buttons and modifiers; a move after the release is no drag either.
    reze::testing::sendMouse(Mouse::Move, 5, 5);
    reze::testing::sendMouse(Mouse::Press, 100, 50, Qt::LeftButton, Qt::ShiftModifier);
    reze::testing::sendMouse(Mouse::Move, 110, 60, Qt::LeftButton, Qt::ShiftModifier);
    reze::testing::sendMouse(Mouse::Move, 120, 70, Qt::LeftButton);
    reze::testing::sendMouse(Mouse::Release, 120, 70, Qt::LeftButton, Qt::ControlModifier);
    reze::testing::sendMouse(Mouse::Move, 130, 80);
    std::vector<std::string> seen;
    for (auto& l : s.lines(Line::kInfo))
        if (l.find("testContext") != std::string::npos) seen.push_back(l);
    std::vector<std::string> want = {"testContext setup",           "testContext press 100 50 left shift",
                                     "testContext drag 110 60 left shift", "testContext drag 120 70 left",
                                     "testContext release 120 70 left ctrl"};
    ASSERT_EQ(seen.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NE(seen[i].find(want[i]), std::string::npos) << seen[i];

    // Entering the view is the context's region enter.
    s.clearJournal();
    reze::testing::sendEnter();
    EXPECT_EQ(countInfo("testContext enter"), 1);

    // A middle-button press carries the middle-button modifier.
    s.clearJournal();
    reze::testing::sendMouse(Mouse::Press, 10, 10, Qt::MiddleButton);
    reze::testing::sendMouse(Mouse::Release, 10, 10, Qt::MiddleButton);
    EXPECT_EQ(countInfo("testContext press 10 10 middle mmb"), 1);

    // Switching tools cleans the old one up first.
    s.clearJournal();
    ASSERT_TRUE(s.mel("setToolTo selectSuperContext"));
    EXPECT_EQ(countInfo("testContext cleanup"), 1);
    reze::testing::sendMouse(Mouse::Press, 10, 10);
    reze::testing::sendMouse(Mouse::Release, 10, 10);
    EXPECT_EQ(countInfo("testContext press"), 0);

    // Unloading the plug-in while its tool is current cleans the tool up first.
    ASSERT_TRUE(s.mel("setToolTo myTool"));
    s.clearJournal();
    ASSERT_TRUE(s.unloadPlugin("rezeViewTestPlugin")) << s.lastError();
    EXPECT_EQ(countInfo("testContext cleanup"), 1);
    ASSERT_TRUE(s.mel("currentCtx", &r));
    EXPECT_EQ(r, "selectSuperContext");
}

// A tool current when the session ends is cleaned up while the session's views still stand: its
// clean-up may draw, with what it made in their GL context, instead of making new views over a
// new context.
bool* g_viewsAtCleanup = nullptr;
struct ViewsAtCleanup : MPxContext {
    void toolOffCleanup() override {
        if (g_viewsAtCleanup) *g_viewsAtCleanup = reze::Ui::instance() != nullptr;
    }
};
struct ViewsAtCleanupCmd : MPxContextCommand {
    static void* creator() { return new ViewsAtCleanupCmd; }
    MPxContext* makeObj() override { return new ViewsAtCleanup; }
};

TEST(SessionEnd, TheCurrentToolEndsWhileTheViewsStand) {
    bool viewsStood = false;
    g_viewsAtCleanup = &viewsStood;
    {
        HostSession s;
        ASSERT_TRUE(s.host().commands().registerCommand("viewsAtCleanupCmd", ViewsAtCleanupCmd::creator, nullptr, true,
                                                        nullptr));
        M3dView::active3dView();
        ASSERT_TRUE(s.mel("viewsAtCleanupCmd probe; setToolTo probe")) << s.lastError();
    }
    g_viewsAtCleanup = nullptr;
    EXPECT_TRUE(viewsStood);
}

}  // namespace

