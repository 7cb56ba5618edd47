// A lead and its follower as a user drives them from MEL with the module loaded: what the lead is
// asked to do, the follower does on its own share, inside a multi-mesh sculpt and outside one. A
// follower's result is compared with the same code or command applied to a node of the same mesh
// standing alone, for the sculpt node and for the legacy node; a loop of lead connections made by
// hand passes an operation around once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>
#include <reze/M3dView.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnPointArrayData.h>
#include <reze/MImage.h>
#include <reze/MPointArray.h>
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "testing/ViewEvents.h"

namespace {

using reze::testing::Line;

// Node $n over a sphere, its output shown by "$nOutShape" under "$nOut".
const char* kProcs =
    "global proc lfCode(string $n, int $c, int $p) {"
    "  setAttr ($n + \".param0\") $p; setAttr ($n + \".commnad\") $c; setAttr ($n + \".execute\") 1;"
    "}"
    "global proc lfBind(string $n, float $r, int $d, float $x, float $y, float $z) {"
    "  polySphere -n ($n + \"Src\") -r $r -sx $d -sy $d;"
    "  createNode MorvekND -n $n;"
    "  createNode transform -n ($n + \"Out\"); createNode mesh -n ($n + \"OutShape\") -p ($n + \"Out\");"
    "  connectAttr ($n + \"SrcShape.outMesh\") ($n + \".inputGeom\");"
    "  connectAttr ($n + \".outputGeom\") ($n + \"OutShape.inMesh\");"
    "  connectAttr time1.outTime ($n + \".inTime\");"
    "  setAttr ($n + \"Out.translate\") $x $y $z;"
    "  getAttr ($n + \"OutShape.vt[0]\");"
    // The NEUTRAL that storing a target needs, from the rest shape.
    "  lfCode($n, 182, 0);"
    "}"
    // A legacy node $n deforming a sphere "$nOut" in place.
    "global proc lfBindLegacy(string $n, float $r, int $d, float $x, float $y, float $z) {"
    "  polySphere -n ($n + \"Out\") -r $r -sx $d -sy $d;"
    "  deformer -type Morvek -n $n ($n + \"Out\");"
    "  connectAttr -f time1.outTime ($n + \".inTime\");"
    "  setAttr ($n + \"Out.translate\") $x $y $z;"
    "  getAttr ($n + \"OutShape.vt[0]\");"
    "}"
    // A small brush that moves what it presses, its strength falling off from the centre.
    "global proc lfBrush(string $n) {"
    "  setAttr ($n + \".sculptMode\") 0; setAttr ($n + \".toolSize[0]\") 0.02; setAttr ($n + \".paintPressMult[0]\") 1;"
    "  for ($r in {\"falloff\", \"falloff2\"}) {"
    "    setAttr ($n + \".\" + $r + \"[0].\" + $r + \"_Position\") 0; setAttr ($n + \".\" + $r + \"[0].\" + $r + \"_FloatValue\") 1;"
    "    setAttr ($n + \".\" + $r + \"[1].\" + $r + \"_Position\") 1; setAttr ($n + \".\" + $r + \"[1].\" + $r + \"_FloatValue\") 0;"
    "  }"
    "}"
    // The work area's offsets of a node of either kind, four numbers a vertex.
    "global proc float[] lfArea(string $n) {"
    "  if (`nodeType $n` == \"Morvek\") lfCode($n, 100, 0); else lfCode($n, 105, 0);"
    "  float $w[] = `getAttr ($n + \".param2\")`; return $w;"
    "}"
    // A stroke through node $n's stroke plugs, as a script drives it without the sculpt tool: a
    // cursor transform connected to "brush" moves by ($dx, $dy, $dz) from the world point ($x, $y,
    // $z) in eight steps; the node is told where its mesh stands, as the tool tells it. The brush's
    // radius is the sculpt tool's cursor's, as the tool last left it. What the stroke moved is
    // kept for lfTakeMoved: a line "NODE COUNT" for the node and for each of its followers, whose
    // shares a session of the node sculpts with its own.
    "global proc lfPlugStroke(string $n, float $x, float $y, float $z, float $dx, float $dy, float $dz) {"
    "  global string $lfMoved[];"
    "  string $nodes[] = {$n}; string $followers[] = `listConnections -s 0 -d 1 ($n + \".followers\")`;"
    "  for ($f in $followers) $nodes[size($nodes)] = $f;"
    "  float $before[]; int $at[];"
    "  for ($i = 0; $i < size($nodes); $i++) {"
    "    $at[$i] = size($before); float $a[] = lfArea($nodes[$i]); for ($v in $a) $before[size($before)] = $v;"
    "  }"
    "  if (!`objExists lfCursor`) createNode transform -n lfCursor;"
    "  float $w[] = `getAttr ($n + \"Out.worldInverseMatrix\")`;"
    "  setAttr ($n + \".worldToObj\") -type \"matrix\" $w[0] $w[1] $w[2] $w[3] $w[4] $w[5] $w[6] $w[7] $w[8] $w[9]"
    "    $w[10] $w[11] $w[12] $w[13] $w[14] $w[15];"
    "  setAttr ($n + \".startX\") $x; setAttr ($n + \".startY\") $y; setAttr ($n + \".startZ\") $z;"
    "  setAttr lfCursor.translate $x $y $z;"
    "  connectAttr lfCursor.matrix ($n + \".brush\");"
    "  for ($k = 1; $k <= 8; $k++) setAttr lfCursor.translate ($x + $dx * $k / 8) ($y + $dy * $k / 8) ($z + $dz * $k / 8);"
    "  disconnectAttr lfCursor.matrix ($n + \".brush\");"
    "  for ($i = 0; $i < size($nodes); $i++) {"
    "    float $a[] = lfArea($nodes[$i]); int $k = 0;"
    "    for ($j = 0; $j + 2 < size($a); $j += 4) {"
    "      float $d = abs($a[$j] - $before[$at[$i] + $j]) + abs($a[$j + 1] - $before[$at[$i] + $j + 1])"
    "               + abs($a[$j + 2] - $before[$at[$i] + $j + 2]);"
    "      if ($d > 1e-6) $k++;"
    "    }"
    "    $lfMoved[size($lfMoved)] = $nodes[$i] + \" \" + $k;"
    "  }"
    "}"
    // What the plug strokes since the last call moved, one line a stroke and node.
    "global proc string lfTakeMoved() {"
    "  global string $lfMoved[]; string $r = \"\";"
    "  for ($e in $lfMoved) $r += $e + \"\\n\";"
    "  clear $lfMoved; return $r;"
    "}"
    "global proc lfCodeF(string $n, int $c, int $p, float $f1, float $f3) {"
    "  setAttr ($n + \".param1\") $f1; setAttr ($n + \".param3\") $f3; lfCode($n, $c, $p);"
    "}"
    // The index of the node's last target.
    "global proc int lfLast(string $n) { lfCode($n, 19, 0); return `getAttr ($n + \".param0\")` - 1; }"
    "global proc lfStoreLast(string $n) { int $last = lfLast($n); MorvekTarget -load $last; }"
    "global proc int lfSculptNodes() { return size(`ls -type MorvekND -type Morvek`); }"
    // What a path leaves of node $n: its mesh's visibility, its target and mix-target counts, and
    // the positions of its output mesh's vertices.
    "global proc string lfCounts(string $n) {"
    "  lfCode($n, 19, 0); int $t = `getAttr ($n + \".param0\")`; lfCode($n, 219, 0); int $m = `getAttr ($n + \".param0\")`;"
    "  int $v = `getAttr ($n + \"OutShape.visibility\")`; return \"\" + $v + \" \" + $t + \" \" + $m;"
    "}"
    "global proc string lfReport(string $n) {"
    "  string $r = lfCounts($n); int $k[] = `polyEvaluate -v ($n + \"Out\")`;"
    "  float $p[] = `getAttr ($n + \"OutShape.vt[0:\" + ($k[0] - 1) + \"]\")`;"
    "  for ($x in $p) $r += \" \" + $x;"
    "  return $r;"
    "}"
    "global proc int lfAsk(string $n, int $c, int $p) { lfCode($n, $c, $p); return `getAttr ($n + \".param0\")`; }"
    // Code $c with the mesh that feeds node $n's input plug $in as its mesh operand.
    "global proc lfCodeInputMesh(string $n, string $in, int $c) {"
    "  string $src[] = `listConnections -s 1 -d 0 -p 1 ($n + \".\" + $in)`;"
    "  connectAttr $src[0] ($n + \".param2\"); lfCode($n, $c, 0); disconnectAttr $src[0] ($n + \".param2\");"
    "}"
    // The counts and names node $n answers, by the codes of its kind in the order of Kind's fields
    // from `targets` on.
    "global proc string lfItems(string $n, int $c[], int $legacy) {"
    "  string $what[] = {\"targets\", \"tracks\", \"groups\", \"mix targets\"}; string $o = \"\";"
    "  for ($l = 0; $l < 4; $l++) {"
    "    int $k = lfAsk($n, $c[2 * $l], 0); $o += $what[$l] + \" \" + $k + \":\";"
    "    for ($i = 0; $i < $k; $i++) { lfCode($n, $c[2 * $l + 1], $i); $o += \" \" + `getAttr ($n + \".param2\")`; }"
    "    $o += \"\\n\";"
    "  }"
    "  $o += \"active track \" + lfAsk($n, $c[8], 0) + \", poses \" + lfAsk($n, $c[9], 0) + \", levels \" + lfAsk($n, $c[10], 0)"
    "     + \", NEUTRAL empty \" + lfAsk($n, $c[11], 0) + \"\\n\";"
    "  int $mix = lfAsk($n, $c[6], 0);"
    "  for ($i = 0; $i < $mix; $i++) {"
    "    $o += \"mix keys \" + lfAsk($n, $c[12], $i) + \", weight \"; lfCode($n, $c[13], $i);"
    "    $o += `getAttr ($n + \".param1\")` + \"\\n\";"
    "  }"
    "  int $tracks = lfAsk($n, $c[2], 0);"
    // The legacy node answers whether a track is on in param1.
    "  for ($i = 0; $i < $tracks; $i++) {"
    "    if ($legacy) { lfCode($n, 41, $i); $o += \"track enabled \" + `getAttr ($n + \".param1\")` + \"\\n\"; }"
    "    else { select -r ($n + \"OutShape\"); $o += \"track enabled \" + `MorvekTracks -q -en $i` + \"\\n\"; }"
    "  }"
    "  return $o;"
    "}"
    // Prints what a path left of node $n in one piece, for a test that reads another process's
    // output: its report (lfReport), its work area's offsets (code $area) and its counts and names.
    "global proc lfPrintState(string $n, int $area, int $c[], int $legacy) {"
    "  string $r = lfReport($n); lfCode($n, $area, 0); float $w[] = `getAttr ($n + \".param2\")`;"
    "  string $a = \"\"; for ($x in $w) $a += \" \" + $x;"
    "  print(\"@\" + $n + \"@report \" + $r + \"\\n@\" + $n + \"@area\" + $a + \"\\n@\" + $n + \"@items\\n\" + lfItems($n, $c, $legacy)"
    "        + \"@\" + $n + \"@end\\n\");"
    "}";

// One row per code or command that the lead passes on to its followers, or that works on the
// composite of a multi-mesh sculpt. Each node of a linked pair (lead and follower) and of a pair
// standing alone has its work area sunk below its surface, and `before` runs on each node by itself;
// the pair is then linked and, for a row in a session, the lead's session (and each lone node's
// own) is opened; `apply` runs on the lead and on each lone node (the command with the node's mesh
// selected), and the sessions end. Each node of the linked pair must then match its lone twin: the
// work area, the counts and names; then, with each work area cleared, `load` run on each node by
// itself must give back the same.
// A row whose operation the lead keeps to itself (`leadOnly` names why) leaves the lone follower's
// twin untouched; where the lead passes on another code than its own (`passed`), the lone
// follower's twin is given that one.
struct Row {
    const char* name;
    const char* before;
    const char* apply;
    bool session;
    const char* load;
    const char* leadOnly = nullptr;
    const char* passed = nullptr;
    // The sculpt tool's session: the node's mesh is stroked with the mouse before `apply` runs in
    // it.
    bool stroke = false;
};

// One row per path that reads or writes a node from outside the brush. A lead and its follower,
// and a lone twin of each, are sculpted by the same two mouse strokes through the sculpt tool (the
// lead's session sculpts both meshes as one); `path` runs on each node while its session is open
// (the follower while its lead's is), and again on new nodes just after the session ended. Each
// node of the link must then match its twin: its mesh's visibility and shape, its work area, and
// its counts and names.
struct PathRow {
    const char* name;
    // MEL on node $n.
    const char* path;
    // The path runs once, on the node the tool works on (an undo, a scene's save).
    bool once = false;
    // The path saves the scene as "$f" with this extension, while the tool is up or just after:
    // each node is then compared as the file opened anew finds it (in the test's session; the
    // lead's file saved in its session also in a new process, which must find the same).
    const char* reopen = nullptr;
    // The warning by which the lead refuses the path in its session, keeping its work: its lone
    // twin is not given the path then.
    const char* leadRefuses = nullptr;
    // A picture the path writes ("$n" standing for the node): each node's must match its twin's.
    const char* writes = nullptr;
    // MEL on each node by itself before the link is made, its mesh selected.
    const char* before = "";
    // The sessions are opened by code 0 and closed by code 1, as a script opens them, and the
    // strokes go through the node's stroke plugs instead of the sculpt tool.
    bool codes = false;
};

// The procedure that binds a node of a kind, and the codes by which the kind is asked: the sculpt
// node and the legacy node number their codes differently.
struct Kind {
    const char* bind;
    bool legacy;
    int importDisplacement, workArea, clear, targets, targetName, tracks, trackName, groups, groupName, mixTargets,
        mixTargetName, activeTrack, poses, levels, neutralEmpty, mixKeys, mixWeight, neutralize;
};
const Kind kSculpt{"lfBind", false, 129, 105, 106, 19, 7, 35, 36, 45, 46, 219, 223, 42, 145, 90, 196, 235, 239, 181};
const Kind kLegacy{"lfBindLegacy", true, 123, 100, 101, 19, 7, 32, 33, 42, 43, 203, 207, 39, 136, 85, 181, 219, 223, 169};

// The node's work area (sunk) kept by target 0, keyed from the NEUTRAL at frame 0 to target 0 at
// frame 10: the tracks give another shape at every frame.
const std::string kKeyedSunk = "MorvekTarget -load 0; MorvekNeutral -keyframe 0; MorvekTarget -keyframe 0 10";

// An interactive session, so that the sculpt tool takes mouse strokes in the view.
struct LeadFollower : ::testing::Test {
    shelltest::Environment env;
    reze::testing::HostSession s{shelltest::interactiveOptions()};
    std::string black;
    const Kind* kind = &kSculpt;
    std::string run(const std::string& mel) { return shelltest::runIn(s, mel); }
    void SetUp() override {
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        run(commandtest::uiStubs());
        for (const char* proc : {"MorvekUpdateMixTargSliders", "MorvekUpdateTrackList"})
            run(std::string("global proc ") + proc + "() {}");
        run(kProcs);
        run("MorvekToolContext lfTool");
        // A black displacement picture: its import sinks every vertex 0.5 below the surface.
        MImage image;
        image.create(8, 8, 4, MImage::kByte);
        unsigned char* p = image.pixels();
        for (int i = 0; i < 64; ++i) p[4 * i] = p[4 * i + 1] = p[4 * i + 2] = 0, p[4 * i + 3] = 255;
        black = shelltest::tempDir() + "/lead_follower_black.png";
        image.writeToFile(black.c_str(), "png");
    }
    // MEL with every "$n" replaced by the node's name.
    static std::string on(std::string mel, const std::string& n) {
        for (size_t at = mel.find("$n"); at != std::string::npos; at = mel.find("$n", at + n.size()))
            mel.replace(at, 2, n);
        return mel;
    }
    // While set, codes go to the node through its plugs from here rather than by MEL, so that they
    // put no entry on the undo queue between an undo and its redo.
    bool unqueued = false;
    void code(const std::string& n, int c, int param0 = 0) {
        if (!unqueued)
            return (void)run("lfCode(\"" + n + "\", " + std::to_string(c) + ", " + std::to_string(param0) + ")");
        MFnDependencyNode fn(sculpttest::obj(n));
        fn.findPlug("param0").setValue(param0);
        fn.findPlug("commnad").setValue(c);
        fn.findPlug("execute").setValue(1);
    }
    int answer(const std::string& n, int c, int param0 = 0) {
        code(n, c, param0);
        return MFnDependencyNode(sculpttest::obj(n)).findPlug("param0").asInt();
    }
    std::string name(const std::string& n, int c, int param0) {
        code(n, c, param0);
        return run("getAttr " + n + ".param2");
    }
    // A lead over a sphere and a follower over a small one in front of it (the head and the eye of
    // a face), or two such nodes standing alone.
    void bindPair(const std::string& lead, const std::string& follower) {
        run(std::string(kind->bind) + "(\"" + lead + "\", 3, 16, 0, 0, 0)");
        run(std::string(kind->bind) + "(\"" + follower + "\", 0.5, 8, -0.8, 0.6, 2.7)");
    }
    // Links the pair for a multi-mesh sculpt: the follow command links sculpt nodes; legacy nodes
    // are linked by hand.
    void link(const std::string& lead, const std::string& follower) {
        run(kind->legacy ? "connectAttr " + lead + ".followers " + follower + ".lead; setAttr " + lead + ".multiSculpt 1"
                         : "MorvekFollow -connect " + lead + " " + follower + "; MorvekFollow -multiSculpt 1 " + lead);
    }
    void sink(const std::string& n) {
        run("setAttr " + n + ".dimpDispFile -type \"string\" \"" + black + "\"");
        code(n, kind->importDisplacement);
    }
    // The number of sculpt nodes of both kinds in the scene, and the current tool.
    std::string sculptNodes() { return run("lfSculptNodes()") + " nodes, tool " + run("currentCtx"); }
    // The work area's base offsets as the node answers them.
    std::vector<MPoint> workArea(const std::string& n) {
        code(n, kind->workArea);
        MObject data = MFnDependencyNode(sculpttest::obj(n)).findPlug("param2").asMObject();
        std::vector<MPoint> out;
        if (data.isNull()) return out;
        const MPointArray p = MFnPointArrayData(data).array();
        for (unsigned int i = 0; i < p.length(); ++i) out.push_back(p[i]);
        return out;
    }
    // The arguments by which lfItems asks a node of the fixture's kind.
    std::string itemCodes() const {
        const Kind& c = *kind;
        std::ostringstream o;
        o << "{" << c.targets << ", " << c.targetName << ", " << c.tracks << ", " << c.trackName << ", " << c.groups << ", "
          << c.groupName << ", " << c.mixTargets << ", " << c.mixTargetName << ", " << c.activeTrack << ", " << c.poses
          << ", " << c.levels << ", " << c.neutralEmpty << ", " << c.mixKeys << ", " << c.mixWeight << "}, "
          << c.legacy;
        return o.str();
    }
    // The node's name written "$n" in a text about it.
    static std::string unnamed(std::string text, const std::string& n) {
        for (size_t at = text.find(n); at != std::string::npos; at = text.find(n, at + 2)) text.replace(at, n.size(), "$n");
        return text;
    }
    // The counts and names the node answers, its own name written "$n".
    std::string items(const std::string& n) { return unnamed(run("lfItems(\"" + n + "\", " + itemCodes() + ")"), n); }
    // A new scene for the next row of a sweep: the rows meet nothing of each other's, and every
    // draw, save and listing of a row deals with its own few nodes rather than with all the rows'
    // before it.
    void newScene() { run("file -f -new"); }
    // Runs each row on new nodes of the fixture's kind (see Row).
    void sweep(const Row* rows, size_t count) {
        int k = 0;
        for (size_t r = 0; r < count; ++r) {
            const Row& row = rows[r];
            SCOPED_TRACE(row.name);
            newScene();
            const std::string id = std::to_string(k++);
            const std::string lead = "head" + id, follower = "eye" + id, soloLead = "soloHead" + id,
                              soloFollower = "soloEye" + id;
            bindPair(lead, follower);
            bindPair(soloLead, soloFollower);
            for (const std::string& n : {lead, follower, soloLead, soloFollower}) {
                sink(n);
                run(on("select -r $nOutShape; ", n) + on(row.before, n));
            }
            const std::string nodesBefore = sculptNodes();
            link(lead, follower);
            struct Applied {
                std::string node;
                const char* mel;
            };
            std::vector<Applied> applied{{lead, row.apply}, {soloLead, row.apply}};
            if (!row.leadOnly) applied.push_back({soloFollower, row.passed ? row.passed : row.apply});
            if (row.session)
                for (const Applied& a : applied) code(a.node, 0);
            for (const Applied& a : applied) {
                run(on("select -r $nOutShape; ", a.node));
                if (row.stroke) {
                    run("setToolTo lfTool");
                    strokes();
                }
                run(on(a.mel, a.node));
                if (row.stroke) run("setToolTo selectSuperContext");
            }
            if (row.session)
                for (const Applied& a : applied) code(a.node, 1);
            // What the lead passes on is done by the follower itself: no operation of the row
            // makes a sculpt node or takes up the sculpt tool (the sculpt command would, on the
            // selected mesh).
            EXPECT_EQ(sculptNodes(), nodesBefore);

            const std::pair<std::string, std::string> twins[] = {{lead, soloLead}, {follower, soloFollower}};
            for (const auto& [n, solo] : twins) {
                const std::vector<MPoint> got = workArea(n), want = workArea(solo);
                EXPECT_EQ(differing(got, want), 0) << n << ": " << moved(got) << " moved, alone " << moved(want);
                EXPECT_EQ(items(n), items(solo)) << n;
            }
            if (!*row.load) continue;
            // Each node loads by itself: a load that opens a session (the legacy node's does)
            // sculpts no multi-mesh composite.
            run("setAttr " + lead + ".multiSculpt 0");
            for (const std::string& n : {lead, follower, soloLead, soloFollower}) {
                code(n, kind->clear);
                run(on("select -r $nOutShape; ", n) + on(row.load, n));
            }
            for (const auto& [n, solo] : twins) {
                const std::vector<MPoint> got = workArea(n), want = workArea(solo);
                EXPECT_EQ(differing(got, want), 0) << n << " loaded: " << moved(got) << " moved, alone " << moved(want);
                // Not an empty load on both sides: the share the row is about (the lead's where it
                // keeps the operation to itself) gives the work area back.
                if (n == (row.leadOnly ? lead : follower)) EXPECT_GT(moved(want), 0) << solo << " loaded";
            }
        }
    }
    // The numbers of a report (lfReport): visibility, counts, then the output's coordinates.
    static std::vector<double> numbers(const std::string& report) {
        std::istringstream in(report);
        std::vector<double> out;
        for (double x; in >> x;) out.push_back(x);
        return out;
    }
    // What a path left of a node: its report (lfReport), its work area and its counts and names.
    struct State {
        std::string report, items;
        std::vector<MPoint> area;
    };
    // (The points are read here: the MEL loop that writes them out took most of a second a node.)
    State state(const std::string& n) {
        std::ostringstream report;
        report.precision(9);
        report << run("lfCounts(\"" + n + "\")");
        for (const MPoint& p : playtest::shapePoints(s, n + "OutShape")) report << " " << p.x << " " << p.y << " " << p.z;
        return {report.str(), items(n), workArea(n)};
    }
    // Two nodes' states alike: the work area and the output's vertices within the tolerance, the
    // visibility, counts and names exactly.
    static void expectSameState(const State& got, const State& want) {
        EXPECT_EQ(differing(got.area, want.area), 0) << moved(got.area) << " moved, against " << moved(want.area);
        EXPECT_EQ(got.items, want.items);
        const std::vector<double> a = numbers(got.report), b = numbers(want.report);
        bool same = a.size() == b.size() && a.size() > 3;
        for (size_t i = 0; same && i < a.size(); ++i) same = std::fabs(a[i] - b[i]) <= (i < 3 ? 0.0 : 1e-3);
        EXPECT_TRUE(same) << got.report.substr(0, 160) << "\nagainst: " << want.report.substr(0, 160);
    }
    // Scenes each opened in turn by one new process (one start of the host and the module serves
    // them all), with the nodes to ask in each: the states of those nodes there, as lfPrintState
    // prints them, a map a scene. Each open is a step of its own, so that the opened scene's idle
    // work runs before the nodes are asked, as in a process that opens its scene with -file.
    std::vector<std::map<std::string, State>> reopened(
        const std::vector<std::pair<std::string, std::vector<std::string>>>& scenes) {
        std::string steps;
        for (const auto& [scene, nodes] : scenes) {
            steps += "' -command 'file -f -open \"" + scene + "\"' -command '";
            for (const std::string& n : nodes)
                steps += "lfPrintState(\"" + n + "\", " + std::to_string(kind->workArea) + ", " + itemCodes() + ");";
        }
        const std::string out = commandtest::rezebatch(std::string(kProcs) + steps);
        std::vector<std::map<std::string, State>> found;
        for (const auto& [scene, nodes] : scenes) {
            std::map<std::string, State>& states = found.emplace_back();
            for (const std::string& n : nodes) {
                const std::string tag = "@" + n + "@";
                const size_t report = out.find(tag + "report "), area = out.find(tag + "area"),
                             items = out.find(tag + "items\n"), end = out.find(tag + "end");
                if (report == std::string::npos || area == std::string::npos || items == std::string::npos ||
                    end == std::string::npos) {
                    ADD_FAILURE() << n << " not reported by the process that opened " << scene << ":\n" << out;
                    continue;
                }
                State& st = states[n];
                st.report = out.substr(report + tag.size() + 7, out.find('\n', report) - report - tag.size() - 7);
                const std::vector<double> w =
                    numbers(out.substr(area + tag.size() + 4, out.find('\n', area) - area - tag.size() - 4));
                for (size_t i = 0; i + 3 < w.size(); i += 4) st.area.push_back(MPoint(w[i], w[i + 1], w[i + 2]));
                st.items = unnamed(out.substr(items + tag.size() + 6, end - items - tag.size() - 6), n);
            }
        }
        return found;
    }
    // Runs each row of the fourth sweep (see PathRow) on new nodes, with the path in the lead's
    // session and just after it.
    void pathSweep(const PathRow* rows, size_t count) {
        int k = 0;
        // The leads' scenes saved in their sessions, opened in a new process after the last row,
        // and the states of their nodes opened here. (Each row's nodes have names of their own.)
        struct Later {
            std::string row;
            std::pair<std::string, std::vector<std::string>> scene;
            std::map<std::string, State> here;
        };
        std::vector<Later> later;
        for (size_t r = 0; r < count; ++r)
            for (const bool open : {true, false}) {
                const PathRow& row = rows[r];
                SCOPED_TRACE(std::string(row.name) + (open ? ", in the session" : ", after the session"));
                newScene();
                const std::string id = "p" + std::to_string(k++);
                const std::string lead = id + "Head", follower = id + "Eye", soloLead = id + "SoloHead",
                                  soloFollower = id + "SoloEye";
                bindPair(lead, follower);
                bindPair(soloLead, soloFollower);
                for (const std::string& n : {lead, follower, soloLead, soloFollower})
                    run(on(std::string("select -r $nOutShape; lfBrush(\"$n\"); ") + row.before, n));
                run("MorvekFollow -connect " + lead + " " + follower + "; MorvekFollow -multiSculpt 1 " + lead);
                const struct {
                    std::string tool;
                    std::vector<std::string> nodes;
                } groups[] = {{lead, {follower, lead}}, {soloLead, {soloLead}}, {soloFollower, {soloFollower}}};
                std::map<std::string, State> states;
                struct Saved {
                    std::string scene;
                    std::vector<std::string> nodes;
                    bool lead;
                };
                std::vector<Saved> saved;
                for (const auto& g : groups) {
                    // The scene file a path that leaves the process saves for this tool's nodes.
                    const std::string scene = shelltest::tempDir() + "/lead_follower_" + g.tool + (row.reopen ? row.reopen : "");
                    const std::string end = row.codes ? "lfCode(\"" + g.tool + "\", 1, 0)" : "setToolTo selectSuperContext";
                    if (row.codes) {
                        code(g.tool, 0);
                        EXPECT_GT(plugStrokes(g.tool), 0) << g.tool;
                    } else {
                        run(on("select -r $nOutShape; setToolTo lfTool", g.tool));
                        strokes();
                    }
                    if (!open) run(end);
                    for (const std::string& n : g.nodes) {
                        if (row.once && n != g.tool) continue;
                        if (open && row.leadRefuses && n == soloLead) continue;
                        s.clearJournal();
                        std::string mel = on(row.path, n);
                        for (size_t at = mel.find("$f"); at != std::string::npos; at = mel.find("$f", at + scene.size()))
                            mel.replace(at, 2, scene);
                        run(mel);
                        if (open && row.leadRefuses && n == lead)
                            EXPECT_TRUE(s.saw(reze::testing::Line::kWarning, row.leadRefuses)) << row.leadRefuses;
                    }
                    if (open) run(end);
                    if (row.reopen) saved.push_back({scene, g.nodes, g.tool == lead});
                }
                // Each saved scene opened anew in this session, in place of the live one; the
                // lead's, saved in its session, also in a new process, which must find the same.
                for (const Saved& f : saved) {
                    run("file -f -open \"" + f.scene + "\"");
                    for (const std::string& n : f.nodes) states[n] = state(n);
                    if (!open || !f.lead) continue;
                    Later& l = later.emplace_back(Later{row.name, {f.scene, f.nodes}, {}});
                    for (const std::string& n : f.nodes) l.here[n] = states[n];
                }
                const std::pair<std::string, std::string> twins[] = {{lead, soloLead}, {follower, soloFollower}};
                for (const auto& [n, solo] : twins) {
                    if (!row.reopen) states[n] = state(n), states[solo] = state(solo);
                    SCOPED_TRACE(n);
                    expectSameState(states[n], states[solo]);
                    if (!row.writes) continue;
                    // A lead that refused the path wrote nothing, and neither did its twin.
                    const bool refused = open && row.leadRefuses && n == lead;
                    MImage pictures[2];
                    for (int i = 0; i < 2; ++i)
                        EXPECT_EQ(static_cast<bool>(pictures[i].readFromFile(on(row.writes, i ? solo : n).c_str())), !refused)
                            << on(row.writes, i ? solo : n);
                    if (refused) continue;
                    unsigned int w[2] = {}, h[2] = {};
                    for (int i = 0; i < 2; ++i) pictures[i].getSize(w[i], h[i]);
                    ASSERT_TRUE(w[0] == w[1] && h[0] == h[1] && w[0] > 0) << n;
                    const size_t bytes = size_t(4) * w[0] * h[0];
                    const std::vector<unsigned char> mine(pictures[0].pixels(), pictures[0].pixels() + bytes),
                        twin(pictures[1].pixels(), pictures[1].pixels() + bytes);
                    EXPECT_EQ(shelltest::differingPixels(mine, twin, 1), 0u) << n << ": " << on(row.writes, n);
                }
            }
        if (later.empty()) return;
        std::vector<std::pair<std::string, std::vector<std::string>>> scenes;
        for (const Later& l : later) scenes.push_back(l.scene);
        const std::vector<std::map<std::string, State>> fresh = reopened(scenes);
        for (size_t i = 0; i < later.size() && i < fresh.size(); ++i) {
            SCOPED_TRACE(later[i].row + ", in the session");
            for (const std::string& n : later[i].scene.second) {
                SCOPED_TRACE(n + " in a new process");
                const auto got = fresh[i].find(n);
                if (got != fresh[i].end()) expectSameState(got->second, later[i].here.at(n));
            }
        }
    }
    // Two mouse strokes seen from the left of the head, each with a small brush that moves what it
    // presses: one down the head's side, far from the eye; one over the part of the eye that stands
    // out of the head, where no ray meets the head. A node without the surface a stroke starts on
    // keeps nothing of that stroke.
    void strokes() {
        run("setAttr persp.translate -12 0.6 3; setAttr persp.rotate 0 -90 0");
        const MPoint paths[2][2] = {{{-3, 0, 0}, {-3, -0.8, 0}}, {{-1.2, 0.45, 3}, {-1.2, 0.75, 3}}};
        M3dView view = M3dView::active3dView();
        using reze::testing::Mouse;
        for (const auto& path : paths) {
            int x0, y0, x1, y1;
            ASSERT_TRUE(view.worldToView(path[0], x0, y0));
            ASSERT_TRUE(view.worldToView(path[1], x1, y1));
            reze::testing::sendMouse(Mouse::Move, x0, y0, Qt::NoButton);
            reze::testing::sendMouse(Mouse::Press, x0, y0);
            for (int i = 1; i <= 8; ++i) reze::testing::sendMouse(Mouse::Move, x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8);
            reze::testing::sendMouse(Mouse::Release, x1, y1);
        }
    }
    // The same two strokes through node $n's stroke plugs: down the head's side, and up over the
    // eye's outer side.
    // Returns the vertices they moved, over the node and its followers.
    int plugStrokes(const std::string& n) {
        run("lfPlugStroke(\"" + n + "\", -3, 0, 0, 0, -0.8, 0); lfPlugStroke(\"" + n + "\", -1.3, 0.6, 2.7, 0, 0.3, 0)");
        int total = 0;
        for (const auto& [node, k] : strokesMoved()) total += k;
        return total;
    }
    // What the plug strokes since the last call moved: a node and a vertex count a stroke and node.
    std::vector<std::pair<std::string, int>> strokesMoved() {
        std::istringstream lines(run("lfTakeMoved()"));
        std::vector<std::pair<std::string, int>> out;
        std::string node;
        for (int k; lines >> node >> k;) out.emplace_back(node, k);
        return out;
    }
    static int moved(const std::vector<MPoint>& w) {
        int k = 0;
        for (const MPoint& p : w) k += std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z) > 1e-6;
        return k;
    }
    // The vertices whose offsets differ by more than the tolerance (all of them when the counts
    // differ).
    static int differing(const std::vector<MPoint>& a, const std::vector<MPoint>& b) {
        if (a.size() != b.size()) return static_cast<int>(std::max(a.size(), b.size()));
        int k = 0;
        for (size_t i = 0; i < a.size(); ++i)
            k += std::fabs(a[i].x - b[i].x) > 1e-4 || std::fabs(a[i].y - b[i].y) > 1e-4 || std::fabs(a[i].z - b[i].z) > 1e-4;
        return k;
    }    // The points node $n's output mesh shows, read without an entry on the undo queue.
    std::string shownPoints(const std::string& n) {
        return run(on("int $k[] = `polyEvaluate -v $nOut`; getAttr (\"$nOutShape.vt[0:\" + ($k[0] - 1) + \"]\")", n));
    }
    // The head's and the eye's work areas and shown points, in that order.
    struct PairWork {
        std::vector<MPoint> sculpted[2];
        std::string shown[2];
    };
    // The head and the eye, each with the small brush, its work area sunk and kept by target 0
    // under keyed tracks.
    void bindKeyedSunkPair() {
        bindPair("head", "eye");
        for (const std::string& n : {"head", "eye"}) {
            sink(n);
            run(on("select -r $nOutShape; lfBrush(\"$n\"); " + kKeyedSunk, n));
        }
    }
    // The head and the eye, each keyed over its sunk target, linked, and stroked in the head's
    // multi-mesh session; what each holds and shows after it.
    PairWork strokedInLeadsSession() {
        run("MorvekFollow -connect head eye; MorvekFollow -multiSculpt 1 head");
        run("select -r headOutShape; setToolTo lfTool");
        strokes();
        run("setToolTo selectSuperContext");
        return {{workArea("head"), workArea("eye")}, {shownPoints("head"), shownPoints("eye")}};
    }
    // The head and the eye with the small brush, linked, and the head's multi-mesh session open
    // over strokes on both: the sculpt tool's mouse strokes, or for `legacy` nodes the session's
    // code and plug strokes. `rest`, when given, takes the points each shows before the strokes.
    void openStrokedLink(bool legacy, std::string* rest = nullptr) {
        kind = legacy ? &kLegacy : &kSculpt;
        bindPair("head", "eye");
        for (const std::string& n : {"head", "eye"}) run(on("select -r $nOutShape; lfBrush(\"$n\")", n));
        if (rest) rest[0] = shownPoints("head"), rest[1] = shownPoints("eye");
        link("head", "eye");
        if (legacy) {
            code("head", 0);
            plugStrokes("head");
        } else {
            run("select -r headOutShape; setToolTo lfTool");
            strokes();
        }
    }
    // The next keyed frame change (to 6) warns of each node's share and replaces it; an undo each
    // brings it back.
    void expectReplacedAtSixAndBroughtBack(const PairWork& work) {
        const std::string nodes[] = {"head", "eye"};
        s.clearJournal();
        run("currentTime 6");
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(s.saw(Line::kWarning, "MorvekNode2: " + nodes[i] +
                                                  ": at frame 6 the keyed tracks replace the sculpt no target holds; "
                                                  "undo brings it back."))
                << nodes[i];
            EXPECT_NE(shownPoints(nodes[i]), work.shown[i]) << nodes[i] << " replaced";
        }
        // One entry per node.
        run("undo; undo");
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(differing(workArea(nodes[i]), work.sculpted[i]), 0) << nodes[i] << " back";
    }
};

TEST_F(LeadFollower, AFollowerDoesWhatItsLeadDoesOnItsOwnShare) {
    const char* const kLoadLast = "lfCode(\"$n\", 0, 0); lfCode(\"$n\", 10, lfLast(\"$n\")); lfCode(\"$n\", 1, 0)";
    const char* const kNewStored = "MorvekTarget -nt; lfStoreLast(\"$n\")";
    const char* const kKeyed = "currentTime 0; getAttr $nOutShape.vt[0]; currentTime 12; getAttr $nOutShape.vt[0]";
    const char* const kTwoTracks = "MorvekTracks -nt 1; MorvekTracks -nt 1";
    const char* const kMixStored = "lfCode(\"$n\", 220, 0)";
    const char* const kMixCleared = "lfCode(\"$n\", 220, 0); lfCode(\"$n\", 106, 0)";
    const char* const kPlainMix = "setAttr $n.mixTargComp 0";
    const char* const kBlendMember = "lfCode(\"$n\", 0, 0); MorvekGroups -lo 0 0; lfCode(\"$n\", 1, 0); lfCode(\"$n\", 106, 0)";
    const char* const kBlend = "lfCode(\"$n\", 60, 0); lfCodeF(\"$n\", 62, 0, 1, 1); lfCode(\"$n\", 64, 0)";
    // A slider drag: a plain blend, then light ones of which every fifth applies.
    const char* const kFallback = "MorvekMixTarget -blend 0 0.1; MorvekMixTarget -f -blend 0 0.2; MorvekMixTarget -f -blend 0 0.3; "
                                  "MorvekMixTarget -f -blend 0 0.4; MorvekMixTarget -f -blend 0 0.5; MorvekMixTarget -f -blend 0 0.6";
    const char* const kMemberStored = "lfCode(\"$n\", 0, 0); MorvekGroups -lo 0 0; lfCode(\"$n\", 1, 0)";
    const Row rows[] = {
        {"MorvekTarget -load (9), in a session", "", "MorvekTarget -load 0", true, "lfCode(\"$n\", 10, 0)"},
        {"MorvekTarget -load (9)", "", "MorvekTarget -load 0", false, "lfCode(\"$n\", 10, 0)",
         "a target is passed on from a multi-mesh composite only"},
        {"MorvekTarget -delta (10), in a session", "MorvekTarget -load 0; lfCode(\"$n\", 106, 0)", "MorvekTarget -delta 0",
         true, ""},
        {"MorvekTarget -keyframe (11)", "MorvekTarget -load 0", "MorvekTarget -keyframe 0 12", false, kKeyed},
        // The lead's new target stays empty; each follower stores its work area into its own.
        {"MorvekTarget -nt (22)", "", "MorvekTarget -nt", false, kLoadLast, nullptr, kNewStored},
        {"MorvekTarget -nt (22), in a session", "", "MorvekTarget -nt", true, kLoadLast, nullptr, kNewStored},
        // A session that changed the work area: each follower stores its own share of it.
        {"MorvekTarget -nt (22) after an inversion (107), in a session", "", "lfCode(\"$n\", 107, 0); MorvekTarget -nt",
         true, kLoadLast, nullptr, "lfCode(\"$n\", 107, 0); MorvekTarget -nt; lfStoreLast(\"$n\")"},
        {"MorvekTracks -nt (39)", "", "MorvekTracks -nt 1", false, ""},
        {"MorvekTracks -dt (40)", kTwoTracks, "MorvekTracks -dt 1", false, ""},
        {"MorvekTracks -ac (41)", kTwoTracks, "MorvekTracks -ac 1", false, ""},
        {"MorvekTracks -en (43)", kTwoTracks, "MorvekTracks -en 1 0", false, ""},
        {"MorvekGroups -ng (49)", "", "MorvekGroups -ng", false, ""},
        {"MorvekGroups -cn (50)", "", "MorvekGroups -cn 0", false, ""},
        {"MorvekGroups -dg (51)", "MorvekGroups -ng; MorvekGroups -ng", "MorvekGroups -dg 0", false, ""},
        {"MorvekGroups -lo (53), in a session", "", "MorvekGroups -lo 0 0", true, "MorvekGroups -da 0 0"},
        {"MorvekGroups -lo (53)", "", "MorvekGroups -lo 0 0", false, "MorvekGroups -da 0 0",
         "a group member is passed on from a multi-mesh composite only"},
        {"MorvekGroups -da (54), in a session", kMemberStored, "lfCode(\"$n\", 106, 0); MorvekGroups -da 0 0", true, ""},
        {"MorvekMixTarget -nt (220)", "", "MorvekMixTarget -nt", false, "MorvekMixTarget -delta 0"},
        // A plain mix target takes the whole work area; a compensated one only what the session
        // changed (the row after the inversion below), on the lead and on each follower's share.
        {"MorvekMixTarget -nt (220), in a session", kPlainMix, "MorvekMixTarget -nt", true, "MorvekMixTarget -delta 0"},
        {"MorvekMixTarget -nt (220) after an inversion, compensated, in a session", "",
         "lfCode(\"$n\", 107, 0); MorvekMixTarget -nt", true, "MorvekMixTarget -delta 0"},
        {"MorvekMixTarget -delta (225), in a session", kMixStored, "lfCode(\"$n\", 106, 0); MorvekMixTarget -delta 0",
         true, ""},
        {"MorvekMixTarget -load (226)", kMixStored, "MorvekMixTarget -load 0", false, "MorvekMixTarget -delta 0",
         nullptr, "MorvekMixTarget -nt"},
        // Each store outside a session gives every follower a new mix target of its own work area,
        // compensated by the ones it holds; the lead stores none of its work area.
        {"MorvekMixTarget -load (226) twice, compensated", kMixStored, "MorvekMixTarget -load 0; MorvekMixTarget -load 0",
         false, "", nullptr, "MorvekMixTarget -nt; MorvekMixTarget -nt"},
        {"MorvekMixTarget -load (226), in a session", kMixStored, "MorvekMixTarget -load 0", true,
         "MorvekMixTarget -delta 0", nullptr, "MorvekMixTarget -nt"},
        {"MorvekMixTarget -keyframe (233)", kMixStored, "MorvekMixTarget -keyframe 0", false, ""},
        {"MorvekNeutral -keyframe (188)", "lfCode(\"$n\", 182, 0)", "MorvekNeutral -keyframe 12", false, kKeyed},
        {"MorvekSubdivs -newsubdiv (97), in a session", "", "MorvekSubdivs -newsubdiv", true, ""},
        {"MorvekSubdivs -newsubdiv (97)", "", "MorvekSubdivs -newsubdiv", false, "",
         "a level is passed on in a multi-mesh sculpt only"},
        {"MorvekSubdivs -delsubdiv (98), in a session", "MorvekSubdivs -newsubdiv", "MorvekSubdivs -delsubdiv", true,
         ""},
        // A stroke on the lead moves each mesh it presses; each follower keeps its share in its own
        // work area and in the target it stores from it.
        {"a stroke through the sculpt tool, stored by MorvekTarget -nt (22) in its session",
         "lfCode(\"$n\", 106, 0); lfBrush(\"$n\")", kNewStored, false, kLoadLast, nullptr, nullptr, true},
        // Undo in the sculpt tool's session takes the last stroke back from the follower it moved;
        // the lead keeps its earlier stroke.
        {"a stroke through the sculpt tool, undone (6)", "lfCode(\"$n\", 106, 0); lfBrush(\"$n\")", "undo", false, "",
         nullptr, nullptr, true},
        // The group tool's start (60), drags (62) and end (64) reach each follower; in a multi-mesh
        // session the blend reaches the composite that the session hands back.
        {"group blend (60, 62, 64)", kBlendMember, kBlend, false, ""},
        {"group blend (60, 62, 64), in a session", kBlendMember, kBlend, true, ""},
        {"MorvekFlexor -keyflexor (177)", "", "MorvekFlexor -keyflexor", false, ""},
        {"MorvekFlexor -keyflexor (177), in a session", "", "MorvekFlexor -keyflexor", true, ""},
        // A weight reaches each follower (236); in a session the animation is evaluated again on
        // every mesh, at all levels (246) or, while a slider is dragged, at the base level (247).
        // A new track weighs 1 until a weight is set; its curve's output reads 0.
        {"sync mix followers (236)", kMixStored, "lfCode(\"$n\", 236, 0)", false, ""},
        {"MorvekMixTarget -blend (236)", kMixCleared, "MorvekMixTarget -blend 0 0.5", false, ""},
        {"MorvekMixTarget -blend (236, 246), in a session", kMixCleared, "MorvekMixTarget -blend 0 0.5", true, ""},
        {"MorvekMixTarget -blend -fallback (236, 247), in a session", kMixCleared, kFallback, true, ""},
        {"MorvekPose -np (146)", "", "MorvekPose -np", false, "", "poses are the lead's own"},
        // Clearing or inverting the work area in a multi-mesh session acts on every mesh.
        {"clear (106), in a session", "", "lfCode(\"$n\", 106, 0)", true, ""},
        {"invert (107), in a session", "", "lfCode(\"$n\", 107, 0)", true, ""},
    };
    sweep(rows, std::size(rows));
}

// The legacy node's codes that it passes on to its followers or that work on the composite of a
// multi-mesh sculpt, by the same rows.
TEST_F(LeadFollower, ALegacyFollowerDoesWhatItsLeadDoesOnItsOwnShare) {
    kind = &kLegacy;
    // Loads run in a session of the node's own: outside one the legacy node's loads ask the sculpt
    // command for one, which goes by the tool and the selection.
    const char* const kLoad0 = "lfCode(\"$n\", 0, 0); lfCode(\"$n\", 10, 0); lfCode(\"$n\", 1, 0)";
    const char* const kStored = "lfCode(\"$n\", 9, 0)";
    // Storing outside a session needs a NEUTRAL with deltas (an empty one is refused with a
    // warning); a session's start fills it from the input, as code 170 does.
    const char* const kNeutral = "lfCode(\"$n\", 170, 0)";
    const char* const kSessionStored = "lfCode(\"$n\", 0, 0); lfCode(\"$n\", 9, 0); lfCode(\"$n\", 1, 0)";
    const char* const kNewStored = "lfCode(\"$n\", 22, 0); lfCode(\"$n\", 9, lfLast(\"$n\"))";
    const char* const kLoadLast = "lfCode(\"$n\", 0, 0); lfCode(\"$n\", 10, lfLast(\"$n\")); lfCode(\"$n\", 1, 0)";
    const char* const kKeyed = "currentTime 0; getAttr $nOutShape.vt[0]; currentTime 12; getAttr $nOutShape.vt[0]";
    const char* const kTwoTracks = "lfCode(\"$n\", 36, 1); lfCode(\"$n\", 36, 1)";
    const char* const kMixStored = "lfCode(\"$n\", 204, 0)";
    const char* const kMixLoad = "lfCode(\"$n\", 0, 0); lfCode(\"$n\", 209, 0); lfCode(\"$n\", 1, 0)";
    const char* const kGroup = "lfCode(\"$n\", 46, 0)";
    const Row rows[] = {
        {"store (9), in a session", "", kStored, true, kLoad0},
        {"store (9)", kNeutral, kStored, false, kLoad0, "a target is passed on from a multi-mesh composite only"},
        {"load (10), in a session", "lfCode(\"$n\", 9, 0); lfCode(\"$n\", 101, 0)", kLoad0, true, ""},
        {"key (11)", kSessionStored, "lfCodeF(\"$n\", 11, 0, 12, 0)", false, kKeyed},
        {"extra target (22)", kNeutral, "lfCode(\"$n\", 22, 0)", false, kLoadLast, nullptr, kNewStored},
        {"extra target (22), in a session", "", "lfCode(\"$n\", 22, 0)", true, kLoadLast, nullptr, kNewStored},
        {"extra target (22) after an inversion (102), in a session", "", "lfCode(\"$n\", 102, 0); lfCode(\"$n\", 22, 0)",
         true, kLoadLast, nullptr, "lfCode(\"$n\", 102, 0); lfCode(\"$n\", 22, 0); lfCode(\"$n\", 9, lfLast(\"$n\"))"},
        {"add track (36)", "", "lfCode(\"$n\", 36, 1)", false, ""},
        {"delete track (37)", kTwoTracks, "lfCode(\"$n\", 37, 1)", false, ""},
        {"active track (38)", kTwoTracks, "lfCode(\"$n\", 38, 1)", false, ""},
        {"track enabled (40)", kTwoTracks, "lfCodeF(\"$n\", 40, 1, 0, 0)", false, ""},
        {"add group (46)", "", kGroup, false, ""},
        {"remove group (47)", "lfCode(\"$n\", 46, 0); lfCode(\"$n\", 46, 0)", "lfCode(\"$n\", 47, 0)", false, ""},
        {"group to followers (56)", kGroup, "lfCode(\"$n\", 56, 0)", false, ""},
        {"group weight (58)", kGroup, "lfCodeF(\"$n\", 58, 0, 0.5, 0.5)", false, ""},
        {"key group (59)", kGroup, "lfCodeF(\"$n\", 59, 0, 0.5, 0.5)", false, ""},
        {"sync group followers (60)", kGroup, "lfCode(\"$n\", 60, 0)", false, ""},
        {"subdivide (92), in a session", "", "lfCode(\"$n\", 92, 0)", true, ""},
        {"delete top level (93), in a session", "lfCode(\"$n\", 92, 0)", "lfCode(\"$n\", 93, 0)", true, ""},
        {"clear (101), in a session", "", "lfCode(\"$n\", 101, 0)", true, ""},
        {"invert (102), in a session", "", "lfCode(\"$n\", 102, 0)", true, ""},
        {"corrective keys (168)", "", "lfCode(\"$n\", 168, 0)", false, kKeyed},
        {"NEUTRAL key (173)", "", "lfCodeF(\"$n\", 173, 0, 12, 0)", false, ""},
        {"new mix target (204)", "", kMixStored, false, kMixLoad},
        {"new mix target (204), in a session", "setAttr $n.mixTargComp 0", kMixStored, true, kMixLoad},
        {"new mix target (204) after an inversion, compensated, in a session", "",
         "lfCode(\"$n\", 102, 0); lfCode(\"$n\", 204, 0)", true, kMixLoad},
        {"load mix target (209), in a session", kMixStored, "lfCode(\"$n\", 101, 0); lfCode(\"$n\", 209, 0)", true, ""},
        {"store mix target (210)", kMixStored, "lfCode(\"$n\", 210, 0)", false, kMixLoad, nullptr, kMixStored},
        {"store mix target (210), in a session", kMixStored, "lfCode(\"$n\", 210, 0)", true, kMixLoad, nullptr,
         kMixStored},
        {"mix key (217)", kMixStored, "lfCode(\"$n\", 217, 0)", false, ""},
        {"sync mix followers (220)", kMixStored, "lfCode(\"$n\", 220, 0)", false, ""},
    };
    sweep(rows, std::size(rows));
}

// Every path that meets a node from outside the brush, in a multi-mesh session and just after it,
// leaves each node of the link as the same path leaves a lone node given the same sculpt.
// The sweep's paths run in three suites, so that their long runs go side by side: the paths
// within one process, those through files, and those over time and sessions driven by codes.
struct LeadFollowerPaths : LeadFollower {
    // The MEL of the rows, built once the black picture is written.
    std::string files, importBlack, nodeFile, bakedDisplacement, normalMap, bakedNormals, keyed, mixed;
    void SetUp() override {
        LeadFollower::SetUp();
        importBlack = "setAttr $n.dimpDispFile -type \"string\" \"" + black +
                      "\"; setAttr $n.dispImpCenter 1; setAttr $n.dispImpStrength 0.2; lfCode(\"$n\", 129, 0)";
        files = shelltest::tempDir() + "/lead_follower_$n";
        nodeFile = "Morvek -exportFile \"" + files + ".node\" -node $n; Morvek -importFile \"" + files + ".node\" -node $n";
        bakedDisplacement =
            "sysFile -delete \"" + files + "_disp.png\"; setAttr $n.bakeTexSize 64 64; setAttr $n.bakeDispDoStren 1; "
            "setAttr $n.bakeDispDoDirs 0; "
            "setAttr $n.bakeDispStrenFile -type \"string\" \"" + files + "_disp.png\"; lfCode(\"$n\", 127, 0); "
            "if (`filetest -f \"" + files + "_disp.png\"`) { setAttr $n.dimpDispFile -type \"string\" \"" + files + "_disp.png\"; "
            "setAttr $n.dispImpCenter 1; setAttr $n.dispImpStrength 0.2; lfCode(\"$n\", 129, 0); }";
        normalMap = files + "_normals.png";
        bakedNormals = "sysFile -delete \"" + normalMap + "\"; setAttr $n.bakeTexSize 64 64; "
                       "setAttr $n.bakeNormalFile -type \"string\" \"" + normalMap + "\"; lfCode(\"$n\", 126, 0)";
        // Each node's work area sunk below its surface, kept by target 0 under keyed tracks, or by
        // mix target 0 (at the weight 1 its new track gives it) and then cleared.
        const std::string sunk = "setAttr $n.dimpDispFile -type \"string\" \"" + black + "\"; lfCode(\"$n\", 129, 0); ";
        keyed = sunk + kKeyedSunk;
        mixed = sunk + "lfCode(\"$n\", 220, 0); lfCode(\"$n\", 106, 0)";
    }
};
struct LeadFollowerPathsInProcess : LeadFollowerPaths {};
struct LeadFollowerPathsThroughFiles : LeadFollowerPaths {};
struct LeadFollowerPathsOverTime : LeadFollowerPaths {};

TEST_F(LeadFollowerPathsInProcess, APathOutsideTheBrushMeetsEachNodesOwnWork) {
    const PathRow rows[] = {
        {"displacement imported (129)", importBlack.c_str()},
        {"strokes undone (6)", "undo; undo", true},
        {"strokes undone and redone (6)", "undo; undo; redo; redo", true},
        {"node deleted and the delete undone", "delete $n; undo"},
    };
    pathSweep(rows, std::size(rows));
}

TEST_F(LeadFollowerPathsThroughFiles, APathOutsideTheBrushMeetsEachNodesOwnWork) {
    const PathRow rows[] = {
        {"scene saved in the binary form and reopened", "file -rename \"$f\"; file -save", true, ".rzb"},
        {"scene saved in the text form and reopened", "file -rename \"$f\"; file -save", true, ".rza"},
        {"node file exported and imported (32, 31)", nodeFile.c_str()},
        // A lead's bake is refused while its session sculpts a composite of its meshes.
        {"displacement map baked and imported (127, 129)", bakedDisplacement.c_str(), false, nullptr,
         "MorvekNode2: this operation is not supported for mesh compositions,"},
        {"normal map baked (126)", bakedNormals.c_str(), false, nullptr,
         "MorvekNode2: this operation is not supported for mesh compositions,", normalMap.c_str()},
    };
    pathSweep(rows, std::size(rows));
}

TEST_F(LeadFollowerPathsOverTime, APathOutsideTheBrushMeetsEachNodesOwnWork) {
    const PathRow rows[] = {
        // A frame change evaluates the keyed tracks again over the strokes.
        {"a time change", "currentTime 6; currentTime 0", true, nullptr, nullptr, nullptr, keyed.c_str()},
        {"an output-level change", "select -r $nOutShape; MorvekSubdivs -outputLevel 1", false, nullptr, nullptr, nullptr,
         "MorvekSubdivs -newsubdiv"},
        // The sessions opened by code 0 and closed by code 1: each node's work area holds its
        // strokes however late its output is pulled, though a mix target took another shape.
        {"a code-driven session", "", false, nullptr, nullptr, nullptr, mixed.c_str(), true},
        // Each node clears its work area and loads its mix target 0 back: in the session the
        // lead's load reaches its follower's share too.
        {"a code-driven session loading a mix target (225)", "lfCode(\"$n\", 106, 0); lfCode(\"$n\", 225, 0)", false,
         nullptr, nullptr, nullptr, mixed.c_str(), true},
    };
    pathSweep(rows, std::size(rows));
}

// Every code of a node kind that writes the work area, on the lead or on the follower of a link,
// in the lead's multi-mesh session and just after it: each node's work area then holds its own
// share of the result, as lone nodes given the same steps hold it. One scene per kind serves every
// row: each row starts from each node's work area sunk below its surface and neutralize off (a
// lead that neutralizes sculpts its followers' shares with none of its strokes), and leaves no
// sculpt node made and no sculpt tool taken up (its sessions would resize the brush that every
// later plug stroke starts with); the sessions are opened by code 0 and closed by code 1, as a
// script opens them. A row's plug strokes must move each node's share as they move its lone
// twin, and move something.
struct CodeRow {
    const char* name;
    // MEL on node $n: the code with its operands.
    const char* mel;
    // Run on the follower while its lead's session is open, rather than on the lead.
    bool onFollower = false;
    // Run on the lead in its session, the code reaches the follower's share too: the lone
    // follower's twin is given it as well.
    bool passed = false;
    // MEL on each node by itself before the link is made.
    const char* before = "";
    // The code as it runs just after the session, when it differs ("" for a code that needs one).
    // A code that acts only in the node's own session is the lead's: a follower has none of its
    // own in its lead's, and such a code leaves it as outside a session.
    const char* after = nullptr;
};

struct LeadFollowerCodes : LeadFollower {
    const std::string lead = "cH", follower = "cE", soloLead = "cSoloH", soloFollower = "cSoloE";
    void buildScene() {
        bindPair(lead, follower);
        bindPair(soloLead, soloFollower);
        for (const std::string& n : {lead, follower, soloLead, soloFollower}) run(on("lfBrush(\"$n\")", n));
    }
    void codeSweep(const CodeRow* rows, size_t count) {
        buildScene();
        for (size_t r = 0; r < count; ++r)
            for (const bool open : {true, false}) {
                const CodeRow& row = rows[r];
                SCOPED_TRACE(std::string(row.name) + (row.onFollower ? " on the follower" : " on the lead") +
                             (open ? ", in the session" : ", after the session"));
                const char* mel = open || !row.after ? row.mel : row.after;
                if (!*mel) continue;
                for (const std::string& n : {lead, follower, soloLead, soloFollower}) {
                    code(n, kind->neutralize, 0);
                    code(n, kind->clear);
                    sink(n);
                    run(on(std::string("select -r $nOutShape; ") + row.before, n));
                }
                const std::string nodesBefore = sculptNodes();
                link(lead, follower);
                const std::string sessions[] = {lead, soloLead, soloFollower};
                for (const std::string& n : sessions) code(n, 0);
                if (!open)
                    for (const std::string& n : sessions) code(n, 1);
                const std::string& target = row.onFollower ? follower : lead;
                std::vector<std::string> applied{target, row.onFollower ? soloFollower : soloLead};
                if (open && row.passed && !row.onFollower) applied.push_back(soloFollower);
                // What each node's plug strokes moved, stroke by stroke, wherever they were made.
                std::map<std::string, std::vector<int>> strokes;
                for (const std::string& n : applied) {
                    run(on(mel, n));
                    for (const auto& [node, k] : strokesMoved()) strokes[node].push_back(k);
                }
                if (open)
                    for (const std::string& n : sessions) code(n, 1);
                EXPECT_EQ(sculptNodes(), nodesBefore);
                const std::pair<std::string, std::string> twins[] = {{lead, soloLead}, {follower, soloFollower}};
                for (const auto& [n, solo] : twins) {
                    const std::vector<MPoint> got = workArea(n), want = workArea(solo);
                    EXPECT_EQ(differing(got, want), 0) << n << ": " << moved(got) << " moved, alone " << moved(want);
                    if (strokes.empty() || !strokes.count(solo)) continue;
                    EXPECT_EQ(strokes[n], strokes[solo]) << n << ": vertices each stroke moved, as alone";
                    EXPECT_GT(std::accumulate(strokes[solo].begin(), strokes[solo].end(), 0), 0) << solo << " stroked";
                }
            }
    }
};

TEST_F(LeadFollowerCodes, EachCodeThatWritesTheWorkAreaLeavesEachNodeItsOwnShare) {
    const char* const kStored = "lfCode(\"$n\", 9, 0); lfCode(\"$n\", 106, 0)";
    const char* const kMember = "lfCode(\"$n\", 0, 0); MorvekGroups -lo 0 0; lfCode(\"$n\", 1, 0); lfCode(\"$n\", 106, 0)";
    const char* const kBlend = "lfCode(\"$n\", 60, 0); lfCodeF(\"$n\", 62, 0, 1, 1); lfCode(\"$n\", 64, 0)";
    const char* const kMix = "lfCode(\"$n\", 220, 0); lfCode(\"$n\", 106, 0)";
    const char* const kImport = "setAttr $n.dispImpCenter 1; setAttr $n.dispImpStrength 0.2; lfCode(\"$n\", 129, 0)";
    const char* const kMeshData = "lfCode(\"$n\", 131, 0)";
    const char* const kReplace = "lfCodeInputMesh(\"$n\", \"inputGeom\", 104)";
    // A corrective sculpt keyed from the sunk work area, which is then cleared.
    const char* const kFlexor = "lfCode(\"$n\", 177, 0); lfCode(\"$n\", 106, 0)";
    const char* const kPose = "if (lfAsk(\"$n\", 145, 0) == 0) lfCode(\"$n\", 146, 0)";
    const char* const kRestore = "lfCode(\"$n\", 28, 0); lfCode(\"$n\", 29, 0)";
    const CodeRow rows[] = {
        {"clear shots (34)", "lfCodeF(\"$n\", 34, 0, 0.4, 0)", false, true},
        {"clear shots (34)", "lfCodeF(\"$n\", 34, 0, 0.4, 0)", true},
        {"clear (106)", "lfCode(\"$n\", 106, 0)", false, true},
        {"clear (106)", "lfCode(\"$n\", 106, 0)", true},
        {"invert (107)", "lfCode(\"$n\", 107, 0)", false, true},
        {"invert (107)", "lfCode(\"$n\", 107, 0)", true},
        {"load target (10)", "lfCode(\"$n\", 10, 0)", false, true, kStored},
        {"load target (10)", "lfCode(\"$n\", 10, 0)", true, false, kStored},
        {"load group target (54)", "select -r $nOutShape; MorvekGroups -da 0 0", false, true, kMember},
        {"load group target (54)", "select -r $nOutShape; MorvekGroups -da 0 0", true, false, kMember},
        {"group blend (60, 62, 64)", kBlend, false, true, kMember},
        {"group blend (60, 62, 64)", kBlend, true, false, kMember},
        {"import displacement (129)", kImport},
        {"import displacement (129)", kImport, true},
        {"load pose (140)", "lfCode(\"$n\", 140, 0)", false, false, "", ""},
        {"delta from the NEUTRAL (186)", "lfCode(\"$n\", 186, 0)"},
        {"delta from the NEUTRAL (186)", "lfCode(\"$n\", 186, 0)", true},
        {"load mix target (225)", "lfCode(\"$n\", 225, 0)", false, true, kMix},
        {"load mix target (225)", "lfCode(\"$n\", 225, 0)", true, false, kMix},
        {"animation state (246)", "lfCode(\"$n\", 246, 0)", false, true, "", ""},
        {"base-level animation state (247)", "lfCode(\"$n\", 247, 0)", false, true, "", ""},
        {"zero work (248)", "lfCode(\"$n\", 248, 0)", false, true},
        {"zero work (248)", "lfCode(\"$n\", 248, 0)", true},
        // None of these passes on to followers: each leaves the other node of the link as it was. A
        // new input mesh and a restore replace the node's content; a restored follower leaves its
        // lead.
        {"import mesh data (131)", kMeshData},
        {"import mesh data (131)", kMeshData, true},
        {"replace the input mesh (104)", kReplace},
        {"replace the input mesh (104)", kReplace, true},
        {"load corrective sculpt (180)", "lfCode(\"$n\", 180, 0)", false, false, kFlexor},
        {"load corrective sculpt (180)", "lfCode(\"$n\", 180, 0)", true, false, kFlexor},
        {"go to pose (142)", "lfCode(\"$n\", 142, 0)", false, false, kPose},
        {"go to pose (142)", "lfCode(\"$n\", 142, 0)", true, false, kPose},
        {"save and restore (28, 29)", kRestore},
        {"save and restore (28, 29)", kRestore, true},
        // Last: a corrective key is refused while neutralizing.
        {"neutralize (181)", "lfCode(\"$n\", 181, 1)"},
        {"neutralize (181)", "lfCode(\"$n\", 181, 1)", true},
    };
    codeSweep(rows, std::size(rows));
}

TEST_F(LeadFollowerCodes, EachLegacyCodeThatWritesTheWorkAreaLeavesEachNodeItsOwnShare) {
    kind = &kLegacy;
    // The legacy node's loads run in a session of the node's own outside its lead's: outside one
    // they ask the sculpt command for one.
    const char* const kStored = "lfCode(\"$n\", 0, 0); lfCode(\"$n\", 9, 0); lfCode(\"$n\", 1, 0); lfCode(\"$n\", 101, 0)";
    const char* const kLoad = "lfCode(\"$n\", 0, 0); lfCode(\"$n\", 10, 0); lfCode(\"$n\", 1, 0)";
    const char* const kMix = "lfCode(\"$n\", 204, 0); lfCode(\"$n\", 101, 0)";
    const char* const kMixLoad = "lfCode(\"$n\", 0, 0); lfCode(\"$n\", 209, 0); lfCode(\"$n\", 1, 0)";
    const char* const kGroup = "lfCode(\"$n\", 46, 0)";
    const char* const kGroupLoad = "lfCode(\"$n\", 0, 0); lfCode(\"$n\", 50, 0); lfCode(\"$n\", 1, 0)";
    const char* const kImport = "setAttr $n.dispImpCenter 1; setAttr $n.dispImpStrength 0.2; lfCode(\"$n\", 123, 0)";
    const char* const kMeshData = "lfCodeInputMesh(\"$n\", \"input[0].inputGeometry\", 125)";
    const char* const kReplace = "lfCodeInputMesh(\"$n\", \"input[0].inputGeometry\", 99)";
    const char* const kRestore = "lfCode(\"$n\", 25, 0); lfCode(\"$n\", 26, 0)";
    const char* const kStrokesUndone = "lfPlugStroke(\"$n\", -3, 0, 0, 0, -0.8, 0); lfPlugStroke(\"$n\", -1.3, 0.6, 2.7, 0, 0.3, 0); "
                                       "lfCode(\"$n\", 6, 0)";
    const char* const kNeutral = "lfCode(\"$n\", 170, 0)";
    const CodeRow rows[] = {
        {"clear shots (31)", "lfCodeF(\"$n\", 31, 0, 0.4, 0)", false, true},
        {"clear shots (31)", "lfCodeF(\"$n\", 31, 0, 0.4, 0)", true},
        {"clear (101)", "lfCode(\"$n\", 101, 0)", false, true},
        {"clear (101)", "lfCode(\"$n\", 101, 0)", true},
        {"invert (102)", "lfCode(\"$n\", 102, 0)", false, true},
        {"invert (102)", "lfCode(\"$n\", 102, 0)", true},
        {"load target (10)", "lfCode(\"$n\", 10, 0)", false, true, kStored, kLoad},
        {"load target (10)", "lfCode(\"$n\", 10, 0)", true, false, kStored, kLoad},
        {"load group target (50)", "lfCode(\"$n\", 50, 0)", false, true, kGroup, kGroupLoad},
        {"load group target (50)", "lfCode(\"$n\", 50, 0)", true, false, kGroup, kGroupLoad},
        {"group weight (58)", "lfCodeF(\"$n\", 58, 0, 0.5, 0.5)", false, true, kGroup},
        {"group weight (58)", "lfCodeF(\"$n\", 58, 0, 0.5, 0.5)", true, false, kGroup},
        {"key group (59)", "lfCodeF(\"$n\", 59, 0, 0.5, 0.5)", false, true, kGroup},
        {"key group (59)", "lfCodeF(\"$n\", 59, 0, 0.5, 0.5)", true, false, kGroup},
        {"import displacement (123)", kImport},
        {"import displacement (123)", kImport, true},
        {"delta from pose (132)", "lfCode(\"$n\", 132, 0)"},
        {"delta from pose (132)", "lfCode(\"$n\", 132, 0)", true},
        {"delta from the NEUTRAL (172)", "lfCode(\"$n\", 172, 0)"},
        {"delta from the NEUTRAL (172)", "lfCode(\"$n\", 172, 0)", true},
        {"load mix target (209)", "lfCode(\"$n\", 209, 0)", false, true, kMix, kMixLoad},
        {"load mix target (209)", "lfCode(\"$n\", 209, 0)", true, false, kMix, kMixLoad},
        {"animation state (228)", "lfCode(\"$n\", 228, 0)", false, true, "", ""},
        // None of these passes on to followers (see the sculpt node's rows).
        {"import mesh data (125)", kMeshData},
        {"import mesh data (125)", kMeshData, true},
        {"replace the input mesh (99)", kReplace},
        {"replace the input mesh (99)", kReplace, true},
        {"save and restore (25, 26)", kRestore},
        {"save and restore (25, 26)", kRestore, true},
        {"neutralize (169)", "lfCode(\"$n\", 169, 1)", false, false, kNeutral},
        {"neutralize (169)", "lfCode(\"$n\", 169, 1)", true, false, kNeutral},
        // Two strokes in the lead's session, one down the head and one over the eye: the undo takes
        // the last back, from the eye's share. Strokes need a session.
        {"undo (6)", kStrokesUndone, false, true, "", ""},
    };
    codeSweep(rows, std::size(rows));
}

// A node file read into the lead or into the follower while the lead's multi-mesh session is
// open, for either kind of node: the session goes on over both meshes (a later inversion reaches
// the follower's share too), and its end hands the follower its share and shows it, as a lone
// node's session leaves it.
TEST_F(LeadFollower, ANodeFileReadDuringALeadsSessionLeavesTheSessionOverEveryMesh) {
    const struct {
        const Kind* kind;
        int invert, exportFile, importFile;
    } kinds[] = {{&kSculpt, 107, 32, 31}, {&kLegacy, 102, 29, 28}};
    int k = 0;
    for (const auto& c : kinds)
        for (const bool intoLead : {true, false}) {
            kind = c.kind;
            SCOPED_TRACE(std::string(kind->legacy ? "legacy " : "sculpt ") + (intoLead ? "lead" : "follower"));
            const std::string id = "nf" + std::to_string(k++), lead = id + "Head", follower = id + "Eye",
                              solo = id + "SoloEye";
            bindPair(lead, follower);
            run(std::string(kind->bind) + "(\"" + solo + "\", 0.5, 8, -0.8, 0.6, 2.7)");
            for (const std::string& n : {lead, follower, solo}) sink(n);
            link(lead, follower);
            for (const std::string& n : {lead, solo}) code(n, 0);
            ASSERT_EQ(run("getAttr " + follower + "OutShape.visibility"), "0");
            for (const std::string& n : {lead, solo}) code(n, c.invert);
            const std::string reader = intoLead ? lead : follower;
            const std::string file = shelltest::tempDir() + "/lead_follower_" + id + ".node";
            for (const int op : {c.exportFile, c.importFile}) {
                run("setAttr " + reader + ".param2 -type \"string\" \"" + file + "\"");
                code(reader, op);
            }
            // Inverted twice: the work area the sink left.
            for (const std::string& n : {lead, solo}) code(n, c.invert);
            for (const std::string& n : {lead, solo}) code(n, 1);
            EXPECT_EQ(run("getAttr " + follower + "OutShape.visibility"), "1");
            const std::vector<MPoint> got = workArea(follower), want = workArea(solo);
            EXPECT_EQ(differing(got, want), 0) << moved(got) << " moved, alone " << moved(want);
            EXPECT_GT(moved(want), 0);
        }
}

// A sculpt that the tracks replace at a keyed frame change is the artist's on every node of a
// link: after a multi-mesh session, the frame change warns of the follower's share as of the
// lead's, and undo brings each back.
TEST_F(LeadFollower, AKeyedFrameChangeWarnsOfEachNodesShareAndUndoBringsItBack) {
    bindKeyedSunkPair();
    const PairWork work = strokedInLeadsSession();
    ASSERT_GT(moved(work.sculpted[1]), 0);
    expectReplacedAtSixAndBroughtBack(work);
}

// Strokes that no target holds, made in a lead's multi-mesh session over a keyed head and eye, are
// the artist's on both nodes through a key given on the lead and through the scene saved and
// opened again: each node shows its strokes as before, nothing is said, and the next keyed frame
// change warns of each node's share, one undo each bringing it back.
TEST_F(LeadFollower, AKeyOrAReopenKeepsEachNodesShareOfUnstoredWork) {
    const std::string file = shelltest::tempDir() + "/lead_follower_unstored.rzb";
    const struct {
        const char* name;
        std::string mel;
    } rows[] = {
        {"a key on the lead", "select -r headOutShape; MorvekTarget -keyframe 0 20"},
        {"the scene saved and opened again", "file -rename \"" + file + "\"; file -save; file -f -open \"" + file + "\""},
    };
    const std::string nodes[] = {"head", "eye"};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        newScene();
        run("currentTime 0");
        bindKeyedSunkPair();
        const PairWork work = strokedInLeadsSession();
        const std::vector<MPoint>* sculpted = work.sculpted;
        const std::string* shown = work.shown;
        ASSERT_GT(moved(sculpted[1]), 0);
        s.clearJournal();
        run(row.mel);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(shownPoints(nodes[i]), shown[i]) << nodes[i] << " kept";
            EXPECT_EQ(differing(workArea(nodes[i]), sculpted[i]), 0) << nodes[i] << " kept";
        }
        for (const std::string& warning : s.lines(Line::kWarning))
            EXPECT_EQ(warning.find("replace"), std::string::npos) << warning;
        expectReplacedAtSixAndBroughtBack(work);
    }
    std::remove(file.c_str());
}

// The animation switched on in a multi-mesh session (group animation: the session evaluates the
// lead's tracks and each follower's): a work area that holds the tracks' evaluation takes the
// tracks, strokes no shape holds stay. First the follower alone holds strokes, then the lead's
// session has made its own; each keyed frame change after warns of the strokes that stayed.
TEST_F(LeadFollower, AnAnimationSwitchInTheSessionKeepsTheStrokesOfLeadAndFollower) {
    bindKeyedSunkPair();
    run("select -r eyeOutShape; setToolTo lfTool");
    strokes();
    run("setToolTo selectSuperContext");
    const std::vector<MPoint> eyeSculpted = workArea("eye"), headSunk = workArea("head");
    ASSERT_GT(moved(eyeSculpted), 0);
    run("MorvekFollow -connect head eye; MorvekFollow -multiSculpt 1 head");
    const auto switchOn = [&](bool stroke) {
        run("select -r headOutShape; setToolTo lfTool");
        if (stroke) strokes();
        run("MorvekGroups -ao 1; setToolTo selectSuperContext");
    };
    switchOn(false);
    // The lead's work area held target 0: at frame 0 the tracks give the NEUTRAL.
    EXPECT_EQ(moved(workArea("head")), 0) << moved(headSunk) << " sunk before";
    EXPECT_EQ(differing(workArea("eye"), eyeSculpted), 0);

    switchOn(true);
    const std::vector<MPoint> sculpted[] = {workArea("head"), workArea("eye")};
    ASSERT_GT(moved(sculpted[0]), 0);
    switchOn(false);
    const std::string nodes[] = {"head", "eye"};
    for (int i = 0; i < 2; ++i) EXPECT_EQ(differing(workArea(nodes[i]), sculpted[i]), 0) << nodes[i] << " kept";
    s.clearJournal();
    run("currentTime 6");
    for (const std::string& n : nodes)
        EXPECT_TRUE(s.saw(Line::kWarning, "MorvekNode2: " + n +
                                              ": at frame 6 the keyed tracks replace the sculpt no target holds; "
                                              "undo brings it back."))
            << n;
}

// A clear in a lead's multi-mesh session, over strokes no target holds on the lead and on the
// follower: each node says so, and one undo, in the session, brings back each node's share.
TEST_F(LeadFollower, AClearInALeadsSessionWarnsOfEachNodesShareAndOneUndoBringsItBack) {
    bindKeyedSunkPair();
    const PairWork work = strokedInLeadsSession();
    ASSERT_GT(moved(work.sculpted[1]), 0);
    // The session's end took the link apart: linked again, the next session goes on over the
    // strokes.
    run("MorvekFollow -connect head eye; MorvekFollow -multiSculpt 1 head; select -r headOutShape; setToolTo lfTool");
    s.clearJournal();
    run("MorvekToolContext -e -cleardelta lfTool");
    const std::string nodes[] = {"head", "eye"};
    for (const std::string& n : nodes)
        EXPECT_TRUE(s.saw(Line::kWarning, "MorvekNode2: " + n + ": the clear replaces the sculpt no target holds; undo brings it back."))
            << n;
    run("undo; setToolTo selectSuperContext");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(differing(workArea(nodes[i]), work.sculpted[i]), 0) << nodes[i] << " back";
}

// A store, a clear and a load in a lead's multi-mesh session, by the commands and by the codes of
// either node kind: the clear left nothing that no target holds, so the load says nothing; one undo
// takes the load back on every node, each cleared as before it.
TEST_F(LeadFollower, ALoadAfterAClearInALeadsSessionWarnsOfNothingAndOneUndoTakesItBackEverywhere) {
    const struct {
        const char* name;
        const char* storeAndClear;
        const char* load;
    } rows[] = {
        {"commands", "MorvekTarget -load 0; MorvekToolContext -e -cleardelta lfTool", "MorvekTarget -d 0"},
        {"codes", "lfCode(\"head\", 9, 0); lfCode(\"head\", 106, 0)", "lfCode(\"head\", 10, 0)"},
        {"legacy codes", "lfCode(\"head\", 9, 0); lfCode(\"head\", 101, 0)", "lfCode(\"head\", 10, 0)"},
    };
    const std::string nodes[] = {"head", "eye"};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const bool legacy = std::string(row.name) == "legacy codes";
        newScene();
        openStrokedLink(legacy);
        const std::vector<MPoint> sculpted[] = {workArea("head"), workArea("eye")};
        ASSERT_GT(moved(sculpted[0]), 0);
        ASSERT_GT(moved(sculpted[1]), 0);
        run(row.storeAndClear);
        s.clearJournal();
        run(row.load);
        run("undo");
        for (const std::string& warning : s.lines(Line::kWarning))
            EXPECT_EQ(warning.find("replace"), std::string::npos) << warning;
        for (const std::string& n : nodes) EXPECT_EQ(moved(workArea(n)), 0) << n << " cleared again";
        run(row.load);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(differing(workArea(nodes[i]), sculpted[i]), 0) << nodes[i] << " loaded";
        run(legacy ? "lfCode(\"head\", 1, 0)" : "setToolTo selectSuperContext");
    }
}

// Zero work on a lead in its multi-mesh session clears every mesh of the session, as the tool's
// clear does: both nodes say so (their strokes are in no target), the command succeeds, one undo
// brings both nodes' strokes back, and after the session neither node keeps its strokes.
TEST_F(LeadFollower, ZeroWorkOnALeadInItsSessionClearsEveryMeshAndOneUndoBringsThemBack) {
    const std::string nodes[] = {"head", "eye"};
    std::string rest[2];
    openStrokedLink(false, rest);
    const std::vector<MPoint> sculpted[] = {workArea("head"), workArea("eye")};
    ASSERT_GT(moved(sculpted[1]), 0);
    s.clearJournal();
    EXPECT_EQ(run("select -r head; catch(`Morvek -zerowork`)"), "0");
    run("undo");
    for (const std::string& n : nodes)
        EXPECT_TRUE(s.saw(Line::kWarning, "MorvekNode2: " + n + ": the clear replaces the sculpt no target holds; undo brings it back."))
            << n;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(differing(workArea(nodes[i]), sculpted[i]), 0) << nodes[i] << " back";
    run("select -r head; Morvek -zerowork; setToolTo selectSuperContext");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(moved(workArea(nodes[i])), 0) << nodes[i] << " cleared";
        EXPECT_EQ(shownPoints(nodes[i]), rest[i]) << nodes[i] << " shown cleared";
    }
}

// A group blend dragged on a lead fills its follower's work area too: each node whose strokes no
// target holds it replaces says so once, a second drag says nothing more, one undo brings the
// strokes of both back and one redo the blend; a keyed frame change after it has nothing to keep.
TEST_F(LeadFollower, ABlendDragOnALeadWarnsOfEachNodesStrokesAndOneUndoBringsThemBack) {
    bindKeyedSunkPair();
    const std::string nodes[] = {"head", "eye"};
    // Every point the node's output shows, read without an entry on the undo queue.
    run("global proc string lfShown(string $n) { int $k[] = `polyEvaluate -v ($n + \"Out\")`;"
        "  string $r = \"\"; for ($x in `getAttr ($n + \"OutShape.vt[0:\" + ($k[0] - 1) + \"]\")`) $r += $x + \" \";"
        "  return $r; }");
    const auto allShown = [&](const std::string& n) { return run("lfShown(\"" + n + "\")"); };
    // Group 0 on both nodes, its member the sunk work area.
    run("MorvekFollow -connect head eye; select -r headOutShape; MorvekGroups -ng");
    for (const std::string& n : nodes) run(on("select -r $nOutShape; MorvekGroups -lo 0 0", n));
    std::string shown[2];
    for (int i = 0; i < 2; ++i) {
        const std::string sunk = allShown(nodes[i]);
        run(on("select -r $nOutShape; setToolTo lfTool", nodes[i]));
        strokes();
        run("setToolTo selectSuperContext");
        shown[i] = allShown(nodes[i]);
        ASSERT_NE(shown[i], sunk) << nodes[i] << " stroked";
    }

    run("select -r headOutShape; MorvekGroups -bd 0");
    s.clearJournal();
    M3dView view = M3dView::active3dView();
    const int cx = view.portWidth() / 2, cy = view.portHeight() / 2;
    using reze::testing::Mouse;
    for (int drag = 1; drag <= 2; ++drag) {
        reze::testing::sendMouse(Mouse::Press, cx, cy);
        for (int k = 1; k <= 4; ++k) reze::testing::sendMouse(Mouse::Move, cx + k * 20 * drag, cy - k * 10);
        reze::testing::sendMouse(Mouse::Release, cx + 80 * drag, cy - 40);
    }
    run("setToolTo selectSuperContext");
    std::string blended[2];
    for (int i = 0; i < 2; ++i) {
        const std::string said = "MorvekNode2: " + nodes[i] + ": the blend replaces the sculpt no target holds; undo brings it back.";
        int told = 0;
        for (const std::string& w : s.lines(Line::kWarning)) told += w.find(said) != std::string::npos;
        EXPECT_EQ(told, 1) << nodes[i];
        blended[i] = allShown(nodes[i]);
        EXPECT_NE(blended[i], shown[i]) << nodes[i] << " blended";
    }
    run("undo");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(allShown(nodes[i]), shown[i]) << nodes[i] << " back";
    run("redo");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(allShown(nodes[i]), blended[i]) << nodes[i] << " blended again";
    s.clearJournal();
    run("currentTime 6");
    for (const std::string& warning : s.lines(Line::kWarning))
        EXPECT_EQ(warning.find("replace"), std::string::npos) << warning;
}

// A node whose "followers" feeds its own "lead", and three nodes in a ring: an operation passed on
// to followers reaches each node of the loop once and ends.
TEST_F(LeadFollower, ALoopOfLeadConnectionsPassesAnOperationOnOnce) {
    const struct {
        const char* name;
        std::vector<std::string> ring;
    } loops[] = {{"a node leading itself", {"self"}}, {"three nodes in a ring", {"ringA", "ringB", "ringC"}}};
    for (const auto& loop : loops) {
        SCOPED_TRACE(loop.name);
        std::vector<int> tracks, groups;
        for (size_t i = 0; i < loop.ring.size(); ++i) {
            run("lfBind(\"" + loop.ring[i] + "\", 1, 8, 0, 0, 0)");
        }
        for (size_t i = 0; i < loop.ring.size(); ++i) {
            const std::string& n = loop.ring[i];
            run("connectAttr " + n + ".followers " + loop.ring[(i + 1) % loop.ring.size()] + ".lead");
            tracks.push_back(answer(n, 35));
            groups.push_back(answer(n, 45));
        }
        const std::string first = loop.ring[0];
        run("select -r " + first + "OutShape; MorvekTracks -nt 1; MorvekGroups -ng");
        for (size_t i = 0; i < loop.ring.size(); ++i) {
            EXPECT_EQ(answer(loop.ring[i], 35), tracks[i] + 1) << loop.ring[i];
            EXPECT_EQ(answer(loop.ring[i], 45), groups[i] + 1) << loop.ring[i];
        }
    }
}

// A group added, cloned or deleted through MorvekGroups on either node of a link changes the group
// table of every node alike, so that a group index names the same group on each: each node holds
// its first group and the two its lead passed on; group 0's member 0 holds each node's own work
// area. The curves of the groups' tracks move on the follower as on the lead.
TEST_F(LeadFollower, AGroupTableEditOnEitherNodeOfALinkReachesEveryNode) {
    const struct {
        const char* name;
        bool onFollower;
        const char* command;
        const char* names;
        // Whether member 0 of each group is empty.
        std::vector<int> empty;
    } rows[] = {
        {"-newgroup on the follower", true, "MorvekGroups -ng", "Group00 Group01 Group02 Group03", {0, 1, 1, 1}},
        {"-clone 0 on the follower", true, "MorvekGroups -cn 0", "Group00 Group01 Group02 Group00 (clone)",
         {0, 1, 1, 0}},
        {"-delete 0 on the lead", false, "MorvekGroups -dg 0", "Group01 Group02", {1, 1}},
        {"-delete 1 on the follower", true, "MorvekGroups -dg 1", "Group00 Group02", {0, 1}},
    };
    int k = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string id = std::to_string(k++), lead = "gHead" + id, follower = "gEye" + id;
        bindPair(lead, follower);
        run("MorvekFollow -connect " + lead + " " + follower);
        run("select -r " + lead + "OutShape; MorvekGroups -ng; MorvekGroups -ng");
        const std::string nodes[] = {lead, follower};
        for (const std::string& n : nodes) {
            sink(n);
            run("select -r " + n + "OutShape; MorvekGroups -lo 0 0");
            ASSERT_EQ(run("MorvekGroups -q -to"), "3") << n;
        }
        // The curve on each element of the node's group tracks, by where it was before the
        // command: its element then, "new" for a curve made since, "-" for none.
        std::vector<std::string> before[2];
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 5; ++i)
                before[j].push_back(run("listConnections -s 1 -d 0 " + nodes[j] + ".groupTracks[" + std::to_string(i) + "]"));
        auto layout = [&](int j) {
            std::string text;
            for (int i = 0; i < 5; ++i) {
                const std::string curve = run("listConnections -s 1 -d 0 " + nodes[j] + ".groupTracks[" + std::to_string(i) + "]");
                const auto at = std::find(before[j].begin(), before[j].end(), curve);
                text += curve.empty() ? " -" : at == before[j].end() ? " new" : " " + std::to_string(at - before[j].begin());
            }
            return text;
        };
        run("select -r " + (row.onFollower ? follower : lead) + "OutShape; " + row.command);
        for (const std::string& n : nodes) {
            run("select -r " + n + "OutShape");
            const int count = std::stoi(run("MorvekGroups -q -to"));
            std::string names;
            for (int i = 0; i < count; ++i) names += (i ? " " : "") + run("MorvekGroups -q -nm " + std::to_string(i));
            EXPECT_EQ(names, row.names) << n;
            for (int i = 0; i < count && i < static_cast<int>(row.empty.size()); ++i)
                EXPECT_EQ(run("MorvekGroups -q -z " + std::to_string(i) + " 0"), std::to_string(row.empty[i]))
                    << n << " group " << i;
        }
        EXPECT_EQ(layout(1), layout(0)) << "the follower's curves, then the lead's";
    }
}

// A lone node with a level, its work area cleared outside a session (and sunk, where a row says so)
// and the same two strokes made in a new session, again and again: the clear leaves nothing of the
// strokes before, so each repeat leaves the work area the first one left, whose session was the
// node's first.
TEST_F(LeadFollower, ALoneNodeClearedAndStrokedAgainKeepsTheSameWorkArea) {
    const struct {
        const Kind* kind;
        int subdivide;
        bool sunk;
    } rows[] = {{&kSculpt, 97, false}, {&kSculpt, 97, true}, {&kLegacy, 92, true}};
    int id = 0;
    for (const auto& row : rows) {
        kind = row.kind;
        SCOPED_TRACE(std::string(kind->legacy ? "legacy" : "sculpt") + (row.sunk ? ", sunk" : ""));
        const std::string n = "lone" + std::to_string(id++);
        run(std::string(kind->bind) + "(\"" + n + "\", 3, 16, 0, 0, 0); lfBrush(\"" + n + "\")");
        code(n, row.subdivide);
        std::vector<MPoint> first;
        for (int repeat = 0; repeat < 4; ++repeat) {
            code(n, kind->clear);
            if (row.sunk) sink(n);
            code(n, 0);
            EXPECT_GT(plugStrokes(n), 0) << "repeat " << repeat;
            code(n, 1);
            // The view shows the result, as it does after a session.
            run("getAttr " + n + "OutShape.vt[0]");
            const std::vector<MPoint> area = workArea(n);
            if (repeat == 0) {
                first = area;
                ASSERT_GT(moved(first), 0);
            }
            EXPECT_EQ(differing(area, first), 0) << "repeat " << repeat;
        }
    }
}

// A lead removed from the scene in the middle of its multi-mesh session: its follower takes its
// share of what the session did and is shown again, as at the session's end.
TEST_F(LeadFollower, ALeadRemovedInItsSessionHandsTheFollowerItsShare) {
    bindPair("head", "eye");
    run("lfBind(\"soloEye\", 0.5, 8, -0.8, 0.6, 2.7)");
    for (const std::string& n : {"head", "eye", "soloEye"}) sink(n);
    run("MorvekFollow -connect head eye; MorvekFollow -multiSculpt 1 head");
    for (const std::string& n : {"head", "soloEye"}) code(n, 0);
    EXPECT_EQ(run("getAttr eyeOutShape.visibility"), "0");
    for (const std::string& n : {"head", "soloEye"}) code(n, 107);
    run("delete head");
    code("soloEye", 1);
    const std::vector<MPoint> got = workArea("eye"), want = workArea("soloEye");
    EXPECT_EQ(differing(got, want), 0) << moved(got) << " moved, alone " << moved(want);
    EXPECT_GT(moved(want), 0);
    EXPECT_EQ(run("getAttr eyeOutShape.visibility"), "1");
}

}  // namespace

// A new target made on a lead (code 22) whose follower, linked by hand, holds another number of
// targets: the follower stores its work area into the target it appends, and every target it held
// keeps its sculpt. Its work area is raised (a sunk one inverted); one row gives it an extra target
// of its own holding the sunk work area, the other gives the lead one more than the follower. The
// sculpt node's command goes on the undo queue: its undo takes the new targets back from both
// nodes, and its redo makes them again.
TEST_F(LeadFollower, ANewTargetOnALeadGoesIntoEachFollowersOwnNewTarget) {
    int id = 0;
    for (const Kind* k : {&kSculpt, &kLegacy})
        for (const bool followerAhead : {true, false}) {
            kind = k;
            SCOPED_TRACE(std::string(kind->legacy ? "legacy" : "sculpt") +
                         (followerAhead ? ", the follower one target ahead" : ", the lead one target ahead"));
            newScene();
            const std::string n = std::to_string(id++), lead = "head" + n, follower = "eye" + n;
            bindPair(lead, follower);
            // Storing outside a session needs a NEUTRAL with deltas.
            if (kind->legacy)
                for (const std::string& each : {lead, follower}) code(each, 170);
            sink(follower);
            const std::vector<MPoint> sunk = workArea(follower);
            ASSERT_GT(moved(sunk), 0);
            code(followerAhead ? follower : lead, 22);
            if (followerAhead) code(follower, 9, answer(follower, kind->targets) - 1);
            code(follower, kind->legacy ? 102 : 107);
            const std::vector<MPoint> raised = workArea(follower);
            ASSERT_GT(differing(raised, sunk), 0);
            const int leadTargets = answer(lead, kind->targets), followerTargets = answer(follower, kind->targets);
            ASSERT_EQ(followerTargets - leadTargets, followerAhead ? 1 : -1);
            run("connectAttr " + lead + ".followers " + follower + ".lead");

            s.clearJournal();
            if (kind->legacy) code(lead, 22);
            else run("select -r " + lead + "OutShape; MorvekTarget -nt");
            EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lines(Line::kError).front();
            // The follower's target `i` loaded into its work area, which is then given back.
            auto loaded = [&](int i) {
                if (kind->legacy) code(follower, 0);
                code(follower, 10, i);
                if (kind->legacy) code(follower, 1);
                return workArea(follower);
            };
            auto expectStored = [&](const char* when) {
                SCOPED_TRACE(when);
                EXPECT_EQ(answer(lead, kind->targets), leadTargets + 1);
                ASSERT_EQ(answer(follower, kind->targets), followerTargets + 1);
                EXPECT_EQ(differing(loaded(followerTargets), raised), 0) << "the new target";
                if (followerAhead) EXPECT_EQ(differing(loaded(followerTargets - 1), sunk), 0) << "its extra target";
            };
            unqueued = true;
            // A target loaded into a work area is an operation of its own with its own undo entry,
            // so the sculpt node's undo and redo are checked by the counts (queries make no entry)
            // before the loads look at what the new targets hold.
            if (!kind->legacy) {
                EXPECT_EQ(answer(lead, kind->targets), leadTargets + 1) << "done";
                EXPECT_EQ(answer(follower, kind->targets), followerTargets + 1) << "done";
                run("undo");
                EXPECT_EQ(answer(lead, kind->targets), leadTargets) << "undone";
                EXPECT_EQ(answer(follower, kind->targets), followerTargets) << "undone";
                run("redo");
            }
            expectStored(kind->legacy ? "done" : "redone");
            unqueued = false;
        }
}

// A node of the other type connected to a lead's "followers" by hand is no follower: the two types
// number their codes differently (the legacy lead's level question, 85, names the sculpt node's
// pattern rename), so every operation the lead passes on to its followers passes it over and it is
// never sent a code. Its counts and names, its work area and its first brush pattern's name stay
// as they were, whichever type leads.
TEST_F(LeadFollower, AFollowerOfTheOtherTypeIsPassedOverByEveryOperationOfItsLead) {
    const char* const kLegacyLead[] = {
        "lfCode(\"$l\", 22, 0)", "lfCode(\"$l\", 36, 1)", "lfCode(\"$l\", 38, 1)", "lfCodeF(\"$l\", 40, 1, 0, 0)",
        "lfCode(\"$l\", 37, 1)", "lfCode(\"$l\", 46, 0)", "lfCodeF(\"$l\", 58, 0, 0.5, 0.5)",
        "lfCodeF(\"$l\", 59, 0, 0.5, 0.5)", "lfCode(\"$l\", 56, 0)", "lfCode(\"$l\", 60, 0)", "lfCode(\"$l\", 47, 0)",
        "lfCode(\"$l\", 168, 0)", "lfCodeF(\"$l\", 173, 0, 12, 0)", "lfCode(\"$l\", 204, 0)", "lfCode(\"$l\", 217, 0)",
        "lfCode(\"$l\", 220, 0)", "lfCode(\"$l\", 0, 0); lfCode(\"$l\", 9, 0); lfCode(\"$l\", 1, 0)",
        "lfCodeF(\"$l\", 11, 0, 12, 0)",
        // A multi-mesh session asks each follower its level count and has it fill an empty NEUTRAL,
        // and a level added in it is passed on: a node of the other type cannot answer the lead's
        // question, so the session sculpts the lead alone.
        "setAttr $l.multiSculpt 1; lfCode(\"$l\", 0, 0); lfCode(\"$l\", 92, 0); lfCode(\"$l\", 1, 0)",
    };
    const char* const kSculptLead[] = {
        "MorvekTarget -nt", "MorvekTarget -load 0; MorvekTarget -keyframe 0 12", "MorvekTracks -nt 1",
        "MorvekTracks -ac 1", "MorvekTracks -en 1 0", "MorvekTracks -dt 1", "MorvekGroups -ng", "MorvekGroups -cn 0",
        "MorvekGroups -dg 0", "MorvekMixTarget -nt", "MorvekMixTarget -keyframe 0", "MorvekMixTarget -blend 0 0.5",
        "MorvekNeutral -keyframe 12", "MorvekFlexor -keyflexor",
        "MorvekFollow -multiSculpt 1 $l; lfCode(\"$l\", 0, 0); lfCode(\"$l\", 97, 0); lfCode(\"$l\", 1, 0)",
    };
    const struct {
        const Kind* lead;
        const Kind* follower;
        const char* const* ops;
        size_t count;
        int patternName;
    } rows[] = {{&kLegacy, &kSculpt, kLegacyLead, std::size(kLegacyLead), 84},
                {&kSculpt, &kLegacy, kSculptLead, std::size(kSculptLead), 79}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lead->legacy ? "a legacy lead" : "a sculpt lead");
        newScene();
        run(std::string(row.lead->bind) + "(\"lead\", 3, 16, 0, 0, 0)");
        run(std::string(row.follower->bind) + "(\"other\", 0.5, 8, -0.8, 0.6, 2.7)");
        kind = row.lead;
        sink("lead");
        if (kind->legacy) code("lead", 170);
        kind = row.follower;
        sink("other");
        const std::string pattern = name("other", row.patternName, 0);
        const std::string named = items("other");
        const std::vector<MPoint> area = workArea("other");
        ASSERT_NE(pattern, "none");
        // The code the node was last sent (by the questions above).
        std::string commnad = run("getAttr other.commnad");
        for (size_t i = 0; i < row.count; ++i) {
            std::string op = row.ops[i];
            for (size_t at = op.find("$l"); at != std::string::npos; at = op.find("$l", at)) op.replace(at, 2, "lead");
            SCOPED_TRACE(op);
            // A multi-mesh session's end unlinks the followers.
            if (run("listConnections -s 0 -d 1 lead.followers").empty()) run("connectAttr lead.followers other.lead");
            run("select -r leadOutShape; " + op);
            EXPECT_EQ(run("getAttr other.commnad"), commnad) << "a code was sent";
            EXPECT_EQ(name("other", row.patternName, 0), pattern);
            EXPECT_EQ(items("other"), named);
            EXPECT_EQ(differing(workArea("other"), area), 0);
            commnad = run("getAttr other.commnad");
        }
    }
}
