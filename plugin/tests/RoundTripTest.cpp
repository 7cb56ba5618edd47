// What is stored comes back: the work area stored (into targets, poses, corrective sculpts, files,
// meshes, blend shapes, maps and scenes) and a pose part's mask, cleared and loaded again, and the
// maps that have no way back read from their pictures, on both node kinds, inside a sculpt session
// and outside one, and on a lead with a follower.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <reze/MFnMesh.h>
#include <reze/MImage.h>
#include <reze/MVector.h>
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
    std::string halves;
    // A displacement picture whose lower half (v below 0.5; the host keeps the bottom row first)
    // is black and whose upper half is white.
    void SetUp() override {
        WorkArea::SetUp();
        MImage image;
        image.create(8, 8, 4, MImage::kByte);
        unsigned char* p = image.pixels();
        for (int i = 0; i < 64; ++i) p[4 * i] = p[4 * i + 1] = p[4 * i + 2] = i < 32 ? 0 : 255, p[4 * i + 3] = 255;
        halves = shelltest::tempDir() + "/round_trip_halves.png";
        image.writeToFile(halves.c_str(), "png");
    }
    void expectEvery42(const std::vector<MPoint>& all, const MPoint& want) {
        ASSERT_EQ(all.size(), 42u);
        for (size_t v = 0; v < all.size(); ++v) expectPoint(all[v], want, "vertex " + std::to_string(v));
    }
    // `got` is `want` within `tolerance` at every entry; one failure names how many differ and the worst.
    void expectSame(const std::vector<MPoint>& got, const std::vector<MPoint>& want, double tolerance = 1e-4) {
        ASSERT_EQ(got.size(), want.size());
        size_t differing = 0, worst = 0;
        double most = 0;
        for (size_t v = 0; v < got.size(); ++v) {
            const double d = std::max({std::abs(got[v].x - want[v].x), std::abs(got[v].y - want[v].y),
                                       std::abs(got[v].z - want[v].z)});
            if (d > tolerance) ++differing;
            if (d > most) most = d, worst = v;
        }
        EXPECT_EQ(differing, 0u) << "largest difference " << most << " at " << worst << ": got ("
                                 << got[worst].x << ", " << got[worst].y << ", " << got[worst].z << "), stored ("
                                 << want[worst].x << ", " << want[worst].y << ", " << want[worst].z << ")";
    }
    // The work area of node `node` or, when a scene open converted a legacy node, of the sculpt
    // node that took its place.
    std::vector<MPoint> loadedWorkArea(const std::string& node) {
        std::vector<std::string> kind;
        s.melArray("ls -type Morvek -type MorvekND " + node, kind);
        if (kind.empty()) s.melArray("ls -type MorvekND", kind);
        if (kind.size() != 1) {
            ADD_FAILURE() << "no single node in the place of " << node;
            return {};
        }
        std::string type;
        s.mel("nodeType " + kind[0], &type);
        return workArea(type == "Morvek" ? kLegacySphere : kSculptSphere, kind[0]);
    }
    // The texel of `picture` at the centre of the UVs of every face of `mesh`, each channel read
    // back to 0..1. The picture shows v = 1 at its top, so the host's memory, bottom row first,
    // holds the map's row r (v = r / (height - 1)) in its row r.
    std::vector<MPoint> texelsAtFaces(const std::string& picture, const std::string& mesh) {
        MImage image;
        if (!image.readFromFile(picture.c_str())) {
            ADD_FAILURE() << "no picture " << picture;
            return {};
        }
        unsigned int w = 0, h = 0;
        image.getSize(w, h);
        const unsigned char* p = image.pixels();
        MSelectionList sel;
        MObject o;
        if (sel.add(mesh.c_str())) sel.getDependNode(0, o);
        MFnMesh fn(o);
        std::vector<MPoint> out;
        if (fn.numUVs() == 0) {
            ADD_FAILURE() << mesh << " has lost its UVs";
            return out;
        }
        for (int f = 0; f < fn.numPolygons(); ++f) {
            const int corners = fn.polygonVertexCount(f);
            double u = 0, v = 0;
            for (int k = 0; k < corners; ++k) {
                float cu = 0, cv = 0;
                fn.getPolygonUV(f, k, cu, cv);
                u += cu / corners, v += cv / corners;
            }
            const size_t row = size_t((h - 1) * v), column = size_t((w - 1) * u);
            const unsigned char* t = p + 4 * (row * w + column);
            out.emplace_back(t[0] / 255.0, t[1] / 255.0, t[2] / 255.0);
        }
        return out;
    }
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
        // Target 0 loaded into the cleared work area moves vertex 9 by the raise and nothing else.
        auto expectTheRaise = [&](const std::string& what) {
            clear(row.kind, n);
            code(n, 10, 0);
            const std::vector<MPoint> work = workArea(row.kind, n);
            ASSERT_EQ(work.size(), 42u);
            for (int v = 0; v < 42; ++v)
                expectPoint(work[size_t(v)], v == 9 ? MPoint(0, 0.5, 0) : kZero, what + " at " + std::to_string(v));
        };
        expectTheRaise("work area");
        if (!row.session && !legacy)
            expectPoint(position(n + "Out.vtx[9]"), MPoint(0.6124, 0, -0.6124), "the output's vertex 9");

        // A file that cannot be opened, or one vertex short, is refused in words and fails the
        // write that sent it; the target keeps the shape it held.
        const std::string missing = shelltest::tempDir() + "/round_trip_none.obj";
        const std::string cut = shelltest::tempDir() + "/round_trip_cut.obj";
        {
            std::ifstream whole(obj);
            std::ofstream part(cut);
            std::string line;
            for (int v = 0; v < 41 && std::getline(whole, line); ++v) part << line << "\n";
        }
        const std::pair<std::string, std::string> bad[] = {{missing, "it can not be opened."},
                                                          {cut, "it holds 41 vertices, the mesh 42."}};
        for (const auto& [path, words] : bad) {
            s.clearJournal();
            run("setAttr " + n + ".param2 -type \"string\" \"" + path + "\"; setAttr " + n +
                ".param0 0; setAttr " + n + ".commnad 17");
            EXPECT_FALSE(s.mel("setAttr " + n + ".execute 1")) << path;
            EXPECT_TRUE(s.saw(reze::testing::Line::kError, std::string(legacy ? "MorvekNode: " : "MorvekNode2: ") +
                                                               "can not import the OBJ file " + path + ": " + words))
                << s.lastError();
        }
        expectTheRaise("kept target");
        std::remove(obj.c_str());
        std::remove(cut.c_str());
    }
}

namespace {

// MEL sending `code` with param0 (and param1) to node $n.
std::string send(int code, int param0 = 0, float param1 = 0) {
    return "setAttr $n.param0 " + std::to_string(param0) + "; setAttr $n.param1 " + std::to_string(param1) +
           "; setAttr $n.commnad " + std::to_string(code) + "; setAttr $n.execute 1";
}

// How the stored work area is brought back: loaded in the same process after the node's work area
// is cleared, kept through a change without a clear, read by a new process that opens the scene
// file the store saved, or shown by the output mesh (its track plays it) once the work area is
// cleared.
enum How { kLoaded, kKept, kNewProcess, kShown };

// What is compared: the work area's offsets; the stencil, shown as the output's colours once the
// colours are made from it; or a map read back from the image the bake wrote, one texel at the
// centre of every face's UVs: the normal map's directions ((x + 1) / 2 per channel, green not
// flipped), the colour map's colours (one level per 1/255). The maps have no way back into a
// node, so the texels are compared with the sculpted shape's own normals (each vertex's the
// normalised sum of the unit normals of its triangles, blended at the face's centre) and with the
// painted colour. Or the output mesh's points at its finest level, as the store left them (the
// work area shown) and as the load gives them back.
enum What { kWorkArea, kStencil, kNormalMap, kColourMap, kOutput };

// How a store and its load read on each node kind: MEL with $n for the node, $f for a file of the
// test's own, $m for a mesh the store made; `setup` runs before the work area is laid.
struct Pair {
    const char* name;
    std::string sculptStore, sculptLoad, legacyStore, legacyLoad;
    bool inSession, outside;
    How how = kLoaded;
    std::string sculptSetup = "", legacySetup = "";
    // The sculpt node fills a pose from the work area only in a session.
    bool sculptOutside = true;
    What what = kWorkArea;
    // The work area is laid unevenly: the lower half of the UV square (v below 0.5) sunk 0.5, the
    // upper half raised 0.5.
    bool uneven = false;
    // How far what comes back may lie from what was stored.
    double tolerance = 1e-4;
};

// The colour painted by the rows that paint, and a picture size whose texels are small beside the
// sphere's faces (an eighth of the UV square wide, a sixth high).
const double kPaint[3] = {0.3, 0.6, 0.9};
const unsigned int kMapSize = 256;

// A blend shape "blendShape1" on the sphere "$nB" whose one target is the mesh $m, its weight keyed
// 1 at frame 0 and 0.25 at frame 10.
const std::string kBlendShape =
    "polySphere -n $nB -r 1 -sx 8 -sy 6; select -r $nB; deformer -type blendShape $nB;"
    "connectAttr $m.outMesh blendShape1.inputTarget[0].inputTargetGroup[0].inputTargetItem[6000].inputGeomTarget;"
    "setKeyframe -t 0 -v 1 blendShape1.weight[0]; setKeyframe -t 10 -v 0.25 blendShape1.weight[0];";

// A pose part "arm" on node $n, added by the code that follows.
const std::string kPart = "setAttr $n.param2 -type \"string\" \"arm, joint1\";";

// The stencil filled with the paint colour's mean by the fill code `fill`.
std::string fillStencil(int fill) {
    return "; setAttr $n.affectStencil 1;" + send(fill) + "; setAttr $n.affectStencil 0";
}

// The stencil and the colours cleared by the clear code `clear`, the work area left as it is.
std::string clearPaint(int clear) {
    return "setAttr $n.affectGeometry 0; setAttr $n.affectStencil 1;" + send(clear) +
           "; setAttr $n.affectStencil 0; setAttr $n.affectVertColor 1;" + send(clear) +
           "; setAttr $n.affectVertColor 0; setAttr $n.affectGeometry 1;";
}

// A skin cluster "$nS" of the joint "$nJ" between the sphere and the node.
const std::string kSkin =
    "createNode joint -n $nJ; createNode skinCluster -n $nS; connectAttr $nJ.worldMatrix[0] $nS.matrix[0];";

// What a new process prints of the scene `scene` it opens: the work area of the node in the place
// of "$n" ("W x y z" lines) and the positions of its output mesh ("P x y z" lines).
std::string reportedByNewProcess(const std::string& scene, const std::string& output) {
    const std::string script =
        "string $k[] = `ls -type MorvekND -type Morvek`; string $n = $k[0]; int $c = 105;"
        "if (`nodeType $n` == \"Morvek\") $c = 100;"
        "setAttr ($n + \".commnad\") $c; setAttr ($n + \".execute\") 1;"
        "float $p[] = `getAttr ($n + \".param2\")`;"
        "for ($i = 0; $i + 3 < size($p); $i += 4) print (\"W \" + $p[$i] + \" \" + $p[$i + 1] + \" \" + $p[$i + 2] + \"\\n\");"
        "for ($v = 0; $v < 42; $v++) { float $q[] = `pointPosition (\"" + output +
        ".vtx[\" + $v + \"]\")`; print (\"P \" + $q[0] + \" \" + $q[1] + \" \" + $q[2] + \"\\n\"); }";
    return shelltest::rezebatchOutput("-plugin " + std::string(MORVEK_MODULE) + " -file \"" + scene +
                                      "\" -command '" + script + "'");
}

// The points of the lines of `report` that start with `tag`.
std::vector<MPoint> pointsOf(const std::string& report, char tag) {
    std::vector<MPoint> out;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 2 || line[0] != tag || line[1] != ' ') continue;
        std::istringstream xyz(line.substr(2));
        MPoint p;
        if (xyz >> p.x >> p.y >> p.z) out.push_back(p);
    }
    return out;
}

}  // namespace

// Every pair that stores the work area and loads it back, on both node kinds, in a sculpt session
// and outside one: the sphere's work area, sunk 0.5 below its surface (an object-space offset
// along every vertex's own normal), is stored, cleared and loaded, and comes back within 1e-4 at
// every vertex; a scene opened by a new process gives back the output's shape as well (the rest
// shape plus the work area, within 1e-4). A scene saved and opened in the same process brings a
// legacy node back as the sculpt node made from it, whose work area is compared. Left out, as the
// nodes are meant to behave: a group member stored outside a session (it takes the rest shape,
// not the work area), a sculpt node's pose outside a session (filled without deltas, and not
// loaded), a legacy node's corrective sculpt loaded by index (it has no such code: its track
// plays it instead). Rows that store something else say what they compare (see `What`) and within what.
TEST_F(RoundTrip, WhatIsStoredComesBack) {
    const Pair pairs[] = {
        {"list target (9, 10)", send(9), send(10), send(9), send(10), true, true},
        {"mix target (220, 225; 204, 209)", send(220), send(225), send(204), send(209), true, true},
        {"group target (53, 54; 49, 50)", send(49) + ";" + send(53), send(54), send(46) + ";" + send(49, 0, 1),
         send(50, 0, 1), true, false},
        {"NEUTRAL (182, 186; 170, 172)", send(182), send(186), send(170, 1), send(172), true, true},
        // The target is emptied by storing the cleared work area over it before the file brings it back.
        {"node file (32, 31; 29, 28)",
         send(9) + "; setAttr $n.param2 -type \"string\" \"$f.mvk\";" + send(32),
         send(9) + "; setAttr $n.param2 -type \"string\" \"$f.mvk\";" + send(31) + ";" + send(10),
         send(9) + "; setAttr $n.param2 -type \"string\" \"$f.mvk\";" + send(29),
         send(9) + "; setAttr $n.param2 -type \"string\" \"$f.mvk\";" + send(28) + ";" + send(10), true, true},
        // The sculpt as a mesh of its own (4), that mesh imported as a target (16): through the
        // import command on the sculpt node, through the mesh plugged into "param2" on the legacy
        // node, which the command does not serve.
        {"mesh from the sculpt (4, 16)", send(4), "select -r $n; MorvekImport -ti 1 -src $m;" + send(10, 1), send(4),
         "connectAttr $m.outMesh $n.param2;" + send(16, 1) + "; disconnectAttr $m.outMesh $n.param2;" + send(10, 1),
         true, true},
        // A legacy node comes back from a scene as a sculpt node made from its node file.
        {"scene file (.rza)", "file -rename \"$f.rza\"; file -save", "file -f -open \"$f.rza\"",
         "file -rename \"$f.rza\"; file -save", "file -f -open \"$f.rza\"", true, true},
        {"scene file (.rzb)", "file -rename \"$f.rzb\"; file -save", "file -f -open \"$f.rzb\"",
         "file -rename \"$f.rzb\"; file -save", "file -f -open \"$f.rzb\"", true, true},
        {"scene file (.rza) in a new process", "file -rename \"$f.rza\"; file -save", "",
         "file -rename \"$f.rza\"; file -save", "", true, true, kNewProcess},
        {"scene file (.rzb) in a new process", "file -rename \"$f.rzb\"; file -save", "",
         "file -rename \"$f.rzb\"; file -save", "", true, true, kNewProcess},
        // On a node with a level above the base: the output shows the finer level, then the base again.
        {"output level (numRenderSubdivLvls)", "setAttr $n.numRenderSubdivLvls 1; getAttr $nOut.vt[0]",
         "setAttr $n.numRenderSubdivLvls 0; getAttr $nOut.vt[0]",
         "setAttr $n.numRenderSubdivLvls 1; pointPosition $nP.vtx[0]",
         "setAttr $n.numRenderSubdivLvls 0; pointPosition $nP.vtx[0]", true, true, kKept,
         "setAttr $n.commnad 97; setAttr $n.execute0 99", "setAttr $n.commnad 92; setAttr $n.execute0 99"},
        // A pose of the skinned sphere, added and filled, loaded back.
        {"pose (146, 138, 140; 137, 131, 132)", send(146) + ";" + send(138), send(140), send(137) + ";" + send(131),
         send(132), true, true, kLoaded,
         kSkin + "connectAttr $nPShape.outMesh $nS.input[0].inputGeometry; connectAttr -f $nS.outputGeometry[0] "
                 "$n.inputGeom; getAttr $nOut.vt[0]",
         kSkin + "connectAttr $nPShapeOrig.outMesh $nS.input[0].inputGeometry; connectAttr -f "
                 "$nS.outputGeometry[0] $n.input[0].inputGeometry; pointPosition $nP.vtx[0]",
         false},
        // A displacement map baked from the work area (its strengths scaled by the largest
        // displacement, 0.5) and imported back.
        {"displacement map (127, 129; 121, 123)",
         "setAttr $n.bakeDispStrenFile -type \"string\" \"$f.png\";" + send(127),
         "setAttr $n.dimpDispFile -type \"string\" \"$f.png\";" + send(129),
         "setAttr $n.bakeDispStrenFile -type \"string\" \"$f.png\";" + send(121),
         "setAttr $n.dimpDispFile -type \"string\" \"$f.png\";" + send(123), true, true},
        // The sculpt as a mesh of its own (4), that mesh the one target of a blend shape whose
        // weight is keyed, the blend shape imported with its keys (197; 182) and its mix target
        // loaded (225; 209): through the blend-shape command on the sculpt node, through the code
        // on the legacy node, which the command does not serve.
        {"blend shape with keys (4, 197, 225; 4, 182, 209)", send(4),
         kBlendShape + "select -r $nOut; MorvekBlendShape -im blendShape1;" + send(225), send(4),
         kBlendShape + "setAttr $n.param2 -type \"string\" blendShape1;" + send(182) + ";" + send(209),
         true, true},
        // The same of an uneven work area: the strengths are sampled between the vertices, so a
        // vertex's texel may blend in a neighbour's across the change of side, by a level or two.
        {"displacement map of an uneven work area (127, 129; 121, 123)",
         "setAttr $n.bakeDispStrenFile -type \"string\" \"$f.png\";" + send(127),
         "setAttr $n.dimpDispFile -type \"string\" \"$f.png\";" + send(129),
         "setAttr $n.bakeDispStrenFile -type \"string\" \"$f.png\";" + send(121),
         "setAttr $n.dimpDispFile -type \"string\" \"$f.png\";" + send(123), true, true, kLoaded, "", "", true,
         kWorkArea, true, 0.01},
        // A corrective sculpt keyed at the current time, loaded back by its index.
        {"corrective sculpt (177, 180)", send(177), send(180), "", "", true, true},
        // The same keyed at the current time and played by its track on the output, at another
        // time and back (the node plays its tracks again when the time differs from the last; the
        // cleared work area at a keyed frame stays shown until the node's time changes, so both
        // kinds take the scene's time).
        {"corrective sculpt played (177; 168)", send(177), "currentTime 1; getAttr $nOut.vt[0]; currentTime 0",
         send(168), "currentTime 1; pointPosition $nP.vtx[0]; currentTime 0", false, true, kShown,
         "connectAttr time1.outTime $n.inTime", "connectAttr time1.outTime $n.inTime"},
        // A pose part "arm" whose mask is the painted stencil, stored (207; 191) and put back into
        // the stencil (206; 190) once the stencil and the colours are cleared.
        {"pose part mask (207, 206; 191, 190)", send(207), send(206), send(191), send(190), true, true, kLoaded,
         kPart + send(198) + fillStencil(108), kPart + send(183) + fillStencil(103), true, kStencil},
        // The same part kept by a scene saved with the stencil and the colours cleared and
        // opened again; a legacy node comes back as a sculpt node, which puts the part back.
        {"pose part mask in a scene file (.rza)",
         send(207) + ";" + clearPaint(106) + "file -rename \"$f.rza\"; file -save", "file -f -open \"$f.rza\";" + send(206),
         send(191) + ";" + clearPaint(101) + "file -rename \"$f.rza\"; file -save", "file -f -open \"$f.rza\"\n" + send(206),
         true, true, kLoaded, kPart + send(198) + fillStencil(108), kPart + send(183) + fillStencil(103), true, kStencil},
        {"pose part mask in a scene file (.rzb)",
         send(207) + ";" + clearPaint(106) + "file -rename \"$f.rzb\"; file -save", "file -f -open \"$f.rzb\";" + send(206),
         send(191) + ";" + clearPaint(101) + "file -rename \"$f.rzb\"; file -save", "file -f -open \"$f.rzb\"\n" + send(206),
         true, true, kLoaded, kPart + send(198) + fillStencil(108), kPart + send(183) + fillStencil(103), true, kStencil},
        // An uneven work area baked into an object-space normal map (126; 120): the step between the
        // sunk and the raised half tilts the normals of the faces beside it far from the sphere's.
        {"normal map (126; 120)", "setAttr $n.bakeNormalFile -type \"string\" \"$f.png\";" + send(126), "",
         "setAttr $n.bakeNormalFile -type \"string\" \"$f.png\";" + send(120), "", true, true, kLoaded,
         "setAttr $n.bakeNormalSpace 1", "setAttr $n.bakeNormalSpace 1", true, kNormalMap, true},
        // A list target stored, then a smoothed level added and shown (97): the load gives back the
        // work area as the output showed it after the level add, the unsmoothed spread of the base
        // offsets over the new level (an uneven work area, whose step a smoothed spread would round
        // off). Outside a session the legacy node's load lays every level as the sculpt node's does
        // (it laid the base level alone, leaving the finer levels of the output bare).
        {"list target over a level added after the store (9, 97, 10)",
         send(9) + "; setAttr $n.commnad 97; setAttr $n.execute0 99; setAttr $n.numRenderSubdivLvls 1", send(10),
         send(9) + "; setAttr $n.commnad 92; setAttr $n.execute0 99; setAttr $n.numRenderSubdivLvls 1", send(10),
         false, true, kLoaded, "", "", true, kOutput, true},
        // Painted colours baked into a colour map (128; 122).
        {"colour map (128; 122)", "setAttr $n.bakeVertColorFile -type \"string\" \"$f.png\";" + send(128), "",
         "setAttr $n.bakeVertColorFile -type \"string\" \"$f.png\";" + send(122), "", true, true, kLoaded,
         "setAttr $n.affectVertColor 1;" + send(108) + "; setAttr $n.affectVertColor 0",
         "setAttr $n.affectVertColor 1;" + send(103) + "; setAttr $n.affectVertColor 0", true, kColourMap},
    };
    // What the editor answers the pose-part codes: its list is refreshed, its first part selected.
    run("global proc MorvekUpdatePartsList() {} global proc int MorvekGetSelectedPoseParts() { return 0; }");
    auto fill = [](std::string mel, const std::string& n, const std::string& f, const std::string& m) {
        for (auto [key, value] : {std::pair<const char*, const std::string*>{"$n", &n}, {"$f", &f}, {"$m", &m}})
            for (size_t at = mel.find(key); at != std::string::npos; at = mel.find(key, at + value->size()))
                mel.replace(at, 2, *value);
        return mel;
    };
    int k = 0;
    for (const Pair& pair : pairs)
        for (bool legacy : {false, true})
            for (bool session : {false, true}) {
                if (session ? !pair.inSession : !pair.outside || (!legacy && !pair.sculptOutside)) continue;
                if (legacy && pair.legacyStore.empty()) continue;
                const std::string what = std::string(pair.name) + (legacy ? ", legacy node" : ", sculpt node") +
                                         (session ? ", in a session" : ", outside a session");
                SCOPED_TRACE(what);
                const Kind& kind = legacy ? kLegacySphere : kSculptSphere;
                const std::string n = "r" + std::to_string(k++);
                const std::string f = shelltest::tempDir() + "/round_trip_" + n;
                run("file -f -new");
                plane(kind, n);
                run("setAttr " + n + ".mixTargComp 1");
                run("setAttr " + n + ".vertexPaintColor " + std::to_string(kPaint[0]) + " " + std::to_string(kPaint[1]) +
                    " " + std::to_string(kPaint[2]));
                if (pair.what != kWorkArea)
                    run("setAttr " + n + ".bakeTexSize " + std::to_string(kMapSize) + " " + std::to_string(kMapSize));
                const std::string setup = legacy ? pair.legacySetup : pair.sculptSetup;
                if (!setup.empty()) run(fill(setup, n, f, ""));
                run(session ? "select -r " + n + (legacy ? "P" : "") : std::string("select -cl"));
                if (session) code(n, 0);
                // The NEUTRAL the targets are measured from, from the rest shape.
                if (legacy) code(n, 170, 0);
                else code(n, 182, 0);
                // The output mesh (the sculpt node's own, the legacy node's deformed sphere) before the
                // work area is laid, and the shape it takes with the work area's offsets: a sculpt
                // node shows it once no session is open (in one, its output is its input).
                const std::string output = n + (legacy ? "P" : "Out");
                std::vector<MPoint> shape;
                for (int v = 0; v < 42; ++v) shape.push_back(position(output + ".vtx[" + std::to_string(v) + "]"));
                const std::vector<MPoint> rest = shape;
                if (pair.uneven) {
                    run("setAttr " + n + ".dimpDispFile -type \"string\" \"" + halves + "\"");
                    code(n, kind.import);
                } else {
                    sink(kind, n);
                }
                const std::vector<MPoint> stored = workArea(kind, n);
                ASSERT_EQ(stored.size(), 42u);
                for (size_t v = 0; v < 42; ++v) shape[v] += MVector(stored[v].x, stored[v].y, stored[v].z);
                // What the row compares, as stored, and how it is read back, within `tolerance`.
                const int clearCode = legacy ? 101 : 106;
                const std::string picture = f + ".png", faces = legacy ? n + "PShape" : output;
                // The node in the place of n: a scene opened again brings a legacy node back as
                // a sculpt node of its own name.
                auto current = [&]() {
                    std::vector<std::string> kind;
                    s.melArray("ls -type Morvek -type MorvekND " + n, kind);
                    if (kind.empty()) s.melArray("ls -type MorvekND", kind);
                    return kind.size() == 1 ? kind[0] : n;
                };
                auto readBack = [&]() -> std::vector<MPoint> {
                    switch (pair.what) {
                    case kStencil: {
                        std::string type;
                        s.mel("nodeType " + current(), &type);
                        const bool legacyNow = type == "Morvek";
                        run(fill(send(legacyNow ? 105 : 110) + "; setAttr $n.bakeVertColorFile -type \"string\" \"$f.png\";" +
                                     send(legacyNow ? 122 : 128),
                                 current(), f, ""));
                        return texelsAtFaces(picture, faces);
                    }
                    case kNormalMap: {
                        std::vector<MPoint> texels = texelsAtFaces(picture, faces);
                        for (MPoint& t : texels) t = MPoint(2 * t.x - 1, 2 * t.y - 1, 2 * t.z - 1);
                        return texels;
                    }
                    case kColourMap: return texelsAtFaces(picture, faces);
                    case kOutput: {
                        std::string count;
                        s.mel("polyEvaluate -v " + output, &count);
                        std::vector<MPoint> points;
                        for (int v = 0; v < std::atoi(count.c_str()); ++v)
                            points.push_back(position(output + ".vtx[" + std::to_string(v) + "]"));
                        return points;
                    }
                    default: return loadedWorkArea(n);
                    }
                };
                std::vector<MPoint> kept = stored, keptOr;
                double tolerance = pair.tolerance;
                if (pair.what == kStencil) {
                    kept = readBack();
                    ASSERT_FALSE(kept.empty());
                    tolerance = 0;
                }
                if (pair.what == kNormalMap || pair.what == kColourMap) {
                    MSelectionList sel;
                    MObject o;
                    if (sel.add(faces.c_str())) sel.getDependNode(0, o);
                    MFnMesh fn(o);
                    std::vector<MIntArray> corners(size_t(fn.numPolygons()));
                    for (int face = 0; face < fn.numPolygons(); ++face) fn.getPolygonVertices(face, corners[size_t(face)]);
                    // The smooth normals of `at` as its triangles give them: each vertex's is the
                    // normalised sum of the unit normals of the triangles that use it, every quad cut
                    // along the diagonal from its corner `cut`.
                    auto normals = [&](const std::vector<MPoint>& at, unsigned int cut) {
                        std::vector<MVector> sum(at.size());
                        auto add = [&](int a, int b, int c) {
                            MVector n = (at[size_t(b)] - at[size_t(a)]) ^ (at[size_t(c)] - at[size_t(a)]);
                            if (n.length() == 0) return;
                            n.normalize();
                            for (int v : {a, b, c}) sum[size_t(v)] += n;
                        };
                        for (const MIntArray& c : corners) {
                            if (c.length() == 3) add(c[0], c[1], c[2]);
                            if (c.length() != 4) continue;
                            add(c[cut], c[cut + 1], c[cut + 2]);
                            add(c[cut], c[cut + 2], c[(cut + 3) % 4]);
                        }
                        for (MVector& n : sum)
                            if (n.length() > 0) n.normalize();
                        return sum;
                    };
                    // At the centre of a face's UVs the corners' normals blend a third each on a
                    // triangle; on a quad the centre lies halfway along the diagonal it is cut along.
                    auto centre = [&](const std::vector<MVector>& n, const MIntArray& c, unsigned int cut) {
                        MVector m = c.length() == 4 ? n[size_t(c[cut])] + n[size_t(c[cut + 2])]
                                                    : n[size_t(c[0])] + n[size_t(c[1])] + n[size_t(c[2])];
                        m.normalize();
                        return MPoint(m.x, m.y, m.z);
                    };
                    kept.clear();
                    const MPoint paint(kPaint[0], kPaint[1], kPaint[2]);
                    const std::vector<MVector> cutAt0 = normals(shape, 0), cutAt1 = normals(shape, 1),
                                               restAt0 = normals(rest, 0);
                    double tilt = 0;
                    for (const MIntArray& c : corners) {
                        kept.push_back(pair.what == kColourMap ? paint : centre(cutAt0, c, 0));
                        keptOr.push_back(pair.what == kColourMap ? paint : centre(cutAt1, c, 1));
                        tilt = std::max(tilt, kept.back().distanceTo(centre(restAt0, c, 0)));
                    }
                    // The sculpt must turn the normals, or a bake of the rest surface would pass.
                    if (pair.what == kNormalMap) {
                        EXPECT_GT(tilt, 0.3) << "the work area leaves the normals as they were";
                    }
                    // A colour is cut down to its level below; a direction is the blend of its
                    // vertices' own, sampled within a texel of the centre (a face is at least 32
                    // texels wide, and its corners' normals differ by less than 1), then cut down.
                    tolerance = pair.what == kColourMap ? 1.0 / 255 : 0.05;
                }
                std::vector<std::string> before, after, made;
                s.melArray("ls -type mesh", before);
                run(fill(legacy ? pair.legacyStore : pair.sculptStore, n, f, ""));
                s.melArray("ls -type mesh", after);
                if (pair.what == kOutput) {
                    kept = readBack();
                    ASSERT_GT(kept.size(), 42u) << "the output does not show the added level";
                }
                for (const std::string& mesh : after)
                    if (std::find(before.begin(), before.end(), mesh) == before.end()) made.push_back(mesh);
                // Outside a session the output shows the finer level while the change is made.
                if (pair.how == kKept && !session) {
                    std::string count;
                    s.mel("polyEvaluate -v " + output, &count);
                    EXPECT_EQ(count, "178");
                }
                if (pair.how != kKept) {
                    clear(kind, n);
                    expectEvery42(workArea(kind, n), kZero);
                }
                // The stencil and the colours made from it are cleared: only the part keeps them.
                if (pair.what == kStencil) {
                    run(fill(clearPaint(clearCode), n, f, ""));
                    const std::vector<MPoint> cleared = readBack();
                    ASSERT_EQ(cleared.size(), kept.size());
                    EXPECT_GT(std::abs(cleared[0].x - kept[0].x), 0.1) << "the stencil was not cleared";
                }
                if (pair.how == kNewProcess) {
                    const std::string scene = f + (std::string(pair.name).find(".rza") != std::string::npos ? ".rza" : ".rzb");
                    const std::string report = reportedByNewProcess(scene, output);
                    SCOPED_TRACE(report);
                    const std::vector<MPoint> back = pointsOf(report, 'W'), geometry = pointsOf(report, 'P');
                    ASSERT_EQ(back.size(), 42u);
                    expectSame(back, stored);
                    ASSERT_EQ(geometry.size(), 42u);
                    expectSame(geometry, shape);
                } else if (pair.how == kShown) {
                    run(fill(legacy ? pair.legacyLoad : pair.sculptLoad, n, f, ""));
                    std::vector<MPoint> shown;
                    for (int v = 0; v < 42; ++v) shown.push_back(position(output + ".vtx[" + std::to_string(v) + "]"));
                    expectSame(shown, shape);
                } else {
                    const std::string load = legacy ? pair.legacyLoad : pair.sculptLoad;
                    // Each line of the load runs on the node in the place of n when it starts.
                    std::istringstream lines(load);
                    for (std::string line; std::getline(lines, line);)
                        run(fill(line, current(), f, made.empty() ? "" : made[0]));
                    const std::vector<MPoint> back = readBack();
                    ASSERT_EQ(back.size(), kept.size());
                    for (size_t i = 0; i < keptOr.size(); ++i)
                        if (back[i].distanceTo(keptOr[i]) < back[i].distanceTo(kept[i])) kept[i] = keptOr[i];
                    expectSame(back, kept, tolerance);
                    // The mix target keeps the blend shape's keys, and its track plays them.
                    if (std::string(pair.name).rfind("blend shape", 0) == 0) {
                        if (!legacy) {
                            EXPECT_EQ(run("select -r " + n + "Out; MorvekMixTarget -q -nk 0"), "2");
                        }
                        EXPECT_NEAR(std::stod(run("currentTime 10; getAttr " + n + ".mixTracks[0]")), 0.25, 1e-6);
                        EXPECT_NEAR(std::stod(run("currentTime 0; getAttr " + n + ".mixTracks[0]")), 1.0, 1e-6);
                    }
                }
                for (const char* ext : {".mvk", ".rza", ".rzb", ".png"}) std::remove((f + ext).c_str());
            }
}

// A lead with a follower: the lead's store reaches the follower, which stores its own work area
// (an extra target, whose follower form stores into the follower's new target of the same index,
// outside a session, where the lead stores its own with code 9; a list target, passed to the
// followers of the session's multi-mesh work area, in one), and each node's work area comes back
// within 1e-4. Outside a session a load reaches no follower, so each node loads its own.
TEST_F(RoundTrip, AFollowerGetsBackWhatItStored) {
    struct Row {
        const char* name;
        int store, load;
        bool session;
    };
    const Row rows[] = {{"extra target (22, 10)", 22, 10, false}, {"list target (9, 10)", 9, 10, true}};
    int k = 0;
    for (const Row& row : rows)
        for (bool legacy : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (legacy ? ", legacy node" : ", sculpt node") +
                         (row.session ? ", in a session" : ", outside a session"));
            const Kind& kind = legacy ? kLegacySphere : kSculptSphere;
            const std::string n = "l" + std::to_string(k++), follower = n + "F";
            run("file -f -new");
            plane(kind, n);
            plane(kind, follower);
            run("connectAttr " + n + ".followers " + follower + ".lead");
            // A session of a lead with followers sculpts them all as one work area.
            if (row.session) run("setAttr " + n + ".multiSculpt 1");
            std::vector<std::vector<MPoint>> stored;
            for (const std::string& node : {n, follower}) {
                run("setAttr " + node + ".mixTargComp 1");
                code(node, legacy ? 170 : 182, 0);
                sink(kind, node);
                stored.push_back(workArea(kind, node));
                ASSERT_EQ(stored.back().size(), 42u);
            }
            run(row.session ? "select -r " + n + (legacy ? "P" : "") : std::string("select -cl"));
            if (row.session) code(n, 0);
            code(n, 19);
            std::string count;
            s.mel("getAttr " + n + ".param0", &count);
            const int index = row.store == 22 ? std::stoi(count) : 0;
            code(n, row.store, index);
            // The lead's own work area goes into its new target as into any other.
            if (row.store == 22) code(n, 9, index);
            for (const std::string& node : {n, follower}) {
                clear(kind, node);
                expectEvery42(workArea(kind, node), kZero);
            }
            code(n, row.load, index);
            if (!row.session) code(follower, row.load, index);
            for (size_t i = 0; i < 2; ++i) {
                SCOPED_TRACE(i ? "the follower" : "the lead");
                expectSame(workArea(kind, i ? follower : n), stored[i]);
            }
        }
}
