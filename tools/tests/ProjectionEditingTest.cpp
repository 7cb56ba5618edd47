// Projection editing as a user drives it, end to end in rezebatch with the module loaded: the
// brush mode kept while the projected pattern is edited comes back when editing ends, and a paint
// mode chosen while editing stays chosen; the projected pattern mode chosen again, in a strict
// run, shows no error and leaves the stencil connected; a warp drag that starts off the stencil's
// frame changes nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include "plugin/tests/ShellFixture.h"

namespace {

const char* const kScript =
    "polySphere -n head; string $nd = `Morvek -create -node head`; select -r head; MorvekSculpt -mode 1;"
    "global proc report(string $nd, string $when) {"
    "  print ($when + \" \" + `getAttr ($nd + \".sculptMode\")` + \"\\n\"); }"
    "report($nd, \"sculpting\");"
    "MorvekToolContext -e -selpattern 0 `currentCtx`; MorvekToolContext -e -patternMode 1 `currentCtx`;"
    "viewStroke -0.5 0 1 0.5 0 1;"
    "MorvekToolContext -e -projEditMush true `currentCtx`; report($nd, \"editing\");"
    "MorvekToolContext -e -projEditMush false `currentCtx`; report($nd, \"edited\");"
    // A paint mode chosen while editing ends the editing and is the mode that stays.
    "MorvekToolContext -e -projEditMush true `currentCtx`;"
    "MorvekToolContext -e -brushMode 12 `currentCtx`; report($nd, \"chosen\");"
    "string $ctx = `currentCtx`;"
    "print (\"still editing \" + `MorvekToolContext -q -projEditMush $ctx` + \"\\n\");";

}  // namespace

TEST(ProjectionEditing, TheBrushModeKeptWhileEditingComesBack) {
    const std::string out = shelltest::rezebatchOutput(std::string("-interactive -plugin ") + MORVEK_MODULE +
                                                       " -command '" + kScript + "'");
    for (const char* line : {"sculpting 8\n", "editing 0\n", "edited 8\n", "chosen 12\n", "still editing 0\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

// Pattern mode 1 chosen twice, and again after mode 0: the node's stencil reaches the locator
// every time without an error, so a strict run goes on; the connection is there at the end
// (disconnecting it succeeds).
TEST(ProjectionEditing, ChoosingTheProjectedPatternAgainIsNoErrorInAStrictRun) {
    const std::string out = shelltest::rezebatchOutput(
        std::string("-strict -interactive -plugin ") + MORVEK_MODULE +
        " -command 'polySphere -n head; string $nd = `Morvek -create -node head`; select -r head;"
        " MorvekSculpt -mode 1; MorvekToolContext -e -selpattern 0 `currentCtx`;"
        " MorvekToolContext -e -patternMode 1 `currentCtx`; MorvekToolContext -e -patternMode 1 `currentCtx`;"
        " MorvekToolContext -e -patternMode 0 `currentCtx`; MorvekToolContext -e -patternMode 1 `currentCtx`'"
        " -command 'disconnectAttr MorvekND1.stencilCbk morvekStencilShape1.callback; print \"went on\\n\"'");
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_NE(out.find("went on\n"), std::string::npos) << out;
}

// A warp undone, then a drag that starts on the sphere but off the stencil's frame and is undone:
// a push stroke through the stencil moves the sphere as the same stroke did before any warp. The
// drag off the frame once ended by copying in the grid of the undone warp, which no undo took
// back. (Ending the editing bakes the unwarped grid into the pattern, which may move a sample by a
// texel: the two strokes agree within half a percent; the warp came back as several percent.)
TEST(ProjectionEditing, ADragOffTheFrameBringsNoUndoneWarpBack) {
    const std::string script =
        "global proc float[] sculpted(string $node) {"
        "  setAttr ($node + \".commnad\") 4; setAttr ($node + \".execute\") 1;"
        "  string $all[] = `ls -type mesh`; string $m = $all[size($all) - 1];"
        "  int $n[] = `polyEvaluate -v $m`; return `getAttr ($m + \".vt[0:\" + ($n[0] - 1) + \"]\")`; }"
        // A push stroke through the stencil, reported as \"@TAG moved sum\", then taken back.
        "global proc push(string $n, string $tag) {"
        "  float $before[] = sculpted($n); viewStroke -steps 10 -0.3 0.02 0.95 0.3 0.02 0.95;"
        "  float $after[] = sculpted($n); int $moved = 0; float $sum = 0;"
        "  for ($i = 0; $i < size($before); $i += 3) {"
        "    float $e = abs($after[$i] - $before[$i]) + abs($after[$i + 1] - $before[$i + 1])"
        "      + abs($after[$i + 2] - $before[$i + 2]);"
        "    if ($e > 0.00001) $moved++; $sum += $e; }"
        "  print (\"@\" + $tag + \" \" + $moved + \" \" + $sum + \"\\n\");"
        "  setAttr ($n + \".commnad\") 6; setAttr ($n + \".execute\") 1000; }"
        "setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0;"
        "polySphere -n head -r 1 -sx 16 -sy 12; string $n = `Morvek -create -node head`;"
        "select -r head; MorvekSubdivs -newsubdiv;"
        "select -r head; MorvekSculpt -mode 1; MorvekToolContext -edit -brushMode 8 MorvekToolContext1;"
        "setAttr ($n + \".toolSize[8]\") 0.1; setAttr ($n + \".paintPressMult[8]\") 0.5;"
        "setAttr ($n + \".toolSize[0]\") 0.1; setAttr ($n + \".projectiveSize\") 0.3 0.3;"
        "MorvekToolContext -e -selpattern 0 MorvekToolContext1; MorvekToolContext -e -patternMode 1 MorvekToolContext1;"
        // The stencil put down in the middle of the view (that press's stroke taken back).
        "viewStroke -steps 2 0 0 1 0.01 0 1; undo;"
        "push($n, \"unwarped\");"
        "MorvekToolContext -e -projEditMush true MorvekToolContext1;"
        "viewStroke -steps 4 0 0 1 0.2 0.1 1; undo;"
        "viewStroke -steps 4 0.8 0 0.6 0.9 0.2 0.4; undo;"
        "MorvekToolContext -e -projEditMush false MorvekToolContext1;"
        "push($n, \"after\");";
    const std::string out = shelltest::rezebatchOutput(std::string("-interactive -plugin ") + MORVEK_MODULE +
                                                       " -command '" + script + "'");
    auto report = [&](const std::string& tag, int& moved, double& sum) {
        const size_t at = out.find("@" + tag + " ");
        if (at == std::string::npos) return false;
        std::istringstream in(out.substr(at + tag.size() + 2));
        return bool(in >> moved >> sum);
    };
    int unwarpedMoved = 0, afterMoved = 0;
    double unwarpedSum = 0.0, afterSum = 0.0;
    ASSERT_TRUE(report("unwarped", unwarpedMoved, unwarpedSum)) << out;
    ASSERT_TRUE(report("after", afterMoved, afterSum)) << out;
    EXPECT_GT(unwarpedMoved, 0) << out;
    EXPECT_EQ(afterMoved, unwarpedMoved) << out;
    EXPECT_NEAR(afterSum, unwarpedSum, unwarpedSum * 0.005) << out;
}
