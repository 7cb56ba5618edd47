// What the shaded view draws a mesh with: smooth shading from the mesh's vertex normals, the
// current colour set while displayColors is on (per vertex and per face-vertex), the material's
// colour, or its file texture through the current UV set, read again when its file is written.
// Pictures are compared with references in host/tests/reference (made on purpose with
// DORVANTA_UPDATE_REFERENCES=1): per channel at most 2 levels apart on all but 0.2% of the pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <reze/M3dView.h>
#include <reze/MColorArray.h>
#include <reze/MFnMesh.h>
#include <reze/MImage.h>
#include <reze/MIntArray.h>
#include <reze/MPointArray.h>
#include <reze/MSelectionList.h>
#include "testing/HostSession.h"
#include "ui/MeshBuffers.h"
#include "ui/Views.h"

namespace {

using reze::testing::HostSession;

class ViewLookTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = M3dView::active3dView();
        ASSERT_TRUE(s.mel("polySphere -n ball -r 1 -sx 24 -sy 18; setAttr persp.translate 0 0 3.6; "
                          "setAttr persp.rotate 0 0 0"))
            << s.lastError();
        MSelectionList list;
        ASSERT_TRUE(list.add("ballShape") && list.getDependNode(0, ball));
    }
    void TearDown() override {
        for (const std::string& f : files) std::remove(f.c_str());
    }

    std::vector<unsigned char> picture(bool force = true) {
        EXPECT_TRUE(view.refresh(false, force));
        std::vector<unsigned char> px((size_t)view.portWidth() * view.portHeight() * 4);
        EXPECT_TRUE(view.readColorBuffer(px.data(), (unsigned int)px.size()));
        return px;
    }
    // The pixel showing the sphere's point in the direction (x, y, 1), normalised.
    const unsigned char* on(const std::vector<unsigned char>& px, double x, double y) {
        const double l = std::sqrt(x * x + y * y + 1.0);
        int vx = -1, vy = -1;
        EXPECT_TRUE(view.worldToView(MPoint(x / l, y / l, 1.0 / l), vx, vy));
        return &px[((size_t)vy * view.portWidth() + vx) * 4];
    }
    std::string temp(const std::string& name) {
        files.push_back(::testing::TempDir() + name + "_" + std::to_string(getpid()) + ".png");
        return files.back();
    }
    // A picture of w x h pixels, each the colour fill(x, y) gives, written as a PNG file.
    template <class Fill>
    static void writePicture(const std::string& file, unsigned w, unsigned h, Fill fill) {
        MImage img;
        ASSERT_TRUE(img.create(w, h, 4, MImage::kByte));
        unsigned char* p = img.pixels();
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x, p += 4) {
                fill(x, y, p);
                p[3] = 255;
            }
        ASSERT_TRUE(img.writeToFile(file.c_str(), "png"));
    }
    // The view's picture against its reference (see the file's head).
    void expectLikeReference(const std::vector<unsigned char>& px, const std::string& name) {
        const unsigned w = unsigned(view.portWidth()), h = unsigned(view.portHeight());
        MImage now;
        ASSERT_TRUE(now.create(w, h, 4, MImage::kByte));
        std::copy(px.begin(), px.end(), now.pixels());
        const char* root = std::getenv("DORVANTA_SOURCE_DIR");
        const std::string reference =
            (root ? std::string(root) : std::string(REZE_SOURCE_DIR)) + "/host/tests/reference/" + name;
        const std::string written = ::testing::TempDir() + name;
        ASSERT_TRUE(now.writeToFile(written.c_str(), "png"));
        const char* update = std::getenv("DORVANTA_UPDATE_REFERENCES");
        if (update && std::string(update) == "1") {
            ASSERT_TRUE(now.writeToFile(reference.c_str(), "png"));
            return;
        }
        MImage expected;
        ASSERT_TRUE(expected.readFromFile(reference.c_str())) << "no reference picture " << reference;
        unsigned ew = 0, eh = 0;
        expected.getSize(ew, eh);
        ASSERT_EQ(ew, w);
        ASSERT_EQ(eh, h);
        size_t off = 0;
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            bool bad = false;
            for (int k = 0; k < 3; ++k) bad |= std::abs(int(expected.pixels()[4 * i + k]) - int(px[4 * i + k])) > 2;
            off += bad;
        }
        EXPECT_LE(off, size_t(w) * h / 500) << name << " differs from " << reference << "; this run's: " << written;
    }
    // The largest step of any channel between neighbouring pixels from the sphere's point in the
    // direction a to that in the direction b (each (x, y, 1), normalised), along the row or column
    // they share.
    int steepest(const std::vector<unsigned char>& px, MVector a, MVector b) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        EXPECT_TRUE(view.worldToView(MPoint(a.normal()), x0, y0));
        EXPECT_TRUE(view.worldToView(MPoint(b.normal()), x1, y1));
        const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        int most = 0;
        for (int i = 1; i <= n; ++i) {
            const int xa = x0 + (x1 - x0) * (i - 1) / n, ya = y0 + (y1 - y0) * (i - 1) / n;
            const int xb = x0 + (x1 - x0) * i / n, yb = y0 + (y1 - y0) * i / n;
            for (int k = 0; k < 3; ++k)
                most = std::max(most, std::abs(int(px[((size_t)yb * view.portWidth() + xb) * 4 + k]) -
                                               int(px[((size_t)ya * view.portWidth() + xa) * 4 + k])));
        }
        return most;
    }
    // "ball.f[a:b] ball.f[c]...": the polygons whose middle `keep` takes, in runs.
    template <class Keep>
    std::string facesWhere(Keep keep) {
        MFnMesh fn(ball);
        MPointArray pts;
        fn.getPoints(pts);
        std::string out;
        int runFrom = -1;
        for (int p = 0; p <= fn.numPolygons(); ++p) {
            bool in = false;
            if (p < fn.numPolygons()) {
                MIntArray loop;
                fn.getPolygonVertices(p, loop);
                MPoint c(0, 0, 0);
                for (unsigned i = 0; i < loop.length(); ++i) c += MVector(pts[loop[i]]) / loop.length();
                in = keep(c);
            }
            if (in && runFrom < 0) runFrom = p;
            if (!in && runFrom >= 0) {
                out += " ball.f[" + std::to_string(runFrom) + ":" + std::to_string(p - 1) + "]";
                runFrom = -1;
            }
        }
        return out;
    }
    bool reddish(const unsigned char* p) { return p[0] > 2 * p[1] + 20 && p[0] > 2 * p[2] + 20; }
    bool bluish(const unsigned char* p) { return p[2] > 2 * p[0] + 20 && p[2] > 2 * p[1] + 20; }
    bool greenish(const unsigned char* p) { return p[1] > 2 * p[0] + 20 && p[1] > 2 * p[2] + 20; }
    bool grey(const unsigned char* p) { return std::abs(p[0] - p[1]) < 4 && std::abs(p[1] - p[2]) < 4 && p[0] > 40; }

    HostSession s;
    M3dView view;
    MObject ball;
    std::vector<std::string> files;
};

// Across the middle row of the sphere no neighbouring pixels differ by more than a few levels:
// the light turns smoothly over the polygons' edges (one normal per polygon steps by 10 levels
// and more at each edge there).
TEST_F(ViewLookTest, TheMeshIsShadedSmoothlyFromItsVertexNormals) {
    const std::vector<unsigned char> px = picture();
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(view.worldToView(MPoint(-0.8, 0.1, 0.6), x0, y0));
    ASSERT_TRUE(view.worldToView(MPoint(0.8, 0.1, 0.6), x1, y1));
    int steepest = 0;
    for (int x = x0 + 1; x <= x1; ++x)
        for (int k = 0; k < 3; ++k)
            steepest = std::max(steepest, std::abs(int(px[((size_t)y0 * view.portWidth() + x) * 4 + k]) -
                                                   int(px[((size_t)y0 * view.portWidth() + x - 1) * 4 + k])));
    EXPECT_LE(steepest, 3);
    EXPECT_TRUE(grey(on(px, 0, 0)));
    expectLikeReference(px, "look_smooth.png");
}

// Red above the equator and blue below, one colour per vertex; one polygon's corners green
// on their own face-vertices. Shown only while displayColors is on.
TEST_F(ViewLookTest, TheCurrentColourSetShowsWhileDisplayColorsIsOn) {
    MFnMesh fn(ball);
    MPointArray pts;
    ASSERT_TRUE(fn.getPoints(pts));
    MColorArray colors;
    for (unsigned i = 0; i < pts.length(); ++i)
        colors.append(pts[i].y > 1e-6 ? MColor(0.9f, 0.1f, 0.1f) : MColor(0.1f, 0.1f, 0.9f));
    colors.append(MColor(0.1f, 0.9f, 0.1f));
    MString set("paint");
    ASSERT_TRUE(fn.createColorSetDataMesh(set) || fn.createColorSetWithName(set).length());
    ASSERT_TRUE(fn.setCurrentColorSetName(set));
    ASSERT_TRUE(fn.setColors(colors, &set));
    // Every face-vertex the colour of its vertex; the polygon facing the camera a bit above the
    // equator takes the last colour on its own corners.
    MIntArray ids;
    int facing = -1;
    double best = -1;
    for (int p = 0; p < fn.numPolygons(); ++p) {
        MIntArray loop;
        ASSERT_TRUE(fn.getPolygonVertices(p, loop));
        MPoint c(0, 0, 0);
        for (unsigned i = 0; i < loop.length(); ++i) c += MVector(pts[loop[i]]) / loop.length();
        const double along = MVector(c).normal() * MVector(0.3, 0.35, 1).normal();
        if (along > best) best = along, facing = p;
        for (unsigned i = 0; i < loop.length(); ++i) ids.append(loop[i]);
    }
    int at = 0;
    for (int p = 0; p < facing; ++p) at += fn.polygonVertexCount(p);
    for (int i = 0; i < fn.polygonVertexCount(facing); ++i) ids[unsigned(at + i)] = int(pts.length());
    ASSERT_TRUE(fn.assignColors(ids, &set));

    std::vector<unsigned char> px = picture();
    EXPECT_TRUE(grey(on(px, 0, 0.5)));
    EXPECT_TRUE(grey(on(px, 0, -0.5)));
    ASSERT_TRUE(s.mel("setAttr ballShape.displayColors 1"));
    px = picture();
    EXPECT_TRUE(reddish(on(px, -0.3, 0.6)));
    EXPECT_TRUE(bluish(on(px, 0, -0.5)));
    EXPECT_TRUE(greenish(on(px, 0.3, 0.35)));
    EXPECT_FALSE(greenish(on(px, -0.3, 0.35)));   // beside it, its vertices' own colours
    expectLikeReference(px, "look_colour_set.png");
    // Turned off again: the material's grey.
    ASSERT_TRUE(s.mel("setAttr ballShape.displayColors 0"));
    px = picture();
    EXPECT_TRUE(grey(on(px, -0.3, 0.6)));
}

// A lambert's colour; then a file texture on it drawn through the UVs (red growing and blue
// falling with u, which runs round the sphere), read again when its file is written.
TEST_F(ViewLookTest, TheMaterialsColourOrFileTextureShows) {
    ASSERT_TRUE(s.mel("createAndAssignShader lambert ball")) << s.lastError();
    std::vector<unsigned char> px = picture();
    EXPECT_TRUE(grey(on(px, 0, 0)));   // a new material is grey
    ASSERT_TRUE(s.mel("setAttr lambert1.color 0.9 0.15 0.1"));
    px = picture();
    EXPECT_TRUE(reddish(on(px, 0, 0)));

    const std::string file = temp("look_texture");
    writePicture(file, 64, 32, [](unsigned x, unsigned, unsigned char* p) {
        p[0] = (unsigned char)(4 * x), p[1] = 60, p[2] = (unsigned char)(255 - 4 * x);
    });
    ASSERT_TRUE(s.mel("createNode file -n paint; setAttr -type \"string\" paint.fileTextureName \"" + file +
                      "\"; connectAttr paint.outColor lambert1.color"))
        << s.lastError();
    px = picture();
    // Across the front u changes: the share of red in red and blue (which the light scales
    // alike, about u) differs between the left and the right.
    auto share = [](const unsigned char* p) { return double(p[0]) / (double(p[0]) + double(p[2]) + 1.0); };
    EXPECT_GT(std::abs(share(on(px, -0.3, 0.1)) - share(on(px, 0.3, 0.1))), 0.05);   // u changes by about 0.09
    expectLikeReference(px, "look_texture.png");

    // The file written again (all yellow): a refresh without force shows it.
    writePicture(file, 64, 32, [](unsigned, unsigned, unsigned char* p) { p[0] = 230, p[1] = 220, p[2] = 20; });
    px = picture(false);
    for (double x : {-0.3, 0.3}) {
        const unsigned char* p = on(px, x, 0.1);
        EXPECT_TRUE(p[0] > 150 && p[1] > 150 && p[2] < 60) << x;
    }
    // A texture that cannot be read: gone from the picture (the colour its file node gives).
    ASSERT_TRUE(s.mel("setAttr -type \"string\" paint.fileTextureName \"" + file + ".missing\""));
    px = picture(false);
    EXPECT_LT(on(px, 0, 0)[1], 100);
}

// Around the sphere its polygons meet at 15 degrees, from band to band at 10. Soft edges blend
// the shading everywhere; at 12 degrees the edges around turn hard and split it (steps across the
// row), those from band to band stay soft (none down the column); undone, all soft again.
TEST_F(ViewLookTest, HardEdgesSplitTheShadingAndSoftOnesBlendIt) {
    const MVector left(-0.8, 0.1, 1), right(0.8, 0.1, 1), top(0.1, 0.6, 1), bottom(0.1, -0.6, 1);
    ASSERT_TRUE(s.mel("polySoftEdge -angle 30 ball")) << s.lastError();
    std::vector<unsigned char> px = picture();
    EXPECT_LE(steepest(px, left, right), 3);
    EXPECT_LE(steepest(px, bottom, top), 3);
    ASSERT_TRUE(s.mel("polySoftEdge -angle 12 ball")) << s.lastError();
    MFnMesh fn(ball);
    int hard = 0;
    for (int e = 0; e < fn.numEdges(); ++e) hard += !fn.isEdgeSmooth(e);
    EXPECT_GE(hard, 24 * 4);                 // the edges around, in the bands near the equator
    EXPECT_LT(hard, fn.numEdges() / 2);      // not those from band to band
    px = picture();
    EXPECT_GE(steepest(px, left, right), 8);
    EXPECT_LE(steepest(px, bottom, top), 3);
    expectLikeReference(px, "look_hard_edges.png");
    // The same through the mesh's function set, edge by edge: all smooth again.
    for (int e = 0; e < fn.numEdges(); ++e) ASSERT_TRUE(fn.setEdgeSmoothing(e, true));
    px = picture();
    EXPECT_LE(steepest(px, left, right), 3);
    ASSERT_TRUE(s.mel("undo; undo")) << s.lastError();   // back before both polySoftEdge runs
    for (int e = 0; e < fn.numEdges(); ++e) ASSERT_TRUE(fn.isEdgeSmooth(e)) << e;
    EXPECT_FALSE(s.mel("polySoftEdge -angle 12 ball.e[100000]"));
}

// Each face draws with its own shading group's material: the sphere red, its lower half moved to
// a blue group, a patch of the upper right to a group whose colour is a green file texture; the
// faces of no group (a group's faces moved to none) in the views' grey.
TEST_F(ViewLookTest, EachFaceDrawsWithItsShadingGroupsMaterial) {
    ASSERT_TRUE(s.mel("createAndAssignShader lambert ball; setAttr lambert1.color 0.9 0.15 0.1")) << s.lastError();
    ASSERT_TRUE(s.mel("createNode lambert -n blue; setAttr blue.color 0.1 0.2 0.9; sets -empty -n blueSG;"
                      "connectAttr blue.outColor blueSG.surfaceShader; sets -e -forceElement blueSG" +
                      facesWhere([](const MPoint& c) { return c.y < 0; })))
        << s.lastError();
    const std::string file = temp("look_groups");
    writePicture(file, 8, 8, [](unsigned, unsigned, unsigned char* p) { p[0] = 30, p[1] = 220, p[2] = 40; });
    ASSERT_TRUE(s.mel("createNode blinn -n shiny; sets -empty -n shinySG; connectAttr shiny.outColor "
                      "shinySG.surfaceShader; createNode file -n greenFile; setAttr -type \"string\" "
                      "greenFile.fileTextureName \"" + file + "\"; connectAttr greenFile.outColor shiny.color;"
                      "sets -e -forceElement shinySG" +
                      facesWhere([](const MPoint& c) { return c.y > 0.2 && c.x > 0.2 && c.z > 0; })))
        << s.lastError();
    std::vector<unsigned char> px = picture();
    EXPECT_TRUE(reddish(on(px, -0.4, 0.4)));
    EXPECT_TRUE(bluish(on(px, 0, -0.5)));
    EXPECT_TRUE(bluish(on(px, 0.5, -0.4)));
    EXPECT_TRUE(greenish(on(px, 0.45, 0.45)));
    expectLikeReference(px, "look_groups.png");
    // The same picture polygon by polygon.
    reze::meshbuffers::setKeepBuffers(false);
    const std::vector<unsigned char> each = picture();
    reze::meshbuffers::setKeepBuffers(true);
    expectLikeReference(each, "look_groups.png");
    // The blue group's faces left in no group: grey.
    ASSERT_TRUE(s.mel("disconnectAttr ballShape.instObjGroups[0] blueSG.dagSetMembers[0]")) << s.lastError();
    px = picture();
    EXPECT_TRUE(grey(on(px, 0, -0.5)));
    EXPECT_TRUE(reddish(on(px, -0.4, 0.4)));
}

// The file node's placement moves its picture on the surface as it moves it under the render
// sampler: half a turn swaps a picture red on its left and blue on its right; offset by two tiles
// without wrapping, the surface is off the picture and shows the default colour.
TEST_F(ViewLookTest, TheFileNodesPlacementMovesItsPicture) {
    const std::string file = temp("look_placed");
    writePicture(file, 64, 8, [](unsigned x, unsigned, unsigned char* p) {
        const bool right = x >= 32 ? 1 : 0;
        p[0] = right ? 20 : 220, p[1] = 30, p[2] = right ? 220 : 20;
    });
    ASSERT_TRUE(s.mel("createAndAssignShader lambert ball; createNode file -n placed; setAttr -type \"string\" "
                      "placed.fileTextureName \"" + file + "\"; connectAttr placed.outColor lambert1.color"))
        << s.lastError();
    std::vector<unsigned char> px = picture();
    // Around the sphere u runs once: one side of the front shows one half, the back the other.
    const bool redFront = reddish(on(px, 0, 0));
    ASSERT_TRUE(redFront || bluish(on(px, 0, 0)));
    ASSERT_TRUE(s.mel("setAttr placed.rotateUV 3.14159265")) << s.lastError();
    px = picture();
    EXPECT_TRUE(redFront ? bluish(on(px, 0, 0)) : reddish(on(px, 0, 0)));
    ASSERT_TRUE(s.mel("setAttr placed.rotateUV 0; setAttr placed.repeatUV 1 1; setAttr placed.wrapU 0;"
                      "setAttr placed.offset 2 0; setAttr placed.defaultColor 0.1 0.8 0.1"))
        << s.lastError();
    px = picture();
    for (double x : {-0.5, 0.0, 0.5}) EXPECT_TRUE(greenish(on(px, x, 0))) << x;
}

}  // namespace
