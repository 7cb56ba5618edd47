// Paint as a user meets it, in rezebatch with the module loaded: vertex colours painted through the
// sculpt tool stay through the tool's end and start, an output-level change and a scene saved and
// opened in a new process (as .rza and .rzb), on the sculpt node and on the legacy deformer; a
// texture stroke lands in the session's picture and in the texture file written at the save, and
// a texture-stencil stroke shows in the session's picture.
#include <reze/MColorArray.h>
#include <reze/MFnMesh.h>
#include <reze/MImage.h>
#include <reze/MString.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "nodes/sculpt/tests/SculptNodeFixture.h"

namespace {

// A subdivided head seen from the front with the sculpt tool's paint brush in red.
const char* const kProcs =
    // The head's node: the sculpt node, or the legacy deformer "mv".
    "global proc string mv() { string $n[] = `ls -type MorvekND`; return size($n) ? $n[0] : \"mv\"; }"
    "global proc headWith(int $legacy) {"
    "  polySphere -n head -r 1 -sx 32 -sy 24;"
    "  if ($legacy) deformer -type Morvek -n mv head;"
    "  else { Morvek -create -node head; select -r `mv`; MorvekSubdivs -newsubdiv; MorvekSubdivs -outputLevel 1; }"
    "  setAttr (`mv` + \".vertexPaintColor\") 1 0 0;"
    "  setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0; }"
    // One tool mode, a stroke across the front of the head and the session's picture.
    "global proc paintStroke(int $mode, string $picture) {"
    "  select -r head; MorvekSculpt -mode $mode; setAttr (`mv` + \".toolSize[8]\") 0.15;"
    "  viewStroke -tablet 1 -steps 20 -0.5 0.0 0.87 0.5 0.0 0.87; writeViewImage $picture; }"
    // The tool taken up again: the session's picture, and the tool put down.
    "global proc sessionPicture(int $mode, string $picture) {"
    "  select -r head; MorvekSculpt -mode $mode; writeViewImage $picture; setToolTo selectSuperContext; }"
    // A code of the node's protocol, as the editor's scripts send it.
    "global proc code(string $n, int $c) {"
    "  setAttr ($n + \".commnad\") $c; setAttr ($n + \".execute\") (`getAttr ($n + \".execute\")` + 1); }";

// New paint textures of 512 x 512 texels, as the user may choose: the band lands as it does at the
// default size, in a sixteenth of the texels.
const std::string kSmallTextures = "optionVar -iv \"MorvekTextureSize\" 512;";

std::string dir() { return shelltest::tempDir(); }
std::string pic(const std::string& name) { return dir() + "/paintKept_" + name + ".png"; }

std::string batch(const std::string& script, const std::string& scene = "") {
    return shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) +
                                      (scene.empty() ? "" : " -file \"" + scene + "\"") + " -command '" + kProcs +
                                      "' -command '" + script + "'");
}

std::string saveAs(const std::string& path) {
    std::remove(path.c_str());
    return "file -rename \"" + path + "\"; file -save;";
}

// The pixels of a picture in which red stands out: the painted band.
int redPixels(const std::string& file) { return shelltest::pixelsStandingOut(file, 0); }

}  // namespace

namespace sculpttest {
namespace {

// The scene files opened in this process: the output's colours as the node writes them.
struct Reopened : shelltest::Loaded {
    OwnUserDir user;   // the texture files the node writes stay with the test
    void open(const std::string& path) {
        run("file -f -new");
        run("file -open \"" + path + "\"");
    }
    // The colour of each output vertex in the colour set the node writes, at an output level.
    std::vector<MColor> colours(const std::string& node, int level) {
        run("select -r " + node + "; MorvekSubdivs -outputLevel " + std::to_string(level));
        return outputColours();
    }
    // The same at the output level the node has.
    std::vector<MColor> outputColours() {
        MFnMesh fn(obj("headShape"));
        MColorArray c;
        const MString set("Morvek");
        fn.getVertexColors(c, &set);
        std::vector<MColor> out;
        for (unsigned i = 0; i < c.length(); ++i) out.push_back(c[i]);
        return out;
    }
    static int red(const std::vector<MColor>& c) {
        int n = 0;
        for (const MColor& k : c) n += k.r > 0.8f && k.g < 0.3f && k.b < 0.3f;
        return n;
    }
    // A code of the node's protocol, as the editor's scripts send it.
    void code(const std::string& node, int c) {
        run("setAttr " + node + ".commnad " + std::to_string(c) + "; setAttr " + node + ".execute (`getAttr " +
            node + ".execute` + 1)");
    }
};

// Painted through the tool on the sculpt node: the band stays in the session's picture when the
// tool is taken up again, after an output-level change and in a new process from either file
// type; the output mesh carries it at both levels, the same from both files, and keeps it
// through a session opened and closed there.
TEST_F(Reopened, VertexColoursPaintedWithTheToolStay) {
    const std::string rza = dir() + "/paintKept.rza", rzb = dir() + "/paintKept.rzb";
    const std::string out =
        batch("headWith(0); paintStroke(4, \"" + pic("stroke") + "\"); setToolTo selectSuperContext;"
            "sessionPicture(4, \"" + pic("again") + "\");"
            "select -r `mv`; MorvekSubdivs -outputLevel 0; sessionPicture(4, \"" + pic("level0") + "\");"
            "select -r `mv`; MorvekSubdivs -outputLevel 1;" + saveAs(rza) + saveAs(rzb));
    const int stroke = redPixels(pic("stroke"));
    ASSERT_GT(stroke, 5000) << out;
    std::map<std::string, std::string> later{{"again", out}, {"level0", out}};
    later["reopened_rza"] = batch("sessionPicture(4, \"" + pic("reopened_rza") + "\");", rza);
    later["reopened_rzb"] = batch("sessionPicture(4, \"" + pic("reopened_rzb") + "\");", rzb);
    for (const auto& p : later) EXPECT_NEAR(redPixels(pic(p.first)), stroke, stroke / 50) << p.first << "\n" << p.second;

    std::vector<MColor> fromRza[2], fromRzb[2];
    open(rza);
    for (int level : {1, 0}) fromRza[level] = colours("MorvekND1", level);
    code("MorvekND1", 0);
    code("MorvekND1", 1);
    EXPECT_EQ(colours("MorvekND1", 0), fromRza[0]);
    open(rzb);
    for (int level : {1, 0}) fromRzb[level] = colours("MorvekND1", level);
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        EXPECT_GT(red(fromRza[level]), 10);
        EXPECT_EQ(fromRzb[level], fromRza[level]);
    }
}


// The paint in the view itself once the tool is put down, where the mesh draws its colour set.
// Painting colours turns the mesh's colour display off while the session draws them; a session
// that ends with painting still on turns it back on, so the band is in the view at once, after a
// second painting session, at output level 1 and at level 0, and in new processes from either
// file type.
TEST_F(Reopened, PaintedColoursShowInTheViewOnceTheToolIsPutDown) {
    const std::string rza = dir() + "/paintShown.rza", rzb = dir() + "/paintShown.rzb";
    const std::string shown = "print(\"@dcol \" + `getAttr headShape.displayColors` + \"\\n\");";
    const std::string out = batch(
        "headWith(0); paintStroke(4, \"" + pic("shownStroke") + "\"); setToolTo selectSuperContext;" + shown +
        "writeViewImage \"" + pic("shownEnded") + "\"; select -r head; MorvekSculpt -mode 4;"
        "setToolTo selectSuperContext;" + shown + "writeViewImage \"" + pic("shownAgain") + "\";"
        "select -r `mv`; MorvekSubdivs -outputLevel 0; writeViewImage \"" + pic("shownLevel0") + "\";"
        "MorvekSubdivs -outputLevel 1;" + saveAs(rza) + saveAs(rzb));
    ASSERT_GT(redPixels(pic("shownStroke")), 5000) << out;
    // Both times the tool is put down (painting still on), the mesh shows its colours.
    const size_t first = out.find("@dcol ");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.substr(first, 8), "@dcol 1\n") << out;
    EXPECT_NE(out.find("@dcol 1\n", first + 8), std::string::npos) << out;
    const int level1 = redPixels(pic("shownEnded"));
    EXPECT_GT(level1, 5000) << out;
    EXPECT_NEAR(redPixels(pic("shownAgain")), level1, level1 / 20) << out;
    EXPECT_NEAR(redPixels(pic("shownLevel0")), level1, level1 / 20) << out;
    for (const std::string& file : {rza, rzb}) {
        const std::string name = file == rza ? "shownRza" : "shownRzb";
        const std::string again = batch(shown + "writeViewImage \"" + pic(name) + "\";", file);
        EXPECT_NE(again.find("@dcol 1\n"), std::string::npos) << again;
        EXPECT_NEAR(redPixels(pic(name)), level1, level1 / 20) << again;
    }
}

// Colours painted at output level 0 of a node with a level: the output is the base level's own
// polygons (the sphere's 48 faces and 88 edges), as it is on a node without levels, and it carries
// the colours.
TEST_F(Reopened, ColoursPaintedAtTheBaseLevelKeepTheMeshsPolygons) {
    for (const bool level : {true, false}) {
        SCOPED_TRACE(level ? "with a level" : "without levels");
        const std::string rza = dir() + "/paintBaseLevel.rza";
        const std::string out = batch(
            "polySphere -n head -r 1 -sx 8 -sy 6; Morvek -create -node head; select -r `mv`;" +
            std::string(level ? "MorvekSubdivs -newsubdiv;" : "") +
            "MorvekSubdivs -outputLevel 0; setAttr (`mv` + \".vertexPaintColor\") 1 0 0;"
            "setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0;"
            "paintStroke(4, \"" + pic("baseLevel") + "\"); setToolTo selectSuperContext;"
            "int $n[] = `polyEvaluate -f -e headShape`; print(\"@polygons \" + $n[0] + \" \" + $n[1] + \"\\n\");" +
            saveAs(rza));
        EXPECT_EQ(shelltest::taggedReports(out)["polygons"], " 48 88") << out;
        // Opened here the output stays at level 0: a batch session would put out the top level.
        open(rza);
        run("select -r MorvekND1; MorvekSubdivs -forceRenderTop false");
        MFnMesh fn(obj("headShape"));
        EXPECT_EQ(fn.numPolygons(), 48);
        EXPECT_EQ(fn.numEdges(), 88);
        EXPECT_GT(red(outputColours()), 0) << out;
    }
}

// The legacy deformer, painted through its protocol (the tool paints the sculpt node): the colours
// filled in a session stay through the session's end and a new session, and come back from
// either file type in a new process (where the opened scene makes it a sculpt node), through a
// session opened and closed there.
TEST_F(Reopened, TheLegacyNodeKeepsItsPaintedColours) {
    const std::string rza = dir() + "/paintKeptLegacy.rza", rzb = dir() + "/paintKeptLegacy.rzb";
    const std::string out = batch(
        "headWith(1); setAttr mv.affectGeometry 0; setAttr mv.affectVertColor 1;"
        "code(\"mv\", 0); code(\"mv\", 103); code(\"mv\", 1); code(\"mv\", 0); code(\"mv\", 1);"
        "print(\"@dcol \" + `getAttr headShape.displayColors` + \"\\n\");" +
        saveAs(rza) + saveAs(rzb));
    // Painting on, the session's end leaves the mesh showing its colours.
    EXPECT_NE(out.find("@dcol 1\n"), std::string::npos) << out;
    std::vector<MColor> colours[2];
    for (int file = 0; file < 2; ++file) {
        SCOPED_TRACE(file);
        open(file ? rzb : rza);
        colours[file] = outputColours();
        ASSERT_EQ(colours[file].size(), 738u) << out;
        EXPECT_EQ(red(colours[file]), 738) << out;
        // An opened scene turns the legacy node into a sculpt node, which takes its colours.
        const std::string node = run("ls -type MorvekND");
        ASSERT_FALSE(node.empty());
        code(node, 0);
        code(node, 1);
        EXPECT_EQ(outputColours(), colours[file]);
    }
    EXPECT_EQ(colours[1], colours[0]);
}

// A texture stroke through the tool paints the band into the session's picture and into the
// texture file written when the tool is put down (its "_orig" copy keeps the image as loaded);
// the band is there again when the tool is taken up, after an output-level change and in a new
// process. A stroke on the texture stencil shows its band in the session's picture.
TEST_F(Reopened, ATextureStrokeLandsInThePictureAndTheFile) {
    const std::string rza = dir() + "/paintKeptTexture.rza";
    const std::string out =
        batch(kSmallTextures + "headWith(0); createAndAssignShader lambert head; paintStroke(2, \"" + pic("texture") +
              "\"); setToolTo selectSuperContext; sessionPicture(2, \"" + pic("textureAgain") + "\");"
              "select -r `mv`; MorvekSubdivs -outputLevel 0; sessionPicture(2, \"" + pic("textureLevel0") + "\");" +
              saveAs(rza) + "print(\"@file \" + `getAttr file1.fileTextureName` + \"\\n\");");
    const int stroke = redPixels(pic("texture"));
    ASSERT_GT(stroke, 5000) << out;
    const std::string reopened = batch("sessionPicture(2, \"" + pic("textureReopened") + "\");", rza);
    for (const char* later : {"textureAgain", "textureLevel0", "textureReopened"})
        EXPECT_NEAR(redPixels(pic(later)), stroke, stroke / 50) << later << "\n" << reopened;

    const size_t at = out.find("@file ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string file = out.substr(at + 6, out.find('\n', at) - at - 6);
    const std::string orig = file.substr(0, file.rfind('.')) + "_orig" + file.substr(file.rfind('.'));
    const int painted = redPixels(file), loaded = redPixels(orig);
    EXPECT_EQ(loaded, 0) << orig;
    // The band across the front of the head covers a good part of the image's texels.
    EXPECT_GT(painted, 10000) << file;

    const std::string stencil = batch(kSmallTextures + "headWith(0); createAndAssignShader lambert head; paintStroke(3, \"" +
                                      pic("stencil") + "\");");
    EXPECT_GT(redPixels(pic("stencil")), 5000) << stencil;
}

// The tool switched from texture paint to the texture stencil and back, and left current when the
// session ends: each mode draws with its own programs, the view shows the band again, and the
// tool's end with the session (while the view still stands) writes the band to the texture file
// without a word about the GL programs.
TEST_F(Reopened, ATextureModeLeftCurrentEndsWithTheSession) {
    // The material's colour comes from a file texture of the user's: a copy of the project's grey.
    const std::string texture = dir() + "/paintKept_switchedColour.png";
    std::remove(texture.c_str());
    const std::string out = batch(
        "headWith(0); string $shader = `createAndAssignShader lambert head`;"
        "sysFile -copy \"" + texture + "\" \"" + MORVEK_SOURCE_DIR + "/examples/paint_grey.png\";"
        "string $file = `createNode file -n headColour`;"
        "setAttr -type \"string\" ($file + \".fileTextureName\") \"" + texture + "\";"
        "connectAttr ($file + \".outColor\") ($shader + \".color\");"
        "paintStroke(2, \"" + pic("switched") + "\"); MorvekSculpt -mode 3; writeViewImage \"" + pic("switchedStencil") +
        "\"; MorvekSculpt -mode 2; writeViewImage \"" + pic("switchedBack") + "\";");
    const int stroke = redPixels(pic("switched"));
    ASSERT_GT(stroke, 5000) << out;
    EXPECT_NEAR(redPixels(pic("switchedBack")), stroke, stroke / 50) << out;
    EXPECT_EQ(out.find("Morvek GLSL"), std::string::npos) << out;
    EXPECT_GT(redPixels(texture), 1000) << out;
}

}  // namespace
}  // namespace sculpttest
