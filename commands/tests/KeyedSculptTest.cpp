// A subdivided head whose targets are keyed, worked on in rezebatch's interactive session with the
// module loaded, as a character TD meets it: a sculpt made at a keyed frame stays when the tool is
// put down, and the time change that has the keyed tracks replace it says so and is undone; levels
// are added and deleted after a tool session, in a reopened scene and on a keyed node.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include "plugin/tests/ShellFixture.h"

namespace {

// The reports on the head: "@tag count radius sums" lines give the head's vertices; "@work<tag>
// moved sum" the work area's base-level offsets (code 105, points of four numbers each, the last
// one w): how many vertices moved and how far in all.
#define KEYED_HEAD_PROCS \
    "global proc report(string $tag) {" SHELLTEST_HEAD_REPORT_LINES "}" \
    "global proc work(string $n, string $tag) {" \
    "  setAttr ($n + \".commnad\") 105; setAttr ($n + \".execute0\") 1;" \
    "  float $o[] = `getAttr ($n + \".param2\")`; int $moved = 0; float $sum = 0;" \
    "  for ($i = 0; $i + 3 < size($o); $i += 4) {" \
    "    float $l = abs($o[$i]) + abs($o[$i + 1]) + abs($o[$i + 2]); if ($l > 1e-6) $moved++; $sum += $l; }" \
    "  print(\"@work\" + $tag + \" \" + $moved + \" \" + $sum + \"\\n\"); }" \
    "global proc levels(string $n, string $tag) {" \
    "  select -r $n; print(\"@levels\" + $tag + \" \" + `MorvekSubdivs -q -total` + \"\\n\"); }"

// The head of two levels above its base, sculpted once at frame 0 through the sculpt tool; "$n"
// names its node.
const char* const kKeyedHead = KEYED_HEAD_PROCS SHELLTEST_SCULPTED_HEAD;

// The same keyed from frame 0 (NEUTRAL) to frame 10 (target 0) and shown at frame 5.
const char* const kKeyed =
    "select -r $n; MorvekTarget -load 0; MorvekNeutral -keyframe 0; MorvekTarget -keyframe 0 10; currentTime 5;";

std::map<std::string, std::string> headRun(const std::string& script) {
    const std::string out = shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) +
                                                       " -command '" + kKeyedHead + script + "'");
    return shelltest::taggedReports(out);
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// Two strokes at frame 5 of the keyed head: putting the tool down keeps them (the head shows them,
// and the work area holds what the session made), as on a head without levels. Moving to frame 6
// has the keyed tracks replace them: a warning says so, once, and undo brings them back; redo
// replaces them again.
TEST(KeyedSculpt, ASculptAtAKeyedFrameStaysAndATimeChangeThatReplacesItIsUndone) {
    std::map<std::string, std::string> r = headRun(
        std::string(kKeyed) +
        "report(\"before\"); select -r head; MorvekSculpt -mode 1;"
        "viewStroke -steps 10 -0.5 -0.3 0.95 0.5 -0.3 0.95; viewStroke -steps 10 -0.5 -0.3 0.95 0.5 -0.3 0.95;"
        "work($n, \"session\"); setToolTo selectSuperContext; report(\"after\"); work($n, \"after\");"
        "print \"@frame6\\n\"; currentTime 6; report(\"six\"); currentTime 7; currentTime 6; report(\"sixAgain\");"
        "undo; report(\"undone\"); redo; report(\"redone\"); undo; work($n, \"undone\");");
    const std::string& out = r["output"];
    ASSERT_EQ(r.count("redone"), 1u) << out;
    int moved = 0;
    ASSERT_EQ(std::sscanf(r["worksession"].c_str(), "%d", &moved), 1) << out;
    EXPECT_GE(moved, 10) << out;
    // Kept: the head moved from what it showed before the session, by what the session made.
    EXPECT_NE(r["after"], r["before"]) << out;
    EXPECT_EQ(r["workafter"], r["worksession"]) << out;
    // Replaced at frame 6, with one warning in the command line's words.
    const std::string warning = ": at frame 6 the keyed tracks replace the sculpt no target holds; undo brings it back.";
    const size_t frame6 = out.find("@frame6");
    ASSERT_NE(frame6, std::string::npos);
    EXPECT_EQ(count(out.substr(0, frame6), "keyed tracks replace"), 0u) << out;
    EXPECT_EQ(count(out, warning), 1u) << out;
    EXPECT_NE(out.find("// Warning: MorvekNode2: "), std::string::npos) << out;
    EXPECT_NE(r["six"], r["after"]) << out;
    EXPECT_EQ(r["sixAgain"], r["six"]) << out;
    // Undo: the sculpt is back at frame 6, as it was; redo: the tracks again.
    EXPECT_EQ(r["undone"], r["after"]) << out;
    EXPECT_EQ(r["workundone"], r["worksession"]) << out;
    EXPECT_EQ(r["redone"], r["six"]) << out;
}

// A sculpt at frame 5 of the keyed head, in script files run by rezebatch, then the time changed by
// MEL that runs without undo (the host's idle work): a deferred "currentTime 6" after the
// sculpt's script, or the steps that evaluate a scene opened with -file after a script that
// sculpted in it. No undo could bring the sculpt back from there, so it stays, and nothing warns;
// the next script's time change has the keyed tracks replace it, warns once, and its undo brings
// the sculpt back.
TEST(KeyedSculpt, ATimeChangeThatCannotBeUndoneKeepsTheSculpt) {
    const std::string dir = shelltest::tempDir();
    auto script = [&dir](const std::string& name, const std::string& text) {
        const std::string path = dir + "/keyedScript_" + name + ".mel";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    const std::string procs = KEYED_HEAD_PROCS;
    const std::string sculpt =
        "report(\"before\"); select -r head; MorvekSculpt -mode 1;"
        "viewStroke -steps 10 -0.5 -0.3 0.95 0.5 -0.3 0.95; viewStroke -steps 10 -0.5 -0.3 0.95 0.5 -0.3 0.95;"
        "setToolTo selectSuperContext; report(\"after\");\n";
    const std::string scene = dir + "/keyedScriptAt5.rzb";
    const std::string saved = shelltest::rezebatchOutput(
        "-interactive -plugin " + std::string(MORVEK_MODULE) + " -script " +
        script("save", std::string(kKeyedHead) + kKeyed + "file -rename \"" + scene + "\"; file -save;\n"));
    ASSERT_TRUE(std::ifstream(scene).good()) << saved;
    const std::string later = script("later",
                                     procs + "report(\"kept\"); print \"@frame7\\n\"; currentTime 7; "
                                             "report(\"seven\"); undo; report(\"undone\");\n");
    struct Row {
        const char* what;
        std::string args;
    } rows[] = {
        {"a deferred time change",
         "-script " + script("deferred", std::string(kKeyedHead) + kKeyed + sculpt + "evalDeferred \"currentTime 6\";\n")},
        {"an opened scene's evaluation", "-file " + scene + " -script " + script("opened", procs + sculpt)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string out = shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) + " " +
                                                           row.args + " -script " + later);
        std::map<std::string, std::string> r = shelltest::taggedReports(out);
        ASSERT_EQ(r.count("undone"), 1u) << out;
        EXPECT_NE(r["after"], r["before"]) << out;
        EXPECT_EQ(r["kept"], r["after"]) << out;
        const size_t frame7 = out.find("@frame7");
        ASSERT_NE(frame7, std::string::npos) << out;
        EXPECT_EQ(count(out.substr(0, frame7), "keyed tracks replace"), 0u) << out;
        EXPECT_EQ(count(out, ": at frame 7 the keyed tracks replace the sculpt no target holds; undo brings it back."), 1u)
            << out;
        EXPECT_NE(r["seven"], r["after"]) << out;
        EXPECT_EQ(r["undone"], r["after"]) << out;
    }
    for (const char* name : {"save", "later", "deferred", "opened"})
        std::remove((dir + "/keyedScript_" + name + ".mel").c_str());
    std::remove(scene.c_str());
}

// Levels after a tool session: a new level is added on top of the three and the top one deleted,
// on the node as the tool left it, in the scene saved and opened again, and on the keyed node. A
// level that cannot be deleted fails the command with the node's reason.
TEST(KeyedSculpt, LevelsAreAddedAndDeletedAfterAToolSession) {
    const std::string addAndDelete =
        "select -r $n; print(\"@added\" + $tag + \" \" + `MorvekSubdivs -newsubdiv` + \"\\n\"); levels($n, \"4\" + $tag);"
        "print(\"@deleted\" + $tag + \" \" + `MorvekSubdivs -delsubdiv` + \"\\n\"); levels($n, \"3\" + $tag);";
    std::map<std::string, std::string> r = headRun(
        "string $tag = \"Tool\";" + addAndDelete +
        "string $f = \"" + shelltest::tempDir() + "/keyedLevels.rzb\";"
        "file -rename $f; file -save; file -f -open $f; string $found[] = `ls -type MorvekND`;"
        "$n = $found[0]; $tag = \"Reopened\";" + addAndDelete + kKeyed + "$tag = \"Keyed\";" + addAndDelete +
        "sysFile -delete $f;");
    const std::string& out = r["output"];
    for (const char* tag : {"Tool", "Reopened", "Keyed"}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(r[std::string("added") + tag], " 1") << out;
        EXPECT_EQ(r[std::string("levels4") + tag], " 4") << out;
        EXPECT_EQ(r[std::string("deleted") + tag], " 1") << out;
        EXPECT_EQ(r[std::string("levels3") + tag], " 3") << out;
    }
    EXPECT_EQ(out.find("can not delete 0 subdivion level"), std::string::npos) << out;
}

// The keyed head saved at frame 18 and opened with -file, as the work window opens it: the scene
// stands at frame 18 when opened and still after the idle work that evaluates its nodes (the
// window reads the time after it), and the head shows frame 18.
TEST(KeyedSculpt, AnOpenedSceneStaysAtTheFrameItWasSavedAt) {
    const std::string file = shelltest::tempDir() + "/keyedAt18.rzb";
    std::map<std::string, std::string> saved =
        headRun(std::string(kKeyed) + "currentTime 18; report(\"saved\"); file -rename \"" + file + "\"; file -save;");
    ASSERT_EQ(saved.count("saved"), 1u) << saved["output"];
    const std::string time = "print(\"@time \" + `currentTime -q` + \"\\n\");";
    const std::string out = shelltest::rezebatchOutput(
        "-interactive -plugin " + std::string(MORVEK_MODULE) + " -file " + file + " -command '" + time +
        "' -command 'global proc report(string $tag) {" SHELLTEST_HEAD_REPORT_LINES "}" + time + "report(\"shown\");'");
    std::remove(file.c_str());
    std::map<std::string, std::string> opened = shelltest::taggedReports(out);
    ASSERT_EQ(opened.count("shown"), 1u) << out;
    EXPECT_EQ(out.find("@time 0"), std::string::npos) << out;
    EXPECT_EQ(opened["time"], " 18") << out;
    EXPECT_EQ(opened["shown"], saved["saved"]) << out;
}

// The keyed head opened with -file by a script that then moves the time or takes the sculpt tool,
// before the host is idle: the opened scene's idle work, which evaluates its nodes by a step to
// another frame and back, leaves the script's frame and tool as they are (it would have put the
// saved frame back and ended the tool, saying that a time change ended it), and the head, the
// tool put down, shows that frame's keys. With neither, the steps run and the scene stays at its
// saved frame.
TEST(KeyedSculpt, AScriptRunAfterAnOpenKeepsItsFrameAndItsTool) {
    const std::string file = shelltest::tempDir() + "/keyedOpenThenTool.rzb";
    std::map<std::string, std::string> saved = headRun(std::string(kKeyed) +
                                                       "currentTime 6; report(\"six\"); currentTime 18; "
                                                       "report(\"saved\"); file -rename \"" + file + "\"; file -save;");
    ASSERT_EQ(saved.count("six"), 1u) << saved["output"];
    const std::string state =
        "global proc report(string $tag) {" SHELLTEST_HEAD_REPORT_LINES "}"
        "print(\"@time \" + `currentTime -q` + \"\\n\"); print(\"@tool \" + `currentCtx` + \"\\n\");"
        "setToolTo selectSuperContext; report(\"shown\");";
    struct Row {
        const char* script;
        const char* time;
        const char* tool;
        const char* shows;
    } rows[] = {
        {"currentTime 6; select -r head; MorvekSculpt -mode 1;", " 6", " MorvekToolContext1", "six"},
        {"select -r head; MorvekSculpt -mode 1;", " 18", " MorvekToolContext1", "saved"},
        {"currentTime 6;", " 6", " selectSuperContext", "six"},
        {"print \"nothing\";", " 18", " selectSuperContext", "saved"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        const std::string out = shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) +
                                                           " -file " + file + " -command '" + row.script +
                                                           "' -command '" + state + "'");
        std::map<std::string, std::string> r = shelltest::taggedReports(out);
        EXPECT_EQ(r["time"], row.time) << out;
        EXPECT_EQ(r["tool"], row.tool) << out;
        EXPECT_EQ(r["shown"], saved[row.shows]) << out;
        EXPECT_EQ(out.find("The time change ended the tool"), std::string::npos) << out;
    }
    std::remove(file.c_str());
}

// The top level deleted after the tool was put down, on the drawn head and in the scene saved and
// opened again (with a tool session and a target load there), then the work area cleared and the
// head drawn: the clear and the draws work from the levels the head has left and nothing reads
// past their faces. The clear reaches every level: no base vertex stays moved, and both levels
// show the head as a node that was never sculpted shows it.
TEST(KeyedSculpt, AWorkAreaIsClearedAfterTheTopLevelIsDeletedOutsideTheTool) {
    const std::string deleteAndClear =
        "refresh -f; select -r $n; MorvekSubdivs -delsubdiv; levels($n, \"After\" + $tag);"
        "setAttr ($n + \".commnad\") 106; setAttr ($n + \".execute\") 1; refresh -f; print(\"@cleared\" + $tag + \" done\\n\");"
        "work($n, \"Cleared\" + $tag); shown($n, \"shown\" + $tag);";
    // The head shown at the two levels left, as on a head never sculpted.
    const std::string shown =
        "global proc shown(string $n, string $tag) {"
        "  select -r $n; MorvekSubdivs -outputLevel 0; refresh -f; report($tag + \"0\");"
        "  select -r $n; MorvekSubdivs -outputLevel 1; refresh -f; report($tag + \"1\"); }";
    std::map<std::string, std::string> r = headRun(
        shown +
        "select -r $n; MorvekTarget -nt; string $f = \"" + shelltest::tempDir() + "/clearedLevels.rzb\";"
        "file -rename $f; file -save; string $tag = \"Tool\";" + deleteAndClear +
        "file -f -open $f; string $found[] = `ls -type MorvekND`; $n = $found[0]; $tag = \"Reopened\";"
        "refresh -f; select -r head; MorvekSculpt -mode 1; setToolTo selectSuperContext;"
        "select -r $n; MorvekTarget -load 0;" + deleteAndClear + "sysFile -delete $f;"
        "file -f -new; polySphere -n head -r 1 -sx 16 -sy 12; $n = `Morvek -create -node head`;"
        "select -r $n; MorvekSubdivs -newsubdiv; MorvekSubdivs -newsubdiv; MorvekSubdivs -delsubdiv;"
        "shown($n, \"plain\");");
    const std::string& out = r["output"];
    ASSERT_EQ(r.count("plain1"), 1u) << out;
    for (const char* tag : {"Tool", "Reopened"}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(r[std::string("levelsAfter") + tag], " 2") << out;
        EXPECT_EQ(r[std::string("cleared") + tag], " done") << out;
        // Nothing moved at the base, and each level shows the unsculpted head.
        EXPECT_EQ(r[std::string("workCleared") + tag], " 0 0") << out;
        EXPECT_EQ(r[std::string("shown") + tag + "0"], r["plain0"]) << out;
        EXPECT_EQ(r[std::string("shown") + tag + "1"], r["plain1"]) << out;
    }
    EXPECT_EQ(out.find("heap-buffer-overflow"), std::string::npos) << out;
}

// The keyed head shown at its base level, its NEUTRAL and its target 0 deleted: the target that
// then plays is loaded over the levels made again, and a clear after it rebuilds the sculpt's
// octree over the level the mesh stands at, reading that level's face mask, not the base's.
TEST(KeyedSculpt, AClearAfterTargetsLeaveAHeadShownAtItsBaseReadsTheMaskOfItsLevel) {
    std::map<std::string, std::string> r = headRun(
        std::string(kKeyed) +
        "select -r $n; MorvekSubdivs -outputLevel 0; refresh -f; MorvekNeutral -d; refresh -f;"
        "select -r $n; MorvekTarget -d 0; refresh -f;"
        "setAttr ($n + \".commnad\") 106; setAttr ($n + \".execute\") 1; refresh -f; work($n, \"cleared\");"
        "select -r $n; MorvekSubdivs -outputLevel 2; refresh -f; report(\"finest\");");
    const std::string& out = r["output"];
    EXPECT_EQ(out.find("heap-buffer-overflow"), std::string::npos) << out;
    ASSERT_EQ(r.count("finest"), 1u) << out;
    EXPECT_EQ(r["workcleared"], " 0 0") << out;
}
