// What the user sculpted in a node's work area is kept, or stored, or replaced with a warning that
// one undo takes back; never lost without a word. A sweep over the paths that change the work area
// or the keyed tracks, on a head sculpted through the tool in rezebatch's interactive session, as
// a character TD works: each row opens a scene (keyed or not), makes a stroke at frame 6 (stored
// as target 0 or not), leaves the tool up or puts it down, runs one operation and checks what
// became of the stroke. All rows run in one session, over two scenes saved once.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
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

struct Op {
    const char* name;
    // The MEL of the operation; "$n" names the node.
    std::string mel;
    // The operation sculpts: what it leaves is compared with nothing before it.
    bool sculpts;
};

struct Row {
    const Op* op;
    Keys keys;
    Work work;
    Tool tool;
    Outcome expected;
};

// The work area's base-level offsets (code 105, four numbers a point): how many vertices moved and
// how far in all; "@<tag> moved sum".
const char* const kProcs =
    "global proc work(string $n, string $tag) {"
    "  setAttr ($n + \".commnad\") 105; setAttr ($n + \".execute0\") 1;"
    "  float $o[] = `getAttr ($n + \".param2\")`; int $moved = 0; float $sum = 0;"
    "  for ($i = 0; $i + 3 < size($o); $i += 4) {"
    "    float $l = abs($o[$i]) + abs($o[$i + 1]) + abs($o[$i + 2]); if ($l > 1e-6) $moved++; $sum += $l; }"
    "  print(\"@\" + $tag + \" \" + $moved + \" \" + $sum + \"\\n\"); }\n"
    "global proc string node() { string $found[] = `ls -type MorvekND`; return $found[0]; }\n"
    "string $n;\n";

// The head of set-up K, smaller: a stroke stored as target 0; keyed from NEUTRAL at frame 0 to
// target 0 at frame 12 or not keyed at all. Saved at frame 6.
std::string baseScene(bool keyed, const std::string& file) {
    return std::string(
               "file -f -new; polySphere -n head -r 1 -sx 16 -sy 12; $n = `Morvek -create -node head`;"
               "select -r $n; MorvekSubdivs -newsubdiv; MorvekSubdivs -outputLevel 1;"
               "setAttr persp.translate 0 0.05 3.6; setAttr persp.rotate 0 0 0; setAttr ($n + \".toolSize[0]\") 0.2;"
               "select -r head; MorvekSculpt -mode 0; viewStroke -steps 10 0.3 -0.3 0.9 0.5 -0.3 0.85;"
               "setToolTo selectSuperContext; select -r $n; MorvekTarget -load 0;") +
           (keyed ? "MorvekNeutral -keyframe 0; MorvekTarget -keyframe 0 12;" : "") +
           "setAttr ($n + \".commnad\") 106; setAttr ($n + \".execute\") 1; currentTime 6;"
           "file -rename \"" + file + "\"; file -save;\n";
}

const char* const kStroke = "viewStroke -steps 10 -0.3 0.3 0.9 -0.3 0.6 0.9;";
const char* const kToolUp = "select -r head; MorvekSculpt -mode 0;";
const char* const kToolDown = "setToolTo selectSuperContext;";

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

const char* const kReplaced = " replaces the sculpt no target holds; undo brings it back.";
const char* const kTracksReplace = "the keyed tracks replace the sculpt no target holds; undo brings it back.";

}  // namespace

TEST(WorkAreaSweep, TheSculptIsKeptStoredOrReplacedWithAWarningThatUndoTakesBack) {
    const std::string dir = shelltest::tempDir();
    const std::string keyedFile = dir + "/workAreaKeyed.rzb", plainFile = dir + "/workAreaPlain.rzb";
    const std::string saved = dir + "/workAreaSaved";

    const Op stroke{"stroke", kStroke, true};
    const Op key{"key", "select -r $n; MorvekTarget -keyframe 0 18;", false};
    const Op keyUndone{"key undone", "select -r $n; MorvekTarget -keyframe 0 18; undo;", false};
    const Op store{"store", "select -r $n; MorvekTarget -load 0;", false};
    const Op storeUndone{"store undone", "select -r $n; MorvekTarget -load 0; undo;", false};
    const Op storeRedone{"store redone", "select -r $n; MorvekTarget -load 0; undo; redo;", false};
    const Op load{"load", "select -r $n; MorvekTarget -d 0;", false};
    const Op loadUndoneRedone{"load undone, redone", "select -r $n; MorvekTarget -d 0; undo; redo;", false};
    const Op cut{"cutKey", "cutKey -t 12 ($n + \".subTracks[0]\");", false};
    const Op cutUndone{"cutKey undone", "cutKey -t 12 ($n + \".subTracks[0]\"); undo;", false};
    const Op time{"time change", "currentTime 7;", false};
    const Op timeUndone{"time change undone", "currentTime 7; undo;", false};
    const Op level{"level add", "select -r $n; MorvekSubdivs -newsubdiv;", false};
    const Op output{"output level", "select -r $n; MorvekSubdivs -outputLevel 0;", false};
    const Op toolDown{"tool down", kToolDown, false};
    const Op toolUp{"tool up", kToolUp, false};
    const Op saveBinary{"save and reopen .rzb",
                        "file -rename \"" + saved + ".rzb\"; file -save; file -f -open \"" + saved + ".rzb\"; $n = node();",
                        false};
    const Op saveText{"save and reopen .rza",
                      "file -rename \"" + saved + ".rza\"; file -save -type \"rezeAscii\"; file -f -open \"" + saved +
                          ".rza\"; $n = node();",
                      false};

    using O = Outcome;
    std::vector<Row> rows;
    auto both = [&rows](const Op& op, Keys keys, Tool tool, Outcome unstored, Outcome stored) {
        rows.push_back({&op, keys, kUnstored, tool, unstored});
        rows.push_back({&op, keys, kStored, tool, stored});
    };
    for (Keys keys : {kNone, kKeyed}) {
        for (Tool tool : {kDown, kUp}) {
            both(stroke, keys, tool, O::Kept, O::Kept);
            both(key, keys, tool, O::Kept, O::Stored);
            both(store, keys, tool, O::Stored, O::Stored);
            both(time, keys, tool, keys == kKeyed && tool == kDown ? O::Replaced : O::Kept, O::Stored);
            both(level, keys, tool, O::Kept, O::Stored);
            both(saveBinary, keys, tool, O::Kept, O::Stored);
        }
        both(keyUndone, keys, kDown, O::Kept, O::Stored);
        both(storeUndone, keys, kDown, O::Kept, O::Stored);
        both(storeRedone, keys, kDown, O::Stored, O::Stored);
        both(load, keys, kDown, O::Replaced, O::Stored);
        both(loadUndoneRedone, keys, kDown, O::Replaced, O::Stored);
        both(output, keys, kDown, O::Kept, O::Stored);
        both(toolUp, keys, kDown, O::Kept, O::Stored);
        both(toolDown, keys, kUp, O::Kept, O::Stored);
        both(timeUndone, keys, kDown, O::Kept, O::Stored);
        both(saveText, keys, kDown, O::Kept, O::Stored);
    }
    both(cut, kKeyed, kDown, O::Kept, O::Stored);
    both(cutUndone, kKeyed, kDown, O::Kept, O::Stored);

    std::string mel = std::string(kProcs) + baseScene(true, keyedFile) + baseScene(false, plainFile);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const std::string t = std::to_string(i);
        mel += "file -f -open \"" + (r.keys == kKeyed ? keyedFile : plainFile) + "\"; $n = node(); currentTime 6;";
        mel += std::string(kToolUp) + kStroke;
        if (r.work == kStored) mel += std::string(kToolDown) + "select -r $n; MorvekTarget -load 0;" + kToolUp;
        if (r.tool == kDown) mel += kToolDown;
        mel += "work($n, \"before" + t + "\");" + r.op->mel + "work($n, \"after" + t + "\");";
        // Whatever was left up goes down before the checks, as the row's own operation.
        mel += std::string(kToolDown);
        if (r.expected == O::Replaced) {
            mel += "undo; work($n, \"undone" + t + "\");";
        } else if (r.expected == O::Stored) {
            mel += "select -r $n; MorvekTarget -d 0; work($n, \"loaded" + t + "\");";
        } else {
            mel += "work($n, \"down" + t + "\");";
            if (r.keys == kKeyed) mel += "currentTime 8; work($n, \"eight" + t + "\"); undo;";
            else mel += "currentTime 8;";
            mel += "work($n, \"kept" + t + "\");";
        }
        mel += "print \"@end" + t + " .\\n\";\n";
    }
    const std::string script = dir + "/workAreaSweep.mel";
    std::ofstream(script, std::ios::binary) << mel;
    const std::string out =
        shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) + " -script " + script);
    std::map<std::string, std::string> r = shelltest::taggedReports(out);

    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const std::string t = std::to_string(i);
        SCOPED_TRACE(std::string(row.op->name) + (row.keys == kKeyed ? ", keyed" : ", no keys") +
                     (row.work == kStored ? ", stored" : ", unstored") + (row.tool == kUp ? ", tool up" : ", tool down"));
        ASSERT_EQ(r.count("end" + t), 1u) << out;
        const std::string& before = r["before" + t];
        int moved = 0;
        ASSERT_EQ(std::sscanf(before.c_str(), "%d", &moved), 1) << out;
        ASSERT_GE(moved, 5) << out;
        const std::string op = between(out, "before" + t, "after" + t);
        const std::string rest = between(out, "after" + t, "end" + t);
        switch (row.expected) {
        case O::Kept:
            EXPECT_EQ(count(op, kReplaced) + count(op, kTracksReplace), 0u) << op;
            if (!row.op->sculpts) EXPECT_EQ(r["after" + t], before) << op;
            EXPECT_EQ(r["down" + t], r["after" + t]) << rest;
            if (row.keys == kKeyed) {
                // Still the work no target holds: the time change warns, once, and undo brings it back.
                EXPECT_NE(r["eight" + t], r["down" + t]) << rest;
                EXPECT_EQ(count(rest, std::string("at frame 8 ") + kTracksReplace), 1u) << rest;
            }
            EXPECT_EQ(r["kept" + t], r["down" + t]) << rest;
            break;
        case O::Stored:
            EXPECT_EQ(r["loaded" + t], before) << op << rest;
            break;
        case O::Replaced:
            EXPECT_NE(r["after" + t], before) << op;
            EXPECT_EQ(count(op, kReplaced) + count(op, kTracksReplace), 1u) << op;
            EXPECT_EQ(r["undone" + t], before) << op << rest;
            break;
        }
    }
    for (const std::string& f : {keyedFile, plainFile, saved + ".rzb", saved + ".rza", script}) std::remove(f.c_str());
}
