// A multi-mesh sculpt as a user runs it in rezebatch with the module loaded: a head and two eyes,
// each under its own sculpt node, the eyes made the head's followers by the follow command; one
// stroke of the move brush across all three through the node's stroke plugs (a cursor transform
// connected to "brush"); each node's own delta changes where the brush went, and the undo code
// takes a second stroke back on all three. The move brush follows the cursor whatever the pen
// pressure, which stays 0 in batch.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace {

const char* kScene =
    "global proc morvekBind(string $n, float $r, int $d, float $x, float $y, float $z) {"
    "  polySphere -n ($n + \"Src\") -r $r -sx $d -sy $d;"
    "  createNode MorvekND -n $n;"
    "  createNode transform -n ($n + \"Out\"); createNode mesh -n ($n + \"OutShape\") -p ($n + \"Out\");"
    "  connectAttr ($n + \"SrcShape.outMesh\") ($n + \".inputGeom\");"
    "  connectAttr ($n + \".outputGeom\") ($n + \"OutShape.inMesh\");"
    "  setAttr ($n + \"Out.translate\") $x $y $z;"
    "  getAttr ($n + \"OutShape.vt[0]\");"
    "}"
    "global proc morvekCode(string $n, int $c) { setAttr ($n + \".commnad\") $c; setAttr ($n + \".execute\") 1; }"
    "global proc morvekFollow() {"
    "  MorvekFollow -connect head eyeL; MorvekFollow -connect head eyeR; MorvekFollow -multiSculpt 1 head;"
    "}"
    "global proc morvekStroke() {"
    "  setAttr head.startX 0; setAttr head.startY 0.6; setAttr head.startZ 3;"
    "  setAttr cursor.translate 0 0.6 3;"
    "  connectAttr cursor.matrix head.brush;"
    "  for ($k = 1; $k <= 10; $k++) setAttr cursor.translate 0 0.6 (3 + 0.04 * $k);"
    "  disconnectAttr cursor.matrix head.brush;"
    "}"
    "global proc morvekReport(string $n, string $when) {"
    "  morvekCode($n, 105);"
    "  float $p[] = `getAttr ($n + \".param2\")`;"
    "  int $moved = 0; float $sum = 0;"
    "  for ($i = 0; $i < size($p); $i += 4) {"
    "    float $a = abs($p[$i]) + abs($p[$i + 1]) + abs($p[$i + 2]);"
    "    if ($a > 0.000001) $moved++;"
    "    $sum += $a;"
    "  }"
    "  print (\"report \" + $when + \" \" + $n + \" \" + $moved + \" \" + (size($p) / 4) + \" \" + $sum + \"\\n\");"
    "}"
    "morvekBind(\"head\", 3, 16, 0, 0, 0);"
    "morvekBind(\"eyeL\", 0.5, 8, -0.8, 0.6, 2.7);"
    "morvekBind(\"eyeR\", 0.5, 8, 0.8, 0.6, 2.7);"
    "createNode transform -n cursor;"
    "setAttr head.sculptMode 0;"
    // One stroke across the three, then the session ends.
    "morvekFollow(); morvekCode(\"head\", 0); morvekStroke(); morvekCode(\"head\", 1);"
    "print (\"links \" + size(`listConnections -d 1 -s 0 head.followers`) + \" multi \" + `getAttr head.multiSculpt` + \"\\n\");"
    "morvekReport(\"head\", \"first\"); morvekReport(\"eyeL\", \"first\"); morvekReport(\"eyeR\", \"first\");"
    // A second stroke taken back by the undo code before the session ends.
    "morvekFollow(); morvekCode(\"head\", 0); morvekStroke(); morvekCode(\"head\", 6); morvekCode(\"head\", 1);"
    "morvekReport(\"head\", \"undone\"); morvekReport(\"eyeL\", \"undone\"); morvekReport(\"eyeR\", \"undone\");";

// A head and one eye in a multi-mesh session: a stroke, then a corrective-sculpt key (code 177)
// while the session is open; the eye's own delta and the head's new flexor, loaded back into the
// emptied delta after the session (codes 106 and 180), each hold the stroke. Emptying the delta
// after a multi-mesh session redraws over the node's own meshes, not the freed composites.
const char* kCorrective =
    "morvekBind(\"head\", 3, 16, 0, 0, 0);"
    "morvekBind(\"eyeL\", 0.5, 8, -0.8, 0.6, 2.7);"
    "createNode transform -n cursor;"
    "setAttr head.sculptMode 0;"
    "MorvekFollow -connect head eyeL; MorvekFollow -multiSculpt 1 head;"
    "morvekCode(\"head\", 0); morvekStroke(); morvekCode(\"head\", 177);"
    "morvekReport(\"eyeL\", \"keyed\");"
    "morvekCode(\"head\", 1);"
    "morvekCode(\"head\", 106); morvekReport(\"head\", \"cleared\");"
    "setAttr head.param0 0; morvekCode(\"head\", 180); morvekReport(\"head\", \"flexor\");";

struct Report {
    int moved = -1;
    int count = 0;
    double sum = 0.0;
};

}  // namespace

// The scene's procedures (the head of kScene up to the first bind) followed by `body`, run in
// rezebatch; everything it printed.
static std::string runScene(const std::string& body) {
    const std::string scene(kScene);
    const std::string procs = scene.substr(0, scene.find("morvekBind(\"head\""));
    const std::string cmd = std::string(REZEBATCH) + " -plugin " + MORVEK_MODULE + " -command '" + procs + body + "' 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t k = fread(buf, 1, sizeof buf, p)) out.append(buf, k);
        pclose(p);
    }
    return out;
}

static std::map<std::string, Report> reportsOf(const std::string& out) {
    std::map<std::string, Report> reports;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string tag, when, node;
        Report r;
        if (words >> tag >> when >> node >> r.moved >> r.count >> r.sum && tag == "report") reports[when + node] = r;
    }
    return reports;
}

TEST(MultiMeshEndToEnd, OneStrokeAcrossAHeadAndTwoEyesAndItsUndo) {
    const std::string scene(kScene);
    const std::string out = runScene(scene.substr(scene.find("morvekBind(\"head\"")));
    EXPECT_NE(out.find("bcomp num meshes 3"), std::string::npos) << out;
    EXPECT_NE(out.find("dcomp num meshes 3"), std::string::npos) << out;
    EXPECT_NE(out.find("links 0 multi 0"), std::string::npos) << out;
    std::map<std::string, Report> reports = reportsOf(out);
    for (const char* node : {"head", "eyeL", "eyeR"}) {
        const Report first = reports["first" + std::string(node)];
        const Report undone = reports["undone" + std::string(node)];
        // Moved where the brush went, and not everywhere: the back of the head stays.
        EXPECT_GT(first.moved, 0) << node << "\n" << out;
        if (std::string(node) == "head") {
            EXPECT_LT(first.moved, first.count / 2) << out;
        }
        // The undone stroke leaves every node as the first session left it.
        EXPECT_EQ(undone.moved, first.moved) << node << "\n" << out;
        EXPECT_NEAR(undone.sum, first.sum, 1e-3 * (1.0 + first.sum)) << node << "\n" << out;
    }
}

// After a multi-mesh session each node's part of the stroke is its own work area: a new output
// level and a time change (no keys anywhere) leave it in the follower's and the lead's delta.
TEST(MultiMeshEndToEnd, EachNodeKeepsItsPartThroughANewOutputLevelAndATimeChange) {
    const std::string out = runScene(
        "morvekBind(\"head\", 3, 16, 0, 0, 0); morvekBind(\"eyeL\", 0.5, 8, -0.8, 0.6, 2.7);"
        "createNode transform -n cursor; setAttr head.sculptMode 0;"
        "MorvekFollow -connect head eyeL; MorvekFollow -multiSculpt 1 head;"
        "morvekCode(\"head\", 0); morvekStroke(); morvekCode(\"head\", 1);"
        "morvekReport(\"head\", \"first\"); morvekReport(\"eyeL\", \"first\");"
        "for ($n in {\"head\", \"eyeL\"}) {"
        "  setAttr ($n + \".numRenderSubdivLvls\") 0; getAttr ($n + \"OutShape.vt[0]\"); }"
        "currentTime 4; getAttr headOutShape.vt[0]; getAttr eyeLOutShape.vt[0];"
        "morvekReport(\"head\", \"kept\"); morvekReport(\"eyeL\", \"kept\");");
    std::map<std::string, Report> reports = reportsOf(out);
    for (const char* node : {"head", "eyeL"}) {
        const Report first = reports["first" + std::string(node)];
        const Report kept = reports["kept" + std::string(node)];
        EXPECT_GT(first.moved, 0) << node << "\n" << out;
        EXPECT_EQ(kept.moved, first.moved) << node << "\n" << out;
        EXPECT_EQ(kept.sum, first.sum) << node << "\n" << out;
    }
}

TEST(MultiMeshEndToEnd, ACorrectiveKeyInAMultiMeshSessionHandsEachNodeItsPart) {
    const std::string out = runScene(kCorrective);
    std::map<std::string, Report> reports = reportsOf(out);
    EXPECT_GT(reports["keyedeyeL"].moved, 0) << out;
    EXPECT_EQ(reports["clearedhead"].moved, 0) << out;
    EXPECT_GT(reports["flexorhead"].moved, 0) << out;
}
