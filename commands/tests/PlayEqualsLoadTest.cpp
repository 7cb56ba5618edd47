// What plays is what loads: every kind of stored shape, played at full weight by its key (or its
// track) on a sculpted head and on a sculpted bunny with planar UVs, gives the output the same
// shape loaded into the work area gives, at the base level and at the top one.
//
// The sculpt is made with the sculpt tool in rezebatch, as an artist makes it, and saved; each row
// opens the saved scene in the test's own session, stores the sculpt, loads it back at each output
// level, then keys it and plays it there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <reze/MPoint.h>
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "plugin/tests/ShellFixture.h"

namespace {

// A mesh sculpted with the tool and saved: its name, its mesh, its base level's vertex count and
// the MEL that makes it (the node is "$n"); for the rows with a rig, the height above which the
// jaw carries the mesh and the MEL that makes it with the rig in place, sculpted where the jaw has
// turned it.
struct Sculpted {
    const char* name;
    const char* mesh;
    size_t baseCount;
    std::string make;
    const char* jawFrom;
    std::string turned;
};

// Set-up of a 16 x 12 sphere with two levels and one push stroke across its front.
const char* const kHead =
    SHELLTEST_SCULPTED_HEAD;

// The bunny (its front and back share planar UVs) with two levels, seen from its side, sculpted in
// the tool by the MEL given.
std::string bunnySculpted(const std::string& obj, const std::string& sculpt) {
    return "file -import \"" + obj + "\"; string $n = `Morvek -create -node bunny_uv`;"
           "select -r $n; MorvekSubdivs -newsubdiv; MorvekSubdivs -newsubdiv;"
           "setAttr persp.translate 0 4.5 25; setAttr persp.rotate 0 0 0;" +
           sculpt + "setToolTo selectSuperContext;";
}

// The bunny with a move drag up its back and three push strokes across its belly.
std::string bunny(const std::string& obj) {
    return bunnySculpted(
        obj,
        "select -r bunny_uv; MorvekSculpt -mode 0; MorvekToolContext -edit -brushMode 0 MorvekToolContext1;"
        "setAttr ($n + \".toolSize[0]\") 0.06; viewStroke -steps 6 2 6.1 0.5 2 7.0 0.5;"
        "MorvekToolContext -edit -brushMode 8 MorvekToolContext1;"
        "setAttr ($n + \".toolSize[8]\") 0.04; setAttr ($n + \".paintPressMult[8]\") 1;"
        "viewStroke -steps 10 -1 2.5 3.6 2 2.5 3.6; viewStroke -steps 10 -1 2.0 3.6 2 2.0 3.6;"
        "viewStroke -steps 10 -1 3.0 3.6 2 3.0 3.6;");
}

// The bunny with its head and ears turned by the jaw to face the view (the rig goes in before the
// node is made), and two push strokes across the turned head.
std::string bunnyTurned(const std::string& obj) {
    return bunnySculpted(obj,
                         "select -r bunny_uv; MorvekSculpt -mode 1;"
                         "setAttr ($n + \".toolSize[8]\") 0.04; setAttr ($n + \".paintPressMult[8]\") 1;"
                         "viewStroke -steps 10 -1.5 7.0 4.5 1.5 7.0 4.5; viewStroke -steps 10 -1.5 6.6 4.5 1.5 6.6 4.5;");
}

using playtest::Kind;

// A skin before the node of mesh $rigged: joint "jaw" turns the part above height $jawFrom (the
// head's upper half, the bunny's head and ears), turned a quarter about y when the node is made and
// the mesh sculpted; "root" holds the rest. (The points are read once, before any weight is set.)
const char* const kJawRig =
    "createNode joint -n root; createNode joint -n jaw -p root; deformer -type skinCluster $rigged;"
    "connectAttr root.worldMatrix[0] skinCluster1.matrix[0]; connectAttr jaw.worldMatrix[0] skinCluster1.matrix[1];"
    "int $count[] = `polyEvaluate -v $rigged`; float $p[] = `getAttr ($rigged + \".vt[0:\" + ($count[0] - 1) + \"]\")`;"
    "for ($v = 0; $v < $count[0]; $v++) { float $w = 0; if ($p[3 * $v + 1] > $jawFrom) $w = 1;"
    " setAttr (\"skinCluster1.weightList[\" + $v + \"].weights[0]\") (1 - $w);"
    " setAttr (\"skinCluster1.weightList[\" + $v + \"].weights[1]\") $w; }"
    "setAttr jaw.ry 90;";

// The rest recorded as pose 0 with the jaw straight, then the work area stored as pose 1 in a
// session with the jaw turned as it was sculpted; the jaw keyed from straight at frame 0 to turned
// at frame 10 drives it. (A session, as a pose is taken from the work area in one only.)
#define PLAYTEST_POSE_STORE(cache)                                                                          \
    "MorvekPose -co " cache "; setAttr jaw.ry 0; MorvekPose -l 0; setAttr jaw.ry 90;"                     \
    "setAttr $n.commnad 0; setAttr $n.execute 1; MorvekPose -l 1; setAttr $n.commnad 1; setAttr $n.execute 1"
const char* const kPoseLoad =
    "setAttr $n.commnad 0; setAttr $n.execute 1; MorvekPose -d 1; setAttr $n.commnad 1; setAttr $n.execute 1";
const char* const kJawKeys = "setKeyframe -t 0 -v 0 jaw.ry; setKeyframe -t 10 -v 90 jaw.ry";

// Member 0 of a group alone at full weight: the pad point (0.5, 0.5) / 0.707106 packed into a key
// value, x's bits low and y's high. Keyed at frames 10 and 20, frame 15 shows it whatever window
// the group averages its keys over (up to 5 frames).
const char* const kMemberAloneKey = "0.0003207326510229064";

const Kind kKinds[] = {
    {"list target", "MorvekTarget -load 0", "MorvekTarget -delta 0",
     "MorvekNeutral -keyframe 0; MorvekTarget -keyframe 0 10", 10, 0},
    // Stored and loaded plainly (the weighted forms evaluate the tracks themselves); its track
    // keyed from weight 0 at frame 0 to 1 at frame 10.
    {"mix target", "setAttr $n.mixTargComp 0; MorvekMixTarget -nt; MorvekMixTarget -load 0", "MorvekMixTarget -delta 0",
     "currentTime 0; MorvekMixTarget -blend 0 0; MorvekMixTarget -keyframe 0; currentTime 10;"
     "MorvekMixTarget -blend 0 1; MorvekMixTarget -keyframe 0",
     10, 0},
    // A member is stored from the work area in a session only.
    {"group member", "setAttr $n.commnad 0; setAttr $n.execute 1; MorvekGroups -load 0 0; setAttr $n.commnad 1; setAttr $n.execute 1",
     "MorvekGroups -delta 0 0",
     "setKeyframe -t 10 -v 0.0003207326510229064 $n.groupTracks[0]; setKeyframe -t 20 -v 0.0003207326510229064 $n.groupTracks[0]",
     15, -1},
    // The NEUTRAL made from the work area; every time shows it.
    {"NEUTRAL", "setAttr $n.param0 0; setAttr $n.commnad 182; setAttr $n.execute 1", "MorvekNeutral -delta",
     "MorvekNeutral -keyframe 10", 10, -1},
    // A pose and its twin taken from the skin's input (the pose cache) played by the pose driver.
    {"pose", PLAYTEST_POSE_STORE("0"), kPoseLoad, kJawKeys, 10, 1, true, kJawRig},
    {"cached pose", PLAYTEST_POSE_STORE("1"), kPoseLoad, kJawKeys, 10, 1, true, kJawRig},
    // A corrective sculpt made at frame 10 is keyed there by its store: its key plays it from there
    // on. The output is pulled at that frame before the load, so that what the node plays at the new
    // frame and key is not laid over the load when the output is next pulled.
    {"corrective sculpt",
     "currentTime 10; MorvekFlexor -kf; string $shown[] = `listConnections -sh 1 $n.outputGeom`;"
     "pointPosition ($shown[0] + \".vtx[0]\")",
     "MorvekFlexor -d 0", "", 10, 0},
};

// An interactive session, so that the sculpt tool can be taken up in the view.
struct PlayEqualsLoad : ::testing::Test {
    shelltest::Environment env;
    reze::testing::HostSession s{shelltest::interactiveOptions()};
    std::string n;
    void SetUp() override {
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        shelltest::runIn(s, commandtest::uiStubs());
    }
    std::string run(const std::string& mel) { return shelltest::runIn(s, on(mel)); }
    std::string on(const std::string& mel) const { return playtest::onNode(mel, n); }
    std::vector<MPoint> points(const std::string& mesh) { return playtest::pulledPoints(s, mesh); }
    static double apart(const std::vector<MPoint>& a, const std::vector<MPoint>& b, size_t& at) {
        return playtest::apart(a, b, at);
    }
};

std::string bunnyObj() {
    const char* root = std::getenv("DORVANTA_SOURCE_DIR");
    return std::string(root ? root : ".") + "/commands/tests/data/bunny_uv.obj";
}

}  // namespace

// Each kind stored from the sculpt just after the tool was taken up and put down, loaded at output
// level 0 or 2, then played by its key (its track, or its joint) there: the load gives the sculpt,
// and the played output is the loaded one within 1e-4 at every vertex.
TEST_F(PlayEqualsLoad, EveryStoredShapePlaysAsItLoads) {
    const Sculpted meshes[] = {{"head", "head", 178, kHead, "0.05", kHead},
                               {"bunny", "bunny_uv", 1839, bunny(bunnyObj()), "6", bunnyTurned(bunnyObj())}};
    // Every scene the rows open, made and saved in one rezebatch session, each from a new scene in
    // a block of its own: per mesh, the sculpt without a rig and the sculpt with each rig a kind
    // asks for. (One start of the host and the module serves them all.)
    std::map<std::string, std::string> scenes;   // "<mesh>/<rig>" (no rig: "")
    auto sceneOf = [&](const Sculpted& m, const char* rig) -> std::string& {
        return scenes[std::string(m.name) + "/" + (rig ? rig : "")];
    };
    std::string make = commandtest::uiStubs();
    for (const Sculpted& m : meshes)
        for (const Kind& kind : kKinds) {
            std::string& scene = sceneOf(m, kind.rig);
            if (!scene.empty()) continue;
            scene = shelltest::tempDir() + "/play_equals_load_" + m.name + std::to_string(scenes.size()) + ".rzb";
            std::string sculpt = kind.rig ? m.turned : m.make;
            if (kind.rig)
                sculpt.insert(sculpt.find("string $n"), "string $rigged = \"" + std::string(m.mesh) +
                                                            "\"; float $jawFrom = " + m.jawFrom + ";" + kind.rig);
            make += "file -f -new; {" + sculpt + "file -rename \"" + scene + "\"; file -save; }";
        }
    const std::string out =
        shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) + " -command '" + make + "'");
    for (const Sculpted& m : meshes) {
        for (const Kind& kind : kKinds)
            for (int level : {0, 2}) {
                if (!kind.atBase && level == 0) continue;
                SCOPED_TRACE(std::string(m.name) + ", " + kind.name + ", output level " + std::to_string(level));
                // The scene as saved: the sculpt in the work area, the output at the base level.
                run("file -f -open \"" + sceneOf(m, kind.rig) + "\"");
                std::vector<std::string> nodes;
                ASSERT_TRUE(s.melArray("ls -type MorvekND", nodes)) << out;
                ASSERT_EQ(nodes.size(), 1u) << out;
                n = nodes[0];
                // A batch session shows the top level unless told to show the level chosen, as the
                // window does.
                run("setAttr $n.forceRenderTopLevel 0");
                if (level != 0) run("select -r $n; MorvekSubdivs -outputLevel " + std::to_string(level));
                const std::vector<MPoint> sculpted = points(m.mesh);
                const size_t base = m.baseCount;
                if (level == 0) ASSERT_EQ(sculpted.size(), base);
                else ASSERT_GT(sculpted.size(), 10 * base);
                // The tool taken up and put down, as before a store after sculpting: the node then
                // holds every level whatever level the output shows.
                run("select -r " + std::string(m.mesh) + "; MorvekSculpt -mode 1; setToolTo selectSuperContext");
                run("select -r $n; " + std::string(kind.store));
                run("select -r $n; " + std::string(kind.load));
                const std::vector<MPoint> loaded = points(m.mesh);
                size_t at = 0;
                EXPECT_LT(apart(loaded, sculpted, at), 1e-4) << "the load is not the sculpt, at " << at;
                run("select -r $n; " + std::string(kind.key));
                // The keys drive the output: a frame that shows none of the shape is not the load.
                if (kind.unplayed >= 0) {
                    run("currentTime " + std::to_string(kind.unplayed));
                    EXPECT_GT(apart(points(m.mesh), loaded, at), 0.01) << "the keys do not play";
                }
                run("currentTime " + std::to_string(kind.frame - 1) + "; currentTime " + std::to_string(kind.frame));
                const std::vector<MPoint> played = points(m.mesh);
                ASSERT_EQ(played.size(), loaded.size());
                const double most = apart(played, loaded, at);
                EXPECT_LT(most, 1e-4) << "vertex " << at << ": loaded (" << loaded[at].x << ", " << loaded[at].y << ", "
                                      << loaded[at].z << "), played (" << played[at].x << ", " << played[at].y << ", "
                                      << played[at].z << ")";
            }
    }
    for (const auto& scene : scenes) std::remove(scene.second.c_str());
}

// The bunny as a user meets it in rezebatch: sculpted with the tool, the tool put down, the sculpt
// stored as target 0, keyed from the NEUTRAL at frame 0 to the target at frame 10 and played at
// frame 10, with the output at the base level: the played output is the sculpt the work area showed
// within 1e-4 at every vertex, and again in the scene saved and opened. (It showed a torn patch
// across the belly, up to 0.064 away, where the base cage's offsets were turned through the frames
// the finer levels give the base.)
TEST(PlayEqualsLoadAfterTheTool, ATargetPlaysAsTheSculptItWasStoredFrom) {
    const std::string scene = shelltest::tempDir() + "/play_after_tool.rzb";
    const std::string out = shelltest::rezebatchOutput(
        "-interactive -plugin " + std::string(MORVEK_MODULE) + " -command '" + commandtest::uiStubs() +
        "global float $shown[];"
        "global proc float[] bunnyPoints() { int $v[] = `polyEvaluate -v bunny_uv`;"
        "  return `getAttr (\"bunny_uvShape.vt[0:\" + ($v[0] - 1) + \"]\")`; }"
        "global proc apart(string $tag) { global float $shown[]; float $p[] = bunnyPoints(); float $most = 0;"
        "  for ($i = 0; $i < size($p); $i++) { float $d = abs($p[$i] - $shown[$i]); if ($d > $most) $most = $d; }"
        "  print(\"@\" + $tag + \" \" + (size($p) / 3) + \" \" + $most + \"\\n\"); }" +
        bunny(bunnyObj()) +
        "$shown = bunnyPoints(); select -r $n; MorvekTarget -load 0; apart(\"stored\");"
        "MorvekNeutral -keyframe 0; MorvekTarget -keyframe 0 10; currentTime 10; apart(\"played\");"
        "file -rename \"" + scene + "\"; file -save; file -f -open \"" + scene + "\";"
        "currentTime 9; currentTime 10; apart(\"reopened\");'");
    std::map<std::string, std::string> r = shelltest::taggedReports(out);
    for (const char* tag : {"stored", "played", "reopened"}) {
        SCOPED_TRACE(tag);
        unsigned int count = 0;
        double most = 1;
        ASSERT_EQ(std::sscanf(r[tag].c_str(), "%u %lf", &count, &most), 2) << out;
        EXPECT_EQ(count, 1839u);
        EXPECT_LT(most, 1e-4);
    }
    std::remove(scene.c_str());
}
