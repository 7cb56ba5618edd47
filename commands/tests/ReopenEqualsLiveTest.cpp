// A keyed scene saved and opened again shows at every frame what the live scene showed there: a
// sphere and the bunny, each sculpted with the tool into a list target keyed from the NEUTRAL at
// frame 0 to the target at frame 10 and a corrective sculpt keyed at frame 20. The live scene
// (rezebatch, as a user runs it) writes its points at frames 0, 10 and 20, and saves at a frame it
// has not evaluated since the time moved there, as a save after a time change does, so that the
// saved work area holds another frame: at frame 0 with the base level alone, then, a level added,
// at frame 20. Opened in the test's own session, the frame it was saved at read first, then the
// others, at output level 0 and (where there is a level) 1, is the live one within 1e-4 at every
// vertex. The scene saved at frame 0 showed frame 10's shape there until another frame was read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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
        "  int $f = `fopen $file \"w\"`; for ($i = 0; $i < size($p); $i++) fprint $f ($p[$i] + \" \");"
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

}  // namespace

TEST(ReopenedSphere, EveryFrameIsTheLiveOne) { reopenEqualsLive(kMeshes[0]); }

TEST(ReopenedBunny, EveryFrameIsTheLiveOne) { reopenEqualsLive(kMeshes[1]); }
