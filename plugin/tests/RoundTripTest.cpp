// What is stored comes back: shapes stored into targets from files and meshes, cleared from the
// work area and loaded again, on both node kinds, inside a sculpt session and outside one.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include "plugin/tests/WorkAreaFixture.h"

using namespace worktest;

namespace {

// Node $n of either kind on "$nP", an 8 x 6 sphere of radius 1 (42 vertices).
const Kind kLegacySphere = {"polySphere -n $nP -r 1 -sx 8 -sy 6; deformer -type Morvek -n $n $nP; "
                            "pointPosition $nP.vtx[0]",
                            123, 100, 101};
const Kind kSculptSphere = {"polySphere -n $nP -r 1 -sx 8 -sy 6; createNode MorvekND -n $n; createNode mesh -n $nOut; "
                            "connectAttr $nPShape.outMesh $n.inputGeom; connectAttr $n.outputGeom $nOut.inMesh; "
                            "getAttr $nOut.vt[0]",
                            129, 105, 106};

struct RoundTrip : WorkArea {
    // An OBJ file of the sphere "<node>P" with `vertex` raised by `lift` in y.
    std::string objOfSphere(const std::string& node, int vertex, double lift) {
        const std::string path = shelltest::tempDir() + "/round_trip_" + node + ".obj";
        std::ofstream obj(path);
        for (int v = 0; v < 42; ++v) {
            MPoint p = position(node + "P.vtx[" + std::to_string(v) + "]");
            if (v == vertex) p.y += lift;
            char line[128];
            std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", p.x, p.y, p.z);
            obj << line;
        }
        return path;
    }
};

}  // namespace

// A target read from an OBJ file holds the file's shape as the same shape from a mesh would: the
// work area loaded from it moves the raised vertex by the raise in object space and nothing else,
// inside a session and outside one. (It held the raw differences in its finest store alone, read
// back as tangent offsets over the neutral: nothing moved outside a session and vertex 9 went
// astray inside one.)
TEST_F(RoundTrip, ATargetFromAnObjFileGivesBackTheFilesShape) {
    struct Row {
        const char* name;
        const Kind& kind;
        bool session;
    };
    const Row rows[] = {{"sculpt node", kSculptSphere, false},
                        {"sculpt node in a session", kSculptSphere, true},
                        {"legacy node", kLegacySphere, false},
                        {"legacy node in a session", kLegacySphere, true}};
    int k = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string n = "o" + std::to_string(k++);
        plane(row.kind, n);
        const MPoint rest9 = position(n + "P.vtx[9]");
        EXPECT_NEAR(rest9.x, 0.6124, 1e-4);
        EXPECT_NEAR(rest9.y, -0.5, 1e-4);
        const std::string obj = objOfSphere(n, 9, 0.5);
        // A session runs on the selection: the legacy node's deformed mesh, the sculpt node itself.
        const bool legacy = &row.kind == &kLegacySphere;
        run(row.session ? "select -r " + n + (legacy ? "P" : "") : std::string("select -cl"));
        if (row.session) code(n, 0);
        run("setAttr " + n + ".param2 -type \"string\" \"" + obj + "\"");
        code(n, 17, 0);
        clear(row.kind, n);
        code(n, 10, 0);
        const std::vector<MPoint> work = workArea(row.kind, n);
        ASSERT_EQ(work.size(), 42u);
        for (int v = 0; v < 42; ++v)
            expectPoint(work[size_t(v)], v == 9 ? MPoint(0, 0.5, 0) : kZero, "work area at " + std::to_string(v));
        if (!row.session && !legacy)
            expectPoint(position(n + "Out.vtx[9]"), MPoint(0.6124, 0, -0.6124), "the output's vertex 9");
        std::remove(obj.c_str());
    }
}
