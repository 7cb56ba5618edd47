// Meshes: exact polygon loops, fan triangulation, UV and colour sets, mesh data and mesh nodes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <reze/MDagPath.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnMesh.h>
#include <reze/MFnMeshData.h>
#include <reze/MItMeshVertex.h>
#include <reze/MPlug.h>
#include "core/Host.h"
#include "geometry/MeshGeom.h"

namespace {

class MeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<reze::Host>();
        host->echo = false;
    }
    void TearDown() override { host.reset(); }

    // A quad, a triangle and a pentagon side by side; the pentagon's loop starts at vertex 6.
    static void sample(MFloatPointArray& pts, MIntArray& counts, MIntArray& connects) {
        const float p[][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0},
                              {3, 0, 0}, {4, 0, 0}, {4.5f, 1, 0}, {3.5f, 2, 0}, {2.5f, 1, 0}};
        for (auto& q : p) pts.append(MFloatPoint(q[0], q[1], q[2]));
        for (int c : {4, 3, 5}) counts.append(c);
        for (int v : {0, 1, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10}) connects.append(v);
    }
    std::unique_ptr<reze::Host> host;
};

TEST_F(MeshTest, LoopsAreKeptAndTrianglesFanFromTheFirstCorner) {
    MFloatPointArray pts;
    MIntArray counts, connects;
    sample(pts, counts, connects);
    MFnMeshData dataFn;
    MObject data = dataFn.create();
    MFnMesh fn;
    MStatus st;
    MObject r = fn.create(11, 3, pts, counts, connects, data, &st);
    ASSERT_TRUE(st);
    EXPECT_EQ(data, r);
    EXPECT_TRUE(data.hasFn(MFn::kMeshData));
    EXPECT_EQ(11, fn.numVertices());
    EXPECT_EQ(3, fn.numPolygons());
    EXPECT_EQ(12, fn.numFaceVertices());

    MIntArray loop;
    ASSERT_TRUE(fn.getPolygonVertices(2, loop));
    EXPECT_EQ((std::vector<int>{6, 7, 8, 9, 10}), loop.vec());

    MIntArray tc, tv;
    ASSERT_TRUE(fn.getTriangles(tc, tv));
    EXPECT_EQ((std::vector<int>{2, 1, 3}), tc.vec());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 2, 3, 1, 4, 5, 6, 7, 8, 6, 8, 9, 6, 9, 10}), tv.vec());
    int tri[3];
    ASSERT_TRUE(fn.getPolygonTriangleVertices(2, 2, tri));
    EXPECT_EQ(6, tri[0]);
    EXPECT_EQ(9, tri[1]);
    EXPECT_EQ(10, tri[2]);
    EXPECT_FALSE(fn.getPolygonTriangleVertices(1, 1, tri));
    // Quad 4 edges + triangle 3 + pentagon 5: no edge is shared.
    EXPECT_EQ(12, fn.numEdges());
}

TEST_F(MeshTest, BadInputIsRefusedAndChangesNothing) {
    MFloatPointArray pts;
    MIntArray counts, connects;
    sample(pts, counts, connects);
    MFnMeshData dataFn;
    MObject data = dataFn.create();
    MFnMesh fn;
    ASSERT_FALSE(fn.create(11, 3, pts, counts, connects, data).isNull());

    struct Case {
        const char* what;
        std::vector<int> counts, connects;
    } cases[] = {
        {"index past the points", {3}, {0, 1, 11}},
        {"negative index", {3}, {0, -1, 2}},
        {"counts longer than connects", {4}, {0, 1, 2}},
        {"two-sided polygon", {2}, {0, 1}},
    };
    for (const Case& c : cases) {
        MIntArray cc, cv;
        cc.vec() = c.counts;
        cv.vec() = c.connects;
        MStatus st;
        MFnMesh bad;
        bad.create(11, (int)c.counts.size(), pts, cc, cv, data, &st);
        EXPECT_FALSE(st) << c.what;
        MFnMesh check(data);
        EXPECT_EQ(3, check.numPolygons()) << c.what;
    }
    MStatus st;
    MFnMesh few;
    few.create(20, 3, pts, counts, connects, data, &st);
    EXPECT_FALSE(st);
}

TEST_F(MeshTest, UVSetsByNameWithPolygonsWithoutUVs) {
    MFloatPointArray pts;
    MIntArray counts, connects;
    sample(pts, counts, connects);
    MObject data = MFnMeshData().create();
    MFnMesh fn;
    ASSERT_FALSE(fn.create(11, 3, pts, counts, connects, data).isNull());
    EXPECT_EQ(1, fn.numUVSets());
    EXPECT_EQ(MString("map1"), fn.currentUVSetName());

    MFloatArray u, v;
    for (int i = 0; i < 6; ++i) {
        u.append(i * 0.1f);
        v.append(1.0f - i * 0.1f);
    }
    ASSERT_TRUE(fn.setUVs(u, v));
    MIntArray uvCounts, uvIds;
    for (int c : {4, 0, 5}) uvCounts.append(c);
    for (int id : {0, 1, 2, 3, 5, 4, 3, 2, 1}) uvIds.append(id);
    ASSERT_TRUE(fn.assignUVs(uvCounts, uvIds));
    int id = -7;
    EXPECT_FALSE(fn.getPolygonUVid(1, 0, id));
    ASSERT_TRUE(fn.getPolygonUVid(2, 1, id));
    EXPECT_EQ(4, id);
    float pu, pv;
    ASSERT_TRUE(fn.getPolygonUV(0, 2, pu, pv));
    EXPECT_FLOAT_EQ(0.2f, pu);
    EXPECT_FLOAT_EQ(0.8f, pv);
    MIntArray gotCounts, gotIds;
    ASSERT_TRUE(fn.getAssignedUVs(gotCounts, gotIds));
    EXPECT_EQ(uvCounts.vec(), gotCounts.vec());
    EXPECT_EQ(uvIds.vec(), gotIds.vec());

    // A second set by name; a taken name fails; a bad assignment keeps the old one.
    // Creating a set by name and then its data is the usual pair; a second name creation fails.
    MString second("sculpt");
    ASSERT_EQ(second, fn.createUVSetWithName(second));
    ASSERT_TRUE(fn.createUVSetDataMesh(second));
    MStatus again;
    fn.createUVSetWithName(second, nullptr, &again);
    EXPECT_FALSE(again);
    MStringArray names;
    fn.getUVSetNames(names);
    ASSERT_EQ(2u, names.length());
    EXPECT_EQ(MString("sculpt"), names[1]);
    EXPECT_EQ(0, fn.numUVs(second));
    MIntArray badIds;
    for (int k = 0; k < 9; ++k) badIds.append(99);
    EXPECT_FALSE(fn.assignUVs(uvCounts, badIds));
    ASSERT_TRUE(fn.getPolygonUVid(2, 1, id));
    EXPECT_EQ(4, id);
}

TEST_F(MeshTest, ColourSetsAndVertexColours) {
    MFloatPointArray pts;
    MIntArray counts, connects;
    sample(pts, counts, connects);
    MObject data = MFnMeshData().create();
    MFnMesh fn;
    ASSERT_FALSE(fn.create(11, 3, pts, counts, connects, data).isNull());
    EXPECT_EQ(0, fn.numColorSets());
    MColorArray cols;
    cols.append(MColor(1, 0, 0, 1));
    cols.append(MColor(0, 0, 1, 0.5f));
    MIntArray verts;
    verts.append(1);
    verts.append(8);
    ASSERT_TRUE(fn.setVertexColors(cols, verts));
    EXPECT_EQ(1, fn.numColorSets());
    // Vertex 1 is used by the quad and the triangle: one colour per face-vertex.
    EXPECT_EQ(3, fn.numColors());
    MColorArray fv;
    ASSERT_TRUE(fn.getFaceVertexColors(fv));
    ASSERT_EQ(12u, fv.length());
    EXPECT_EQ(MColor(1, 0, 0, 1), fv[1]);
    EXPECT_EQ(MColor(1, 0, 0, 1), fv[4]);
    EXPECT_EQ(MColor(0, 0, 1, 0.5f), fv[9]);
    EXPECT_EQ(MColor(-1, -1, -1, -1), fv[0]);
    MColorArray pv;
    ASSERT_TRUE(fn.getVertexColors(pv));
    EXPECT_EQ(MColor(1, 0, 0, 1), pv[1]);

    // A face colour covers every corner of the face.
    ASSERT_TRUE(fn.setFaceColor(MColor(0, 1, 0, 1), 1));
    ASSERT_TRUE(fn.getFaceVertexColors(fv));
    EXPECT_EQ(MColor(0, 1, 0, 1), fv[4]);
    EXPECT_EQ(MColor(0, 1, 0, 1), fv[6]);
    MItMeshVertex vit(data);
    int prev;
    ASSERT_TRUE(vit.setIndex(0, prev));
    EXPECT_FALSE(vit.hasColor());
    ASSERT_TRUE(vit.setIndex(5, prev));
    EXPECT_TRUE(vit.hasColor());
    MColor c5;
    ASSERT_TRUE(vit.getColor(c5));
    EXPECT_EQ(MColor(0, 1, 0, 1), c5);
    // A vertex of two faces is the mean of its face-vertices' colours: red on the quad, green on
    // the triangle.
    ASSERT_TRUE(vit.setIndex(1, prev));
    MColor c1;
    ASSERT_TRUE(vit.getColor(c1));
    EXPECT_EQ(MColor(0.5f, 0.5f, 0, 1), c1);

    MString named("paint");
    ASSERT_TRUE(fn.createColorSetDataMesh(named));
    ASSERT_TRUE(fn.setCurrentColorSetName(named));
    EXPECT_EQ(MString("paint"), fn.currentColorSetName());
    EXPECT_EQ(0, fn.numColors());
}

TEST_F(MeshTest, MeshNodeUnderANewTransform) {
    MFloatPointArray pts;
    MIntArray counts, connects;
    sample(pts, counts, connects);
    MFnMesh fn;
    MStatus st;
    MObject top = fn.create(11, 3, pts, counts, connects, MObject::kNullObj, &st);
    ASSERT_TRUE(st);
    ASSERT_TRUE(top.hasFn(MFn::kTransform));
    MFnDagNode t(top);
    ASSERT_EQ(1u, t.childCount());
    MObject shape = t.child(0);
    EXPECT_TRUE(shape.hasFn(MFn::kMesh));
    EXPECT_EQ(shape, fn.object());
    MDagPath path;
    ASSERT_TRUE(MDagPath::getAPathTo(shape, path));
    EXPECT_EQ(MString("|polySurface1|polySurfaceShape1"), path.fullPathName());

    // Moving the transform moves the world-space points, not the object-space ones.
    MFnDependencyNode(top).findPlug("translateY").setValue(2.0);
    MFnMesh onPath(path);
    MPoint p;
    ASSERT_TRUE(onPath.getPoint(8, p, MSpace::kWorld));
    EXPECT_DOUBLE_EQ(3.0, p.y);
    ASSERT_TRUE(onPath.getPoint(8, p));
    EXPECT_DOUBLE_EQ(1.0, p.y);

    // outMesh hands a copy of the node's geometry downstream.
    MObject out = MFnDependencyNode(shape).findPlug("outMesh").asMObject();
    MFnMesh outFn(out);
    EXPECT_EQ(3, outFn.numPolygons());
    ASSERT_TRUE(onPath.setPoint(0, MPoint(0, 0, 5)));
    MObject out2 = MFnDependencyNode(shape).findPlug("outMesh").asMObject();
    MPoint q;
    MFnMesh(out2).getPoint(0, q);
    EXPECT_DOUBLE_EQ(5.0, q.z);
    MFnMesh(out).getPoint(0, q);
    EXPECT_DOUBLE_EQ(0.0, q.z);

    // The value handed out shares the node's geometry until one of them is written: a write into
    // the value leaves the node's own geometry as it was, and what the node hands out next
    // comes from its own.
    ASSERT_TRUE(MFnMesh(out2).setPoint(1, MPoint(1, 0, 7)));
    MFnMesh(out2).getPoint(1, q);
    EXPECT_DOUBLE_EQ(7.0, q.z);
    ASSERT_TRUE(onPath.setPoint(2, MPoint(1, 1, 3)));
    MObject out3 = MFnDependencyNode(shape).findPlug("outMesh").asMObject();
    MFnMesh(out3).getPoint(1, q);
    EXPECT_DOUBLE_EQ(0.0, q.z);
    MFnMesh(out3).getPoint(2, q);
    EXPECT_DOUBLE_EQ(3.0, q.z);
    MFnMesh(out2).getPoint(2, q);
    EXPECT_DOUBLE_EQ(0.0, q.z);
}

}  // namespace

// A copy of a mesh value shares its arrays until one side changes one: each change, made on the
// copy or on the original, leaves the other's arrays as they were, and the arrays not changed
// stay shared (a million-vertex mesh copied to move one point copied all of them).
TEST_F(MeshTest, ACopySharesItsArraysUntilEitherSideChangesOne) {
    using reze::MeshGeom;
    MeshGeom base;
    std::string err;
    ASSERT_TRUE(base.build({MPoint(0, 0, 0), MPoint(1, 0, 0), MPoint(1, 1, 0), MPoint(0, 1, 0), MPoint(2, 0, 0)},
                           {4, 3}, {0, 1, 2, 3, 1, 4, 2}, &err))
        << err;
    base.uvSets[0].u = {0.0f, 1.0f, 0.5f};
    base.uvSets[0].v = {0.0f, 0.0f, 1.0f};
    base.uvSets[0].ids = {0, 1, 2, 0, 1, 2, 0};
    reze::ColorSet colours;
    colours.name = "colorSet1";
    colours.colors = {MColor(1, 0, 0, 1), MColor(0, 1, 0, 1)};
    colours.ids = {0, 1, 0, 1, 0, 1, 0};
    base.colorSets.push_back(colours);

    // Every array's bytes, to compare.
    auto bytes = [](const MeshGeom& g) {
        std::vector<double> out;
        for (const MPoint& p : g.points) out.insert(out.end(), {p.x, p.y, p.z, p.w});
        for (const auto* a : {&g.counts, &g.connects, &g.offsets, &g.uvSets[0].ids, &g.colorSets[0].ids}) {
            out.push_back(-1.0);
            for (int x : *a) out.push_back(x);
        }
        for (const auto* a : {&g.uvSets[0].u, &g.uvSets[0].v}) {
            out.push_back(-2.0);
            for (float x : *a) out.push_back(x);
        }
        for (const MColor& c : g.colorSets[0].colors) out.insert(out.end(), {c.r, c.g, c.b, c.a});
        return out;
    };
    struct Change {
        const char* what;
        std::function<void(MeshGeom&)> make;
        std::function<const void*(const MeshGeom&)> array;
    };
    const Change changes[] = {
        {"a point", [](MeshGeom& g) { g.points.edit()[1].y = 7.0; }, [](const MeshGeom& g) -> const void* { return g.points.data(); }},
        {"the points", [](MeshGeom& g) { g.points = std::vector<MPoint>(5, MPoint(3, 3, 3)); },
         [](const MeshGeom& g) -> const void* { return g.points.data(); }},
        {"a corner", [](MeshGeom& g) { g.connects.edit()[6] = 3; }, [](const MeshGeom& g) -> const void* { return g.connects.data(); }},
        {"the polygon sizes and offsets",
         [](MeshGeom& g) {
             g.counts = {3, 4};
             g.rebuildOffsets();
         },
         [](const MeshGeom& g) -> const void* { return g.offsets.data(); }},
        {"a UV", [](MeshGeom& g) { g.uvSets[0].v.edit()[2] = 0.25f; }, [](const MeshGeom& g) -> const void* { return g.uvSets[0].v.data(); }},
        {"a UV id", [](MeshGeom& g) { g.uvSets[0].ids.edit()[3] = 2; }, [](const MeshGeom& g) -> const void* { return g.uvSets[0].ids.data(); }},
        {"a colour", [](MeshGeom& g) { g.colorSets[0].colors.edit().push_back(MColor(0, 0, 1, 1)); },
         [](const MeshGeom& g) -> const void* { return g.colorSets[0].colors.data(); }},
    };
    const std::vector<double> before = bytes(base);
    for (const Change& c : changes) {
        for (bool onCopy : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (onCopy ? " on the copy" : " on the original"));
            MeshGeom original = base;
            MeshGeom copy = original;
            EXPECT_EQ(original.connects.data(), copy.connects.data());
            EXPECT_EQ(original.uvSets[0].u.data(), copy.uvSets[0].u.data());
            MeshGeom& changed = onCopy ? copy : original;
            const MeshGeom& kept = onCopy ? original : copy;
            c.make(changed);
            EXPECT_EQ(before, bytes(kept));
            EXPECT_NE(before, bytes(changed));
            EXPECT_NE(c.array(kept), c.array(changed));
            // What the change did not touch is still shared.
            if (c.array(kept) != kept.colorSets[0].ids.data()) {
                EXPECT_EQ(kept.colorSets[0].ids.data(), changed.colorSets[0].ids.data());
            }
        }
    }

    // Through mesh data values: a value's copy written leaves the value it came from.
    reze::MeshDataRec first;
    first.setGeom(base);
    auto second = std::static_pointer_cast<reze::MeshDataRec>(first.clone());
    second->geomForWrite().points.edit()[0].x = -4.0;
    EXPECT_EQ(before, bytes(first.geom()));
    EXPECT_EQ(-4.0, second->geom().points[0].x);
    EXPECT_EQ(first.geom().connects.data(), second->geom().connects.data());
}

// A mesh whose arrays are megabytes (their copies' pages are made ready on several threads first)
// reads back as it was made: loops, points, fan triangles, new points, and a copy's own points
// changed apart from the value it came from.
TEST_F(MeshTest, LargeMeshReadsGiveTheArraysItWasMadeOf) {
    const int nx = 500, ny = 400, cols = nx + 1;
    MFloatPointArray pts;
    MIntArray counts, connects;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i < cols; ++i) pts.append(MFloatPoint(float(i), float(j), float((i * 7 + j) % 5)));
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            counts.append(4);
            for (int v : {j * cols + i, j * cols + i + 1, (j + 1) * cols + i + 1, (j + 1) * cols + i}) connects.append(v);
        }
    MFnMeshData dataFn;
    MObject data = dataFn.create();
    MFnMesh fn;
    MStatus st;
    fn.create(int(pts.length()), nx * ny, pts, counts, connects, data, &st);
    ASSERT_TRUE(st);

    MIntArray readCounts, readConnects;
    ASSERT_TRUE(fn.getVertices(readCounts, readConnects));
    EXPECT_EQ(counts.vec(), readCounts.vec());
    EXPECT_EQ(connects.vec(), readConnects.vec());
    MPointArray read;
    ASSERT_TRUE(fn.getPoints(read));
    ASSERT_EQ(pts.length(), read.length());
    for (unsigned v = 0; v < pts.length(); ++v)
        ASSERT_TRUE(read[v].x == pts[v].x && read[v].y == pts[v].y && read[v].z == pts[v].z) << v;
    // Each quad (a, b, c, d) is the fan (a, b, c), (a, c, d).
    MIntArray tc, tv;
    ASSERT_TRUE(fn.getTriangles(tc, tv));
    ASSERT_EQ(size_t(nx * ny), tc.vec().size());
    ASSERT_EQ(size_t(6 * nx * ny), tv.vec().size());
    for (int q = 0; q < nx * ny; ++q) {
        const int* c = &connects.vec()[4 * size_t(q)];
        const int* t = &tv.vec()[6 * size_t(q)];
        ASSERT_EQ(2, tc[q]);
        ASSERT_EQ((std::vector<int>{c[0], c[1], c[2], c[0], c[2], c[3]}), std::vector<int>(t, t + 6)) << q;
    }
    // UVs on every quad but each 1001st (spread over every range of polygons read apart): the
    // assigned list leaves those out and keeps the others' ids in polygon order.
    MFloatArray u, v;
    for (unsigned k = 0; k < pts.length(); ++k) {
        u.append(pts[k].x / nx);
        v.append(pts[k].y / ny);
    }
    ASSERT_TRUE(fn.setUVs(u, v));
    MIntArray uvCounts, uvIds;
    for (int q = 0; q < nx * ny; ++q) {
        const bool without = q % 1001 == 3;
        uvCounts.append(without ? 0 : 4);
        if (!without)
            for (int k = 0; k < 4; ++k) uvIds.append(connects[4 * q + k]);
    }
    ASSERT_TRUE(fn.assignUVs(uvCounts, uvIds));
    MIntArray gotCounts, gotIds;
    ASSERT_TRUE(fn.getAssignedUVs(gotCounts, gotIds));
    EXPECT_EQ(uvCounts.vec(), gotCounts.vec());
    EXPECT_EQ(uvIds.vec(), gotIds.vec());

    for (unsigned v = 0; v < read.length(); ++v) read[v].z += 1.0;
    ASSERT_TRUE(fn.setPoints(read));
    MPointArray moved;
    ASSERT_TRUE(fn.getPoints(moved));
    for (unsigned v = 0; v < pts.length(); ++v) ASSERT_EQ(double(pts[v].z) + 1.0, moved[v].z) << v;

    reze::MeshDataRec first;
    reze::MeshGeom geom;
    std::string err;
    ASSERT_TRUE(geom.build(moved.vec(), counts.vec(), connects.vec(), &err)) << err;
    first.setGeom(geom);
    auto second = std::static_pointer_cast<reze::MeshDataRec>(first.clone());
    second->geomForWrite().points.edit()[5].x = -4.0;
    EXPECT_EQ(moved[5].x, first.geom().points[5].x);
    EXPECT_EQ(-4.0, second->geom().points[5].x);
    for (unsigned v = 0; v < moved.length(); ++v)
        if (v != 5) {
            ASSERT_TRUE(first.geom().points[v] == second->geom().points[v]) << v;
        }
}
