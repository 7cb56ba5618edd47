// What the user sculpted in a node's work area is kept, or stored, or replaced with a warning that
// one undo takes back; never lost without a word. A sweep over the paths that change the work area
// or the keyed tracks, on a head sculpted through the tool in rezebatch's interactive session, as
// a character TD works: each row opens a scene (keyed or not), makes a stroke at frame 6 (stored
// as target 0 or not), leaves the tool up or puts it down, runs one operation and checks what
// became of the stroke. All rows run in one session, over two scenes saved once. The legacy
// deformer's rows do the same through its command codes and stroke plugs, as scripts written for
// it drive it, in a session of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "plugin/tests/ShellFixture.h"

namespace {

enum class Outcome {
    // The work area still holds the stroke (or, for an operation that sculpts, what it made), and
    // it is still the work no target holds: a later time change that lets keyed tracks replace it
    // warns, and its undo brings it back.
    Kept,
    // A target holds the stroke: loaded back, it gives the stroke.
    Stored,
    // The operation replaced it, said so once in the command line, and one undo brings it back.
    Replaced,
};

enum Keys { kNone, kKeyed };
enum Work { kUnstored, kStored };
enum Tool { kDown, kUp };

// How a node kind is sculpted and asked: MEL with "$n" naming the node.
struct Kind {
    // The head of set-up K on this kind: a stroke stored as target 0; keyed from NEUTRAL at frame
    // 0 to target 0 at frame 12 or not keyed at all; at frame 6. Made once and saved as `file`, each
    // row opening it, or made anew by each row where an open would not give the node back as made.
    std::string (*scene)(bool keyed, const std::string& file);
    bool eachRow;
    // A stroke across the head's upper left, in the tool.
    const char* stroke;
    const char* toolUp;
    const char* toolDown;
    // Target 0 takes the work area, and is loaded back into it.
    const char* storeAndLoad;
    // Target 0 loaded into the work area, the tool down.
    const char* load;
    // Undoes the operation just run, with the tool down.
    const char* undo;
};

struct Op {
    const char* name;
    // The MEL of the operation; "$n" names the node.
    std::string mel;
    // The operation sculpts: what it leaves is compared with nothing before it.
    bool sculpts = false;
    // The operation keys the tracks: the stroke it keeps is then under keyed tracks.
    bool keys = false;
    // The operation warns of its own replacement and undoes it.
    bool warnsAndUndoes = false;
    // MEL run before the stroke, where the operation needs something the scenes lack.
    std::string before = std::string();
    // MEL that undoes the operation and redoes it: the redo must leave what the operation left.
    std::string redo = std::string();
};

struct Row {
    const Op* op;
    Keys keys;
    Work work;
    Tool tool;
    Outcome expected;
};

// "@<tag> count radius sums": the head as shown (reads only, so that nothing joins the undo queue).
const char* const kProcs =
    "global proc work(string $n, string $tag) {" SHELLTEST_HEAD_REPORT_LINES "}\n"
    "global proc string node() { string $found[] = `ls -type MorvekND -type Morvek`; return $found[0]; }\n"
    // A code of the legacy node with its operands.
    "global proc lc(string $n, int $c, int $p, float $f) {"
    "  setAttr ($n + \".param0\") $p; setAttr ($n + \".param1\") $f; setAttr ($n + \".commnad\") $c;"
    "  setAttr ($n + \".execute\") 1; }\n"
    // A stroke through the legacy node's stroke plugs in its open session, as a script drives it
    // without the tool: a cursor transform connected to \"brush\" moves from the point ($x, $y, $z)
    // by ($dx, $dy, $dz) in four steps. The brush's world radius is the tool's (2 until the tool
    // sets it): the cursor works in a world ten times the head's size, so that the brush spans 0.2.
    "global proc lstroke(string $n, float $x, float $y, float $z, float $dx, float $dy, float $dz) {"
    "  if (!`objExists lgCursor`) createNode transform -n lgCursor;"
    "  setAttr ($n + \".worldToObj\") -type \"matrix\" 0.1 0 0 0 0 0.1 0 0 0 0 0.1 0 0 0 0 1;"
    "  $x *= 10; $y *= 10; $z *= 10; $dx *= 10; $dy *= 10; $dz *= 10;"
    "  setAttr ($n + \".startX\") $x; setAttr ($n + \".startY\") $y; setAttr ($n + \".startZ\") $z;"
    "  setAttr lgCursor.translate $x $y $z; connectAttr lgCursor.matrix ($n + \".brush\");"
    "  for ($k = 1; $k <= 4; $k++) setAttr lgCursor.translate ($x + $dx * $k / 4) ($y + $dy * $k / 4) ($z + $dz * $k / 4);"
    "  disconnectAttr lgCursor.matrix ($n + \".brush\"); }\n"
    // Target 0 loaded into the work area of a legacy node (in a session of its own: outside one
    // the code asks the tool for one), or of the sculpt node a reopened scene made of it.
    "global proc loadTarget0(string $n) {"
    "  if (`nodeType $n` == \"Morvek\") { lc($n, 0, 0, 0); lc($n, 10, 0, 0); lc($n, 1, 0, 0); }"
    "  else { select -r $n; MorvekTarget -d 0; } }\n"
    // Undo, as often as it takes (up to nine times) to change the head: each code of the legacy
    // protocol is a few attribute writes on the undo queue. (The coordinates are compared as
    // numbers: written out as text for each look, they took half a second a look.)
    "global proc float[] shown() { int $k[] = `polyEvaluate -v head`;"
    "  return `getAttr (\"headShape.vt[0:\" + ($k[0] - 1) + \"]\")`; }\n"
    "global proc int stillShown(float $a[]) { float $p[] = shown(); int $k = size($a); if (size($p) != $k) return 0;"
    "  for ($i = 0; $i < $k; $i++) if ($p[$i] != $a[$i]) return 0;"
    "  return 1; }\n"
    "global proc undoToChange() { float $a[] = shown(); for ($i = 0; $i < 9; $i++) { undo; if (!stillShown($a)) break; } }\n"
    "string $n;\n";

// The head of set-up K, smaller.
std::string baseScene(bool keyed, const std::string& file) {
    return std::string(
               "file -f -new; polySphere -n head -r 1 -sx 16 -sy 12; $n = `Morvek -create -node head`;"
               "select -r $n; MorvekSubdivs -newsubdiv; MorvekSubdivs -outputLevel 1;"
               "setAttr persp.translate 0 0.05 3.6; setAttr persp.rotate 0 0 0; setAttr ($n + \".toolSize[0]\") 0.2;"
               "select -r head; MorvekSculpt -mode 0; viewStroke -steps 10 0.3 -0.3 0.9 0.5 -0.3 0.85;"
               "setToolTo selectSuperContext; select -r $n; MorvekTarget -load 0;") +
           (keyed ? "MorvekNeutral -keyframe 0; MorvekTarget -keyframe 0 12;" : "") +
           "setAttr ($n + \".commnad\") 106; setAttr ($n + \".execute\") 1; currentTime 6;"
           "file -rename \"" + file + "\";";
}

const char* const kStroke = "viewStroke -steps 10 -0.3 0.3 0.9 -0.3 0.6 0.9;";
const char* const kToolUp = "select -r head; MorvekSculpt -mode 0;";
const char* const kToolDown = "setToolTo selectSuperContext;";

const Kind kSculpt{baseScene, false, kStroke, kToolUp, kToolDown,
                   "select -r $n; MorvekTarget -load 0; MorvekTarget -d 0;", "select -r $n; MorvekTarget -d 0;", "undo;"};

// The same head deformed in place by a legacy node with a level above its base shown, sculpted by
// a stroke that pushes the lower right of its front out; the session opened by code 0 stands for
// the tool up, its end by code 1 for the tool down. An opened scene has its legacy nodes made
// sculpt nodes: each row makes the head anew, and a row that reopens the scene goes on with the
// sculpt node.
std::string legacyScene(bool keyed, const std::string&) {
    return std::string(
               "file -f -new; polySphere -n head -r 1 -sx 16 -sy 12; deformer -type Morvek -n lg head; $n = \"lg\";"
               "connectAttr -f time1.outTime lg.inTime; getAttr headShape.vt[0]; setAttr lg.sculptMode 0;"
               "lc($n, 92, 0, 0); setAttr lg.numRenderSubdivLvls 1;"
               "lc($n, 0, 0, 0); lstroke($n, 0.3, -0.3, 0.9, 0, 0, 0.1); lc($n, 1, 0, 0); lc($n, 9, 0, 0);") +
           (keyed ? "lc($n, 173, 0, 0); lc($n, 11, 0, 12);" : "") +
           "lc($n, 101, 0, 0); currentTime 6;";
}

const Kind kLegacy{legacyScene,
                   true,
                   "lstroke($n, -0.3, 0.3, 0.9, 0, 0.1, 0);",
                   "lc($n, 0, 0, 0);",
                   "lc($n, 1, 0, 0);",
                   "lc($n, 9, 0, 0); lc($n, 0, 0, 0); lc($n, 10, 0, 0); lc($n, 1, 0, 0);",
                   "loadTarget0($n);",
                   "undoToChange();"};

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The text between the "@<from>" and "@<to>" lines.
std::string between(const std::string& out, const std::string& from, const std::string& to) {
    const size_t a = out.find("@" + from + " "), b = out.find("@" + to + " ");
    if (a == std::string::npos || b == std::string::npos || b < a) return std::string();
    return out.substr(a, b - a);
}

// Two reports that agree within 1e-4 in every figure.
bool near(const std::string& a, const std::string& b) {
    double x[5], y[5];
    if (std::sscanf(a.c_str(), "%lf %lf %lf %lf %lf", x, x + 1, x + 2, x + 3, x + 4) != 5 ||
        std::sscanf(b.c_str(), "%lf %lf %lf %lf %lf", y, y + 1, y + 2, y + 3, y + 4) != 5)
        return false;
    for (int i = 0; i < 5; ++i)
        if (std::fabs(x[i] - y[i]) > 1e-4) return false;
    return true;
}

const char* const kReplaced = " replaces the sculpt no target holds; undo brings it back.";
const char* const kTracksReplace = "the keyed tracks replace the sculpt no target holds; undo brings it back.";

// The saved files' names for a kind's rows.
struct Files {
    std::string keyed, plain, saved;
};

Files filesFor(const std::string& prefix) {
    const std::string dir = shelltest::tempDir() + "/" + prefix;
    return {dir + "Keyed.rzb", dir + "Plain.rzb", dir + "Saved"};
}

// Runs MEL, written to `script`, in one interactive rezebatch session; what it printed.
std::string runScript(const std::string& mel, const std::string& script) {
    std::ofstream(script, std::ios::binary) << mel;
    return shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) + " -script " + script);
}

// Runs the rows on a kind in one rezebatch session and checks each row's outcome.
void sweep(const Kind& kind, const std::vector<Row>& rows, const Files& files) {
    using O = Outcome;
    std::string mel = kProcs;
    if (!kind.eachRow) mel += kind.scene(true, files.keyed) + "file -save;\n" + kind.scene(false, files.plain) + "file -save;\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const std::string t = std::to_string(i);
        const std::string& file = r.keys == kKeyed ? files.keyed : files.plain;
        mel += kind.eachRow ? kind.scene(r.keys == kKeyed, file) : "file -f -open \"" + file + "\"; $n = node(); currentTime 6;";
        mel += r.op->before + kind.toolUp + kind.stroke + kind.toolDown;
        // Stored: target 0 takes the stroke, and the work area shows it loaded back.
        if (r.work == kStored) mel += kind.storeAndLoad;
        // The head is measured with the tool down; a row with the tool up takes it up again for
        // its operation and puts it down after.
        mel += "work($n, \"before" + t + "\");";
        if (r.tool == kUp) mel += kind.toolUp;
        mel += "print \"@op" + t + " .\\n\";" + r.op->mel;
        if (!r.op->redo.empty()) mel += "work($n, \"done" + t + "\");" + r.op->redo;
        mel += std::string(kind.toolDown) + "work($n, \"after" + t + "\");";
        if (r.expected == O::Replaced) {
            mel += std::string(kind.undo) + "work($n, \"undone" + t + "\");";
        } else if (r.expected == O::Stored) {
            // Loaded at the frame it was stored at, so that no time change evaluates the tracks over it.
            mel += "currentTime 6;" + std::string(kind.load) + "work($n, \"loaded" + t + "\");";
        } else {
            mel += "work($n, \"down" + t + "\");";
            if (r.keys == kKeyed || r.op->keys) mel += "currentTime 8; work($n, \"eight" + t + "\"); undo;";
            else mel += "currentTime 8;";
            mel += "work($n, \"kept" + t + "\");";
        }
        mel += "print \"@end" + t + " .\\n\";\n";
    }
    const std::string script = files.saved + ".mel";
    const std::string out = runScript(mel, script);
    std::map<std::string, std::string> r = shelltest::taggedReports(out);

    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const std::string t = std::to_string(i);
        SCOPED_TRACE(std::string(row.op->name) + (row.keys == kKeyed ? ", keyed" : ", no keys") +
                     (row.work == kStored ? ", stored" : ", unstored") + (row.tool == kUp ? ", tool up" : ", tool down"));
        ASSERT_EQ(r.count("end" + t), 1u) << out;
        const std::string& before = r["before" + t];
        ASSERT_FALSE(before.empty()) << out;
        const std::string op = between(out, "op" + t, "after" + t);
        const std::string rest = between(out, "after" + t, "end" + t);
        switch (row.expected) {
        case O::Kept:
            if (!row.op->warnsAndUndoes) EXPECT_EQ(count(op, kReplaced) + count(op, kTracksReplace), 0u) << op;
            if (!row.op->sculpts) EXPECT_TRUE(near(r["after" + t], before)) << r["after" + t] << " against " << before << op;
            if (row.keys == kKeyed || row.op->keys) {
                // Still the work no target holds: the time change warns, once, and undo brings it back.
                EXPECT_NE(r["eight" + t], r["down" + t]) << rest;
                EXPECT_EQ(count(rest, std::string("at frame 8 ") + kTracksReplace), 1u) << rest;
            }
            EXPECT_TRUE(near(r["kept" + t], r["down" + t])) << rest;
            break;
        case O::Stored:
            EXPECT_EQ(count(op, kReplaced) + count(op, kTracksReplace), 0u) << op;
            EXPECT_TRUE(near(r["loaded" + t], before)) << r["loaded" + t] << " against " << before << op << rest;
            break;
        case O::Replaced:
            EXPECT_NE(r["after" + t], before) << op;
            // (With the tool up the head shows the session's work only once the tool is down.)
            if (!row.op->redo.empty() && row.tool == kDown)
                EXPECT_TRUE(near(r["after" + t], r["done" + t])) << "redone: " << op;
            EXPECT_EQ(count(op, kReplaced) + count(op, kTracksReplace), 1u) << op;
            EXPECT_TRUE(near(r["undone" + t], before)) << r["undone" + t] << " against " << before << op << rest;
            break;
        }
    }
    for (const std::string& f : {files.keyed, files.plain, files.saved + ".rzb", files.saved + ".rza", script})
        std::remove(f.c_str());
}

// The project's plain grey picture (a paint texture's start, and a displacement picture that
// moves every vertex).
std::string greyPicture() { return std::string(MORVEK_SOURCE_DIR) + "/examples/paint_grey.png"; }

// A copy of the head with one vertex raised imported by `code` (a target, 0 here, or the NEUTRAL),
// then the frame shown chosen again: the frame plays the import where the work area holds what the
// tracks left, and strokes no target holds stay through both, the time chosen again included.
Op importThenSameFrame(const char* name, int code) {
    return {name, "if (!`objExists raised`) { polySphere -n raisedSrc -r 1 -sx 16 -sy 12; createNode tweak -n raised;"
                  " connectAttr raisedSrcShape.outMesh raised.input[0].inputGeometry;"
                  " setAttr raised.vlist[0].vertex[40] 0 0.3 0; }"
                  "connectAttr -f raised.outputGeometry[0] ($n + \".param2\"); setAttr ($n + \".param0\") 0;"
                  "setAttr ($n + \".commnad\") " + std::to_string(code) + "; setAttr ($n + \".execute\") 1;"
                  "disconnectAttr raised.outputGeometry[0] ($n + \".param2\"); currentTime 6;"};
}

// Saving the scene under the kind's name for it, in either form, and opening it again.
Op saveAndReopen(const std::string& saved, bool text) {
    const std::string file = saved + (text ? ".rza" : ".rzb");
    return {text ? "save and reopen .rza" : "save and reopen .rzb",
            "file -rename \"" + file + "\"; file -save" + (text ? " -type \"rezeAscii\"" : "") + "; file -f -open \"" +
                file + "\"; $n = node();"};
}

}  // namespace

TEST(WorkAreaSweep, TheSculptIsKeptStoredOrReplacedWithAWarningThatUndoTakesBack) {
    const Files files = filesFor("workArea");
    const Op stroke{"stroke", kStroke, true};
    const Op key{"key", "select -r $n; MorvekTarget -keyframe 0 18;", false, true};
    const Op keyUndone{"key undone", "select -r $n; MorvekTarget -keyframe 0 18; undo;"};
    const Op store{"store", "select -r $n; MorvekTarget -load 0;"};
    const Op storeUndone{"store undone", "select -r $n; MorvekTarget -load 0; undo;"};
    const Op storeRedone{"store redone", "select -r $n; MorvekTarget -load 0; undo; redo;"};
    const Op load{"load", "select -r $n; MorvekTarget -d 0;"};
    const Op loadUndoneRedone{"load undone, redone", "select -r $n; MorvekTarget -d 0;", false, false, false, "", "undo; redo;"};
    // The load by its code through MEL, the target's index in the code's argument.
    const Op loadCode{"load by its code", "setAttr ($n + \".param0\") 0; setAttr ($n + \".commnad\") 10; setAttr ($n + \".execute\") 1;"};
    const Op neutralLoad{"NEUTRAL loaded into the work area", "select -r $n; MorvekNeutral -d;"};
    const Op neutralLoadUndoneRedone{"NEUTRAL loaded into the work area, undone, redone",
                                     "select -r $n; MorvekNeutral -d; undo; redo;"};
    // Pose 0 of the head's poses loaded into the work area: in the tool it takes the work area;
    // outside it the work area is not filled.
    const Op poseLoad{"pose loaded into the work area", "select -r $n; MorvekPose -d 0;"};
    const Op cut{"cutKey", "cutKey -t 12 ($n + \".subTracks[0]\");"};
    const Op cutUndone{"cutKey undone", "cutKey -t 12 ($n + \".subTracks[0]\"); undo;"};
    const Op cutRedone{"cutKey undone, redone", "cutKey -t 12 ($n + \".subTracks[0]\"); undo; redo;"};
    // The work area cleared (the channel the brush paints is the geometry): by its code through MEL,
    // by the sculpt tool's flag, and filled again from the animation.
    const Op clear{"clear", "setAttr ($n + \".commnad\") 106; setAttr ($n + \".execute\") 1;"};
    const Op clearUndoneRedone{"clear undone, redone", "setAttr ($n + \".commnad\") 106; setAttr ($n + \".execute\") 1;", false,
                               false, false, "", "undo; redo;"};
    const Op toolClear{"tool's clear", "MorvekToolContext -e -cleardelta `currentCtx`;"};
    const Op toolClearUndoneRedone{"tool's clear undone, redone", "MorvekToolContext -e -cleardelta `currentCtx`;", false, false,
                                   false, "", "undo; redo;"};
    const Op zeroWork{"zero work", "select -r $n; Morvek -zerowork;"};
    const Op time{"time change", "currentTime 7;"};
    // (A time change undone has warned, and its undo brought the stroke back.)
    const Op timeUndone{"time change undone", "currentTime 7; undo;", false, false, true};
    // The redo replaces the stroke again wherever the time then goes: a frame on from a fractional
    // frame, or back before the stroke's frame.
    const Op timeRedoneOn{"time change undone, redone, a frame on", "currentTime 8.5; undo; redo; currentTime 9.5;"};
    const Op timeRedoneBack{"time change undone, redone, back", "currentTime 10; undo; redo; currentTime 2.25;"};
    const Op poseRefresh{"NEUTRAL loaded, poses evaluated again", "select -r $n; MorvekNeutral -load 1;"};
    const Op targetImport = importThenSameFrame("target imported over, the frame chosen again", 16);
    const Op neutralImport = importThenSameFrame("NEUTRAL imported, the frame chosen again", 193);
    const Op groupAnim{"group animation on in the session", "select -r $n; MorvekGroups -ao 1;"};
    const Op mixLoad{"compensated mix-target load", "select -r $n; MorvekMixTarget -co 1 -d 0;", false, false, false,
                     "select -r $n; MorvekMixTarget -nt;"};
    const Op memberLoad{"group member load", "select -r $n; MorvekGroups -da 0 0;", false, false, false,
                        "select -r $n; MorvekGroups -ng;"};
    // A drag of the group tool over its pad blends the group's one member (the head as shown at
    // frame 6) into the work area; the tool was chosen for the group before the stroke, so that no
    // command that keeps the node's content runs between the stroke and the drag.
    const Op blendDrag{"group blend drag", "select -r head; setToolTo MorvekGroupContext1; viewStroke -steps 4 0 0 1 0.3 0.2 0.9;",
                       false, false, false,
                       "select -r $n; MorvekGroups -ng; MorvekGroups -lo 0 0; select -r head; MorvekGroups -bd 0;"};
    const Op level{"level add", "select -r $n; MorvekSubdivs -newsubdiv;"};
    const Op output{"output level", "select -r $n; MorvekSubdivs -outputLevel 0;"};
    // A displacement picture read into the work area: uniform grey moves every vertex.
    const Op dispImport{"displacement import", "select -r $n; Morvek -importddfile \"" + greyPicture() + "\"; Morvek -importdisp;", true};
    const Op toolDown{"tool down", kToolDown};
    const Op toolUp{"tool up", kToolUp};
    const Op saveBinary = saveAndReopen(files.saved, false), saveText = saveAndReopen(files.saved, true);

    using O = Outcome;
    // Stored work is checked on the keyed head, where the tracks could take it away.
    sweep(kSculpt,
          {
              {&stroke, kKeyed, kUnstored, kUp, O::Kept},
              {&stroke, kKeyed, kStored, kUp, O::Kept},
              {&key, kKeyed, kUnstored, kDown, O::Kept},
              {&key, kKeyed, kUnstored, kUp, O::Kept},
              {&key, kNone, kUnstored, kDown, O::Kept},
              {&key, kKeyed, kStored, kDown, O::Stored},
              {&keyUndone, kKeyed, kUnstored, kDown, O::Kept},
              {&store, kKeyed, kUnstored, kDown, O::Stored},
              {&store, kKeyed, kUnstored, kUp, O::Stored},
              {&storeUndone, kKeyed, kUnstored, kDown, O::Kept},
              {&storeUndone, kNone, kUnstored, kDown, O::Kept},
              {&storeRedone, kKeyed, kUnstored, kDown, O::Stored},
              {&load, kKeyed, kUnstored, kDown, O::Replaced},
              {&load, kNone, kUnstored, kDown, O::Replaced},
              {&loadUndoneRedone, kKeyed, kUnstored, kDown, O::Replaced},
              {&load, kKeyed, kStored, kDown, O::Stored},
              {&loadCode, kKeyed, kUnstored, kDown, O::Replaced},
              {&neutralLoad, kKeyed, kUnstored, kDown, O::Replaced},
              {&neutralLoadUndoneRedone, kKeyed, kUnstored, kUp, O::Replaced},
              {&poseLoad, kKeyed, kUnstored, kUp, O::Replaced},
              {&poseLoad, kKeyed, kUnstored, kDown, O::Kept},
              {&load, kKeyed, kUnstored, kUp, O::Replaced},
              {&loadUndoneRedone, kNone, kUnstored, kUp, O::Replaced},
              {&clearUndoneRedone, kKeyed, kUnstored, kDown, O::Replaced},
              {&clearUndoneRedone, kNone, kUnstored, kDown, O::Replaced},
              {&clear, kKeyed, kUnstored, kUp, O::Replaced},
              {&clear, kKeyed, kStored, kDown, O::Stored},
              {&toolClearUndoneRedone, kKeyed, kUnstored, kUp, O::Replaced},
              {&toolClear, kNone, kUnstored, kUp, O::Replaced},
              {&toolClear, kKeyed, kStored, kUp, O::Stored},
              {&zeroWork, kKeyed, kUnstored, kDown, O::Replaced},
              {&zeroWork, kNone, kUnstored, kUp, O::Replaced},
              {&cut, kKeyed, kUnstored, kDown, O::Kept},
              {&cutUndone, kKeyed, kUnstored, kDown, O::Kept},
              {&cutRedone, kKeyed, kUnstored, kDown, O::Kept},
              {&cut, kKeyed, kStored, kDown, O::Stored},
              {&time, kKeyed, kUnstored, kDown, O::Replaced},
              {&time, kKeyed, kUnstored, kUp, O::Kept},
              {&time, kNone, kUnstored, kDown, O::Kept},
              {&time, kKeyed, kStored, kDown, O::Stored},
              {&timeUndone, kKeyed, kUnstored, kDown, O::Kept},
              {&timeRedoneOn, kKeyed, kUnstored, kDown, O::Replaced},
              {&timeRedoneBack, kKeyed, kUnstored, kDown, O::Replaced},
              {&poseRefresh, kKeyed, kUnstored, kDown, O::Kept},
              {&targetImport, kKeyed, kUnstored, kDown, O::Kept},
              {&neutralImport, kKeyed, kUnstored, kDown, O::Kept},
              {&groupAnim, kKeyed, kUnstored, kUp, O::Kept},
              {&mixLoad, kKeyed, kUnstored, kDown, O::Replaced},
              {&memberLoad, kKeyed, kUnstored, kDown, O::Replaced},
              {&blendDrag, kKeyed, kUnstored, kDown, O::Replaced},
              {&level, kKeyed, kUnstored, kDown, O::Kept},
              {&output, kKeyed, kUnstored, kDown, O::Kept},
              {&dispImport, kKeyed, kStored, kDown, O::Kept},
              {&toolUp, kKeyed, kUnstored, kDown, O::Kept},
              {&toolDown, kKeyed, kUnstored, kUp, O::Kept},
              {&saveBinary, kKeyed, kUnstored, kDown, O::Kept},
              {&saveBinary, kKeyed, kUnstored, kUp, O::Kept},
              {&saveBinary, kNone, kUnstored, kDown, O::Kept},
              {&saveText, kKeyed, kUnstored, kDown, O::Kept},
              {&saveBinary, kKeyed, kStored, kDown, O::Stored},
          },
          files);
}

// The legacy node's paths, by its codes: store (9), load (10), key (11), the NEUTRAL's key (173),
// clear (101), level add (92), stroke undo (6); the output level by its attribute.
TEST(LegacyWorkAreaSweep, TheSculptIsKeptStoredOrReplacedWithAWarningThatUndoTakesBack) {
    const Files files = filesFor("legacyWorkArea");
    const Op stroke{"stroke", kLegacy.stroke, true};
    const Op strokeUndone{"stroke undone", std::string(kLegacy.stroke) + "lc($n, 6, 0, 0);"};
    const Op key{"key", "lc($n, 11, 0, 18);", false, true};
    const Op store{"store", "lc($n, 9, 0, 0);"};
    const Op load{"load", "lc($n, 0, 0, 0); lc($n, 10, 0, 0);"};
    const Op clear{"clear", "lc($n, 101, 0, 0);"};
    // The redo of a load or clear by its code does the load or clear again. (The load outside a
    // session, so that what it leaves is shown as after the tool is put down.)
    const Op loadUndoneRedone{"load undone, redone", "lc($n, 10, 0, 0);", false, false, false, "", "undo; redo;"};
    const Op clearUndoneRedone{"clear undone, redone", clear.mel, false, false, false, "", "undo; redo;"};
    const Op cut{"cutKey", "cutKey -t 12 ($n + \".subTracks[0]\");"};
    const Op cutUndone{"cutKey undone", "cutKey -t 12 ($n + \".subTracks[0]\"); undo;"};
    const Op cutRedone{"cutKey undone, redone", "cutKey -t 12 ($n + \".subTracks[0]\"); undo; redo;"};
    const Op time{"time change", "currentTime 7;"};
    const Op timeUndone{"time change undone", "currentTime 7; undo;", false, false, true};
    // (A level added changes the shape of the levels below it: it is deleted again.)
    const Op level{"level added and deleted", "lc($n, 92, 0, 0); lc($n, 93, 0, 0);"};
    const Op output{"output level changed and back",
                    "setAttr ($n + \".numRenderSubdivLvls\") 0; setAttr ($n + \".numRenderSubdivLvls\") 1;"};
    const Op targetImport = importThenSameFrame("target imported over, the frame chosen again", 16);
    const Op neutralImport = importThenSameFrame("NEUTRAL imported, the frame chosen again", 178);
    const Op toolDown{"tool down", kLegacy.toolDown};
    const Op toolUp{"tool up", kLegacy.toolUp};
    const Op saveBinary = saveAndReopen(files.saved, false), saveText = saveAndReopen(files.saved, true);

    using O = Outcome;
    sweep(kLegacy,
          {
              {&stroke, kKeyed, kUnstored, kUp, O::Kept},
              {&stroke, kKeyed, kStored, kUp, O::Kept},
              {&strokeUndone, kKeyed, kUnstored, kUp, O::Kept},
              {&key, kKeyed, kUnstored, kDown, O::Kept},
              {&key, kKeyed, kUnstored, kUp, O::Kept},
              {&key, kNone, kUnstored, kDown, O::Kept},
              {&key, kKeyed, kStored, kDown, O::Stored},
              {&store, kKeyed, kUnstored, kDown, O::Stored},
              {&store, kKeyed, kUnstored, kUp, O::Stored},
              {&load, kKeyed, kUnstored, kDown, O::Replaced},
              {&load, kNone, kUnstored, kDown, O::Replaced},
              {&load, kKeyed, kStored, kDown, O::Stored},
              {&clear, kKeyed, kUnstored, kDown, O::Replaced},
              {&clear, kNone, kUnstored, kUp, O::Replaced},
              {&loadUndoneRedone, kKeyed, kUnstored, kDown, O::Replaced},
              {&clearUndoneRedone, kKeyed, kUnstored, kDown, O::Replaced},
              {&cut, kKeyed, kUnstored, kDown, O::Kept},
              {&cutUndone, kKeyed, kUnstored, kDown, O::Kept},
              {&cutRedone, kKeyed, kUnstored, kDown, O::Kept},
              {&cut, kKeyed, kStored, kDown, O::Stored},
              {&time, kKeyed, kUnstored, kDown, O::Replaced},
              {&time, kKeyed, kUnstored, kUp, O::Kept},
              {&time, kNone, kUnstored, kDown, O::Kept},
              {&time, kKeyed, kStored, kDown, O::Stored},
              {&timeUndone, kKeyed, kUnstored, kDown, O::Kept},
              {&targetImport, kKeyed, kUnstored, kDown, O::Kept},
              {&neutralImport, kKeyed, kUnstored, kDown, O::Kept},
              {&level, kKeyed, kUnstored, kDown, O::Kept},
              {&output, kKeyed, kUnstored, kDown, O::Kept},
              {&toolUp, kKeyed, kUnstored, kDown, O::Kept},
              {&toolDown, kKeyed, kUnstored, kUp, O::Kept},
              {&saveBinary, kKeyed, kUnstored, kDown, O::Kept},
              {&saveBinary, kKeyed, kUnstored, kUp, O::Kept},
              {&saveBinary, kNone, kUnstored, kDown, O::Kept},
              {&saveText, kKeyed, kUnstored, kDown, O::Kept},
              {&saveBinary, kKeyed, kStored, kDown, O::Stored},
          },
          files);
}

namespace {

// One undo entry's row: the scene (keyed or not) at frame 6, a set-up, the state measured with
// the tool down, the tool taken up where the row says, the operation, the MEL that undoes it, the
// tool put down and the state measured again.
struct UndoRow {
    const char* name;
    Keys keys;
    std::string setUp;
    // The set-up leaves work no target holds.
    bool unstored;
    Tool tool;
    std::string op;
    std::string undo;
    // The operation says it replaces the sculpt no target holds.
    bool warns = false;
    // A painted texture: the picture file is part of the state.
    bool picture = false;
    // How the tool is taken up for the operation (the sculpt mode, unless given).
    std::string toolUp = kToolUp;
    // A refusal the operation prints, where it changes nothing ("" for none).
    std::string refusal = std::string();
};

// The pictures of two files, as RGBA bytes; empty when a file can not be read.
std::vector<unsigned char> pictureOf(const std::string& file) {
    MImage image;
    if (!image.readFromFile(MString(file.c_str()))) return {};
    unsigned w = 0, h = 0;
    image.getSize(w, h);
    const unsigned char* p = image.pixels();
    return p ? std::vector<unsigned char>(p, p + size_t(w) * h * 4) : std::vector<unsigned char>();
}

// Two pictures alike: the same size, at most one pixel in a thousand more than 8 levels apart.
::testing::AssertionResult sameView(const std::string& a, const std::string& b) {
    const std::vector<unsigned char> x = pictureOf(a), y = pictureOf(b);
    if (x.empty() || x.size() != y.size()) return ::testing::AssertionFailure() << a << " and " << b << " differ in size";
    const size_t n = shelltest::differingPixels(x, y, 8);
    if (n * 1000 > x.size() / 4) return ::testing::AssertionFailure() << n << " pixels of " << a << " and " << b << " differ";
    return ::testing::AssertionSuccess();
}

}  // namespace

// Each undo entry the plug-in makes (a stroke of the shape, of a texture and of the vertex
// colours, a fill, a setting, a code, a time change over work no target holds) gives back the
// state before its operation: the head as shown, the view, the picture a texture stroke wrote, and
// the scene saved and opened again. A warning printed was true: the work it named was there and
// the undo brought it back; afterwards a time change over keyed tracks warns exactly where work
// no target holds is there.
TEST(UndoEntrySweep, EachUndoGivesBackTheStateBeforeItsOperation) {
    const std::string dir = shelltest::tempDir() + "/undoEntry";
    const Files files = filesFor("undoEntry");
    const std::string stroke = std::string(kToolUp) + kStroke + kToolDown;
    const std::string grey = greyPicture();
    // A material whose colour is a file texture of its own, a copy of the grey picture.
    auto paintable = [&](size_t row) {
        const std::string file = dir + "Paint" + std::to_string(row) + ".png";
        return "$shader = `createAndAssignShader lambert head`; sysFile -copy \"" + file + "\" \"" + grey +
               "\"; $tex = `createNode file`; setAttr -type \"string\" ($tex + \".fileTextureName\") \"" + file +
               "\"; connectAttr ($tex + \".outColor\") ($shader + \".color\"); setAttr ($n + \".vertexPaintColor\") 0.9 0.1 0.1;"
               " setAttr ($n + \".toolSize[8]\") 0.15;";
    };
    const std::string paintStroke = "viewStroke -tablet 1 -steps 20 -0.5 0 0.87 0.5 0 0.87;";
    const std::string textureUp = "select -r head; MorvekSculpt -mode 2;", coloursUp = "select -r head; MorvekSculpt -mode 4;";
    const std::string load = "select -r $n; MorvekTarget -d 0;";
    const std::string clear = "setAttr ($n + \".commnad\") 106; setAttr ($n + \".execute\") 1;";
    const std::string smoothing = "select -r $n; Morvek -objsmit 1;";
    const std::string import = "select -r $n; Morvek -importddfile \"" + grey + "\"; Morvek -importdisp;";
    // A stroke stored as target 1 at the keyed target's frame, and the time back at frame 6; each
    // frame shown as the time comes to it.
    const std::string shown = "getAttr headShape.vt[0];";
    const std::string storedAway =
        "currentTime 12; " + shown + kToolUp + kStroke + "select -r $n; MorvekTarget -load 1;";

    std::vector<UndoRow> rows = {
        {"stroke, tool down", kKeyed, "", false, kDown, stroke, "undo;"},
        {"stroke, tool up", kKeyed, "", false, kUp, kStroke, "undo;"},
        {"stroke over strokes, no keys", kNone, stroke, true, kDown, stroke, "undo;"},
        {"texture stroke, tool down", kKeyed, "", false, kDown, textureUp + paintStroke + kToolDown, "undo;", false, true},
        {"texture stroke, tool up", kKeyed, "", false, kUp, paintStroke, "undo;", false, true, textureUp},
        // (The mesh shows the colours from the first stroke that painted them on: the state is
        // measured after one, higher up.)
        {"vertex colour stroke, tool down", kKeyed, coloursUp + "viewStroke -tablet 1 -steps 20 -0.5 0.5 0.7 0.5 0.5 0.7;" + kToolDown,
         false, kDown, coloursUp + paintStroke + kToolDown, "undo;"},
        {"load over strokes", kKeyed, stroke, true, kDown, load, "undo;", true},
        {"clear by its code over strokes, tool up", kKeyed, stroke, true, kUp, clear, "undo;", true},
        {"smoothing change over strokes, tool down", kKeyed, stroke, true, kDown, smoothing, "undo;", true},
        {"smoothing change over strokes, tool up", kKeyed, stroke, true, kUp, smoothing, "", false, false, kToolUp,
         "Morvek: objSmIt changes only with the sculpt tool put down; it stays 0"},
        {"smoothing change, no keys", kNone, "", false, kDown, smoothing, "undo;"},
        {"key over strokes", kKeyed, stroke, true, kDown, "select -r $n; MorvekTarget -keyframe 0 18;", "undo;"},
        {"time change over an import", kKeyed, import, true, kDown, "currentTime 8;", "undo;", true},
        {"stroke stored at another frame", kKeyed, "", false, kDown, storedAway + kToolDown + "currentTime 6; " + shown,
         "undo; undo; undo;"},
        {"stroke stored at another frame, tool up", kKeyed, "", false, kDown, storedAway + "currentTime 6; " + shown,
         "undo; undo; undo;"},
    };
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].picture) rows[i].setUp = paintable(i) + rows[i].setUp;

    std::string mel = std::string(kProcs) + "string $shader; string $tex;\n" + baseScene(true, files.keyed) + "file -save;\n" +
                      baseScene(false, files.plain) + "file -save;\n";
    auto state = [&](const std::string& tag, size_t i) {
        const std::string t = std::to_string(i);
        return "work($n, \"" + tag + t + "\"); print (\"@" + tag + "os" + t + " \" + `getAttr ($n + \".objSmIt\")` + \"\\n\");" +
               "writeViewImage \"" + dir + "View" + tag + t + ".png\";" +
               (rows[i].picture ? "sysFile -copy \"" + dir + "Picture" + tag + t + ".png\" \"" + dir + "Paint" + t + ".png\";" : "") +
               "file -rename \"" + dir + "Scene" + tag + t + ".rzb\"; file -save;";
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const UndoRow& r = rows[i];
        const std::string t = std::to_string(i);
        mel += "file -f -open \"" + (r.keys == kKeyed ? files.keyed : files.plain) + "\"; $n = node(); currentTime 6;" + r.setUp;
        mel += state("b", i) + (r.tool == kUp ? r.toolUp : std::string());
        mel += "print \"@op" + t + " .\\n\";" + r.op + "print \"@undo" + t + " .\\n\";" + r.undo + kToolDown;
        mel += state("u", i) + "print \"@later" + t + " .\\n\"; currentTime 9; print \"@reopen" + t + " .\\n\";";
        for (const char* tag : {"b", "u"})
            mel += "file -f -open \"" + dir + "Scene" + tag + t + ".rzb\"; $n = node(); work($n, \"re" + tag + t + "\");";
        mel += "print \"@end" + t + " .\\n\";\n";
    }
    const std::string script = files.saved + ".mel";
    const std::string out = runScript(mel, script);
    std::map<std::string, std::string> r = shelltest::taggedReports(out);

    for (size_t i = 0; i < rows.size(); ++i) {
        const UndoRow& row = rows[i];
        const std::string t = std::to_string(i);
        SCOPED_TRACE(row.name);
        ASSERT_EQ(r.count("end" + t), 1u) << out;
        const std::string op = between(out, "op" + t, "undo" + t), undone = between(out, "undo" + t, "later" + t);
        const std::string later = between(out, "later" + t, "reopen" + t);
        EXPECT_TRUE(near(r["u" + t], r["b" + t])) << r["u" + t] << " against " << r["b" + t] << op << undone;
        EXPECT_EQ(r["uos" + t], r["bos" + t]);
        EXPECT_TRUE(sameView(dir + "Viewu" + t + ".png", dir + "Viewb" + t + ".png"));
        if (row.picture) EXPECT_TRUE(sameView(dir + "Pictureu" + t + ".png", dir + "Pictureb" + t + ".png"));
        EXPECT_TRUE(near(r["reu" + t], r["reb" + t])) << r["reu" + t] << " against " << r["reb" + t];
        // What was said was so.
        EXPECT_EQ(count(op, kReplaced) + count(op, kTracksReplace), row.warns ? 1u : 0u) << op;
        if (!row.refusal.empty()) EXPECT_EQ(count(op, row.refusal), 1u) << op;
        EXPECT_EQ(count(undone, "// Error"), 0u) << undone;
        EXPECT_EQ(count(undone, kReplaced) + count(undone, kTracksReplace), 0u) << undone;
        EXPECT_EQ(count(later, kTracksReplace), row.unstored && row.keys == kKeyed ? 1u : 0u) << later;
        for (const char* tag : {"b", "u"}) {
            std::remove((dir + "View" + tag + t + ".png").c_str());
            std::remove((dir + "Picture" + tag + t + ".png").c_str());
            std::remove((dir + "Scene" + tag + t + ".rzb").c_str());
        }
        std::remove((dir + "Paint" + t + ".png").c_str());
        std::remove((dir + "Paint" + t + "_orig.png").c_str());
    }
    for (const std::string& f : {files.keyed, files.plain, script}) std::remove(f.c_str());
}

namespace {

// "@<tag> #shown <vertex count>", then the head's coordinates as shown, one a line (summed in the
// test: a loop over every vertex in MEL took most of a second a shape under the sanitizers).
const char* const kPointsProc =
    "global proc points(string $tag) { int $k[] = `polyEvaluate -v head`;"
    "  float $p[] = `getAttr (\"headShape.vt[0:\" + ($k[0] - 1) + \"]\")`;"
    "  print(\"@\" + $tag + \" #shown \" + $k[0] + \"\\n\"); print $p; }\n";

struct Shown {
    double radii = 0.0;
    std::vector<double> coordinates;
};

// The shapes printed by kPointsProc in a process's output, by tag: the coordinates and the sum of
// the vertices' radii.
std::map<std::string, Shown> shownIn(const std::string& out) {
    std::map<std::string, Shown> shapes;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find('@');
        if (at == std::string::npos) continue;
        std::istringstream words(line.substr(at + 1));
        std::string tag, mark;
        size_t count = 0;
        if (!(words >> tag >> mark >> count) || mark != "#shown") continue;
        Shown& s = shapes[tag];
        for (std::string number; s.coordinates.size() < 3 * count && std::getline(lines, number);)
            s.coordinates.push_back(std::strtod(number.c_str(), nullptr));
        for (size_t i = 0; i + 2 < s.coordinates.size(); i += 3) {
            const double x = s.coordinates[i], y = s.coordinates[i + 1], z = s.coordinates[i + 2];
            const double xx = x * x, yy = y * y, zz = z * z;
            double q = xx + yy;
            q = q + zz;
            s.radii = s.radii + std::sqrt(q);
        }
    }
    return shapes;
}

}  // namespace

// A change of the smoothing count keeps what the node shows: at the base level and at the level
// above it, the NEUTRAL loaded, target 0 loaded and each keyed frame played are what they were
// before the change, right after it, in the scene saved and opened again in both forms, after the
// count is changed back, and (the base level) after a level is added over the changed count. The
// base level shows the input cage plus offsets its vertices share
// with the finer levels, which the change re-expresses over the new smoothed skin: unmended, each
// of those shapes grew by up to 0.046 there, the radii of the 178 base vertices by 5.7 in all.
TEST(SmoothingChange, TheNeutralTheTargetAndEachKeyedFrameKeepTheirShapeAtEveryLevel) {
    const Files files = filesFor("smoothingChange");
    const std::string ascii = files.saved + ".rza";
    const std::string mel =
        std::string(kProcs) + kPointsProc +
        // At each output level: the NEUTRAL loaded, target 0 loaded, each keyed frame played.
        "global proc shapes(string $n, string $stage) {"
        "  for ($level = 0; $level < 2; $level++) {"
        "    select -r $n; MorvekSubdivs -outputLevel $level;"
        "    select -r $n; MorvekNeutral -d; points($stage + \".neutral.\" + $level);"
        "    select -r $n; MorvekTarget -d 0; points($stage + \".target.\" + $level);"
        "    for ($f in {0, 6, 12}) { currentTime $f; points($stage + \".frame\" + $f + \".\" + $level); }"
        "    currentTime 6; }"
        "  select -r $n; MorvekSubdivs -outputLevel 1;"
        "  print(\"@\" + $stage + \".count \" + `getAttr ($n + \".objSmIt\")` + \"\\n\"); }\n" +
        baseScene(true, files.keyed) + "shapes($n, \"before\"); select -r $n; Morvek -objsmit 1; shapes($n, \"changed\");"
        "file -save; file -rename \"" + ascii + "\"; file -save;"
        "file -f -open \"" + files.keyed + "\"; $n = node(); shapes($n, \"binary\");"
        "file -f -open \"" + ascii + "\"; $n = node(); shapes($n, \"ascii\");"
        "select -r $n; Morvek -objsmit 0; shapes($n, \"back\");"
        "file -f -open \"" + files.keyed + "\"; $n = node(); select -r $n; MorvekSubdivs -newsubdiv; shapes($n, \"added\");"
        "print \"@end .\\n\";\n";
    const std::string script = files.saved + ".mel";
    const std::string out = runScript(mel, script);
    std::map<std::string, std::string> r = shelltest::taggedReports(out);
    ASSERT_EQ(r.count("end"), 1u) << out;
    std::map<std::string, Shown> shown = shownIn(out);

    struct Stage {
        std::string name, count;
        bool finest;   // the level above the base is still the finest
    };
    const std::vector<Stage> stages = {
        {"changed", " 1", true}, {"binary", " 1", true}, {"ascii", " 1", true}, {"back", " 0", true}, {"added", " 1", false}};
    EXPECT_EQ(r["before.count"], " 0");
    for (const char* shape : {"neutral", "target", "frame0", "frame6", "frame12"})
        for (const char* level : {"0", "1"}) {
            const std::string tag = std::string(shape) + "." + level;
            const Shown before = shown["before." + tag];
            ASSERT_FALSE(before.coordinates.empty()) << tag << out;
            for (const auto& [stage, count, finest] : stages) {
                if (!finest && std::string(level) != "0") continue;
                SCOPED_TRACE(stage + " " + tag);
                EXPECT_EQ(r[stage + ".count"], count);
                const Shown after = shown[stage + "." + tag];
                ASSERT_EQ(after.coordinates.size(), before.coordinates.size());
                // The sums of radii agree to a ten-thousandth of themselves, and no coordinate
                // moves by more than 0.004 (under a tenth of what the base level moved).
                EXPECT_NEAR(after.radii, before.radii, 1e-4 * before.radii);
                double apart = 0.0;
                for (size_t i = 0; i < before.coordinates.size(); ++i)
                    apart = std::max(apart, std::fabs(after.coordinates[i] - before.coordinates[i]));
                EXPECT_LE(apart, 0.004);
            }
        }
    for (const std::string& f : {files.keyed, ascii, script}) std::remove(f.c_str());
}
