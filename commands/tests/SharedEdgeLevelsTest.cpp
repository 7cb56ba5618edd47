// Meshes whose quads meet along one edge in threes or more, as users bring them in from files: in
// rezebatch with the module loaded, a sculpt node's levels keep the quads joined along that edge,
// shown at levels 1 and 2 and after a stroke across it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "plugin/tests/ShellFixture.h"

namespace {

const float kPi = 3.14159265f;

// An OBJ file of n quads on the spine (0, 0, 0)-(0, 1, 0), quad k reaching 1.5 out towards
// angle[k] (radians about the spine), each with its own square of UVs.
std::string writeBook(const std::string& name, const std::vector<float>& angle) {
    const std::string path = shelltest::tempDir() + "/" + name + ".obj";
    std::ofstream f(path);
    f << "v 0 0 0\nv 0 1 0\n";
    for (float a : angle)
        f << "v " << 1.5f * std::cos(a) << " 0 " << 1.5f * std::sin(a) << "\nv " << 1.5f * std::cos(a) << " 1 "
          << 1.5f * std::sin(a) << "\n";
    const size_t n = angle.size();
    for (size_t k = 0; k < n; ++k) {
        const float u0 = float(k) / n, u1 = float(k + 1) / n;
        f << "vt " << u0 << " 0\nvt " << u1 << " 0\nvt " << u1 << " 1\nvt " << u0 << " 1\n";
    }
    for (size_t k = 0; k < n; ++k) {
        const size_t lo = 3 + 2 * k, t = 1 + 4 * k;
        f << "f 1/" << t << " " << lo << "/" << t + 1 << " " << lo + 1 << "/" << t + 2 << " 2/" << t + 3 << "\n";
    }
    return path;
}

// "@tag V E F" lines, each followed by the output mesh's coordinates, one a line (a print per
// coordinate in MEL took seconds on the finer levels under the sanitizers).
const char* const kReport =
    "global proc report(string $tag, string $shape) {"
    "  int $n[] = `polyEvaluate -v -e -f $shape`;"
    "  float $p[] = `getAttr ($shape + \".vt[0:\" + ($n[0] - 1) + \"]\")`;"
    "  print(\"@\" + $tag + \" \" + $n[0] + \" \" + $n[1] + \" \" + $n[2] + \"\\n\"); print $p; }";

struct Output {
    int verts = 0, edges = 0, faces = 0;
    std::vector<float> p;
    // The distance between the closest two vertices.
    float closest() const {
        float best = 1e30f;
        for (size_t i = 0; i + 3 <= p.size(); i += 3)
            for (size_t j = i + 3; j + 3 <= p.size(); j += 3)
                best = std::min(best, std::hypot(p[i] - p[j], std::hypot(p[i + 1] - p[j + 1], p[i + 2] - p[j + 2])));
        return best;
    }
};

// The report tagged `tag` in a process's output: its counts, then the 3V coordinates on the lines
// after it.
Output parse(const std::string& out, const std::string& tag) {
    Output o;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("@" + tag + " ");
        if (at == std::string::npos) continue;
        std::istringstream(line.substr(at + tag.size() + 2)) >> o.verts >> o.edges >> o.faces;
        for (std::string number; o.p.size() < 3 * size_t(std::max(o.verts, 0)) && std::getline(lines, number);)
            o.p.push_back(std::strtof(number.c_str(), nullptr));
        break;
    }
    return o;
}

}  // namespace

// Level 1 holds V + E + F vertices of the base mesh (E counting each edge once, however many quads
// share it), level 2 those of level 1 (2E + 4F edges and 4F quads at level 1), and no two vertices
// lie together at either level, nor at level 2 after a stroke of the pull brush across the shared
// edge, which moves the surface there.
TEST(SharedEdgeLevels, QuadsStayJoinedAlongAnEdgeOfThreeOrMore) {
    struct Book {
        const char* name;
        std::vector<float> angle;
    };
    std::vector<Book> books = {{"tee", {0.0f, kPi, 0.5f * kPi}}, {"four", {}}, {"fan", {}}};
    for (int k = 0; k < 4; ++k) books[1].angle.push_back(0.5f * kPi * k);
    for (int k = 0; k < 100; ++k) books[2].angle.push_back(2.0f * kPi * k / 100);
    // Each book in a new scene of its own, all in one process: one start of the host and the
    // module serves them all.
    std::string steps = " -command '" + std::string(kReport) + "'";
    for (const Book& b : books) {
        const std::string mesh = b.name, shape = mesh + "Shape", tag = "\"" + mesh + ".";
        steps += " -command 'file -f -new; { file -import \"" + writeBook(mesh, b.angle) + "\";" +
                 "string $nd = `Morvek -create -node " + mesh + "`; select -r $nd; MorvekSubdivs -newsubdiv;"
                 "MorvekSubdivs -outputLevel 1; report(" + tag + "level1\", \"" + shape + "\"); select -r $nd;"
                 "MorvekSubdivs -newsubdiv; MorvekSubdivs -outputLevel 2; report(" + tag + "level2\", \"" + shape + "\");"
                 "setAttr persp.translate 0.2 0.5 4; setAttr persp.rotate 0 0 0; setAttr ($nd + \".toolSize[0]\") 0.3;"
                 "select -r " + mesh + "; MorvekSculpt -mode 0; viewStroke -steps 8 -0.6 0.5 0 0.6 0.5 0;"
                 "setToolTo selectSuperContext; report(" + tag + "stroked\", \"" + shape + "\"); }'";
    }
    const std::string out = shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) + steps);
    for (const Book& b : books) {
        SCOPED_TRACE(b.name);
        const int n = (int)b.angle.size();
        const int v0 = 2 + 2 * n, e0 = 1 + 3 * n, f0 = n;
        const int v1 = v0 + e0 + f0, e1 = 2 * e0 + 4 * f0, f1 = 4 * f0;
        const std::string tag = std::string(b.name) + ".";
        const Output level1 = parse(out, tag + "level1"), level2 = parse(out, tag + "level2"),
                     stroked = parse(out, tag + "stroked");
        ASSERT_GT(stroked.verts, 0) << out;
        EXPECT_EQ(level1.verts, v1);
        EXPECT_EQ(level1.faces, f1);
        EXPECT_EQ(level1.edges, e1);
        EXPECT_EQ(level2.verts, v1 + e1 + f1);
        EXPECT_EQ(stroked.verts, v1 + e1 + f1);
        for (const Output* o : {&level1, &level2, &stroked}) {
            EXPECT_EQ(o->p.size(), 3 * size_t(o->verts));
            EXPECT_GT(o->closest(), 1e-6f);
        }
        // The stroke moved the surface.
        float moved = 0.0f;
        for (size_t i = 0; i < stroked.p.size() && i < level2.p.size(); ++i)
            moved = std::max(moved, std::fabs(stroked.p[i] - level2.p[i]));
        EXPECT_GT(moved, 0.01f) << out;
    }
}
