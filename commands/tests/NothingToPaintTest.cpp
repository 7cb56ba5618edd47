// The sculpt tool taken up in a texture mode on a mesh that gives it nothing to paint, in an
// interactive session with the module loaded: the artist is told what is missing (no material,
// no material with the chosen channel, no channel chosen), once, when the tool starts or switches
// into the mode; modes that have something to paint, and the vertex modes, say nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include "commands/tests/CommandFixture.h"

namespace {

const char* const kNoMaterial =
    "has nothing to paint: headShape has no material. Give it one (createAndAssignShader lambert headShape), "
    "then put the tool down and take it up again.";

struct PaintRow {
    const char* name;
    // MEL run on a fresh head whose sculpt node is $n, the head selected, before the tool starts.
    const char* before;
    // The tool taken up (and more), the head selected.
    const char* tool;
    // The warnings shown, in order.
    std::vector<std::string> warnings;
};

// The "// Warning: " lines of the plug-in in each part of a run's output, the parts begun by the
// lines "@row N".
std::vector<std::vector<std::string>> warningsPerRow(const std::string& out, size_t rows) {
    std::vector<std::vector<std::string>> parts(rows);
    std::istringstream in(out);
    size_t row = rows;
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 5, "@row ") == 0) row = std::isdigit((unsigned char)line[5]) ? std::stoul(line.substr(5)) : rows;
        else if (row < rows && line.compare(0, 12, "// Warning: ") == 0 && line.find("Morvek") != std::string::npos)
            parts[row].push_back(line.substr(12));
    }
    return parts;
}

TEST(NothingToPaint, TheToolSaysWhatIsMissing) {
    const std::string texture = std::string("Morvek: texture painting ") + kNoMaterial;
    const std::string stencil = std::string("Morvek: texture stencil painting ") + kNoMaterial;
    const PaintRow rows[] = {
        {"no material, texture mode", "", "MorvekSculpt -mode 2", {texture}},
        {"no material, texture stencil mode", "", "MorvekSculpt -mode 3", {stencil}},
        {"switched into the texture mode with the tool current", "",
         "MorvekSculpt -mode 1; MorvekSculpt -mode 2", {texture}},
        {"a material without the chosen channel", "createAndAssignShader lambert head; setAttr ($n + \".texChannel\") 2",
         "MorvekSculpt -mode 2",
         {"Morvek: texture painting has nothing to paint: no material of headShape gives a texture in its specular "
          "colour channel (texChannel 2)."}},
        {"no channel chosen", "createAndAssignShader lambert head; setAttr ($n + \".texChannel\") 0", "MorvekSculpt -mode 3",
         {"Morvek: texture stencil painting has nothing to paint: texChannel 0 chooses no channel (1 colour, 2 "
          "specular colour, 3 transparency, 4 ambient colour)."}},
        {"vertex colours need no material", "", "MorvekSculpt -mode 4; MorvekSculpt -mode 5", {}},
        // The warning's advice followed: the texture modes then have a material to paint and say
        // nothing more.
        {"the advice followed", "",
         "MorvekSculpt -mode 2; createAndAssignShader lambert head; setToolTo selectSuperContext; select -r head;"
         "MorvekSculpt -mode 2; MorvekSculpt -mode 3",
         {texture}},
    };
    // One process for every row, each on a fresh head, as a user runs it.
    std::string script;
    for (size_t k = 0; k < std::size(rows); ++k) {
        script += "file -f -new; polySphere -n head -r 1 -sx 16 -sy 12; Morvek -create -node head;"
                  "$n = sculptNode();" +
                  std::string(rows[k].before) + "; select -r head; print \"@row " + std::to_string(k) + "\\n\";" +
                  rows[k].tool + "; setToolTo selectSuperContext;";
    }
    const std::string out = shelltest::rezebatchOutput(std::string("-interactive -plugin ") + MORVEK_MODULE +
                                                       " -command 'string $n; global proc string sculptNode() { string $s[] = `ls -type MorvekND`; return $s[0]; }" +
                                                       commandtest::uiStubs() + "'" +
                                                       " -command '" + script + "print \"@row end\\n\";'");
    ASSERT_NE(out.find("@row end"), std::string::npos) << out;
    const std::vector<std::vector<std::string>> shown = warningsPerRow(out, std::size(rows));
    for (size_t k = 0; k < std::size(rows); ++k) EXPECT_EQ(shown[k], rows[k].warnings) << rows[k].name;
}

}  // namespace
