// The MEL subset: syntax, variables, procedures, control flow, built-ins, errors and the journal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "testing/HostSession.h"

using reze::testing::HostSession;
using reze::testing::Line;

namespace {

std::string run(HostSession& s, const std::string& mel) {
    std::string r;
    EXPECT_TRUE(s.mel(mel, &r)) << mel << "\n" << s.lastError();
    return r;
}

TEST(MelTest, ExpressionsAndVariables) {
    HostSession s;
    struct Case { const char* mel; const char* want; };
    const Case cases[] = {
        {"int $a = 7; int $b = 2; $a / $b", "3"},
        {"float $f = 7; $f / 2", "3.5"},
        {"string $s = \"jaw_\" + 2 + \"to\" + 5; $s", "jaw_2to5"},
        {"int $i = 3; $i += 4; $i * 2 - 1", "13"},
        // A string grown by +=: the statement's value is the whole string, numbers join as text,
        // and a global grows as a local does.
        {"string $r = \"@\"; for ($k = 0; $k < 3; $k++) $r += \" \" + $k * 1.5; $r += 7", "@ 0 1.5 37"},
        {"global string $gGrown = \"a\"; $gGrown += \"b\"; $gGrown += \"c\"; $gGrown", "abc"},
        {"(1 < 2) && !(3 == 4)", "1"},
        {"\"abc\" == \"abc\"", "1"},
        {"int $x[]; $x[3] = 5; size($x)", "4"},
        // size() of a variable: a string's length, and an array's as a loop's bound.
        {"string $w = \"abcd\"; size($w)", "4"},
        {"float $p[] = {1.5, 2, 3}; float $t = 0; for ($i = 0; $i < size($p); $i++) $t += $p[$i]; $t", "6.5"},
        {"string $l[] = {\"a\", \"b\", \"c\"}; $l[1]", "b"},
        {"vector $v = <<1, 2, 3>>; $v * <<1, 1, 1>>", "6"},
        {"int $n = 0; $n++; ++$n; $n", "2"},
        {"1 ? \"yes\" : \"no\"", "yes"},
        {"(int)2.9", "2"},
    };
    for (auto& c : cases) EXPECT_EQ(run(s, c.mel), c.want) << c.mel;
}

TEST(MelTest, ControlFlowAndProcedures) {
    HostSession s;
    run(s, "global proc int addUp(int $n) { int $t = 0; for ($i = 1; $i <= $n; $i++) { if ($i == 3) continue; $t += $i; } return $t; }");
    EXPECT_EQ(run(s, "addUp(5)"), "12");
    EXPECT_EQ(run(s, "addUp 4"), "7");
    run(s, "global proc string joinAll(string $parts[]) { string $r; for ($p in $parts) $r += $p; return $r; }");
    EXPECT_EQ(run(s, "joinAll({\"x\", \"y\"})"), "xy");
    EXPECT_EQ(run(s, "int $k = 0; while (1) { $k++; if ($k > 4) break; } $k"), "5");
    EXPECT_EQ(run(s, "string $w = \"b\"; string $o; switch ($w) { case \"a\": $o = \"A\"; break; case \"b\": $o = \"B\"; break; default: $o = \"?\"; } $o"), "B");
    // Globals keep their value across runs; back quotes run a command for its result.
    run(s, "global int $counter = 41;");
    EXPECT_EQ(run(s, "global int $counter; $counter + 1"), "42");
    EXPECT_EQ(run(s, "string $t = `whatIs addUp`; $t"), "Mel procedure entered interactively.");
}

// Arrays reach a procedure by reference, so what it appends or changes is the caller's; scalars
// and array elements are copies.
TEST(MelTest, ArraysArePassedByReferenceAndScalarsByValue) {
    HostSession s;
    run(s, "global proc grow(string $a[]) { $a[size($a)] = \"x\"; }");
    run(s, "global proc bump(int $n, float $f[]) { $n++; $f[0] = $f[0] + 1; }");
    run(s, "global proc growThenFail(int $a[]) { $a[size($a)] = 7; error \"stop\"; }");
    struct Case {
        const char* mel;
        const char* want;
    } cases[] = {
        {"string $b[]; grow($b); size($b)", "1"},
        {"string $b[] = {\"a\"}; grow $b; grow($b); $b[0] + $b[1] + $b[2]", "axx"},
        {"int $n = 1; float $f[] = {1.5}; bump($n, $f); $n + \":\" + $f[0]", "1:2.5"},
        // An element or a literal is a value: nothing comes back.
        {"string $b[] = {\"a\"}; grow({$b[0]}); size($b)", "1"},
        {"int $i[]; catchQuiet(growThenFail($i)); size($i)", "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(s, c.mel), c.want) << c.mel;
    // A global array passed on is the global itself.
    run(s, "global string $gList[]; grow($gList); grow($gList);");
    EXPECT_EQ(run(s, "global string $gList[]; size($gList)"), "2");
}

// A procedure in function form takes blanks before its parenthesis inside an expression, as it
// does as a statement.
TEST(MelTest, FunctionFormTakesBlanksBeforeTheParenthesis) {
    HostSession s;
    run(s, "global proc int twice(int $x) { return 2 * $x; }");
    EXPECT_EQ(run(s, "int $x = eval (\"1+1\"); $x"), "2");
    EXPECT_EQ(run(s, "int $y = twice  (4) + twice\t(1); $y"), "10");
    EXPECT_EQ(run(s, "string $t = size (\"abc\") + \"!\"; $t"), "3!");
    // A bare word that no parenthesis follows stays a word.
    EXPECT_EQ(run(s, "string $w = plain; $w"), "plain");
}

// warning and error print any text: a value that starts with '-' and a letter is no flag, and
// nothing after the first value is one.
TEST(MelTest, WarningAndErrorPrintTextThatLooksLikeAFlag) {
    HostSession s;
    s.clearJournal();
    run(s, "warning (\"-abc def\"); warning \"a\" \"-sl\"; warning -sl 1 \"line\"");
    const auto warnings = s.lines(Line::kWarning);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "-abc def");
    EXPECT_EQ(warnings[1], "a-sl");
    EXPECT_EQ(warnings[2], "line");
    EXPECT_FALSE(s.mel("error (\"-abc def\")"));
    EXPECT_EQ(s.lastError(), "-abc def");
    EXPECT_FALSE(s.mel("warning -sl"));  // the flag's value is missing
}

TEST(MelTest, StringHelpersAndCatch) {
    HostSession s;
    EXPECT_EQ(run(s, "string $parts[]; int $n = tokenize(\"a b,c\", \" ,\", $parts); $n + \":\" + $parts[2]"), "3:c");
    EXPECT_EQ(run(s, "substitute \"o\" \"foo\" \"0\""), "f0o");
    EXPECT_EQ(run(s, "match \"[0-9]+\" \"level12x\""), "12");
    EXPECT_EQ(run(s, "substring(\"Dorvanta\", 2, 4)"), "orv");
    EXPECT_EQ(run(s, "stringArrayContains(\"b\", {\"a\", \"b\"})"), "1");
    EXPECT_EQ(run(s, "catchQuiet(noSuchProc())"), "1");
    EXPECT_EQ(run(s, "catch(size(\"abc\"))"), "0");
}

TEST(MelTest, ProceduresComeFromScriptsOnTheScriptPath) {
    std::string dir = ::testing::TempDir() + "mel_scripts";
    std::string mk = "mkdir -p " + dir;
    ASSERT_EQ(std::system(mk.c_str()), 0);
    FILE* f = std::fopen((dir + "/demoAutoProc.mel").c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("global proc int demoAutoProc(int $x) { return helperLater($x) + 1; }\n"
               "global proc int helperLater(int $x) { return $x * 10; }\n", f);
    std::fclose(f);
    setenv("REZE_SCRIPT_PATH", dir.c_str(), 1);
    HostSession s;
    EXPECT_EQ(run(s, "whatIs demoAutoProc"), "Script found in: " + dir + "/demoAutoProc.mel");
    EXPECT_EQ(run(s, "demoAutoProc(4)"), "41");
    EXPECT_EQ(run(s, "whatIs helperLater"), "Mel procedure found in: " + dir + "/demoAutoProc.mel");
    unsetenv("REZE_SCRIPT_PATH");
}

TEST(MelTest, WhatIsAndUnknownNames) {
    HostSession s;
    EXPECT_EQ(run(s, "whatIs \"noSuchThing\""), "Unknown");
    EXPECT_EQ(run(s, "whatIs createNode"), "Command");
    s.clearJournal();
    EXPECT_FALSE(s.mel("noSuchCommand 1 2"));
    EXPECT_EQ(s.lastError(), "Cannot find procedure \"noSuchCommand\".");
    EXPECT_FALSE(s.mel("noSuchProc(1)"));
    // error fails the script; what follows it does not run
    EXPECT_FALSE(s.mel("print \"before\"; error \"stop here\"; print \"after\";"));
    EXPECT_EQ(s.lastError(), "stop here");
    EXPECT_TRUE(s.saw(Line::kPrint, "before"));
    EXPECT_FALSE(s.saw(Line::kPrint, "after"));
    EXPECT_FALSE(s.mel(std::string(5000, '(') + "1" + std::string(5000, ')')));
    EXPECT_NE(s.lastError().find("nests too deep"), std::string::npos);
    EXPECT_FALSE(s.mel("int $big[]; $big[2000000000] = 1;"));
    EXPECT_NE(s.lastError().find("out of range"), std::string::npos);
    EXPECT_FALSE(s.mel("int $q = ;"));
    EXPECT_NE(s.lastError().find("Syntax error"), std::string::npos);
}

TEST(MelTest, JournalHoldsEveryExecutedStringAndMessage) {
    HostSession s;
    s.clearJournal();
    run(s, "warning \"careful\"; print(\"x\\n\")");
    auto j = s.journal();
    ASSERT_EQ(j.size(), 3u);
    EXPECT_EQ(j[0].kind, Line::kMel);
    EXPECT_EQ(j[0].text, "warning \"careful\"; print(\"x\\n\")");
    EXPECT_EQ(j[1].kind, Line::kWarning);
    EXPECT_EQ(j[1].text, "careful");
    EXPECT_EQ(j[2].kind, Line::kPrint);
    EXPECT_EQ(j[2].text, "x\n");
}

TEST(MelTest, EnvironmentAndDirectories) {
    HostSession s;
    setenv("REZE_MEL_TEST_VAR", "value 1", 1);
    EXPECT_EQ(run(s, "getenv \"REZE_MEL_TEST_VAR\""), "value 1");
    EXPECT_EQ(run(s, "getenv \"REZE_MEL_TEST_UNSET\""), "");
    for (const char* f : {"-userTmpDir", "-userBitmapsDir", "-userScriptDir", "-userPrefDir"}) {
        std::string d = run(s, std::string("internalVar ") + f);
        ASSERT_FALSE(d.empty());
        EXPECT_EQ(d.back(), '/') << f;
    }
}

TEST(MelTest, DialogsAndProgressInBatch) {
    HostSession s;
    EXPECT_EQ(run(s, "confirmDialog -title \"Dorvanta\" -message \"Go?\" -button \"Yes\" -button \"No\" -defaultButton \"Yes\" -cancelButton \"No\" -dismissString \"No\""), "Yes");
    s.answerDialogs({"No"});
    EXPECT_EQ(run(s, "confirmDialog -title \"Dorvanta\" -button \"Yes\" -button \"No\" -defaultButton \"Yes\""), "No");
    run(s, "progressWindow -title \"Dorvanta\" -progress 0 -status \"working\" -isInterruptable true");
    EXPECT_EQ(run(s, "progressWindow -query -isCancelled"), "0");
    run(s, "progressWindow -endProgress");
    // UI commands do nothing in batch and say that no window exists.
    EXPECT_EQ(run(s, "window -exists \"myWin\""), "0");
    run(s, "window -title \"x\" myWin; showWindow myWin; deleteUI myWin;");
    run(s, "timeControl -e -endScrub $gPlayBackSlider;");   // a global of the host's own interface
}

}  // namespace

namespace {

TEST(MelNodes, CreateNodeOfAShapeMakesItsTransformAndUndoRemovesBoth) {
    HostSession s;
    EXPECT_EQ(run(s, "createNode mesh -n bodyShape"), "bodyShape");
    std::vector<std::string> xf;
    ASSERT_TRUE(s.melArray("ls -type transform \"polySurface*\"", xf));
    ASSERT_EQ(xf.size(), 1u);
    EXPECT_EQ(run(s, "createNode transform -n kid -p " + xf[0]), "kid");
    run(s, "delete " + xf[0]);   // with everything below it
    EXPECT_EQ(run(s, "objExists kid"), "0");
    EXPECT_EQ(run(s, "objExists bodyShape"), "0");
    run(s, "undo");
    EXPECT_EQ(run(s, "objExists kid"), "1");
    EXPECT_EQ(run(s, "objExists bodyShape"), "1");
    run(s, "undo; undo");
    EXPECT_EQ(run(s, "objExists bodyShape"), "0");
    EXPECT_EQ(run(s, "objExists " + xf[0]), "0");
    EXPECT_FALSE(s.mel("createNode noSuchType"));
    EXPECT_FALSE(s.mel("createNode transform -p nobody"));
}

}  // namespace
