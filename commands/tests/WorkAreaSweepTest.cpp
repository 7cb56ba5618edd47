// What the user sculpted in a node's work area is kept, or stored, or replaced with a warning that
// one undo takes back; never lost without a word. A sweep over the paths that change the work area
// or the keyed tracks, on a head sculpted through the tool in rezebatch's interactive session, as
// a character TD works: each row opens a scene (keyed or not), makes a stroke at frame 6 (stored
// as target 0 or not), leaves the tool up or puts it down, runs one operation and checks what
// became of the stroke. All rows run in one session, over two scenes saved once.
#include <gtest/gtest.h>

#include <cmath>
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

// "@<tag> count radius sums": the head as shown (reads only, so that nothing joins the undo queue).
const char* const kProcs =
    "global proc work(string $n, string $tag) {" SHELLTEST_HEAD_REPORT_LINES "}\n"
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
    const Op cutRedone{"cutKey undone, redone", "cutKey -t 12 ($n + \".subTracks[0]\"); undo; redo;", false};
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
    // Stored work is checked on the keyed head, where the tracks could take it away.
    std::vector<Row> rows = {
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
        {&cut, kKeyed, kUnstored, kDown, O::Kept},
        {&cutUndone, kKeyed, kUnstored, kDown, O::Kept},
        {&cutRedone, kKeyed, kUnstored, kDown, O::Kept},
        {&cut, kKeyed, kStored, kDown, O::Stored},
        {&time, kKeyed, kUnstored, kDown, O::Replaced},
        {&time, kKeyed, kUnstored, kUp, O::Kept},
        {&time, kNone, kUnstored, kDown, O::Kept},
        {&time, kKeyed, kStored, kDown, O::Stored},
        {&timeUndone, kKeyed, kUnstored, kDown, O::Kept},
        {&level, kKeyed, kUnstored, kDown, O::Kept},
        {&output, kKeyed, kUnstored, kDown, O::Kept},
        {&toolUp, kKeyed, kUnstored, kDown, O::Kept},
        {&toolDown, kKeyed, kUnstored, kUp, O::Kept},
        {&saveBinary, kKeyed, kUnstored, kDown, O::Kept},
        {&saveBinary, kKeyed, kUnstored, kUp, O::Kept},
        {&saveBinary, kNone, kUnstored, kDown, O::Kept},
        {&saveText, kKeyed, kUnstored, kDown, O::Kept},
        {&saveBinary, kKeyed, kStored, kDown, O::Stored},
    };

    std::string mel = std::string(kProcs) + baseScene(true, keyedFile) + baseScene(false, plainFile);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const std::string t = std::to_string(i);
        mel += "file -f -open \"" + (r.keys == kKeyed ? keyedFile : plainFile) + "\"; $n = node(); currentTime 6;";
        mel += std::string(kToolUp) + kStroke + kToolDown;
        // Stored: target 0 takes the stroke, and the work area shows it loaded back.
        if (r.work == kStored) mel += "select -r $n; MorvekTarget -load 0; MorvekTarget -d 0;";
        // The head is measured with the tool down; a row with the tool up takes it up again for
        // its operation and puts it down after.
        mel += "work($n, \"before" + t + "\");";
        if (r.tool == kUp) mel += kToolUp;
        mel += "print \"@op" + t + " .\\n\";" + r.op->mel + kToolDown + "work($n, \"after" + t + "\");";
        if (r.expected == O::Replaced) {
            mel += "undo; work($n, \"undone" + t + "\");";
        } else if (r.expected == O::Stored) {
            mel += "select -r $n; MorvekTarget -d 0; currentTime 6; work($n, \"loaded" + t + "\");";
        } else {
            mel += "work($n, \"down" + t + "\");";
            if (r.keys == kKeyed || r.op == &key) mel += "currentTime 8; work($n, \"eight" + t + "\"); undo;";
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
        ASSERT_FALSE(before.empty()) << out;
        const std::string op = between(out, "op" + t, "after" + t);
        const std::string rest = between(out, "after" + t, "end" + t);
        switch (row.expected) {
        case O::Kept:
            // (A time change undone has warned, and its undo brought the stroke back.)
            if (row.op != &timeUndone) EXPECT_EQ(count(op, kReplaced) + count(op, kTracksReplace), 0u) << op;
            if (!row.op->sculpts) EXPECT_TRUE(near(r["after" + t], before)) << r["after" + t] << " against " << before << op;
            if (row.keys == kKeyed || row.op == &key) {
                // Still the work no target holds: the time change warns, once, and undo brings it back.
                EXPECT_NE(r["eight" + t], r["down" + t]) << rest;
                EXPECT_EQ(count(rest, std::string("at frame 8 ") + kTracksReplace), 1u) << rest;
            }
            EXPECT_TRUE(near(r["kept" + t], r["down" + t])) << rest;
            break;
        case O::Stored:
            EXPECT_TRUE(near(r["loaded" + t], before)) << r["loaded" + t] << " against " << before << op << rest;
            break;
        case O::Replaced:
            EXPECT_NE(r["after" + t], before) << op;
            EXPECT_EQ(count(op, kReplaced) + count(op, kTracksReplace), 1u) << op;
            EXPECT_TRUE(near(r["undone" + t], before)) << r["undone" + t] << " against " << before << op << rest;
            break;
        }
    }
    for (const std::string& f : {keyedFile, plainFile, saved + ".rzb", saved + ".rza", script}) std::remove(f.c_str());
}
