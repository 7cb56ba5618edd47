// The README's commands as a user runs them, from a folder of their own and with a home folder of
// their own: the launcher's lines, the MEL blocks of "Using Dorvanta" in order (the script the
// launcher's second line runs), the scene they saved opened in a new process, undo then redo of a
// stroke, and the painting and own-mesh examples from the project's folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <reze/MImage.h>
#include <reze/MString.h>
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

struct Readme : ::testing::Test {
    const std::string readme = readFile(std::string(MORVEK_SOURCE_DIR) + "/README.md");
    const std::string dir = shelltest::tempDir() + "/readme";
    // Where the README's MEL writes its files: a folder in the user's home folder.
    const std::string files = dir + "/dorvanta/";
    // The MEL of "Using Dorvanta".
    std::vector<std::string> mel() { return shownLines(readme, "## Using Dorvanta", "### The work window"); }
    // A line of the README that starts with scripts/rezebatch, run in the test's folder (or the one
    // given), with the test's folder as the home folder and none of the plug-in's paths set: what
    // it printed, then "exit" and its status.
    std::string launch(const std::string& line, const std::string& from = std::string()) {
        const std::string build = std::string(REZEBATCH).substr(0, std::string(REZEBATCH).rfind("/host/"));
        return shelltest::shellOutput("mkdir -p '" + dir + "' && cd '" + (from.empty() ? dir : from) +
                                      "' && env -u XBMLANGPATH -u REZE_SCRIPT_PATH HOME='" + dir + "' BUILD='" + build + "' " +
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
    std::string printed;
    for (const std::string& line : launches) {
        SCOPED_TRACE(line);
        const std::string out = launch(line);
        printed += out;
        EXPECT_NE(out.find("\nexit 0\n"), std::string::npos) << out;
        for (const char* fault : {"Cannot find procedure", "not found", "// Error"})
            EXPECT_EQ(out.find(fault), std::string::npos) << fault << "\n" << out;
    }
    for (const char* file : {"head.ma", "head.mb", "head_normals.png", "head_displacement.png"})
        EXPECT_TRUE(std::ifstream(files + file).good()) << file;
    // Each bake names the file it wrote in full.
    for (const char* file : {"head_normals.png", "head_displacement.png"})
        EXPECT_NE(printed.find(std::string("Morvek Bake: wrote ") + files + file + "\n"), std::string::npos) << printed;
    // No file of the README's MEL goes to a fixed folder of the machine.
    for (const std::string& l : mel()) EXPECT_EQ(l.find("/tmp"), std::string::npos) << l;

    // The reopened scene: pose 0 holds the rest, empty, and pose 1 the correction sculpted with the
    // jaw open (a new node has 6 poses); the track grows the sculpt from the NEUTRAL at frame 0 to
    // target 0 at frame 12, so the face sinks further at each of frames 0, 6 and 12 (the pull brush
    // sinks).
    const std::string out = launch(
        "scripts/rezebatch -file " + files + "head.mb -command '"
        "string $n[] = `ls -type MorvekND`; select -r $n[0];"
        "print (\"levels \" + `MorvekSubdivs -q -total` + \" neutral empty \" + `MorvekNeutral -q -iszero`"
        " + \" target empty \" + `MorvekTarget -q -iszero 0` + \" poses \" + `MorvekPose -q -total`"
        " + \" pose 0 empty \" + `MorvekPose -q -iszero 0` + \" pose 1 empty \" + `MorvekPose -q -iszero 1` + \"\\n\");"
        "int $count = `polyEvaluate -v head`;"
        "for ($t in {0, 6, 12}) { currentTime $t; float $sum = 0;"
        " float $p[] = `getAttr (\"head.vt[0:\" + ($count - 1) + \"]\")`;"
        " for ($i = 0; $i + 2 < size($p); $i += 3) $sum += sqrt($p[$i] * $p[$i] + $p[$i + 1] * $p[$i + 1] + $p[$i + 2] * $p[$i + 2]);"
        " print (\"frame \" + $t + \" radius \" + ($sum / $count) + \"\\n\"); }'");
    EXPECT_NE(out.find("levels 3 neutral empty 0 target empty 0 poses 6 pose 0 empty 1 pose 1 empty 0\n"),
              std::string::npos)
        << out;
    double radius[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const std::string label = "frame " + std::to_string(k * 6) + " radius ";
        const size_t at = out.find(label);
        ASSERT_NE(at, std::string::npos) << label << "\n" << out;
        radius[k] = std::atof(out.c_str() + at + label.size());
    }
    EXPECT_GT(radius[0], radius[1]) << out;
    EXPECT_GT(radius[1], radius[2]) << out;

    // Any extension holds either type of scene.
    const std::string other = launch(
        "scripts/rezebatch -command 'polySphere -n ball; Morvek -create -node ball;"
        " file -rename \"" + files + "ball.scene\"; file -save -type \"rezeAscii\";"
        " file -f -open \"" + files + "ball.scene\"; print (\"nodes \" + size(`ls -type MorvekND`) + \"\\n\");'");
    EXPECT_NE(other.find("nodes 1\n"), std::string::npos) << other;
    EXPECT_NE(other.find("\nexit 0\n"), std::string::npos) << other;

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

// "The first hour in the window" after the interactive example's own script, with a drag of the
// move brush for the hand's: its lines store, key and save, and the sculpt tool takes up again
// where it says so. The saved scene opens with the target and both keys.
TEST_F(Readme, FirstHourInTheWindowRunsAsWritten) {
    std::system(("rm -rf '" + dir + "'; mkdir -p '" + dir + "'").c_str());
    std::vector<std::string> lines = {"viewStroke -steps 20 -0.3 0.25 0.93 0.3 0.25 0.93;"};
    for (const std::string& l : shownLines(readme, "### The first hour in the window", "### Painting"))
        lines.push_back(l);
    lines.push_back("print (\"tool \" + `currentCtx` + \"\\n\");");
    lines.push_back("select -r head; MorvekSculpt -mode 0;");
    lines.push_back("print (\"tool \" + `currentCtx` + \"\\n\");");
    writeScript("firsthour.mel", lines);
    const std::string examples = std::string(MORVEK_SOURCE_DIR) + "/examples/";
    const std::string out = launch("scripts/rezebatch -interactive -strict -script " + examples +
                                   "demo_common.mel -script " + examples + "interactive.mel -script firsthour.mel");
    EXPECT_NE(out.find("\nexit 0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("// Error"), std::string::npos) << out;
    EXPECT_NE(out.find("tool selectSuperContext\ntool MorvekToolContext1\n"), std::string::npos) << out;

    const std::string reopened = launch(
        "scripts/rezebatch -file " + files + "sculpt.mb -command '"
        "string $n[] = `ls -type MorvekND`; select -r $n[0];"
        "print (\"target empty \" + `MorvekTarget -q -iszero 0` + \" keys \" + `keyframe -q -keyframeCount ($n[0] + \".subTracks[0]\")` + \"\\n\");'");
    EXPECT_NE(reopened.find("target empty 0 keys 2\n"), std::string::npos) << reopened;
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

using shelltest::pixelsStandingOut;

// "Painting" then "Your own mesh", in one process from the project's folder (their examples name
// files under examples/): the vertex colours show blue in the view's picture; the texture stroke
// lands red in the texture's file, while the copy kept beside it stays grey; the bunny takes a
// node, a level and a stroke that moves it. Last, a mesh without UVs is refused with the README's
// words. A suite of its own, so that it runs beside the others.
using ReadmeExamples = Readme;
TEST_F(ReadmeExamples, PaintingAndYourOwnMeshRunAsWritten) {
    std::system(("rm -rf '" + dir + "'; mkdir -p '" + dir + "'").c_str());
    writeScript("ownmesh.mel", shownLines(readme, "### Your own mesh", "## What it does not do"));
    writeScript("painting.mel", shownLines(readme, "### Painting", "### Your own mesh"));
    writeScript("bare.obj", {"v 0 0 0", "v 1 0 0", "v 1 1 0", "v 0 1 0", "f 1 2 3 4"});
    const std::string moved =
        " -command 'setAttr ($bunny + \".commnad\") 105; setAttr ($bunny + \".execute0\") 1;"
        " float $p[] = `getAttr ($bunny + \".param2\")`; int $m = 0;"
        " for ($i = 0; $i + 2 < size($p); $i += 4) if (abs($p[$i]) + abs($p[$i + 1]) + abs($p[$i + 2]) > 0.0001) $m++;"
        " print (\"moved \" + $m + \"\\n\");'";
    const std::string out =
        launch("scripts/rezebatch -interactive -script " + dir + "/painting.mel -script " + dir + "/ownmesh.mel" +
                   moved + " -command 'file -f -new; file -import \"" + dir +
                   "/bare.obj\"; catch(`Morvek -create -node bare`);'",
               MORVEK_SOURCE_DIR);
    EXPECT_NE(out.find("\nexit 0\n"), std::string::npos) << out;
    for (const char* fault : {"Cannot find procedure", "not found", "nothing to paint"})
        EXPECT_EQ(out.find(fault), std::string::npos) << fault << "\n" << out;
    const std::string refusal = "Morvek: bareShape has no UVs: give it a UV set first.";
    const size_t error = out.find("// Error: ");
    ASSERT_NE(error, std::string::npos) << out;
    EXPECT_EQ(out.substr(error + 10, refusal.size() + 1), refusal + "\n") << out;
    EXPECT_EQ(out.find("// Error: ", error + 1), std::string::npos) << out;
    EXPECT_NE(readme.find("has no UVs: give it a UV set first."), std::string::npos);
    const size_t at = out.find("moved ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_GT(std::atoi(out.c_str() + at + 6), 50) << out;

    EXPECT_GT(pixelsStandingOut(files + "ball_colours.png", 2), 5000) << out;
    EXPECT_GT(pixelsStandingOut(files + "ball_colour.png", 0), 2000) << out;
    EXPECT_EQ(pixelsStandingOut(files + "ball_colour_orig.png", 0), 0) << out;
}

}  // namespace
