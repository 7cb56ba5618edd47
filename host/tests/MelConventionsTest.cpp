// The MEL that users' scripts expect of the host: angles in degrees, key curves by unit, mesh
// and transform queries, primitives that honour their flags, vector components, connections,
// files, the environment, the playback range and the history of what was printed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MIntArray.h>
#include <reze/MPlug.h>
#include <reze/MPointArray.h>
#include <reze/MSelectionList.h>

#include "testing/HostSession.h"

using reze::testing::HostSession;

namespace {

// A name the selection list refuses gives a null MObject and no failed expectation here, so a
// misspelt name shows up only in what the caller reads from it.
MObject node(const std::string& name) {
    MSelectionList l;
    if (!l.add(MString(name))) return MObject();
    MObject o;
    l.getDependNode(0, o);
    return o;
}
// Reads the plug through the API instead of getAttr, so the number is the stored one, before MEL
// turns it into the UI unit: a rotateZ of 90 degrees comes back as pi / 2 here and as "90" from
// run().
double value(const std::string& n, const char* attr) { return MFnDependencyNode(node(n)).findPlug(attr).asDouble(); }

// A failing script is recorded with its text and the host's error, but the test goes on with
// whatever r holds, since this is an EXPECT and not an ASSERT.
std::string run(HostSession& s, const std::string& mel) {
    std::string r;
    EXPECT_TRUE(s.mel(mel, &r)) << mel << "\n" << s.lastError();
    return r;
}
// Gives one string per element of the result. Callers that index into it need to check the size
// first, because a failed script may leave it short.
std::vector<std::string> runArray(HostSession& s, const std::string& mel) {
    std::vector<std::string> r;
    EXPECT_TRUE(s.melArray(mel, r)) << mel << "\n" << s.lastError();
    return r;
}

TEST(MelConventions, AnglesAreDegreesInMelAndRadiansWithin) {
    HostSession s;
    run(s, "polyCube; setAttr pCube1.rz 90; createNode joint -n j1; setAttr j1.rx 45; setAttr j1.jointOrientZ -30");
    EXPECT_DOUBLE_EQ(M_PI / 2, value("pCube1", "rotateZ"));
    EXPECT_DOUBLE_EQ(M_PI / 4, value("j1", "rotateX"));
    EXPECT_DOUBLE_EQ(-M_PI / 6, value("j1", "jointOrientZ"));
    EXPECT_EQ("90", run(s, "getAttr pCube1.rz"));
    EXPECT_EQ((std::vector<std::string>{"0", "0", "90"}), runArray(s, "getAttr pCube1.rotate"));
    // One setAttr on the compound takes x, y and z in that order; the middle value, 20 degrees,
    // must land on rotateY.
    run(s, "setAttr pCube1.r 10 20 30");
    EXPECT_DOUBLE_EQ(20 * M_PI / 180, value("pCube1", "rotateY"));
    // A quarter turn about z takes +x to +y.
    auto p = runArray(s, "setAttr pCube1.r 0 0 90; pointPosition -w pCube1.vtx[1]");
    // Vertex 1 of the unit cube starts at (0.5, -0.5, 0.5). A turn of 90 degrees about z takes (x,
    // y) to (-y, x), so its world position has x = 0.5 and y = 0.5. The tolerance below absorbs
    // the rounding of sine and cosine.
    ASSERT_EQ(3u, p.size());
    EXPECT_NEAR(0.5, std::stod(p[0]), 1e-12);
    EXPECT_NEAR(0.5, std::stod(p[1]), 1e-12);
    // Translations and other numbers have no unit to convert.
    run(s, "setAttr pCube1.tx 2.5; setAttr pCube1.sx 3");
    EXPECT_EQ(2.5, value("pCube1", "translateX"));
    EXPECT_EQ(3.0, value("pCube1", "scaleX"));
    // The UI unit can be radians.
    EXPECT_EQ("deg", run(s, "currentUnit -q -a"));
    run(s, "currentUnit -a radian; setAttr pCube1.ry 0.5");
    EXPECT_EQ(0.5, value("pCube1", "rotateY"));
    EXPECT_EQ("0.5", run(s, "getAttr pCube1.ry"));
    EXPECT_FALSE(s.mel("currentUnit -a gradian"));
}

TEST(MelConventions, KeysGoOnCurvesOfTheirUnit) {
    HostSession s;
    run(s, "polyCube; setKeyframe -t 1 -v 90 pCube1.rz; setKeyframe -t 5 -v 180 pCube1.rz; "
           "setKeyframe -t 1 -v 2 pCube1.tx; setKeyframe -t 1 -v 0.5 pCube1.sx");
    struct Case {
        const char* plug;
        const char* type;
    } cases[] = {{"pCube1.rz", "animCurveTA"}, {"pCube1.tx", "animCurveTL"}, {"pCube1.sx", "animCurveTU"}};
    for (auto& c : cases) {
        // With -s 1 -d 0 only incoming connections are listed, which leaves the curve that drives
        // the plug.
        auto curve = runArray(s, std::string("listConnections -s 1 -d 0 ") + c.plug);
        // Exactly one curve also shows that the second key on rz joined the curve of the first
        // instead of starting another. The ASSERT guards curve[0] on the next line.
        ASSERT_EQ(1u, curve.size()) << c.plug;
        EXPECT_EQ(c.type, run(s, "nodeType " + curve[0])) << c.plug;
    }
    // Indexing without a check is sound here, as the loop above has asserted one curve on this
    // same plug.
    std::string curve = runArray(s, "listConnections -s 1 -d 0 pCube1.rz")[0];
    // Queries on the driven plug and on the curve node itself; values in the UI unit.
    for (const std::string& target : {std::string("pCube1.rz"), curve}) {
        EXPECT_EQ((std::vector<std::string>{"90", "180"}), runArray(s, "keyframe -q -vc " + target)) << target;
        EXPECT_EQ((std::vector<std::string>{"1", "5"}), runArray(s, "keyframe -q -tc " + target)) << target;
        EXPECT_EQ("2", run(s, "keyframe -q -kc " + target)) << target;
    }
    run(s, "currentTime 1");
    EXPECT_DOUBLE_EQ(M_PI / 2, value("pCube1", "rotateZ"));
    EXPECT_EQ("90", run(s, "getAttr pCube1.rz"));
    // Only the key at time 1 is edited. The time then moves to 2 and back, so rotateZ is read
    // after a time change onto the edited key: 45 degrees, or pi / 4. The key at time 5 keeps its
    // 180.
    run(s, "keyframe -e -t 1 -vc 45 pCube1.rz; currentTime 2; currentTime 1");
    EXPECT_DOUBLE_EQ(M_PI / 4, value("pCube1", "rotateZ"));
    EXPECT_EQ((std::vector<std::string>{"45", "180"}), runArray(s, "keyframe -q -vc " + curve));
}

TEST(MelConventions, PrimitivesHonourTheirFlagsAndRefuseValuesOutOfRange) {
    HostSession s;
    // The divided cube's counts follow from its grid: 2 * (2*3 + 2*4 + 3*4) = 52 faces, two edges
    // per quad make 104, and Euler's formula gives 104 - 52 + 2 = 54 vertices. Its 94 UVs equal
    // six separate grids, 2 * (3*4 + 3*5 + 4*5).
    struct Case {
        const char* mel;
        const char* mesh;
        // For a sphere of 8 by 5 there are four rings of 8 and two poles, 34 vertices; 8 * 5 = 40
        // faces; 4 * 8 ring edges and 5 * 8 upright ones, 72. UVs take 9 on each ring for the seam
        // and 8 at each pole, 52. The 3 by 2 plane has 4 * 3 vertices and 3 * 3 + 4 * 2 = 17
        // edges.
        std::vector<std::string> counts;   // vertices, faces, edges, UVs
    } cases[] = {
        {"polyCube -n c1", "c1", {"8", "6", "12", "14"}},
        {"polyCube -n c2 -w 2 -h 4 -d 6 -sx 2 -sy 3 -sz 4", "c2", {"54", "52", "104", "94"}},
        {"polySphere -n s1 -r 2 -sx 8 -sy 5", "s1", {"34", "40", "72", "52"}},
        // The fewest height bands: a bipyramid of two poles and one ring.
        {"polySphere -n s2 -r 2 -sx 3 -sy 2", "s2", {"5", "6", "9", "10"}},
        {"polyPlane -n p1 -w 3 -h 2 -sx 3 -sy 2", "p1", {"12", "6", "17", "12"}},
    };
    for (auto& c : cases) {
        run(s, c.mel);
        EXPECT_EQ(c.counts, runArray(s, std::string("polyEvaluate -v -f -e -uv ") + c.mesh)) << c.mel;
    }
    EXPECT_EQ("54", run(s, "polyEvaluate -v c2"));
    // Every vertex of the bipyramid lies on the sphere.
    MSelectionList sl;
    sl.add("s2Shape");
    MObject bipyramid;
    sl.getDependNode(0, bipyramid);
    MPointArray ring;
    MFnMesh(bipyramid).getPoints(ring);
    for (unsigned i = 0; i < ring.length(); ++i) EXPECT_NEAR(2.0, MVector(ring[i]).length(), 1e-6) << i;
    // The subdivided cube spans its size and every face faces out.
    MSelectionList l;
    l.add("c2Shape");
    MObject shape;
    l.getDependNode(0, shape);
    MFnMesh mesh(shape);
    MPointArray pts;
    mesh.getPoints(pts);
    // Starts far below any coordinate, so the first point replaces it. A cube of 2 by 4 by 6
    // centred on the origin must then reach 1, 2 and 3, half of each size.
    double hi[3] = {-1e9, -1e9, -1e9};
    for (unsigned i = 0; i < pts.length(); ++i)
        for (int k = 0; k < 3; ++k) hi[k] = std::max(hi[k], pts[i][k]);
    EXPECT_EQ(1.0, hi[0]);
    EXPECT_EQ(2.0, hi[1]);
    EXPECT_EQ(3.0, hi[2]);
    for (int f = 0; f < mesh.numPolygons(); ++f) {
        MIntArray v;
        mesh.getPolygonVertices(f, v);
        // The cross product of two edges from the first corner gives a normal whose side depends
        // on the winding. The box is centred on the origin, so the midpoint of the quad's
        // diagonal, taken as a vector, points outwards. On the x = 1 side both have a positive x
        // and so has their product; a reversed face would make it negative.
        MVector a = pts[(unsigned)v[1]] - pts[(unsigned)v[0]], b = pts[(unsigned)v[2]] - pts[(unsigned)v[0]];
        MVector n = a ^ b;
        MVector centre = (MVector(pts[(unsigned)v[0]]) + MVector(pts[(unsigned)v[2]])) * 0.5;
        EXPECT_GT(n * centre, 0.0) << "face " << f;
    }
    // Covers zero, negative, fractional, infinite and oversized values. The sphere's 2 and 1 lie
    // just below the 3 by 2 that built s2 above.
    const char* refused[] = {"polyCube -sx 0", "polyCube -w -1", "polyCube -sz 1.5", "polySphere -sx 2",
                             "polySphere -sy 1", "polySphere -r inf", "polyPlane -sy 100000", "polyPlane -h 0", "polyPrimitive -pt 7"};
    for (const char* mel : refused) {
        EXPECT_FALSE(s.mel(mel)) << mel;
        EXPECT_NE(std::string::npos, s.lastError().find("must be")) << mel << ": " << s.lastError();
    }
    // The refused commands must leave nothing behind: only the five named transforms match, and no
    // node exists under the default names that a command without -n would use.
    EXPECT_EQ((std::vector<std::string>{"c1", "c2", "s1", "s2", "p1"}), runArray(s, "ls -type transform \"[cps][0-9]\""));
    EXPECT_EQ((std::vector<std::string>{}), runArray(s, "ls \"pCube*\" \"pSphere*\" \"pPlane*\" \"pSolid*\""));
}

TEST(MelConventions, MeshAndTransformQueries) {
    HostSession s;
    run(s, "polyCube -n box; createNode transform -n parent; setAttr parent.t 1 2 3; "
           "createNode transform -n child -p parent; setAttr child.tx 1; setAttr box.tx 5");
    MPointArray pts;
    MFnMesh(node("boxShape")).getPoints(pts);
    // The range comes back flat, 8 points of 3 numbers, so vertex i starts at i * 3. The values
    // equal the mesh's own points although box is moved by 5, which shows that vt is in object
    // space.
    auto all = runArray(s, "getAttr box.vt[0:7]");
    ASSERT_EQ(24u, all.size());
    for (unsigned i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(pts[i][k], std::stod(all[i * 3 + k])) << i;
    EXPECT_EQ((std::vector<std::string>{all[3], all[4], all[5]}), runArray(s, "getAttr boxShape.vt[1]"));
    // pointPosition answers in world space unless -l is given: local x 0.5 plus the translation of
    // 5 is 5.5.
    EXPECT_EQ((std::vector<std::string>{"5.5", "-0.5", "0.5"}), runArray(s, "pointPosition boxShape.vtx[1]"));
    EXPECT_EQ((std::vector<std::string>{"0.5", "-0.5", "0.5"}), runArray(s, "pointPosition -l box.vtx[1]"));
    // The child's local (1, 0, 0) under a parent at (1, 2, 3) gives (2, 2, 3) in world space;
    // without -ws the local values return.
    EXPECT_EQ((std::vector<std::string>{"2", "2", "3"}), runArray(s, "xform -q -ws -t child"));
    EXPECT_EQ((std::vector<std::string>{"1", "0", "0"}), runArray(s, "xform -q -t child"));
    // The cube has vertices 0 to 7, so 8 is the first index past the end.
    EXPECT_FALSE(s.mel("getAttr box.vt[8]"));
    EXPECT_NE(std::string::npos, s.lastError().find("out of range"));
    EXPECT_FALSE(s.mel("pointPosition parent.vtx[0]"));
    EXPECT_FALSE(s.mel("polyEvaluate -v parent"));
}

TEST(MelConventions, VectorComponents) {
    HostSession s;
    EXPECT_EQ("7", run(s, "vector $v = <<1, 2, 3>>; $v.x + $v.y * $v.z"));
    EXPECT_EQ("3", run(s, "vector $w[] = {<<4, 5, 6>>}; vector $u = $w[0]; $u.y - 2"));
    // In command form print must take $p.y as one argument, the component included.
    EXPECT_EQ("2", run(s, "vector $p = <<1, 2, 3>>; print $p.y; $p.y"));
    EXPECT_FALSE(s.mel("float $f = 1; $f.x"));
    EXPECT_NE(std::string::npos, s.lastError().find("Only a vector"));
}

// The attribute editor's refresh takes the node's name as a string; in batch it shows nothing,
// and a name that reads like a command stays a name.
TEST(MelConventions, TheAttributeEditorRefreshTakesANodeName) {
    HostSession s;
    run(s, "createNode transform -n keep");
    EXPECT_TRUE(s.mel("updateAE \"a; delete -all\""));
    // Had the string been run as a command, its delete -all would have removed this node.
    EXPECT_EQ("1", run(s, "objExists keep"));
    EXPECT_TRUE(s.mel("ToggleAttributeEditor"));
}

TEST(MelConventions, ConnectionsAndSceneQueries) {
    HostSession s;
    run(s, "createNode transform -n a; createNode transform -n b; createNode transform -n c; "
           "connectAttr a.tx b.ty; connectAttr a.tx c.tz");
    EXPECT_EQ("a.translateX", run(s, "connectionInfo -sfd b.ty"));
    // A plug with nothing coming in gives an empty string, not an error.
    EXPECT_EQ("", run(s, "connectionInfo -sfd a.tx"));
    EXPECT_EQ((std::vector<std::string>{"b.translateY", "c.translateZ"}), runArray(s, "connectionInfo -dfs a.tx"));
    EXPECT_EQ("1", run(s, "connectionInfo -isSource a.tx"));
    EXPECT_EQ("0", run(s, "connectionInfo -isDestination a.tx"));
    EXPECT_EQ("1", run(s, "connectionInfo -isDestination b.translateY"));
    EXPECT_EQ((std::vector<std::string>{"b", "c"}), runArray(s, "listConnections a"));
    EXPECT_EQ((std::vector<std::string>{"b.translateY", "c.translateZ"}), runArray(s, "listConnections -p 1 a.tx"));
    EXPECT_EQ((std::vector<std::string>{}), runArray(s, "listConnections -d 0 a"));
    // With -c 1 the queried node's own plug comes first in each pair, then the plug at the other
    // end, even though b is the destination here.
    EXPECT_EQ((std::vector<std::string>{"b.translateY", "a.translateX"}), runArray(s, "listConnections -c 1 -p 1 b"));
    EXPECT_EQ("1", run(s, "objExists b.ty"));
    EXPECT_EQ("0", run(s, "objExists nothing"));
    EXPECT_EQ("transform", run(s, "nodeType a"));
    EXPECT_EQ("1", run(s, "about -batch"));
    run(s, "playbackOptions -min 5 -max 50");
    EXPECT_EQ("5", run(s, "playbackOptions -q -min"));
    EXPECT_EQ("50", run(s, "playbackOptions -query -max"));
    // The maximum is still 50, so a minimum of 60 would turn the range round and is refused.
    EXPECT_FALSE(s.mel("playbackOptions -min 60"));
}

TEST(MelConventions, FilesEnvironmentAndHistory) {
    HostSession s;
    std::string dir = ::testing::TempDir() + "mel_conventions_dir";
    std::string file = dir + "/notes.txt", moved = dir + "/moved.txt", history = ::testing::TempDir() + "mel_history.txt";
    // Text left by an earlier run could otherwise end up in the comparison at the end.
    std::remove(history.c_str());
    auto q = [](const std::string& p) { return "\"" + p + "\""; };
    EXPECT_EQ("1", run(s, "sysFile -makeDir " + q(dir)));
    EXPECT_EQ("1", run(s, "filetest -d " + q(dir)));
    EXPECT_EQ("0", run(s, "filetest -f " + q(dir)));
    run(s, "int $f = fopen(" + q(file) + ", \"w\"); fprint($f, \"first\\nsecond\\n\"); fclose($f);");
    EXPECT_EQ("1", run(s, "filetest -r " + q(file)));
    // fgetline keeps the line's newline and gives an empty string at the end of the file, so the
    // third read adds nothing after the last bar.
    EXPECT_EQ("first\n|second\n|", run(s, "int $f = fopen(" + q(file) + ", \"r\"); string $a = fgetline($f); "
                                           "string $b = fgetline($f); string $c = fgetline($f); fclose($f); "
                                           "$a + \"|\" + $b + \"|\" + $c"));
    // A file that cannot be opened gives handle 0 and the script goes on, while an unknown handle
    // or a malformed mode fails it.
    EXPECT_EQ("0", run(s, "fopen(\"/nonexistent/dir/x.txt\", \"r\")"));
    EXPECT_FALSE(s.mel("fprint(12345, \"x\")"));
    EXPECT_FALSE(s.mel("fopen(" + q(file) + ", \"rw+x\")"));
    // The new name comes before the existing file.
    EXPECT_EQ("1", run(s, "sysFile -rename " + q(moved) + " " + q(file)));
    EXPECT_EQ("0", run(s, "filetest -f " + q(file)));
    EXPECT_EQ("1", run(s, "sysFile -delete " + q(moved)));
    EXPECT_EQ("0", run(s, "sysFile -delete " + q(moved)));
    // Removes the folder only if it is empty, which holds once the moved file has been deleted.
    std::remove(dir.c_str());

    // timerX marks and measures in seconds; a mark from the future gives a negative span.
    const double mark = std::stod(run(s, "timerX"));
    EXPECT_GE(std::stod(run(s, "timerX -startTime " + std::to_string(mark))), 0.0);
    EXPECT_LT(std::stod(run(s, "timerX -st " + std::to_string(mark + 1000.0))), 0.0);
    EXPECT_FALSE(s.mel("timerX -startTime \"soon\""));

    run(s, "putenv \"REZE_CONVENTIONS_VAR\" \"on the path\"");
    EXPECT_EQ("on the path", run(s, "getenv \"REZE_CONVENTIONS_VAR\""));
    unsetenv("REZE_CONVENTIONS_VAR");

    // A script reads back what the host printed through the history file.
    run(s, "scriptEditorInfo -historyFilename " + q(history) + " -writeHistory true");
    EXPECT_EQ(history, run(s, "scriptEditorInfo -q -hfn"));
    EXPECT_EQ("1", run(s, "scriptEditorInfo -q -wh"));
    run(s, "print \"hello\\n\"; warning \"careful\"");
    // The error fails this script, yet its text must still reach the history.
    EXPECT_FALSE(s.mel("error \"stop\""));
    run(s, "scriptEditorInfo -writeHistory false; print \"unseen\\n\"");
    std::ifstream in(history);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Printed text is written as it is; warnings and errors get a comment prefix and a newline of
    // their own. The last print came after writing was switched off, so it is absent.
    EXPECT_EQ("hello\n// Warning: careful\n// Error: stop\n", text);
    std::remove(history.c_str());
}

}  // namespace
