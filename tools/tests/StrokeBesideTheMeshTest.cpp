// A stroke pressed beside the mesh and dragged onto it, end to end in rezebatch with the module
// loaded: the brush beside the mesh is as deep as the mesh, so a mesh whose vertices lie far from
// its object's origin is sculpted as the same mesh at the origin is, and never as a whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include "plugin/tests/ShellFixture.h"

namespace {

std::string sourceDir() {
    const char* root = std::getenv("DORVANTA_SOURCE_DIR");
    return root ? root : MORVEK_SOURCE_DIR;
}

// The bunny with every vertex moved `dx` along x, its transform left at the origin.
void writeMovedBunny(const std::string& path, double dx) {
    std::ifstream in(sourceDir() + "/commands/tests/data/bunny_uv.obj");
    std::ofstream out(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 2, "v ") == 0) {
            std::istringstream v(line.substr(2));
            double x, y, z;
            v >> x >> y >> z;
            out << "v " << x + dx << " " << y << " " << z << "\n";
        } else {
            out << line << "\n";
        }
    }
}

// Per bunny: one level, the view in front of it, one push stroke from beside its belly onto it;
// prints "@<name> <moved> <count>" for its sculpted level.
const char* const kScript =
    "global proc strokeBeside(string $mesh, float $dx) {"
    "  string $n = `Morvek -create -node $mesh`; select -r $mesh; MorvekSubdivs -newsubdiv;"
    "  setAttr persp.translate $dx 4.5 25; setAttr persp.rotate 0 0 0;"
    "  select -r $mesh; MorvekSculpt -mode 1; MorvekToolContext -edit -brushMode 8 MorvekToolContext1;"
    "  setAttr ($n + \".toolSize[8]\") 0.04; setAttr ($n + \".paintPressMult[8]\") 1;"
    "  setAttr ($n + \".commnad\") 4; setAttr ($n + \".execute\") 1;"
    "  string $all[] = `ls -type mesh`; string $m = $all[size($all) - 1]; int $c[] = `polyEvaluate -v $m`;"
    "  float $plain[] = `getAttr ($m + \".vt[0:\" + ($c[0] - 1) + \"]\")`;"
    "  viewStroke -steps 10 ($dx - 6) 2.5 3.6 ($dx + 1) 2.5 3.6;"
    "  setAttr ($n + \".commnad\") 4; setAttr ($n + \".execute\") 1;"
    "  $all = `ls -type mesh`; $m = $all[size($all) - 1];"
    "  float $after[] = `getAttr ($m + \".vt[0:\" + ($c[0] - 1) + \"]\")`; int $moved = 0;"
    "  for ($i = 0; $i < size($plain); $i += 3)"
    "    if (abs($after[$i] - $plain[$i]) + abs($after[$i + 1] - $plain[$i + 1]) + abs($after[$i + 2] - $plain[$i + 2])"
    "        > 0.00001) $moved++;"
    "  print (\"@\" + $mesh + \" \" + $moved + \" \" + $c[0] + \"\\n\");"
    "  setToolTo selectSuperContext; }";

// "@<name> a b" of the output: {a, b}, or {-1, -1} when missing.
std::pair<int, int> counts(const std::string& out, const std::string& name) {
    const size_t at = out.find("@" + name + " ");
    if (at == std::string::npos) return {-1, -1};
    std::istringstream in(out.substr(at + name.size() + 2));
    int a = -1, b = -1;
    in >> a >> b;
    return {a, b};
}

}  // namespace

TEST(StrokeBesideTheMesh, AMeshFarFromItsOriginIsSculptedAsAtTheOrigin) {
    const std::string far = shelltest::tempDir() + "/bunny_far.obj";
    writeMovedBunny(far, 1000.0);
    const std::string out = shelltest::rezebatchOutput(
        std::string("-interactive -plugin ") + MORVEK_MODULE + " -command '" + kScript + "'" +
        " -command 'file -import \"" + sourceDir() + "/commands/tests/data/bunny_uv.obj\"; strokeBeside(\"bunny_uv\", 0)'" +
        " -command 'file -import \"" + far + "\"; strokeBeside(\"bunny_far\", 1000)'");
    const auto atOrigin = counts(out, "bunny_uv"), farOut = counts(out, "bunny_far");
    ASSERT_EQ(atOrigin.second, 11024) << out;
    ASSERT_EQ(farOut.second, 11024) << out;
    EXPECT_GT(atOrigin.first, 100) << out;
    EXPECT_LT(atOrigin.first, 11024 / 4) << out;
    // The same stroke on the same shape: the distance from the origin changes nothing.
    EXPECT_NEAR(farOut.first, atOrigin.first, atOrigin.first / 50) << out;
}
