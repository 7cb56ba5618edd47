// Meshes drawn from the buffers the views keep: the same picture as polygon by polygon, a mesh
// drawn anew when it changes and not rebuilt when it is only evaluated again; and a refresh
// without force leaving a view whose picture already shows the scene; a buffer whose storage the
// driver fails deleted, and the picture drawn polygon by polygon.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <set>
#include <string>
#include <vector>
#include <reze/M3dView.h>
#include <reze/MColorArray.h>
#include <reze/MDagPath.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include <reze/MImage.h>
#include <reze/MIntArray.h>
#include <reze/MPointArray.h>
#include <reze/MSelectionList.h>
#include "testing/HostSession.h"
#include "ui/GLApi.h"
#include "ui/MeshBuffers.h"
#include "ui/Views.h"

namespace {

using reze::testing::HostSession;
namespace meshbuffers = reze::meshbuffers;

// The table as loaded, for the stand-ins below to call through, and the buffer names made and
// not yet deleted.
reze::GLApi g_real;
std::set<GLuint> g_live;

class ViewMeshBuffersTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = M3dView::active3dView();
        // A sphere with every point moved off it (no quad stays planar), and beside it a mesh of
        // a pentagon, a concave hexagon and a triangle.
        ASSERT_TRUE(s.mel("polySphere -n ball -r 1 -sx 24 -sy 18")) << s.lastError();
        ASSERT_TRUE(shapeOf("ballShape", ball));
        MFnMesh fn(ball);
        MPointArray pts;
        ASSERT_TRUE(fn.getPoints(pts));
        for (unsigned i = 0; i < pts.length(); ++i) {
            const double bump = 1.0 + 0.08 * std::sin(12.9898 * i) * std::cos(78.233 * i);
            pts[i] = MPoint(pts[i].x * bump, pts[i].y * bump, pts[i].z * bump);
        }
        ASSERT_TRUE(fn.setPoints(pts));
        MPointArray flat;
        for (auto p : {MPoint(1.2, 0, 0), MPoint(1.8, 0.1, 0), MPoint(2.0, 0.6, 0.2), MPoint(1.5, 0.9, 0),
                       MPoint(1.1, 0.5, -0.3), MPoint(1.2, -1.0, 0), MPoint(2.0, -1.0, 0.1), MPoint(2.0, -0.3, 0),
                       MPoint(1.7, -0.7, 0.4), MPoint(1.4, -0.3, 0), MPoint(1.2, -0.4, 0.2)})
            flat.append(p);
        MIntArray counts, connects;
        for (int c : {5, 6}) counts.append(c);
        for (int v : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) connects.append(v);
        counts.append(3);
        for (int v : {0, 4, 10}) connects.append(v);
        MStatus st;
        MFnMesh().create(11, 3, flat, counts, connects, MObject::kNullObj, &st);
        ASSERT_TRUE(st);
        ASSERT_TRUE(s.mel("setAttr persp.translate 0.4 0.1 3.6; setAttr persp.rotate -2 4 0")) << s.lastError();
    }
    void TearDown() override {
        meshbuffers::setKeepBuffers(true);
        if (g_real.loaded) reze::gl() = g_real;
    }

    bool shapeOf(const char* name, MObject& out) {
        MSelectionList list;
        return list.add(name) && list.getDependNode(0, out);
    }
    reze::View& v() { return *reze::Ui::get().activeView(); }
    std::vector<unsigned char> read() {
        std::vector<unsigned char> px((size_t)view.portWidth() * view.portHeight() * 4);
        EXPECT_TRUE(view.readColorBuffer(px.data(), (unsigned int)px.size()));
        return px;
    }
    std::vector<unsigned char> drawn(bool keep) {
        meshbuffers::setKeepBuffers(keep);
        EXPECT_TRUE(view.refresh(false, true));
        return read();
    }
    // The picture polygon by polygon and from the buffers: the same bytes (at most `levels` apart,
    // for colours a vertex array hands on as bytes, which the renderer may round unlike a colour
    // given by itself).
    void expectSamePicture(const std::string& where, int levels = 0) {
        const std::vector<unsigned char> each = drawn(false), kept = drawn(true);
        size_t differ = 0, background = 0;
        for (size_t i = 0; i < each.size(); ++i) differ += std::abs(int(each[i]) - int(kept[i])) > levels;
        for (size_t i = 0; i < each.size(); i += 4) background += each[i] == each[0] && each[i + 1] == each[1];
        EXPECT_EQ(differ, 0u) << where;
        EXPECT_LT(background, each.size() / 4) << where << ": the meshes are in view";
    }

    HostSession s;
    M3dView view;
    MObject ball;
};

TEST_F(ViewMeshBuffersTest, BuffersDrawThePicturePolygonByPolygonGives) {
    expectSamePicture("shaded");
    // Selected: the lead colour of the wireframe.
    ASSERT_TRUE(s.mel("select -r ball"));
    ASSERT_TRUE(view.setDisplayStyle(M3dView::kWireFrame));
    expectSamePicture("wireframe");
    ASSERT_TRUE(view.setDisplayStyle(M3dView::kGouraudShaded));
    // From inside the ball: polygons cut by the near plane.
    ASSERT_TRUE(s.mel("setAttr persp.translate 0.1 0.05 0.3"));
    expectSamePicture("shaded, from inside");
    ASSERT_TRUE(view.setDisplayStyle(M3dView::kWireFrame));
    expectSamePicture("wireframe, from inside");
}

// With the current colour set shown, each face-vertex a colour of its own (every point's corners
// differ) or some left without one; then with a file texture through the UVs (split at the
// sphere's seam).
TEST_F(ViewMeshBuffersTest, ColoursAndTexturesDrawThePicturePolygonByPolygonGives) {
    MFnMesh fn(ball);
    MString set("paint");
    ASSERT_TRUE(fn.createColorSetDataMesh(set));
    ASSERT_TRUE(fn.setCurrentColorSetName(set));
    MColorArray colors;
    MIntArray ids;
    for (int i = 0; i < fn.numFaceVertices(); ++i) {
        colors.append(MColor(float(i % 7) / 6.0f, float(i % 5) / 4.0f, float(i % 3) / 2.0f));
        ids.append(i % 11 == 0 ? -1 : i);
    }
    ASSERT_TRUE(fn.setColors(colors, &set));
    ASSERT_TRUE(fn.assignColors(ids, &set));
    ASSERT_TRUE(s.mel("setAttr ballShape.displayColors 1"));
    expectSamePicture("colour set", 1);
    ASSERT_TRUE(view.setDisplayStyle(M3dView::kWireFrame));
    expectSamePicture("colour set, wireframe");
    ASSERT_TRUE(view.setDisplayStyle(M3dView::kGouraudShaded));

    const std::string file = ::testing::TempDir() + "buffers_texture_" + std::to_string(getpid()) + ".png";
    MImage img;
    ASSERT_TRUE(img.create(32, 16, 4, MImage::kByte));
    for (unsigned i = 0; i < 32 * 16; ++i) {
        unsigned char* p = img.pixels() + 4 * i;
        p[0] = (unsigned char)(8 * (i % 32)), p[1] = (unsigned char)(16 * (i / 32)), p[2] = 90, p[3] = 255;
    }
    ASSERT_TRUE(img.writeToFile(file.c_str(), "png"));
    ASSERT_TRUE(s.mel("setAttr ballShape.displayColors 0; createAndAssignShader lambert ball; createNode file -n tex; "
                      "setAttr -type \"string\" tex.fileTextureName \"" + file +
                      "\"; connectAttr tex.outColor lambert1.color"))
        << s.lastError();
    expectSamePicture("texture");
    std::remove(file.c_str());
}

TEST_F(ViewMeshBuffersTest, ChangedMeshIsDrawnAnewAndAnUnchangedOneFromItsBuffers) {
    const std::vector<unsigned char> before = drawn(true);
    const unsigned long builds = meshbuffers::builds();
    // Evaluated again to the same points, a new value: nothing is built.
    MFnMesh fn(ball);
    MPoint p;
    ASSERT_TRUE(fn.getPoint(40, p));
    ASSERT_TRUE(fn.setPoint(40, p));
    EXPECT_EQ(drawn(true), before);
    EXPECT_EQ(meshbuffers::builds(), builds);
    // A point moved: built again, the picture of the moved mesh.
    ASSERT_TRUE(fn.setPoint(40, MPoint(p.x * 1.6, p.y * 1.6, p.z * 1.6)));
    const std::vector<unsigned char> moved = drawn(true);
    EXPECT_EQ(meshbuffers::builds(), builds + 1);
    EXPECT_NE(moved, before);
    // Hidden, its buffers go; shown again, they are made again.
    ASSERT_TRUE(s.mel("setAttr ball.visibility 0"));
    drawn(true);
    ASSERT_TRUE(s.mel("setAttr ball.visibility 1"));
    EXPECT_EQ(drawn(true), moved);
    EXPECT_EQ(meshbuffers::builds(), builds + 2);
    EXPECT_EQ(drawn(false), moved);
}

TEST_F(ViewMeshBuffersTest, RefreshWithoutForceLeavesAnUpToDatePicture) {
    ASSERT_TRUE(view.refresh(false, true));
    const std::vector<unsigned char> first = read();
    unsigned long draws = v().draws;
    auto refreshed = [&](bool force) {
        EXPECT_TRUE(view.refresh(false, force));
        const bool drew = v().draws != draws;
        draws = v().draws;
        return drew;
    };
    EXPECT_FALSE(refreshed(false));
    EXPECT_TRUE(refreshed(true));
    // The mesh evaluated again to the same points, the selection of a shaded mesh unchanged.
    MFnMesh fn(ball);
    MPoint p;
    ASSERT_TRUE(fn.getPoint(7, p));
    ASSERT_TRUE(fn.setPoint(7, p));
    EXPECT_FALSE(refreshed(false));
    EXPECT_EQ(read(), first);
    // Each of these changes the picture.
    ASSERT_TRUE(fn.setPoint(7, MPoint(0, 3, 0)));
    EXPECT_TRUE(refreshed(false));
    ASSERT_TRUE(s.mel("setAttr persp.rotateY 9"));
    EXPECT_TRUE(refreshed(false));
    ASSERT_TRUE(s.mel("select -cl"));   // the new ball was selected
    EXPECT_TRUE(refreshed(false));
    ASSERT_TRUE(view.setDisplayStyle(M3dView::kWireFrame));
    EXPECT_TRUE(refreshed(false));
    ASSERT_TRUE(view.setObjectDisplay(M3dView::kDisplayEverything & ~M3dView::kDisplayMeshes));
    EXPECT_TRUE(refreshed(false));
    ASSERT_TRUE(view.setObjectDisplay(M3dView::kDisplayEverything));
    EXPECT_TRUE(refreshed(false));
    EXPECT_FALSE(refreshed(false));
    // What the mesh is drawn with: a material, its colour, a colour set shown.
    ASSERT_TRUE(view.setDisplayStyle(M3dView::kGouraudShaded));
    EXPECT_TRUE(refreshed(false));
    ASSERT_TRUE(s.mel("createAndAssignShader blinn ball"));
    EXPECT_TRUE(refreshed(false));
    ASSERT_TRUE(s.mel("setAttr blinn1.color 0.5 0.5 0.5"));
    EXPECT_FALSE(refreshed(false));   // a new material's colour, set again
    ASSERT_TRUE(s.mel("setAttr blinn1.color 0.2 0.5 0.5"));
    EXPECT_TRUE(refreshed(false));
    ASSERT_TRUE(s.mel("setAttr ballShape.displayColors 1"));
    EXPECT_FALSE(refreshed(false));   // no colour set to show
    MColorArray colors;
    colors.append(MColor(1, 0, 0));
    MIntArray ids;
    for (int i = 0; i < fn.numFaceVertices(); ++i) ids.append(0);
    MString set("paint");
    ASSERT_TRUE(fn.createColorSetDataMesh(set));
    ASSERT_TRUE(fn.setCurrentColorSetName(set));
    ASSERT_TRUE(fn.setColors(colors, &set));
    ASSERT_TRUE(fn.assignColors(ids, &set));
    EXPECT_TRUE(refreshed(false));
    EXPECT_FALSE(refreshed(false));
    // Drawn into from outside a refresh, the picture is no longer the scene's.
    ASSERT_TRUE(view.beginGL());
    ASSERT_TRUE(view.endGL());
    EXPECT_TRUE(refreshed(false));
    EXPECT_FALSE(refreshed(false));
    // What a plug-in draws the host cannot tell: with a locator in view every refresh draws.
    ASSERT_TRUE(s.loadPlugin(REZE_VIEW_TEST_PLUGIN)) << s.lastError();
    MStatus st;
    ASSERT_FALSE(MFnDagNode().create("testLocator", "locShape1", MObject::kNullObj, &st).isNull());
    EXPECT_TRUE(refreshed(false));
    EXPECT_TRUE(refreshed(false));
    ASSERT_TRUE(s.mel("delete locShape1"));
    EXPECT_TRUE(refreshed(false));
    EXPECT_FALSE(refreshed(false));
}

TEST_F(ViewMeshBuffersTest, BufferWhoseStorageFailsIsDeletedAndThePolygonsDrawnOneByOne) {
    reze::GLApi& g = reze::gl();
    g_real = g;
    g_live.clear();
    g.GenBuffers = [](GLsizei n, GLuint* names) {
        g_real.GenBuffers(n, names);
        g_live.insert(names, names + n);
    };
    g.DeleteBuffers = [](GLsizei n, const GLuint* names) {
        for (GLsizei i = 0; i < n; ++i) g_live.erase(names[i]);
        g_real.DeleteBuffers(n, names);
    };
    const std::vector<unsigned char> shaded = drawn(false);
    ASSERT_TRUE(view.setDisplayStyle(M3dView::kWireFrame));
    const std::vector<unsigned char> wire = drawn(false);
    struct Failure {
        const char* what;
        void* (*map)(GLenum, GLenum);
        GLboolean (*unmap)(GLenum);
    };
    const Failure failures[] = {
        {"storage not mapped", [](GLenum, GLenum) -> void* { return nullptr; }, g_real.UnmapBuffer},
        {"contents lost before the unmap", g_real.MapBuffer,
         [](GLenum target) -> GLboolean {
             g_real.UnmapBuffer(target);
             return GL_FALSE;
         }},
    };
    for (const Failure& f : failures) {
        // Kept buffers of the shaded draw, then the outlines fail at the first wireframe draw, and
        // the whole buffers at the next shaded one.
        ASSERT_TRUE(view.setDisplayStyle(M3dView::kGouraudShaded));
        EXPECT_EQ(drawn(true), shaded) << f.what;
        const unsigned long builds = meshbuffers::builds();
        g.MapBuffer = f.map;
        g.UnmapBuffer = f.unmap;
        ASSERT_TRUE(view.setDisplayStyle(M3dView::kWireFrame));
        EXPECT_EQ(drawn(true), wire) << f.what;
        ASSERT_TRUE(view.setDisplayStyle(M3dView::kGouraudShaded));
        EXPECT_EQ(drawn(true), shaded) << f.what;
        EXPECT_EQ(drawn(true), shaded) << f.what;
        EXPECT_EQ(meshbuffers::builds(), builds) << f.what;
        EXPECT_TRUE(g_live.empty()) << f.what << ": " << g_live.size() << " buffers left";
        // Once the driver fills buffers again, they are kept again.
        g.MapBuffer = g_real.MapBuffer;
        g.UnmapBuffer = g_real.UnmapBuffer;
        EXPECT_EQ(drawn(true), shaded) << f.what;
        EXPECT_GT(meshbuffers::builds(), builds) << f.what;
        EXPECT_FALSE(g_live.empty()) << f.what;
    }
}

}  // namespace
