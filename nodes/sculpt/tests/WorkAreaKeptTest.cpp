// The sculpt in the work area as a user meets it, in rezebatch with the module loaded: a stroke on
// a subdivided head stays in the output mesh when the output level changes and comes back to the
// same vertices, and a scene saved after it gives the same vertices at every level when it is
// opened in a new process, before and after a new sculpt session. The legacy deformer keeps the
// sculpt of its work area through a time change and a reopened scene (where it comes back as a
// sculpt node), and so does a sculpt node stroked on a mesh that a legacy deformer deforms below it.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include "plugin/tests/ShellFixture.h"

namespace {

// The output's vertices in one line after the given tag: their count, the largest radius and
// three sums that weigh every coordinate by its vertex, at full precision.
const char* const kProcs =
    "global proc report(string $tag) {"
    SHELLTEST_HEAD_REPORT_LINES
    " }"
    "global proc atLevel(string $nd, int $l, string $tag) {"
    "  select -r $nd; MorvekSubdivs -outputLevel $l; report($tag + $l); }"
    // One stroke of the move brush across the face, seen from the front, and the session's end.
    "global proc strokeHead(string $nd) {"
    "  setAttr persp.translate 0 0.05 3.6; setAttr persp.rotate 0 0 0; setAttr ($nd + \".toolSize[0]\") 0.2;"
    "  select -r head; MorvekSculpt -mode 0; viewStroke -steps 8 0.0 0.0 0.9 0.3 0.3 0.9;"
    "  setToolTo selectSuperContext; report(\"stroke\"); }";

// A head with two levels and both falloff curves, sculpted once with the move brush at output
// level 2 (the level the user had set before the session); then every level, the stroke's level
// last.
const char* const kSculpt =
    "polySphere -n head -r 1 -sx 32 -sy 24; string $nd = `Morvek -create -node head`;"
    "setAttr ($nd + \".falloff[0].falloff_Position\") 0; setAttr ($nd + \".falloff[0].falloff_FloatValue\") 1;"
    "setAttr ($nd + \".falloff[1].falloff_Position\") 1; setAttr ($nd + \".falloff[1].falloff_FloatValue\") 0;"
    "setAttr ($nd + \".falloff2[0].falloff2_Position\") 0; setAttr ($nd + \".falloff2[0].falloff2_FloatValue\") 1;"
    "setAttr ($nd + \".falloff2[1].falloff2_Position\") 1; setAttr ($nd + \".falloff2[1].falloff2_FloatValue\") 0;"
    "select -r $nd; MorvekSubdivs -newsubdiv; MorvekSubdivs -newsubdiv; MorvekSubdivs -outputLevel 2;"
    "strokeHead($nd); for ($l in {0, 1, 2}) atLevel($nd, $l, \"again\");";

// The saved head opened again: every level, then a session opened and closed at level 2.
const char* const kReopened =
    "string $nds[] = `ls -type MorvekND`; for ($l in {0, 1, 2}) atLevel($nds[0], $l, \"reopened\");"
    "select -r head; MorvekSculpt -mode 0; setToolTo selectSuperContext; report(\"session\");";

// The same head under a legacy deformer "mv", its work area sculpted through the node's own
// operations (the sculpt tool and strokes work on sculpt nodes only): a copy of the head with its
// front raised is imported as target 0 and loaded into the work area, with nothing selected, so
// that no sculpt node is made on the way. Then a time change; "@kinds" lists the nodes there are.
const char* const kSculptLegacy =
    "polySphere -n head -r 1 -sx 32 -sy 24; deformer -type Morvek -n mv head; report(\"plain\");"
    "polySphere -n shaped -r 1 -sx 32 -sy 24; createNode tweak -n lift;"
    "connectAttr shapedShape.outMesh lift.input[0].inputGeometry;"
    "int $n[] = `polyEvaluate -v shaped`; float $p[] = `getAttr (\"shapedShape.vt[0:\" + ($n[0] - 1) + \"]\")`;"
    "for ($i = 0; $i < $n[0]; $i++) if ($p[3 * $i + 2] > 0.5) setAttr (\"lift.vlist[0].vertex[\" + $i + \"]\") 0 0 0.1;"
    "connectAttr lift.outputGeometry[0] mv.param2;"
    "setAttr mv.param0 0; setAttr mv.commnad 16; setAttr mv.execute 1;"
    "disconnectAttr lift.outputGeometry[0] mv.param2; delete shaped lift; select -cl;"
    "setAttr mv.param0 0; setAttr mv.commnad 10; setAttr mv.execute 1; report(\"stroke\");"
    "currentTime 5; report(\"time\");"
    "print(\"@kinds \" + size(`ls -type Morvek`) + \" \" + size(`ls -type MorvekND`) + \"\\n\");";

// The same head under a legacy deformer, stroked with the sculpt tool: the tool puts a sculpt node
// on the mesh above the legacy deformer and sculpts that; then a time change.
const char* const kStrokeOverLegacy =
    "polySphere -n head -r 1 -sx 32 -sy 24; deformer -type Morvek -n mv head; report(\"plain\");"
    "strokeHead(\"mv\"); currentTime 5; report(\"time\");"
    "print(\"@kinds \" + size(`ls -type Morvek`) + \" \" + size(`ls -type MorvekND`) + \"\\n\");";

// The reports of a new rezebatch process (the scene file opened first when given) that runs the
// script; the whole output under "output".
std::map<std::string, std::string> reports(const std::string& script, const std::string& scene = "") {
    const std::string out = shelltest::rezebatchOutput(
        "-interactive -plugin " + std::string(MORVEK_MODULE) + (scene.empty() ? "" : " -file \"" + scene + "\"") +
        " -command '" + kProcs + "' -command '" + script + "'");
    return shelltest::taggedReports(out);
}

std::string saveAs(const std::string& path) {
    std::remove(path.c_str());
    return "file -rename \"" + path + "\"; file -save;";
}

// The largest radius of a report.
double radius(const std::string& report) {
    std::istringstream words(report);
    int count = 0;
    double r = 0;
    words >> count >> r;
    return r;
}

}  // namespace

TEST(WorkAreaKept, TheSculptStaysThroughLevelChangesAndAReopenedScene) {
    const std::string path = shelltest::tempDir() + "/workAreaKept.rza";
    std::map<std::string, std::string> first = reports(kSculpt + saveAs(path));
    ASSERT_EQ(first.count("stroke"), 1u) << first["output"];
    // The stroke pulls the head out, as the user sees it at level 2.
    EXPECT_NEAR(radius(first["stroke"]), 1.1121, 1e-4);
    // Back at the stroke's level, the same vertices; the levels below show the sculpt too.
    EXPECT_EQ(first["again2"], first["stroke"]);
    EXPECT_GT(radius(first["again0"]), 1.01);
    EXPECT_GT(radius(first["again1"]), 1.01);

    std::map<std::string, std::string> second = reports(kReopened, path);
    for (const char* level : {"0", "1", "2"}) {
        SCOPED_TRACE(level);
        ASSERT_EQ(second.count(std::string("reopened") + level), 1u) << second["output"];
        EXPECT_EQ(second[std::string("reopened") + level], first[std::string("again") + level]);
    }
    EXPECT_EQ(second["session"], first["stroke"]);
}

// The legacy node keeps the sculpt of its work area through a time change and a reopened scene, in
// which it is converted into a sculpt node that shows the same vertices.
TEST(WorkAreaKept, TheLegacyNodeKeepsItsSculptThroughATimeChangeAndAReopenedScene) {
    const std::string path = shelltest::tempDir() + "/workAreaKeptLegacy.rza";
    std::map<std::string, std::string> first = reports(kSculptLegacy + saveAs(path));
    ASSERT_EQ(first.count("stroke"), 1u) << first["output"];
    // The legacy node is the only node: it holds the sculpt.
    EXPECT_EQ(first["kinds"], " 1 0") << first["output"];
    EXPECT_NE(first["stroke"], first["plain"]);
    // The raised front reaches past the sphere's radius.
    EXPECT_GT(radius(first["stroke"]), 1.05);
    EXPECT_EQ(first["time"], first["stroke"]);
    std::map<std::string, std::string> second = reports(
        "report(\"reopened\"); print(\"@kinds \" + size(`ls -type Morvek`) + \" \" + size(`ls -type MorvekND`) + "
        "\"\\n\");",
        path);
    EXPECT_EQ(second["kinds"], " 0 1") << second["output"];
    EXPECT_EQ(second["reopened"], first["stroke"]) << second["output"];
}

// A stroke of the sculpt tool on a mesh that a legacy deformer deforms sculpts a sculpt node the
// tool puts on the mesh; the stroke stays through a time change and a reopened scene.
TEST(WorkAreaKept, ASculptNodeOverALegacyDeformerKeepsItsStrokeThroughATimeChangeAndAReopenedScene) {
    const std::string path = shelltest::tempDir() + "/workAreaKeptOverLegacy.rza";
    std::map<std::string, std::string> first = reports(kStrokeOverLegacy + saveAs(path));
    ASSERT_EQ(first.count("stroke"), 1u) << first["output"];
    EXPECT_EQ(first["kinds"], " 1 1") << first["output"];
    EXPECT_NE(first["stroke"], first["plain"]);
    EXPECT_EQ(first["time"], first["stroke"]);
    std::map<std::string, std::string> second = reports("report(\"reopened\");", path);
    EXPECT_EQ(second["reopened"], first["stroke"]) << second["output"];
}
