// Paint kept as it was shown, swept over the steps a user takes, in one scene painted through the
// sculpt tool in rezebatch: texture paint meets a stroke, undo, redo, the tool put down and taken
// up, a channel switch, the texture display switched off and on and a mode switch; vertex-colour
// paint a stroke, undo, redo and a mode switch; texture-stencil paint a stroke and a mode switch;
// then the scene is saved and opened in a new process. After each step the view shows what it showed before it (after an undo, what it showed
// before the stroke) within the picture tests' tolerance, and the texture file written holds
// every band painted so far, keeps the opacity of the user's image, and its "_orig" copy keeps
// that image. A lead of a multi-mesh sculpt refuses every paint mode.
#include <reze/MImage.h>
#include <reze/MString.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "nodes/sculpt/tests/SculptNodeFixture.h"

namespace {

std::string dir() { return shelltest::tempDir() + "/paintSweep_"; }

// Pictures, comparisons and copies of the texture file, named by the step.
std::string procs() {
    const std::string d = dir();
    return "global proc pic(string $n) { writeViewImage (\"" + d + "\" + $n + \".png\"); }"
           "global proc same(string $a, string $b) { print(\"@same_\" + $a + \"_\" + $b + \" \" +"
           "  `imageDiff -levels 8 (\"" + d + "\" + $a + \".png\") (\"" + d + "\" + $b + \".png\")` + \"\\n\"); }"
           "global proc snap(string $n) { sysFile -copy (\"" + d + "file_\" + $n + \".png\") \"" + d + "colour.png\"; }"
           // A band across the front of the ball at height $y.
           "global proc band(float $y) { viewStroke -tablet 1 -steps 8 -0.5 $y 0.8 0.5 $y 0.8; }";
}

std::string batch(const std::string& script, const std::string& scene = "") {
    return shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) +
                                      (scene.empty() ? "" : " -file \"" + scene + "\"") + " -command '" + procs() +
                                      "' -command '" + script + "'");
}

// The ball with a lambert whose colour is a file texture of the user's, a copy of the project's
// opaque grey, painted red through the tool with a small brush.
std::string scene() {
    const std::string texture = dir() + "colour.png";
    std::remove(texture.c_str());
    std::remove((dir() + "colour_orig.png").c_str());
    return "polySphere -n ball -r 1 -sx 16 -sy 12; Morvek -create -node ball;"
           "string $shader = `createAndAssignShader lambert ball`;"
           "sysFile -copy \"" + texture + "\" \"" + MORVEK_SOURCE_DIR + "/examples/paint_grey.png\";"
           "string $file = `createNode file -n ballColour`;"
           "setAttr -type \"string\" ($file + \".fileTextureName\") \"" + texture + "\";"
           "connectAttr ($file + \".outColor\") ($shader + \".color\");"
           "setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0;"
           "setAttr MorvekND1.vertexPaintColor 0.9 0.1 0.1;"
           "select -r ball; MorvekSculpt -mode 2; setAttr MorvekND1.toolSize[8] 0.08;";
}

// The texels of a written texture: how many are painted red, and how many are not opaque.
struct Texels {
    int red = -1, translucent = -1;
};
Texels texels(const std::string& file) {
    MImage image;
    Texels t;
    if (!image.readFromFile(MString(file.c_str()))) return t;
    unsigned w = 0, h = 0;
    image.getSize(w, h);
    const unsigned char* p = image.pixels();
    t.red = t.translucent = 0;
    for (size_t i = 0; p && i < size_t(w) * h; ++i) {
        t.red += p[4 * i] > 150 && p[4 * i + 1] < 100 && p[4 * i + 2] < 100;
        t.translucent += p[4 * i + 3] != 255;
    }
    return t;
}

// The picture tests' tolerance: at most one pixel in 500 more than 8 levels apart.
const double kTolerance = 1.0 / 500;

double reported(std::map<std::string, std::string>& tagged, const std::string& tag) {
    const auto it = tagged.find(tag);
    return it == tagged.end() ? 1.0 : std::stod(it->second);
}

}  // namespace

namespace sculpttest {
namespace {

TEST(PaintSweep, EveryStepKeepsWhatTheViewShowed) {
    const std::string rza = dir() + "scene.rza";
    std::remove(rza.c_str());
    // Texture paint: stroke, undo, redo (the stroke stays undone), the same stroke again, the tool
    // put down and taken up, a band then the channel switched away and back, a band then the
    // texture display switched off and on, and a switch to another mode and back.
    const std::string texture =
        "pic(\"t0\"); band(0.5); pic(\"a\"); undo; pic(\"undo\"); same(\"t0\", \"undo\");"
        "redo; pic(\"redo\"); same(\"undo\", \"redo\"); band(0.5); pic(\"a2\"); same(\"a\", \"a2\");"
        "setToolTo selectSuperContext; snap(\"down\"); MorvekSculpt -mode 2; pic(\"up\"); same(\"a2\", \"up\");"
        "band(0.2); pic(\"b\"); MorvekToolContext -e -channel 2 MorvekToolContext1;"
        "MorvekToolContext -e -channel 1 MorvekToolContext1; pic(\"channel\"); same(\"b\", \"channel\");"
        "snap(\"channel\"); band(-0.1); pic(\"c\"); setAttr MorvekND1.showTextures 0;"
        "setAttr MorvekND1.showTextures 1; pic(\"shown\"); same(\"c\", \"shown\"); snap(\"shown\");"
        "MorvekSculpt -mode 4; MorvekSculpt -mode 2; pic(\"mode\"); same(\"shown\", \"mode\");";
    // Texture-stencil paint: the band shows and stays through a switch to another mode and back.
    const std::string stencil =
        "MorvekSculpt -mode 3; pic(\"s0\"); band(-0.4); pic(\"s1\"); same(\"s0\", \"s1\");"
        "MorvekSculpt -mode 2; MorvekSculpt -mode 3; pic(\"s2\"); same(\"s1\", \"s2\");";
    // Vertex-colour paint: stroke, undo, redo, the stroke again and a mode switch; the tool put
    // down and the scene saved.
    const std::string colours =
        "MorvekSculpt -mode 4; pic(\"v0\"); band(-0.4); pic(\"v1\"); same(\"v0\", \"v1\"); undo; pic(\"vu\");"
        "same(\"v0\", \"vu\"); redo; pic(\"vr\"); same(\"vu\", \"vr\"); band(-0.4); pic(\"v2\"); same(\"v1\", \"v2\");"
        "MorvekSculpt -mode 2; MorvekSculpt -mode 4; pic(\"vm\"); same(\"v2\", \"vm\"); setToolTo selectSuperContext;"
        "snap(\"end\"); pic(\"ended\"); file -rename \"" + rza + "\"; file -save;";
    const std::string out = batch(scene() + texture + stencil + colours);
    std::map<std::string, std::string> a = shelltest::taggedReports(out);
    for (const char* kept : {"same_undo_redo", "same_a_a2", "same_a2_up", "same_b_channel", "same_c_shown",
                             "same_shown_mode", "same_t0_undo", "same_s1_s2", "same_v0_vu", "same_vu_vr",
                             "same_v1_v2", "same_v2_vm"})
        EXPECT_LE(reported(a, kept), kTolerance) << kept << "\n" << out;
    // The strokes themselves show.
    for (const char* stroke : {"same_s0_s1", "same_v0_v1"}) EXPECT_GT(reported(a, stroke), 0.01) << stroke;
    EXPECT_GT(shelltest::pixelsStandingOut(dir() + "a.png", 0), 5000) << out;
    EXPECT_NE(out.find("MorvekStroke: the stroke is not applied again by redo; it stays undone."), std::string::npos);

    // The file written at each step holds every band painted before it, and the image stays opaque.
    int before = 0;
    for (const char* step : {"down", "channel", "shown", "end"}) {
        SCOPED_TRACE(step);
        const Texels t = texels(dir() + "file_" + step + ".png");
        EXPECT_EQ(t.translucent, 0);
        // Each step up to the last saved a new band; the stencil and the vertex colours add none.
        if (std::string(step) == "end")
            EXPECT_EQ(t.red, before);
        else
            EXPECT_GT(t.red, before + 100);
        before = t.red;
    }
    const Texels loaded = texels(dir() + "colour_orig.png");
    EXPECT_EQ(loaded.red, 0);
    EXPECT_EQ(loaded.translucent, 0);

    // Opened in a new process: outside the tool, in texture paint and in vertex-colour paint the
    // view shows what it showed before the save. Then the ball leads a multi-mesh sculpt, and
    // every paint mode is refused with its warning and leaves the tool alone.
    const std::string reopened = batch(
        "pic(\"reopened\"); same(\"ended\", \"reopened\"); select -r ball; MorvekSculpt -mode 2; pic(\"rt\");"
        "same(\"mode\", \"rt\"); MorvekSculpt -mode 4; pic(\"rv\"); same(\"vm\", \"rv\"); setToolTo selectSuperContext;"
        "polySphere -n tail -r 0.5; setAttr tail.translateX 2; Morvek -create -node tail;"
        "MorvekFollow -connect MorvekND1 MorvekND2; setAttr MorvekND1.multiSculpt 1;"
        "select -r ball; MorvekSculpt -mode 2; print(\"@tool2 \" + `currentCtx` + \"\\n\");"
        "select -r ball; MorvekSculpt -mode 3; print(\"@tool3 \" + `currentCtx` + \"\\n\");"
        "select -r ball; MorvekSculpt -mode 4; print(\"@tool4 \" + `currentCtx` + \"\\n\");",
        rza);
    std::map<std::string, std::string> b = shelltest::taggedReports(reopened);
    for (const char* kept : {"same_ended_reopened", "same_mode_rt", "same_vm_rv"})
        EXPECT_LE(reported(b, kept), kTolerance) << kept << "\n" << reopened;
    for (const char* mode : {"tool2", "tool3", "tool4"}) EXPECT_EQ(b[mode], " selectSuperContext") << mode;
    for (const char* warning : {"texture painting", "texture stencil painting", "vertex color painting"})
        EXPECT_NE(reopened.find(std::string("Morvek: multi-mesh editing does not support ") + warning + " yet."),
                  std::string::npos)
            << warning;
}

}  // namespace
}  // namespace sculpttest
