// The README's commands as a user runs them, from a folder of their own: the launcher's lines, the
// MEL blocks of "Using Dorvanta" in order (the script the launcher's second line runs), the scene
// they saved opened in a new process, and undo then redo of a stroke.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "plugin/tests/ShellFixture.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The README's indented lines between two headings, without their indent.
std::vector<std::string> shownLines(const std::string& readme, const std::string& from, const std::string& to) {
    const size_t a = readme.find(from), b = readme.find(to, a);
    std::vector<std::string> lines;
    std::istringstream in(readme.substr(a, b - a));
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 4, "    ") == 0) lines.push_back(line.substr(4));
    return lines;
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

struct Readme : ::testing::Test {
    const std::string readme = readFile(std::string(MORVEK_SOURCE_DIR) + "/README.md");
    const std::string dir = shelltest::tempDir() + "/readme";
    // The MEL of "Using Dorvanta", its files under the test's folder instead of /tmp.
    std::vector<std::string> mel() {
        std::vector<std::string> lines;
        for (const std::string& l : shownLines(readme, "## Using Dorvanta", "### The work window"))
            lines.push_back(replaced(l, "/tmp/", dir + "/"));
        return lines;
    }
    // A line of the README that starts with scripts/rezebatch, run in the test's folder with none
    // of the plug-in's paths set: what it printed, then "exit" and its status.
    std::string launch(const std::string& line) {
        const std::string build = std::string(REZEBATCH).substr(0, std::string(REZEBATCH).rfind("/host/"));
        return shelltest::shellOutput("mkdir -p '" + dir + "' && cd '" + dir +
                                      "' && env -u XBMLANGPATH -u REZE_SCRIPT_PATH BUILD='" + build + "' " +
                                      MORVEK_SOURCE_DIR + "/" + line + " 2>&1; echo \"exit $?\"");
    }
    void writeScript(const std::string& name, const std::vector<std::string>& lines) {
        std::ofstream out(dir + "/" + name);
        for (const std::string& l : lines) out << l << "\n";
    }
};

// Both launcher lines of the first screen run from another folder: the plug-in finds its icons,
// patterns and procedures; the second runs the README's MEL, which sculpts, stores, keys, bakes
// and saves. The saved scene, opened at the start of a new process, holds all of it.
TEST_F(Readme, EveryCommandShownRunsAsWritten) {
    std::system(("rm -rf '" + dir + "'; mkdir -p '" + dir + "'").c_str());
    writeScript("sculpt.mel", mel());
    std::vector<std::string> launches;
    for (const std::string& l : shownLines(readme, "## Two commands", "## What the demo shows"))
        if (l.compare(0, 18, "scripts/rezebatch ") == 0) launches.push_back(l);
    ASSERT_EQ(launches.size(), 2u);
    for (const std::string& line : launches) {
        SCOPED_TRACE(line);
        const std::string out = launch(line);
        EXPECT_NE(out.find("\nexit 0\n"), std::string::npos) << out;
        for (const char* fault : {"Cannot find procedure", "not found", "// Error"})
            EXPECT_EQ(out.find(fault), std::string::npos) << fault << "\n" << out;
    }
    for (const char* file : {"head.ma", "head.mb", "head_normals.png", "head_displacement.png"})
        EXPECT_TRUE(std::ifstream(dir + "/" + file).good()) << file;

    const std::string out = launch(
        "scripts/rezebatch -file " + dir + "/head.mb -command '"
        "string $n[] = `ls -type MorvekND`; select -r $n[0];"
        "print (\"levels \" + `MorvekSubdivs -q -total` + \" neutral empty \" + `MorvekNeutral -q -iszero`"
        " + \" target empty \" + `MorvekTarget -q -iszero 0` + \" pose empty \" + `MorvekPose -q -iszero 0` + \"\\n\");'");
    EXPECT_NE(out.find("levels 3 neutral empty 0 target empty 0 pose empty 0\n"), std::string::npos) << out;

    // The NEUTRAL: until it is made, a target's store only warns; MorvekNeutral -load 0 makes it (on
    // a node that has evaluated).
    const std::string neutral = launch(
        "scripts/rezebatch -interactive -command 'polySphere -n ball; string $n = `Morvek -create -node ball`;"
        " getAttr ($n + \".outputGeom\"); select -r $n;"
        " print (\"empty \" + `MorvekNeutral -q -iszero` + \"\\n\"); MorvekTarget -load 0; MorvekNeutral -load 0;"
        " print (\"empty \" + `MorvekNeutral -q -iszero` + \"\\n\"); MorvekTarget -load 0;'");
    const std::string warning = "// Warning: MorvekNode2: you need to create NEUTRAL first.";
    const size_t first = neutral.find("empty 1\n"), warned = neutral.find(warning), made = neutral.find("empty 0\n");
    EXPECT_LT(first, warned) << neutral;
    EXPECT_LT(warned, made) << neutral;
    EXPECT_NE(made, std::string::npos) << neutral;
    EXPECT_EQ(neutral.find(warning, warned + 1), std::string::npos) << neutral;
}

// Undo then redo of a stroke leaves the stroke undone, and the redo says so with a warning.
TEST_F(Readme, RedoOfAStrokeWarnsThatItStaysUndone) {
    std::system(("mkdir -p '" + dir + "'").c_str());
    // The README up to its strokes, the pen stroke last.
    std::vector<std::string> lines;
    for (const std::string& l : mel()) {
        lines.push_back(l);
        if (l.compare(0, 19, "viewStroke -tablet ") == 0) break;
    }
    writeScript("strokes.mel", lines);
    const std::string moved =
        " -command 'setAttr ($node + \".commnad\") 105; setAttr ($node + \".execute0\") 1;"
        " float $p[] = `getAttr ($node + \".param2\")`; int $m = 0;"
        " for ($i = 0; $i + 2 < size($p); $i += 4) if (abs($p[$i]) + abs($p[$i + 1]) + abs($p[$i + 2]) > 0.0001) $m++;"
        " print (\"moved \" + $m + \"\\n\");'";
    const std::string both = launch("scripts/rezebatch -interactive -strict -script strokes.mel" + moved);
    const std::string redone =
        launch("scripts/rezebatch -interactive -strict -script strokes.mel -command 'undo; redo'" + moved);
    EXPECT_NE(redone.find("// Undo: MorvekStroke\n"), std::string::npos) << redone;
    EXPECT_NE(redone.find("// Redo: MorvekStroke\n"), std::string::npos) << redone;
    const size_t warning = redone.find("// Warning: ");
    ASSERT_NE(warning, std::string::npos) << redone;
    EXPECT_NE(redone.substr(warning, redone.find('\n', warning) - warning).find("stroke is not applied again"),
              std::string::npos)
        << redone;
    const size_t a = both.find("moved "), b = redone.find("moved ");
    ASSERT_NE(a, std::string::npos) << both;
    ASSERT_NE(b, std::string::npos) << redone;
    const int movedByBoth = std::atoi(both.c_str() + a + 6), movedAfterRedo = std::atoi(redone.c_str() + b + 6);
    EXPECT_GT(movedAfterRedo, 0);
    EXPECT_LT(movedAfterRedo, movedByBoth);
}

}  // namespace
