// Projection editing as a user drives it, end to end in rezebatch with the module loaded: the
// brush mode kept while the projected pattern is edited comes back when editing ends, and a paint
// mode chosen while editing stays chosen; the projected pattern mode chosen again, in a strict
// run, shows no error and leaves the stencil connected.
#include <gtest/gtest.h>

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
