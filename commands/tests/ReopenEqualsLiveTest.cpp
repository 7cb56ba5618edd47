// A keyed scene saved and opened again shows at every frame what the live scene showed there: a
// sphere and the bunny, each sculpted with the tool into a list target keyed from the NEUTRAL at
// frame 0 to the target at frame 10 and a corrective sculpt keyed at frame 20, with one level
// above the base. The live scene (rezebatch, as a user runs it) writes its points at frames 0, 10
// and 20 at output levels 0 and 1, then saves at a frame it has not evaluated since the time
// moved there, as a user's save after a time change does: the saved work area holds another
// frame. Opened in the test's own session, each frame read first and again, in either order, at
// both levels, is the live one within 1e-4 at every vertex.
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
    std::string make;   // the mesh and its node "$n" with one level, the camera looking at it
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

}  // namespace

TEST(ReopenEqualsLive, EveryFrameOfAReopenedKeyedSceneIsTheLiveOne) {
    shelltest::Environment env;
    reze::testing::HostSession s{shelltest::interactiveOptions()};
    ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
    shelltest::runIn(s, commandtest::uiStubs());
    const std::string dir = shelltest::tempDir();
    for (const Mesh& m : kMeshes) {
        SCOPED_TRACE(m.name);
        const std::string base = dir + "/reopen_live_" + m.name;
        // The points of the mesh into "<base>_<level>_<frame>.txt".
        const std::string write =
            "global proc writePoints(string $mesh, string $file) {"
            "  int $v[] = `polyEvaluate -v $mesh`; float $p[] = `getAttr ($mesh + \".vt[0:\" + ($v[0] - 1) + \"]\")`;"
            "  int $f = `fopen $file \"w\"`; for ($i = 0; $i < size($p); $i++) fprint $f ($p[$i] + \" \");"
            "  fclose $f; }";
        std::string live = write + m.make +
                           "select -r $n; MorvekSubdivs -newsubdiv; setAttr ($n + \".forceRenderTopLevel\") 0;" +
                           m.sculpt +
                           "select -r $n; MorvekTarget -load 0; MorvekNeutral -keyframe 0; MorvekTarget -keyframe 0 10;"
                           "currentTime 20;" + m.corrective + "select -r $n; MorvekFlexor -kf;";
        for (int level : {0, 1})
            for (int frame : kFrames)
                live += "select -r $n; MorvekSubdivs -outputLevel " + std::to_string(level) + "; currentTime " +
                        std::to_string(frame) + "; writePoints(\"" + m.name + "\", \"" + base + "_" +
                        std::to_string(level) + "_" + std::to_string(frame) + ".txt\");";
        // Saved at frame 0 with frame 10 evaluated last, and at frame 20 with frame 0.
        live += "select -r $n; MorvekSubdivs -outputLevel 0; currentTime 10; pointPosition " + std::string(m.name) +
                ".vtx[0]; currentTime 0; file -rename \"" + base + "_at0.rzb\"; file -save;"
                "pointPosition " + std::string(m.name) + ".vtx[0]; currentTime 20; file -rename \"" + base +
                "_at20.rzb\"; file -save;";
        const std::string out = shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) +
                                                           " -command '" + commandtest::uiStubs() + live + "'");
        ASSERT_TRUE(std::ifstream(base + "_at20.rzb").good()) << out;
        // The live frames differ, so that a reopened scene showing the wrong one is seen.
        size_t at = 0;
        ASSERT_GT(playtest::apart(readPoints(base + "_0_0.txt"), readPoints(base + "_0_10.txt"), at), 0.01) << out;
        ASSERT_GT(playtest::apart(readPoints(base + "_0_10.txt"), readPoints(base + "_0_20.txt"), at), 0.001) << out;

        for (int saved : {0, 20}) {
            const int other = saved == 0 ? 20 : 0;
            SCOPED_TRACE("saved at frame " + std::to_string(saved));
            shelltest::runIn(s, "file -f -open \"" + base + "_at" + std::to_string(saved) + ".rzb\"");
            std::vector<std::string> nodes;
            ASSERT_TRUE(s.melArray("ls -type MorvekND", nodes));
            ASSERT_EQ(nodes.size(), 1u);
            shelltest::runIn(s, "setAttr " + nodes[0] + ".forceRenderTopLevel 0");
            for (int level : {0, 1}) {
                // The open shows the base level: no level change comes before the first read.
                if (level != 0)
                    shelltest::runIn(s, "select -r " + nodes[0] + "; MorvekSubdivs -outputLevel " + std::to_string(level));
                for (int frame : {saved, other, 10, saved}) {
                    SCOPED_TRACE("output level " + std::to_string(level) + ", frame " + std::to_string(frame));
                    shelltest::runIn(s, "currentTime " + std::to_string(frame));
                    const std::vector<MPoint> shown = playtest::pulledPoints(s, m.name);
                    const std::vector<MPoint> wanted = readPoints(base + "_" + std::to_string(level) + "_" +
                                                                  std::to_string(frame) + ".txt");
                    ASSERT_EQ(shown.size(), wanted.size());
                    EXPECT_LT(playtest::apart(shown, wanted, at), 1e-4) << "at vertex " << at;
                }
            }
        }
        for (int level : {0, 1})
            for (int frame : kFrames)
                std::remove((base + "_" + std::to_string(level) + "_" + std::to_string(frame) + ".txt").c_str());
        std::remove((base + "_at0.rzb").c_str());
        std::remove((base + "_at20.rzb").c_str());
    }
}
