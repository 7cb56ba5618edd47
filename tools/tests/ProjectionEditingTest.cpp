// Projection editing as a user drives it, end to end in rezebatch with the module loaded: the
// brush mode kept while the projected pattern is edited comes back when editing ends, and a paint
// mode chosen while editing stays chosen.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include "plugin/tests/ShellFixture.h"

namespace {

std::string rezebatch(const std::string& script) {
    shelltest::Environment env;
    const std::string cmd =
        std::string(REZEBATCH) + " -interactive -plugin " + MORVEK_MODULE + " -command '" + script + "' 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t k = fread(buf, 1, sizeof buf, p)) out.append(buf, k);
        pclose(p);
    }
    return out;
}

}  // namespace

TEST(ProjectionEditing, TheBrushModeKeptWhileEditingComesBack) {
    const std::string out = rezebatch(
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
        "string $ctx = `currentCtx`; print (\"still editing \" + `MorvekToolContext -q -projEditMush $ctx` + \"\\n\");");
    for (const char* line : {"sculpting 8\n", "editing 0\n", "edited 8\n", "chosen 12\n", "still editing 0\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
}
