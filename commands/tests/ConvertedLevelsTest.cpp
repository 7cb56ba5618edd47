// A legacy node's scene opens converted to a sculpt node and plays every frame as the legacy node
// played it, with levels added over its keyed targets. The scene is small: a 12 x 8 sphere under a
// legacy node driven by its codes, as scripts written for it drive it, saved in both forms and
// opened in a fresh scene of the same session.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <reze/MPoint.h>
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "plugin/tests/ShellFixture.h"

namespace {

const int kFrames[] = {0, 6, 12, 24};

struct ConvertedLevels : ::testing::Test {
    shelltest::Environment env;
    reze::testing::HostSession s{shelltest::interactiveOptions()};

    void SetUp() override {
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        shelltest::runIn(s, commandtest::uiStubs());
    }
    std::string run(const std::string& mel) { return shelltest::runIn(s, mel); }
    // Code `c` of the legacy node "lg" with param0 `p` and param1 `f`.
    std::string code(int c, int p = 0, int f = 0) {
        return "setAttr lg.param0 " + std::to_string(p) + "; setAttr lg.param1 " + std::to_string(f) +
               "; setAttr lg.commnad " + std::to_string(c) + "; setAttr lg.execute 1;";
    }
    // The frame shown, then each frame played, the output pulled at each.
    std::vector<std::vector<MPoint>> play() {
        std::vector<std::vector<MPoint>> out{playtest::pulledPoints(s, "head")};
        for (int f : kFrames) {
            run("currentTime " + std::to_string(f));
            out.push_back(playtest::pulledPoints(s, "head"));
        }
        return out;
    }
    // Saves the scene in both forms and opens each (its legacy node converted): every frame plays
    // as it played live.
    void reopensAsLive() {
        const std::string file = shelltest::tempDir() + "/converted_levels";
        run("file -rename \"" + file + ".rzb\"; file -save; file -rename \"" + file + ".rza\"; file -save -type \"rezeAscii\"");
        const std::vector<std::vector<MPoint>> live = play();
        for (const char* form : {".rzb", ".rza"}) {
            SCOPED_TRACE(std::string("reopened from ") + form);
            run("file -f -open \"" + file + form + "\"");
            std::remove((file + form).c_str());
            ASSERT_EQ(run("size(`ls -type Morvek`)"), "0");
            const std::vector<std::vector<MPoint>> got = play();
            for (size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i].size(), live[i].size());
                size_t v = 0;
                EXPECT_LT(playtest::apart(got[i], live[i], v), 1e-4)
                    << (i == 0 ? std::string("the frame shown") : "frame " + std::to_string(kFrames[i - 1])) << ", vertex " << v;
            }
        }
    }
};

}  // namespace

// The sphere under legacy node "lg" with a stroke on its front stored as target 0 at the base level,
// the NEUTRAL keyed at frame 0 and target 0 at frame 12; then one level added over it, or two. The live node plays frame
// 12 at output level 0 as before the levels, and the converted scene plays every frame as the live
// one: a base-level offset derived again for the sculpt node (the legacy scene keeps none) came
// from the frames of the levels it had before a level was added, and showed the target turned.
TEST_F(ConvertedLevels, LevelsAddedOverAKeyedTargetPlayAsLive) {
    // Levels added, then top levels deleted.
    for (auto [levels, deleted] : std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {2, 1}}) {
        SCOPED_TRACE(std::to_string(levels) + " level(s) added, " + std::to_string(deleted) + " deleted");
        run("file -f -new; polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0; deformer -type Morvek -n lg head;"
            "connectAttr -f time1.outTime lg.inTime; getAttr head.vt[0]; setAttr lg.sculptMode 0;" + code(0) +
            "createNode transform -n cursor; connectAttr cursor.matrix lg.brush; setAttr cursor.translate 0 0.25 0.95;"
            "setAttr cursor.translate 0 0.3 1.05; setAttr cursor.translate 0 0.35 1.15;"
            "disconnectAttr cursor.matrix lg.brush; delete cursor;" +
            code(1) + code(9) + code(101) + code(173) + code(11, 0, 12) + "currentTime 12;");
        const std::vector<MPoint> keyed = playtest::pulledPoints(s, "head");
        for (int i = 0; i < levels; ++i) run(code(92));
        for (int i = 0; i < deleted; ++i) run(code(93));
        run("currentTime 0;");
        playtest::pulledPoints(s, "head");
        run("currentTime 12;");
        size_t v = 0;
        ASSERT_LT(playtest::apart(playtest::pulledPoints(s, "head"), keyed, v), 1e-4) << "live, vertex " << v;
        reopensAsLive();
    }
}

// Two levels added first, then target 2 imported from a copy of the sphere with one vertex raised,
// and the codes that key the NEUTRAL at frame 0 and target 2 at frame 12: the converted scene plays
// as the live one. The live node played output level 0 through the sculpt object as the level
// steps had left it, with its levels, until the output level was written again (0.0137 off).
TEST_F(ConvertedLevels, ATargetImportedAtALevelAndKeyedPlaysAsLive) {
    run("file -f -new; polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0; deformer -type Morvek -n lg head;"
        "connectAttr -f time1.outTime lg.inTime; getAttr head.vt[0];" + code(92) + code(92) +
        "polySphere -n src -r 1 -sx 12 -sy 8; createNode tweak -n tw; connectAttr srcShape.outMesh tw.input[0].inputGeometry;"
        "setAttr tw.vlist[0].vertex[20] 0.1 0.4 -0.2; connectAttr -f tw.outputGeometry[0] lg.param2;" + code(16, 2) +
        "disconnectAttr tw.outputGeometry[0] lg.param2;" + code(173) + code(11, 2, 12) + "currentTime 12;");
    reopensAsLive();
}

// With levels and a NEUTRAL holding offsets, target 2 imported over from a copy of the sphere with
// one vertex raised (or from an OBJ file of the level worked on), the NEUTRAL keyed at frame 0 and
// target 2 at frame 12: the converted scene plays as the live one. The import stored the target's
// offsets without deriving its cage through the NEUTRAL's shape, as the scene opened derives it, and
// frame 12 played 0.021 off (0.012 from the OBJ file).
TEST_F(ConvertedLevels, ATargetImportedOverANeutralWithOffsetsPlaysAsLive) {
    for (auto [levels, fromObj] : std::vector<std::pair<int, bool>>{{1, false}, {2, false}, {1, true}}) {
        SCOPED_TRACE(std::to_string(levels) + " level(s)" + (fromObj ? ", from an OBJ file" : ""));
        std::string mel = "file -f -new; polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0; deformer -type Morvek -n lg head;"
                          "connectAttr -f time1.outTime lg.inTime; getAttr head.vt[0];";
        for (int i = 0; i < levels; ++i) mel += code(92);
        for (auto [name, vertex] : std::vector<std::pair<std::string, int>>{{"nsrc", 60}, {"tsrc", 70}})
            mel += "polySphere -n " + name + " -r 1 -sx 12 -sy 8; createNode tweak -n " + name + "tw; connectAttr " + name +
                   "Shape.outMesh " + name + "tw.input[0].inputGeometry; setAttr " + name + "tw.vlist[0].vertex[" +
                   std::to_string(vertex) + "] 0.1 0.4 -0.2;";
        mel += "connectAttr -f nsrctw.outputGeometry[0] lg.param2;" + code(178) + "disconnectAttr nsrctw.outputGeometry[0] lg.param2;" +
               "connectAttr -f tsrctw.outputGeometry[0] lg.param2;";
        if (!fromObj) mel += code(16, 2);
        mel += "disconnectAttr tsrctw.outputGeometry[0] lg.param2;";
        run(mel);
        if (fromObj) {
            // The positions of the level the node works on, as it shows them, one vertex raised.
            run("setAttr lg.numRenderSubdivLvls " + std::to_string(levels));
            std::vector<MPoint> top = playtest::pulledPoints(s, "head");
            run("setAttr lg.numRenderSubdivLvls 0");
            ASSERT_GT(top.size(), 100u);
            top[100].y += 0.3;
            const std::string obj = shelltest::tempDir() + "/converted_levels_target.obj";
            std::FILE* f = std::fopen(obj.c_str(), "w");
            ASSERT_NE(f, nullptr);
            for (const MPoint& p : top) std::fprintf(f, "v %.9g %.9g %.9g\n", p.x, p.y, p.z);
            std::fclose(f);
            run("setAttr lg.param2 -type \"string\" \"" + obj + "\";" + code(17, 2));
            std::remove(obj.c_str());
        }
        run(code(173) + code(11, 2, 12) + "currentTime 12;");
        reopensAsLive();
    }
}
