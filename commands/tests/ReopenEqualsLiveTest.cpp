// A keyed scene saved and opened again shows at every frame what the live scene showed there: a
// sphere and the bunny, each sculpted with the tool into a list target keyed from the NEUTRAL at
// frame 0 to the target at frame 10 and a corrective sculpt keyed at frame 20. The live scene
// (rezebatch, as a user runs it) writes its points at frames 0, 10 and 20, and saves at a frame it
// has not evaluated since the time moved there, as a save after a time change does, so that the
// saved work area holds another frame: at frame 0 with the base level alone, then, a level added,
// at frame 20. Opened in the test's own session, the frame it was saved at read first, then the
// others, at output level 0 and (where there is a level) 1, is the live one within 1e-4 at every
// vertex. The scene saved at frame 0 showed frame 10's shape there until another frame was read.
// A legacy node's scene, driven by its codes, is opened as the sculpt node the open makes of it,
// and shows the same. A painted scene saved with the paint or the sculpt tool up opens as the one
// saved with it down.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>
#include <reze/MPoint.h>
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "plugin/tests/ShellFixture.h"

namespace {

struct Mesh {
    const char* name;
    std::string make;   // the mesh and its node "$n", the camera looking at it
    std::string sculpt;   // the strokes through the tool, the tool put down
    std::string corrective;   // the strokes of the corrective sculpt, the tool put down
};

std::string bunnyObj() {
    const char* root = std::getenv("DORVANTA_SOURCE_DIR");
    return std::string(root ? root : ".") + "/commands/tests/data/bunny_uv.obj";
}

const Mesh kMeshes[] = {
    {"head",
     "polySphere -n head -r 1 -sx 24 -sy 16; string $n = `Morvek -create -node head`;"
     "setAttr persp.translate 0 0.05 3.6; setAttr persp.rotate 0 0 0;",
     "select -r head; MorvekSculpt -mode 1; setAttr ($n + \".toolSize[8]\") 0.2;"
     "setAttr ($n + \".paintPressMult[8]\") 1; viewStroke -steps 10 -0.3 0.25 0.93 0.3 0.25 0.93;"
     "setToolTo selectSuperContext;",
     "select -r head; MorvekSculpt -mode 1; viewStroke -steps 10 -0.3 -0.25 0.93 0.3 -0.25 0.93;"
     "setToolTo selectSuperContext;"},
    {"bunny_uv",
     "file -import \"" + bunnyObj() + "\"; string $n = `Morvek -create -node bunny_uv`;"
     "setAttr persp.translate 0 4.5 25; setAttr persp.rotate 0 0 0;",
     "select -r bunny_uv; MorvekSculpt -mode 1; setAttr ($n + \".toolSize[8]\") 0.04;"
     "setAttr ($n + \".paintPressMult[8]\") 1; viewStroke -steps 10 -1 2.5 3.6 2 2.5 3.6;"
     "setToolTo selectSuperContext;",
     "select -r bunny_uv; MorvekSculpt -mode 1; viewStroke -steps 10 -1.5 7.0 4.5 1.5 7.0 4.5;"
     "setToolTo selectSuperContext;"},
};

const int kFrames[] = {0, 10, 20};


std::vector<MPoint> readPoints(const std::string& file) {
    std::ifstream in(file);
    std::vector<MPoint> out;
    double x, y, z;
    while (in >> x >> y >> z) out.push_back(MPoint(x, y, z));
    return out;
}

// The live scene of the mesh made, read and saved in rezebatch, and opened in a session of the
// test's own.
void reopenEqualsLive(const Mesh& m) {
    shelltest::Environment env;
    reze::testing::HostSession s{shelltest::interactiveOptions()};
    ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
    shelltest::runIn(s, commandtest::uiStubs());
    const std::string base = shelltest::tempDir() + "/reopen_live_" + m.name;
    auto points = [&base](const std::string& level, int frame) {
        return base + "_" + level + "_" + std::to_string(frame) + ".txt";
    };
    // The points of the mesh at each frame into the files of `level` ("0" before the level is
    // added, "0b" and "1" after).
    const std::string mesh = m.name;
    auto writeFrames = [&](const std::string& level) {
        std::string mel;
        for (int frame : kFrames)
            mel += "currentTime " + std::to_string(frame) + "; writePoints(\"" + mesh + "\", \"" + points(level, frame) +
                   "\");";
        return mel;
    };
    const std::string live =
        "global proc writePoints(string $mesh, string $file) {"
        "  int $v[] = `polyEvaluate -v $mesh`; float $p[] = `getAttr ($mesh + \".vt[0:\" + ($v[0] - 1) + \"]\")`;"
        "  int $f = `fopen $file \"w\"`; fprint $f $p;"
        "  fclose $f; }" +
        m.make + m.sculpt +
        "select -r $n; MorvekTarget -load 0; MorvekNeutral -keyframe 0; MorvekTarget -keyframe 0 10; currentTime 20;" +
        m.corrective + "select -r $n; MorvekFlexor -kf;" + writeFrames("0") +
        // Saved at frame 0 with frame 10 evaluated last, before any level is added.
        "currentTime 10; pointPosition " + mesh + ".vtx[0]; currentTime 0; file -rename \"" + base +
        "_at0.rzb\"; file -save;"
        "select -r $n; MorvekSubdivs -newsubdiv; setAttr ($n + \".forceRenderTopLevel\") 0;"
        "MorvekSubdivs -outputLevel 1;" + writeFrames("1") + "select -r $n; MorvekSubdivs -outputLevel 0;" +
        writeFrames("0b") +
        // Saved at frame 20 with frame 0 evaluated last.
        "pointPosition " + mesh + ".vtx[0]; currentTime 20; file -rename \"" + base + "_at20.rzb\"; file -save;";
    const std::string out = shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) +
                                                       " -command '" + commandtest::uiStubs() + live + "'");
    ASSERT_TRUE(std::ifstream(base + "_at20.rzb").good()) << out;
    // The live frames differ, so that a reopened scene showing the wrong one is seen.
    size_t at = 0;
    ASSERT_GT(playtest::apart(readPoints(points("0", 0)), readPoints(points("0", 10)), at), 0.01) << out;
    ASSERT_GT(playtest::apart(readPoints(points("0", 10)), readPoints(points("0", 20)), at), 0.001) << out;

    struct Row {
        int saved, other;
        std::vector<std::string> levels;   // the files of output level 0, then of level 1
    } rows[] = {{0, 20, {"0"}}, {20, 0, {"0b", "1"}}};
    for (const Row& row : rows) {
        SCOPED_TRACE("saved at frame " + std::to_string(row.saved));
        shelltest::runIn(s, "file -f -open \"" + base + "_at" + std::to_string(row.saved) + ".rzb\"");
        std::vector<std::string> nodes;
        ASSERT_TRUE(s.melArray("ls -type MorvekND", nodes));
        ASSERT_EQ(nodes.size(), 1u);
        for (size_t level = 0; level < row.levels.size(); ++level) {
            // The open shows the base level: no level change comes before the first read.
            if (level != 0) shelltest::runIn(s, "select -r " + nodes[0] + "; MorvekSubdivs -outputLevel 1");
            for (int frame : {row.saved, row.other, 10}) {
                SCOPED_TRACE("output level " + std::to_string(level) + ", frame " + std::to_string(frame));
                shelltest::runIn(s, "currentTime " + std::to_string(frame));
                const std::vector<MPoint> shown = playtest::pulledPoints(s, m.name);
                const std::vector<MPoint> wanted = readPoints(points(row.levels[level], frame));
                ASSERT_EQ(shown.size(), wanted.size());
                EXPECT_LT(playtest::apart(shown, wanted, at), 1e-4) << "at vertex " << at;
            }
        }
    }
    for (const char* level : {"0", "0b", "1"})
        for (int frame : kFrames) std::remove(points(level, frame).c_str());
    std::remove((base + "_at0.rzb").c_str());
    std::remove((base + "_at20.rzb").c_str());
}

// A sphere deformed by a legacy node, driven by its codes as scripts written for it drive it: a
// stroke through its stroke plugs stored as target 0, keyed from the NEUTRAL at frame 0 to it at
// frame 10, and a second stroke stored as target 1 keyed at frame 20. Saved at frame 0 with
// frame 10 evaluated last and no level, then, a level added, at frame 20 with frame 0 evaluated
// last and the level shown; opened in the test's own session, each frame at each output level is
// the live one within 1e-4.
void legacyReopenEqualsLive() {
    shelltest::Environment env;
    reze::testing::HostSession s{shelltest::interactiveOptions()};
    ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
    shelltest::runIn(s, commandtest::uiStubs());
    const std::string base = shelltest::tempDir() + "/reopen_live_legacy";
    auto points = [&base](const std::string& level, int frame) {
        return base + "_" + level + "_" + std::to_string(frame) + ".txt";
    };
    auto writeFrames = [&](const std::string& level) {
        std::string mel;
        for (int frame : kFrames)
            mel += "currentTime " + std::to_string(frame) + "; writePoints(\"head\", \"" + points(level, frame) + "\");";
        return mel;
    };
    const std::string live =
        "global proc writePoints(string $mesh, string $file) {"
        "  int $v[] = `polyEvaluate -v $mesh`; float $p[] = `getAttr ($mesh + \".vt[0:\" + ($v[0] - 1) + \"]\")`;"
        "  int $f = `fopen $file \"w\"`; fprint $f $p;"
        "  fclose $f; }"
        "global proc lc(int $c, int $p, float $f) {"
        "  setAttr lg.param0 $p; setAttr lg.param1 $f; setAttr lg.commnad $c; setAttr lg.execute 1; }"
        // A stroke in a session of its own through the stroke plugs, the cursor moving from ($x,
        // $y, $z) by ($dx, $dy, $dz); the cursor's world is ten times the head's, so that the
        // tool's radius of 2 spans 0.2 of the head.
        "global proc lstroke(float $x, float $y, float $z, float $dx, float $dy, float $dz) {"
        "  if (!`objExists lgCursor`) createNode transform -n lgCursor;"
        "  lc(0, 0, 0); setAttr lg.worldToObj -type \"matrix\" 0.1 0 0 0 0 0.1 0 0 0 0 0.1 0 0 0 0 1;"
        "  setAttr lg.startX (10 * $x); setAttr lg.startY (10 * $y); setAttr lg.startZ (10 * $z);"
        "  setAttr lgCursor.translate (10 * $x) (10 * $y) (10 * $z); connectAttr lgCursor.matrix lg.brush;"
        "  for ($k = 1; $k <= 4; $k++)"
        "    setAttr lgCursor.translate (10 * ($x + $dx * $k / 4)) (10 * ($y + $dy * $k / 4)) (10 * ($z + $dz * $k / 4));"
        "  disconnectAttr lgCursor.matrix lg.brush; lc(1, 0, 0); }"
        "polySphere -n head -r 1 -sx 24 -sy 16; deformer -type Morvek -n lg head;"
        "connectAttr -f time1.outTime lg.inTime; getAttr headShape.vt[0]; setAttr lg.sculptMode 0;"
        "lstroke(0, 0.25, 0.95, 0, 0, 0.15); lc(9, 0, 0); lc(101, 0, 0);"
        "lstroke(0, -0.25, 0.95, 0, -0.1, 0.1); lc(9, 1, 0); lc(101, 0, 0);"
        "lc(173, 0, 0); lc(11, 0, 10); lc(11, 1, 20);" +
        writeFrames("0") +
        "currentTime 10; pointPosition head.vtx[0]; currentTime 0; file -rename \"" + base + "_at0.rzb\"; file -save;"
        "lc(92, 0, 0); setAttr lg.numRenderSubdivLvls 0;" + writeFrames("0b") + "setAttr lg.numRenderSubdivLvls 1;" +
        writeFrames("1") + "currentTime 0; pointPosition head.vtx[0]; currentTime 20; file -rename \"" + base +
        "_at20.rzb\"; file -save;";
    const std::string out = shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) +
                                                       " -command '" + commandtest::uiStubs() + live + "'");
    ASSERT_TRUE(std::ifstream(base + "_at20.rzb").good()) << out;
    size_t at = 0;
    ASSERT_GT(playtest::apart(readPoints(points("0", 0)), readPoints(points("0", 10)), at), 0.01) << out;
    ASSERT_GT(playtest::apart(readPoints(points("0", 10)), readPoints(points("0", 20)), at), 0.01) << out;

    struct Row {
        int saved, other;
        // The files of each output level in the order read, the one the scene was saved with first.
        std::vector<std::pair<std::string, int>> levels;
    } rows[] = {{0, 20, {{"0", 0}}}, {20, 0, {{"1", 1}, {"0b", 0}}}};
    for (const Row& row : rows) {
        SCOPED_TRACE("saved at frame " + std::to_string(row.saved));
        shelltest::runIn(s, "file -f -open \"" + base + "_at" + std::to_string(row.saved) + ".rzb\"");
        std::vector<std::string> nodes;
        ASSERT_TRUE(s.melArray("ls -type MorvekND", nodes));
        ASSERT_EQ(nodes.size(), 1u);
        for (size_t k = 0; k < row.levels.size(); ++k) {
            const auto& [file, level] = row.levels[k];
            if (k != 0)
                shelltest::runIn(s, "select -r " + nodes[0] + "; MorvekSubdivs -outputLevel " + std::to_string(level));
            for (int frame : {row.saved, row.other, 10}) {
                SCOPED_TRACE("output level " + std::to_string(level) + ", frame " + std::to_string(frame));
                shelltest::runIn(s, "currentTime " + std::to_string(frame));
                const std::vector<MPoint> shown = playtest::pulledPoints(s, "head");
                const std::vector<MPoint> wanted = readPoints(points(file, frame));
                ASSERT_EQ(shown.size(), wanted.size());
                EXPECT_LT(playtest::apart(shown, wanted, at), 1e-4) << "at vertex " << at;
            }
        }
    }
    for (const char* level : {"0", "0b", "1"})
        for (int frame : kFrames) std::remove(points(level, frame).c_str());
    std::remove((base + "_at0.rzb").c_str());
    std::remove((base + "_at20.rzb").c_str());
}

// A head painted with the vertex-colour tool, saved with the paint tool up (both forms), with it
// down, and with the sculpt tool up after the paint; each opened in a new process. Every scene opens
// as the one saved with the tool down: the mesh shows the colours of its colour set, and no brush
// cursor of the tool is left in the scene, in the file or in the view's picture (a green ring). A
// scene that holds a cursor no tool owns, as earlier builds saved one with the tool up, opens
// without it.
void toolUpReopensAsToolDown() {
    const std::string base = shelltest::tempDir() + "/reopen_tool_up_";
    auto file = [&base](const std::string& name) { return base + name; };
    const std::vector<std::string> saved = {"paint.rza", "paint.rzb", "down.rza", "sculpt.rzb", "old.rza"};
    for (const std::string& name : saved) std::remove(file(name).c_str());
    auto save = [&file](const std::string& name) { return "file -rename \"" + file(name) + "\"; file -save;"; };
    const std::string live =
        "polySphere -n head -r 1 -sx 16 -sy 12; string $n = `Morvek -create -node head`;"
        "setAttr ($n + \".vertexPaintColor\") 1 0 0; setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0;"
        "select -r head; MorvekSculpt -mode 4; setAttr ($n + \".toolSize[8]\") 0.15;"
        "viewStroke -tablet 1 -steps 20 -0.5 0.0 0.87 0.5 0.0 0.87;" +
        save("paint.rza") + save("paint.rzb") + "setToolTo selectSuperContext;" + save("down.rza") +
        // As an earlier build saved a scene with the tool up: a brush cursor that no tool owns.
        "createNode transform -n morvekTool9; createNode morvekTool -n morvekToolShape9 -p morvekTool9;" +
        save("old.rza") + "delete morvekTool9; select -r head; MorvekSculpt -mode 1;" + save("sculpt.rzb");
    const std::string out = shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) +
                                                       " -command '" + commandtest::uiStubs() + live + "'");
    std::string reopen;
    for (size_t i = 0; i < saved.size(); ++i) {
        const std::string tag = std::to_string(i);
        reopen += "file -f -open \"" + file(saved[i]) + "\"; writeViewImage \"" + file(tag + ".png") +
                  "\"; print(\"@" + tag + " \" + `getAttr headShape.displayColors` + \" \" + size(`ls -type morvekTool`) + "
                  "\"\\n\");";
    }
    const std::map<std::string, std::string> shown = shelltest::taggedReports(shelltest::rezebatchOutput(
        "-interactive -plugin " + std::string(MORVEK_MODULE) + " -command '" + commandtest::uiStubs() + reopen + "'"));
    const int down = shelltest::pixelsStandingOut(file("2.png"), 0);
    ASSERT_GT(down, 500) << out << shown.at("output");
    for (size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE(saved[i]);
        const std::string tag = std::to_string(i);
        // Colours shown, no cursor node.
        EXPECT_EQ(shown.count(tag) ? shown.at(tag) : "", " 1 0") << shown.at("output");
        EXPECT_NEAR(shelltest::pixelsStandingOut(file(tag + ".png"), 0), down, down / 50);
        EXPECT_EQ(shelltest::pixelsStandingOut(file(tag + ".png"), 1), 0);
        std::remove(file(tag + ".png").c_str());
    }
    std::ifstream ascii(file("paint.rza"));
    const std::string text((std::istreambuf_iterator<char>(ascii)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("morvekTool"), std::string::npos);
    std::ifstream old(file("old.rza"));
    EXPECT_NE(std::string((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>()).find("morvekToolShape9"),
              std::string::npos);
    for (const std::string& name : saved) std::remove(file(name).c_str());
}

}  // namespace

TEST(ReopenedLegacySphere, EveryFrameIsTheLiveOne) { legacyReopenEqualsLive(); }

TEST(ReopenedSphere, EveryFrameIsTheLiveOne) { reopenEqualsLive(kMeshes[0]); }

TEST(ReopenedBunny, EveryFrameIsTheLiveOne) { reopenEqualsLive(kMeshes[1]); }

TEST(ReopenedWithAToolUp, OpensAsSavedWithTheToolDown) { toolUpReopensAsToolDown(); }
