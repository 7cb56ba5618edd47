// Paint kept as it was shown, swept over the steps a user takes, in one scene painted through the
// sculpt tool in rezebatch: texture paint meets a stroke, undo, redo, the tool put down and taken
// up, a channel switch, the texture display switched off and on and a mode switch; vertex-colour
// paint a stroke, undo, redo and a mode switch; texture-stencil paint a stroke and a mode switch;
// then the scene is saved and opened in a new process. After each step the view shows what it showed before it (after an undo, what it showed
// before the stroke) within the picture tests' tolerance, and the texture file written holds
// every band painted so far, keeps the opacity of the user's image, and its "_orig" copy keeps
// that image. A lead of a multi-mesh sculpt refuses every paint mode.
//
// And every paint setting the tool or the node takes, changed with the tool up in the middle of a
// texture-paint session, acts on the next stroke; the files hold what the view showed, and the
// scene saved with the tool up reopens as the one saved with it down.
#include <reze/MImage.h>
#include <reze/MString.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "nodes/sculpt/tests/SculptNodeFixture.h"

namespace {

std::string dir() { return shelltest::tempDir() + "/paintSweep_"; }

// Pictures, comparisons and copies of the texture file, named by the step, in the folder d.
std::string procs(const std::string& d = dir()) {
    return "global proc pic(string $n) { writeViewImage (\"" + d + "\" + $n + \".png\"); }"
           "global proc same(string $a, string $b) { print(\"@same_\" + $a + \"_\" + $b + \" \" +"
           "  `imageDiff -levels 8 (\"" + d + "\" + $a + \".png\") (\"" + d + "\" + $b + \".png\")` + \"\\n\"); }"
           "global proc snap(string $n) { sysFile -copy (\"" + d + "file_\" + $n + \".png\") \"" + d + "colour.png\"; }"
           // A band across the front of the ball at height $y.
           "global proc band(float $y) { viewStroke -tablet 1 -steps 8 -0.5 $y 0.8 0.5 $y 0.8; }";
}

std::string batch(const std::string& script, const std::string& scene = "", const std::string& d = dir()) {
    return shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) +
                                      (scene.empty() ? "" : " -file \"" + scene + "\"") + " -command '" + procs(d) +
                                      "' -command '" + script + "'");
}

// The ball with a shader (a lambert unless named) whose colour is a file texture of the user's,
// a copy of the project's opaque grey, painted red through the tool with a small brush.
std::string scene(const std::string& texture = dir() + "colour.png", const std::string& shader = "lambert",
                  const std::string& brushSize = "0.08") {
    std::remove(texture.c_str());
    std::remove((texture.substr(0, texture.size() - 4) + "_orig.png").c_str());
    return "polySphere -n ball -r 1 -sx 16 -sy 12; Morvek -create -node ball;"
           "string $shader = `createAndAssignShader " + shader + " ball`;"
           "sysFile -copy \"" + texture + "\" \"" + MORVEK_SOURCE_DIR + "/examples/paint_grey.png\";"
           "string $file = `createNode file -n ballColour`;"
           "setAttr -type \"string\" ($file + \".fileTextureName\") \"" + texture + "\";"
           "connectAttr ($file + \".outColor\") ($shader + \".color\");"
           "setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0;"
           "setAttr MorvekND1.vertexPaintColor 0.9 0.1 0.1;"
           "select -r ball; MorvekSculpt -mode 2; setAttr MorvekND1.toolSize[8] " + brushSize + ";";
}

// The texels of a written texture: how many are painted red, green or blue, and how many are not
// opaque.
struct Texels {
    int red = -1, green = -1, blue = -1, translucent = -1;
};
Texels texels(const std::string& file) {
    MImage image;
    Texels t;
    if (!image.readFromFile(MString(file.c_str()))) return t;
    unsigned w = 0, h = 0;
    image.getSize(w, h);
    const unsigned char* p = image.pixels();
    t.red = t.green = t.blue = t.translucent = 0;
    for (size_t i = 0; p && i < size_t(w) * h; ++i) {
        t.red += p[4 * i] > 150 && p[4 * i + 1] < 100 && p[4 * i + 2] < 100;
        t.green += p[4 * i + 1] > 150 && p[4 * i] < 100 && p[4 * i + 2] < 100;
        t.blue += p[4 * i + 2] > 150 && p[4 * i] < 100 && p[4 * i + 1] < 100;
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

// ---------------------------------------------------------------------------------------------
// Every paint setting changed in the middle of a texture-paint session acts on the next stroke,
// whatever changed it; the files written hold what the view showed, and the scene saved with the
// tool up reopens as the one saved with it down.

namespace {

std::string settingsDir() { return shelltest::tempDir() + "/paintSettings_"; }

// The pixels of two pictures of the view more than 24 levels apart in some channel: how many,
// which, and their mean colour in the second picture.
struct Footprint {
    int count = -1;
    double red = 0, green = 0, blue = 0;
    std::vector<bool> changed;
    // Of this footprint, the pixels that also changed in another.
    int sharedWith(const Footprint& o) const {
        int n = 0;
        for (size_t i = 0; i < changed.size() && i < o.changed.size(); ++i) n += changed[i] && o.changed[i];
        return n;
    }
};

Footprint footprint(const std::string& before, const std::string& after) {
    MImage a, b;
    Footprint f;
    if (!a.readFromFile(MString(before.c_str())) || !b.readFromFile(MString(after.c_str()))) return f;
    unsigned w = 0, h = 0, w2 = 0, h2 = 0;
    a.getSize(w, h);
    b.getSize(w2, h2);
    if (w != w2 || h != h2 || !a.pixels() || !b.pixels()) return f;
    const unsigned char* p = a.pixels();
    const unsigned char* q = b.pixels();
    f.count = 0;
    f.changed.assign(size_t(w) * h, false);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        int most = 0;
        for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(p[4 * i + k] - q[4 * i + k]));
        if (most <= 24) continue;
        f.changed[i] = true;
        ++f.count;
        f.red += q[4 * i];
        f.green += q[4 * i + 1];
        f.blue += q[4 * i + 2];
    }
    if (f.count > 0) {
        f.red /= f.count;
        f.green /= f.count;
        f.blue /= f.count;
    }
    return f;
}

// How far blue stands out of a footprint's mean colour.
double blueness(const Footprint& f) { return f.blue - std::max(f.red, f.green); }

}  // namespace

namespace sculpttest {
namespace {

TEST(PaintSettingsSweep, EverySettingChangedInASessionActsOnTheNextStroke) {
    const std::string d = settingsDir();
    // The host's user folders, where a texture made for a channel without one is written.
    const std::string app = d + "app/";
    std::error_code ignored;
    std::filesystem::remove_all(app, ignored);
    std::filesystem::create_directories(app, ignored);
    shelltest::ScopedEnv appDir("REZE_APP_DIR", app);
    const std::string texture = d + "image.png", up = d + "up.rza", down = d + "down.rza";
    for (const std::string& f : {up, down}) std::remove(f.c_str());

    // The size the settings give textures made for painting: small ones.
    const std::string textureSize =
        "global proc MorvekGetTextureSize() {} global proc int[] MorvekGetTextureSizeRes() { return {256, 256}; }";
    // A blinn whose colour is a file texture of the user's (a copy of the project's opaque grey),
    // painted with a red band and a small brush; its specular colour has no texture.
    const std::string start = textureSize + scene(texture, "blinn", "0.015") + "band(0.85);";

    // Each row changes one setting with the tool up ("<name>_set" is the view then), strokes
    // ("<name>" after the stroke) and, where the rows after it need the setting as it was, takes
    // the change back ("<name>_back").
    struct Row {
        const char* name;
        std::string change, stroke, back;
    };
    const std::string tool = " MorvekToolContext1;";
    const Row rows[] = {
        {"colour", "setAttr MorvekND1.vertexPaintColor 0.1 0.1 0.9;", "band(0.7);", ""},
        {"strength", "setAttr MorvekND1.textureStrength[8] 0.05;", "band(0.55);",
         "setAttr MorvekND1.textureStrength[8] 1;"},
        {"size", "setAttr MorvekND1.toolSize[8] 0.03;", "band(0.35);", "setAttr MorvekND1.toolSize[8] 0.015;"},
        // The erasing brush along the blue band.
        {"brush", "MorvekToolContext -e -brushMode 9" + tool, "band(0.7);", "MorvekToolContext -e -brushMode 8" + tool},
        {"pattern", "MorvekToolContext -e -selpattern 1" + tool, "band(0.15);", "MorvekToolContext -e -hitpattern 1" + tool},
        {"channel", "setAttr MorvekND1.texChannel 2;", "band(0);", "setAttr MorvekND1.texChannel 1;"},
        {"shown", "setAttr MorvekND1.showTextures 0;", "band(-0.15);", "setAttr MorvekND1.showTextures 1;"},
        // A stencil stripe down the right of the front, which the next band stops at.
        {"mode", "MorvekSculpt -mode 3;", "viewStroke -tablet 1 -steps 8 0.2 0.05 0.8 0.2 -0.65 0.8;",
         "MorvekSculpt -mode 2;"},
        {"stencilOn", "setAttr MorvekND1.useStencil 1;", "band(-0.3);", ""},
        {"stencilOff", "setAttr MorvekND1.useStencil 0;", "band(-0.45);", ""},
        {"colours", "MorvekSculpt -mode 4; setAttr MorvekND1.vertexPaintColor 0.1 0.8 0.1; setAttr MorvekND1.toolSize[8] 0.08;",
         "band(-0.6);", "setAttr MorvekND1.toolSize[8] 0.015; MorvekSculpt -mode 2;"},
    };
    std::string session = "pic(\"start\");";
    for (const Row& r : rows) {
        const std::string n = r.name;
        session += r.change + "pic(\"" + n + "_set\");" + r.stroke + "pic(\"" + n + "\");";
        if (!r.back.empty()) session += r.back + "pic(\"" + n + "_back\");";
    }
    // Channel 1 and the textures come back as they were. The scene is saved with the tool up, as
    // the session left it ("up"), then the tool goes down ("down") and it is saved again.
    session += "same(\"pattern_back\", \"channel_back\"); same(\"channel_back\", \"shown_back\");"
               "pic(\"up\"); file -rename \"" + up + "\"; file -save; setToolTo selectSuperContext; pic(\"down\");"
               "file -rename \"" + down + "\"; file -save;";
    const std::string out = batch(start + session, "", d);
    SCOPED_TRACE(out);
    std::map<std::string, std::string> a = shelltest::taggedReports(out);
    const auto at = [&](const std::string& name) { return d + name + ".png"; };
    const auto stroke = [&](const char* name) { return footprint(at(std::string(name) + "_set"), at(name)); };

    // The colour set after a red band: a blue band.
    const Footprint colour = stroke("colour");
    ASSERT_GT(colour.count, 500);
    EXPECT_GT(blueness(colour), 60);
    // The strength set low: a faint band.
    const Footprint strength = stroke("strength");
    EXPECT_GT(strength.count, 100);
    EXPECT_LT(blueness(strength), blueness(colour) / 2);
    // A brush twice as large: a band twice as wide.
    EXPECT_GT(stroke("size").count, 3 * colour.count / 2);
    // The erasing brush takes the blue band back to the user's grey.
    const Footprint brush = stroke("brush");
    EXPECT_GT(brush.sharedWith(colour), colour.count / 2);
    EXPECT_LT(std::abs(brush.blue - brush.red), 30);
    // A pattern lays less paint than the round brush.
    const Footprint pattern = stroke("pattern");
    EXPECT_GT(pattern.count, 100);
    EXPECT_LT(pattern.count * blueness(pattern), 0.8 * colour.count * blueness(colour));
    // Channel 2: the view shows its texture at once, without the colour channel's bands; the
    // stroke paints it; channel 1 comes back without that band.
    EXPECT_GT(footprint(at("pattern_back"), at("channel_set")).count, colour.count);
    EXPECT_GT(blueness(stroke("channel")), 60);
    // Textures hidden: the stroke paints none, and they come back as they were.
    EXPECT_LT(stroke("shown").count, 200);
    for (const char* kept : {"same_pattern_back_channel_back", "same_channel_back_shown_back"})
        EXPECT_LE(reported(a, kept), kTolerance) << kept;
    // The texture stencil: the stripe shows red, and shows in texture paint once used; the band
    // painted with it stops at the stripe, the one painted without it crosses.
    const Footprint mode = stroke("mode");
    EXPECT_GT(mode.count, 500);
    EXPECT_GT(mode.red, mode.blue + 40);
    EXPECT_GT(footprint(at("mode_back"), at("stencilOn_set")).sharedWith(mode), mode.count / 2);
    const Footprint on = stroke("stencilOn"), off = stroke("stencilOff");
    EXPECT_GT(on.count, colour.count / 2);
    EXPECT_LT(2 * on.sharedWith(mode), off.sharedWith(mode));
    // Vertex-colour paint takes the colour set then: a green band.
    const Footprint colours = stroke("colours");
    EXPECT_GT(colours.count, 500);
    EXPECT_GT(colours.green, colours.blue + 30);

    // The user's image holds the colour channel's bands (blue) and no vertex colour (green), and
    // stays opaque; the texture made for channel 2 where a new one goes holds its band.
    const Texels image = texels(texture);
    EXPECT_GT(image.blue, 100);
    EXPECT_EQ(image.green, 0);
    EXPECT_EQ(image.translucent, 0);
    std::string made;
    for (const auto& entry : std::filesystem::directory_iterator(app + "projects", ignored))
        if (entry.path().filename().string().find("_orig") == std::string::npos) made = entry.path().string();
    EXPECT_NE(made.find("outSpecColor"), std::string::npos) << made;
    EXPECT_GT(texels(made).blue, 100);

    // Opened in a new process, each scene shows what the view showed with the tool down, and with
    // the tool taken up what it showed with the tool up, whether the tool was up at the save or not:
    // the files hold what the view showed. The pictures match to a few pixels (the brush cursor
    // where the pointer was), closer than the picture tests' tolerance, which a stray brush ring
    // would stay within.
    for (const std::string& saved : {down, up}) {
        const std::string tag = saved == up ? "U" : "D";
        const std::string reopened = batch(
            "pic(\"reopened" + tag + "\"); select -r ball; MorvekSculpt -mode 2; pic(\"up" + tag + "\");",
            saved, d);
        for (const std::string& kept : {std::string("down"), std::string("up")}) {
            const int count = footprint(at(kept), at((kept == "up" ? "up" : "reopened") + tag)).count;
            EXPECT_GE(count, 0) << kept << tag << "\n" << reopened;
            EXPECT_LE(count, 50) << kept << tag << "\n" << reopened;
        }
    }
}

}  // namespace
}  // namespace sculpttest
