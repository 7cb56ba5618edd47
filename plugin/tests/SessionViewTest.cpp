// The view of a sculpted head as a user meets it, in an interactive session with the module
// loaded: in a session at the base level every triangle of the surface faces the camera the way
// its mesh does (a closed sphere seen from outside shows the same picture with back faces culled
// and drawn), with shading programs off the surface and the solid skin overlay are lit by the
// view's light, and vertex colours painted in a session show in the host's view after it ends; a
// transformGeometry node after the node moves the session's mesh where the output is; a session
// after another in the same process draws as the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include <reze/M3dView.h>
#include <reze/MImage.h>
#include <reze/MPoint.h>
#include "display/reze/tests/ReferencePicture.h"
#include "plugin/tests/ShellFixture.h"

namespace {

// An interactive session with the module loaded, a sphere "head" under a sculpt node and the view
// looking at it.
struct HeadView {
    shelltest::Environment env;
    reze::testing::HostSession s{shelltest::interactiveOptions()};
    M3dView view;
    std::string node;

    std::string run(const std::string& mel) { return shelltest::runIn(s, mel); }
    // The README's head under a sculpt node, seen from the front.
    void open() {
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        run("polySphere -n head -r 1 -sx 32 -sy 24");
        node = run("Morvek -create -node head");
        run("setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0");
        view = M3dView::active3dView();
    }
    std::vector<unsigned char> picture() {
        EXPECT_TRUE(view.refresh(false, true));
        std::vector<unsigned char> rgba(size_t(view.portWidth()) * view.portHeight() * 4);
        EXPECT_TRUE(view.readColorBuffer(rgba.data(), unsigned(rgba.size())));
        return rgba;
    }
    // The pixels within `fraction` of the sphere's outline of the middle that show the background
    // (the first pixel, a corner the sphere does not reach).
    size_t holes(const std::vector<unsigned char>& px, double fraction) {
        int cx = 0, cy = 0, ex = 0, ey = 0;
        EXPECT_TRUE(view.worldToView(MPoint(0, 0, 0), cx, cy));
        EXPECT_TRUE(view.worldToView(MPoint(0.93, 0, 0.37), ex, ey));   // near the outline
        const double r = fraction * std::abs(ex - cx);
        size_t n = 0;
        for (int y = 0; y < view.portHeight(); ++y)
            for (int x = 0; x < view.portWidth(); ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) continue;
                const unsigned char* p = &px[(size_t(y) * view.portWidth() + x) * 4];
                n += p[0] == px[0] && p[1] == px[1] && p[2] == px[2];
            }
        return n;
    }
    // The surface's own colour at the middle of the sphere: the pixel of middle brightness in a
    // 15 x 15 patch there, so that the one-pixel iso-lines drawn over it do not count.
    std::vector<int> middleColour(const std::vector<unsigned char>& px) {
        int cx = 0, cy = 0;
        EXPECT_TRUE(view.worldToView(MPoint(0, 0, 0), cx, cy));
        std::vector<std::vector<int>> patch;
        for (int y = cy - 7; y <= cy + 7; ++y)
            for (int x = cx - 7; x <= cx + 7; ++x) {
                const unsigned char* p = &px[(size_t(y) * view.portWidth() + x) * 4];
                patch.push_back({p[0], p[1], p[2]});
            }
        std::nth_element(patch.begin(), patch.begin() + patch.size() / 2, patch.end(),
                         [](const std::vector<int>& a, const std::vector<int>& b) {
                             return a[0] + a[1] + a[2] < b[0] + b[1] + b[2];
                         });
        return patch[patch.size() / 2];
    }
    void expectLikeReference(const std::vector<unsigned char>& px, const std::string& name) {
        MImage img;
        ASSERT_TRUE(img.create(unsigned(view.portWidth()), unsigned(view.portHeight()), 4, MImage::kByte));
        std::copy(px.begin(), px.end(), img.pixels());
        morvek_test::ExpectLikeReferenceIn("plugin/tests/reference/", img, name, shelltest::tempDir() + "/", 8, 0.002);
    }
};

struct SessionView : ::testing::Test, HeadView {
    void SetUp() override { open(); }
};

// The base level in a session, back faces culled (the node's default) and drawn: the same picture,
// with no background showing through the sphere.
TEST_F(SessionView, AtTheBaseLevelEveryTriangleOfTheSurfaceFacesTheCamera) {
    run("select -r head; MorvekSculpt -mode 1");
    const std::vector<unsigned char> culled = picture();
    EXPECT_EQ(holes(culled, 0.9), 0u);
    run("setAttr " + node + ".cullBackface 0");
    const std::vector<unsigned char> drawn = picture();
    EXPECT_LE(shelltest::differingPixels(culled, drawn, 8), culled.size() / 4 / 500);
    expectLikeReference(culled, "session_level0.png");
}

// A session after another in the same process, the first one's views and GL context gone with it
// (the module kept in memory and loaded again): the second draws the sculpt as the first did, with
// its own shading programs and nothing said about them.
TEST(SessionsInOneProcess, EachDrawsTheSculptWithItsOwnShadingPrograms) {
    for (const char* session : {"the first session", "the second session"}) {
        SCOPED_TRACE(session);
        HeadView h;
        h.open();
        h.run("select -r head; MorvekSculpt -mode 1");
        const std::vector<unsigned char> px = h.picture();
        EXPECT_EQ(h.s.lines(reze::testing::Line::kError), std::vector<std::string>{});
        h.expectLikeReference(px, "session_level0.png");
    }
}

// Every painted channel and display mode the sculpt tool offers, drawn in turn in a session after
// another that drew with the shading programs (the module kept in memory and loaded again): each
// draw binds programs made in the session's own context, with no word about a program, a uniform
// or an attribute it lacks.
TEST(SessionsInOneProcess, EveryPaintedChannelAndDisplayModeDrawsWithNothingSaid) {
    {
        HeadView first;
        first.open();
        first.run("select -r head; MorvekSculpt -mode 4");
        first.picture();
    }
    HeadView h;
    h.open();
    h.run("optionVar -iv \"MorvekTextureSize\" 256; createAndAssignShader lambert head; select -r head");
    const std::string n = h.node + ".";
    const struct {
        std::string mel, what;
    } rows[] = {
        {"MorvekSculpt -mode 4", "vertex colour"},
        {"setAttr " + n + "displayMode 0", "vertex colour, display mode 0"},
        {"setAttr " + n + "displayMode 1", "vertex colour, display mode 1"},
        {"setAttr " + n + "displayMode 2", "vertex colour, display mode 2"},
        {"setAttr " + n + "displayMode 4", "vertex colour, display mode 4"},
        {"setAttr " + n + "displayMode 3; setAttr " + n + "useShadow[1] 1; setAttr " + n + "useSSAO[1] 1",
         "vertex colour with shadow and occlusion"},
        {"MorvekSculpt -mode 5", "stencil"},
        {"setAttr " + n + "invertStencil 1", "stencil inverted"},
        {"MorvekSculpt -mode 2", "texture"},
        {"MorvekSculpt -mode 3", "texture stencil"},
        {"MorvekSculpt -mode 0", "geometry"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        h.s.clearJournal();
        h.run(row.mel);
        h.picture();
        EXPECT_EQ(h.s.lines(reze::testing::Line::kError), std::vector<std::string>{});
        for (const std::string& line : h.s.lines(reze::testing::Line::kInfo))
            EXPECT_EQ(line.find("GLSL"), std::string::npos) << line;
    }
}

// Shading programs off, the surface takes the fixed-function material, a light grey (diffuse 0.82),
// and the solid skin overlay its yellow (diffuse 0.9, 0.9, 0): both lit by the view's light, so
// the middle of the sphere, which faces the camera, is bright in the material's hue, not black.
TEST_F(SessionView, WithShadingProgramsOffTheSurfaceAndTheSolidSkinAreLit) {
    run("select -r head; MorvekSculpt -mode 1; MorvekToolContext -edit -useShaders 0 MorvekToolContext1");
    ASSERT_EQ(run("getAttr " + node + ".useShaders"), "0");
    const std::vector<unsigned char> grey = picture();
    const std::vector<int> surface = middleColour(grey);
    EXPECT_GT(surface[0], 100);
    EXPECT_LE(std::abs(surface[0] - surface[1]), 3);
    EXPECT_LE(std::abs(surface[0] - surface[2]), 3);
    expectLikeReference(grey, "session_fixed_function.png");

    run("MorvekToolContext -edit -underSkin 1 MorvekToolContext1; "
        "MorvekToolContext -edit -underSkinSolid 1 MorvekToolContext1");
    const std::vector<unsigned char> yellow = picture();
    const std::vector<int> skin = middleColour(yellow);
    EXPECT_GT(skin[0], 100);
    EXPECT_LE(std::abs(skin[0] - skin[1]), 3);
    EXPECT_LT(skin[2], skin[0] / 3);
    expectLikeReference(yellow, "session_skin_solid.png");
}

// The middle of the box around what differs from the background (the first pixel) in a picture.
bool drawnMiddle(const std::vector<unsigned char>& px, int width, double& x, double& y) {
    int x0 = width, x1 = -1, y0 = 1 << 30, y1 = -1;
    for (size_t i = 0; i < px.size() / 4; ++i) {
        const unsigned char* p = &px[i * 4];
        if (std::abs(p[0] - px[0]) + std::abs(p[1] - px[1]) + std::abs(p[2] - px[2]) <= 6) continue;
        const int cx = int(i % size_t(width)), cy = int(i / size_t(width));
        x0 = std::min(x0, cx);
        x1 = std::max(x1, cx);
        y0 = std::min(y0, cy);
        y1 = std::max(y1, cy);
    }
    x = 0.5 * (x0 + x1);
    y = 0.5 * (y0 + y1);
    return x1 >= 0;
}

// A transformGeometry node moving the output 0.5 along x, put between a node and its mesh: the
// session draws the sphere where the host drew the output before the session (the boxes around the
// two outlines agree within a pixel), in the session that makes the display shape and in the next,
// after the transform changed, for the sculpt node in the sculpt tool and for the legacy node opening its session by code 0.
TEST_F(SessionView, ATransformAfterTheNodeMovesTheSessionsMeshWithTheOutput) {
    run("polySphere -n ball -r 1 -sx 32 -sy 24; setAttr ball.visibility 0");
    const std::string legacy = run("deformer -type Morvek ball");
    const struct {
        const char* label;
        std::string node, output, start, stop;
    } cases[] = {
        {"sculpt node", node, ".outputGeom", "select -r head; MorvekSculpt -mode 1", "setToolTo selectSuperContext"},
        {"legacy node", legacy, ".outputGeometry[0]", "setAttr " + legacy + ".commnad 0; setAttr " + legacy + ".execute 1",
         "setAttr " + legacy + ".commnad 1; setAttr " + legacy + ".execute 1"},
    };
    int ox = 0, oy = 0;
    ASSERT_TRUE(view.worldToView(MPoint(0, 0, 0), ox, oy));
    int tg = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "moved" + std::to_string(++tg);
        const std::string mesh = run("listConnections -p 1 " + c.node + c.output);
        run("createNode transformGeometry -n " + name + "; disconnectAttr " + c.node + c.output + " " + mesh +
            "; connectAttr " + c.node + c.output + " " + name + ".inputGeometry; connectAttr " + name +
            ".outputGeometry " + mesh);
        if (tg == 2) run("setAttr ball.visibility 1; setAttr head.visibility 0");
        // The first session makes the display shape; the next finds it, the transform changed.
        for (const char* dx : {"0.5", "0.3"}) {
            SCOPED_TRACE(dx);
            run("setAttr " + name + ".transform -type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 " + dx + " 0 0 1");
            double ex = 0, ey = 0, x = 0, y = 0;
            ASSERT_TRUE(drawnMiddle(picture(), view.portWidth(), ex, ey));
            EXPECT_GT(ex - ox, 20.0);
            run(c.start);
            ASSERT_TRUE(drawnMiddle(picture(), view.portWidth(), x, y));
            EXPECT_NEAR(x, ex, 1.0);
            EXPECT_NEAR(y, ey, 1.0);
            run(c.stop);
        }
    }
}

}  // namespace
