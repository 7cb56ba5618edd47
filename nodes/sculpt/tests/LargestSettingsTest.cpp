// The largest brush strength the tool takes, used as a user would in rezebatch with the module
// loaded: strokes at it leave every vertex of the head a finite point and report no broken brush
// sample.
#include <string>
#include "plugin/tests/ShellFixture.h"

namespace {

// "@bad N": the head's output vertices that are not finite points or lie past any sensible reach.
const char* const kCount =
    "global proc countBad() {"
    "  int $n[] = `polyEvaluate -v head`; int $bad = 0;"
    "  float $p[] = `getAttr (\"headShape.vt[0:\" + ($n[0] - 1) + \"]\")`;"
    "  for ($x in $p) if (!($x == $x) || abs($x) > 1e30) $bad++;"
    "  print(\"@bad \" + $bad + \"\\n\"); }";

}  // namespace

TEST(LargestSettings, StrokesAtTheLargestStrengthKeepEveryVertexFinite) {
    const std::string out = shelltest::rezebatchOutput(
        "-interactive -plugin " + std::string(MORVEK_MODULE) + " -command '" + kCount +
        "' -command 'polySphere -n head; string $n = `Morvek -create -node head`;"
        " setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0; select -r head; MorvekSculpt -mode 1;"
        " MorvekToolContext -e -brushMode 9 MorvekToolContext1; MorvekToolContext -e -ppr 3.4e38 MorvekToolContext1;"
        " viewStroke -steps 20 -0.3 0.25 0.93 0.3 0.25 0.93; viewStroke -steps 20 -0.3 0.0 0.95 0.3 0.0 0.95;"
        " setToolTo selectSuperContext; countBad();'");
    EXPECT_NE(out.find("@bad 0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("brush sample is not a finite point"), std::string::npos) << out;
}
