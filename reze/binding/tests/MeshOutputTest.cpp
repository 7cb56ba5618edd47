// Levels written back to host meshes: triangles paired back into quads, quads
// first, then lone triangles; the coupling kept per level.
#include <reze/MFnMesh.h>

#include "core/foundation/KEdgeListFlagged.h"
#include "reze/binding/MKSubdivMesh.h"
#include "reze/binding/tests/BindingFixtures.h"

using DorvantaSDK::KEdgeListFlagged;
using DorvantaSDK::KMesh;
using namespace binding_test;

namespace {

class MeshOutputTest : public HostTest {
protected:
    // Adds quad levels until the mesh has the given level count.
    static void AddQuadLevels(MKSubdivMesh& m, int levels)
    {
        while (m.GetLevelCount() < levels) {
            KMesh* finest = m.GetTopLevelMesh();
            KEdgeListFlagged edges(finest);
            ASSERT_TRUE(m.SubdivideQuads(true, false, &edges));
            delete finest;
        }
    }

    // The output polygons as loops.
    static std::vector<std::vector<int>> Loops(const MObject& mesh)
    {
        MIntArray counts, connects;
        MFnMesh(mesh).getVertices(counts, connects);
        std::vector<std::vector<int>> loops;
        unsigned k = 0;
        for (unsigned p = 0; p < counts.length(); ++p) {
            loops.emplace_back(connects.vec().begin() + k, connects.vec().begin() + k + counts[p]);
            k += counts[p];
        }
        return loops;
    }
};

// True when b is a rotation of a.
bool SameCycle(const std::vector<int>& a, const std::vector<int>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t s = 0; s < a.size(); ++s) {
        bool all = true;
        for (size_t i = 0; i < a.size() && all; ++i) all = a[i] == b[(i + s) % b.size()];
        if (all) return true;
    }
    return false;
}

}  // namespace

// At the base level every host quad comes back as one quad, in host order
// and with its own winding.
TEST_F(MeshOutputTest, HostQuadsComeBackAsTheSameQuads)
{
    const Polygons grid = Grid(3);
    MObject input = MakeMesh(grid);
    MKPoly2Faces map;
    MKSubdivMesh m(input, map);
    std::vector<int> faceToPolygon;
    bool created = false;
    MObject out = m.CreateMeshDataObject(input, 0, true, &faceToPolygon, &created);
    ASSERT_TRUE(created);
    const auto loops = Loops(out);
    ASSERT_EQ(9u, loops.size());
    for (int q = 0; q < 9; ++q) {
        SCOPED_TRACE(q);
        std::vector<int> host(grid.loops.begin() + 4 * q, grid.loops.begin() + 4 * q + 4);
        EXPECT_TRUE(SameCycle(host, loops[q]));
        EXPECT_EQ(q, faceToPolygon[2 * q]);
        EXPECT_EQ(q, faceToPolygon[2 * q + 1]);
    }
    EXPECT_EQ(16, MFnMesh(out).numVertices());
    // Pair 4 is (5 6 10) and (5 10 9), sharing 10-5 as edge 2 of the first:
    // the quad runs A[0], A[1], A[2], then B's free corner, the host's loop.
    const DorvantaSDK::KQuad quad = m.GetCoupledQuad(4, 0);
    EXPECT_EQ((std::vector<int>{grid.loops[16], grid.loops[17], grid.loops[18], grid.loops[19]}),
              std::vector<int>(quad.corner, quad.corner + 4));
    EXPECT_EQ(8, quad.faceA);
    EXPECT_EQ(0, m.GetCoupledQuad(9, 0).corner[3] + m.GetCoupledQuad(-1).faceB);
}

// Shapes and the polygons they come back as: with quads, Q quads then T
// triangles; without, the F triangles in face order.
TEST_F(MeshOutputTest, PolygonCountsFollowTheCoupling)
{
    Polygons pentagon;
    pentagon.xyz = {0, 0, 0, 1, 0, 0, 1.5f, 1, 0, 0.5f, 2, 0, -0.5f, 1, 0};
    pentagon.counts = {5};
    pentagon.loops = {0, 1, 2, 3, 4};
    Polygons triangles;
    triangles.xyz = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    triangles.counts = {3, 3};
    triangles.loops = {0, 1, 2, 0, 2, 3};
    Polygons threeOnOneEdge;  // quads sharing the edge 0-1
    threeOnOneEdge.xyz = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, -1, 0, 0, -1, 0};
    threeOnOneEdge.counts = {4, 4, 4};
    threeOnOneEdge.loops = {0, 1, 2, 3, 0, 1, 4, 5, 1, 0, 7, 6};
    struct Row {
        const char* name;
        Polygons polygons;
        bool quads;
        std::vector<int> counts;
    };
    const Row rows[] = {
        {"pentagon", pentagon, true, {4, 3}},
        {"two host triangles", triangles, true, {3, 3}},
        {"grid without quads", Grid(1), false, {3, 3}},
        {"grid", Grid(2), true, {4, 4, 4, 4}},
        {"three quads on one edge", threeOnOneEdge, true, {4, 4, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MObject input = MakeMesh(row.polygons);
        MKPoly2Faces map;
        MKSubdivMesh m(input, map);
        MFloatPointArray points;
        MIntArray counts, connects;
        ASSERT_TRUE(m.GetMeshArrays(points, counts, connects, -1, row.quads));
        EXPECT_EQ(row.counts, counts.vec());
        EXPECT_EQ(static_cast<unsigned>(row.polygons.xyz.size() / 3), points.length());
    }
    // Without quads the connects are the faces' corners in face order.
    MKPoly2Faces map;
    MKSubdivMesh m(MakeMesh(pentagon), map);
    MFloatPointArray points;
    MIntArray counts, connects;
    ASSERT_TRUE(m.GetMeshArrays(points, counts, connects, 0, false));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4}), connects.vec());
}

// Three quad levels over a grid: every face of the finest level is paired, so
// the output is all quads; the quads tile the level (each face's corners lie
// in its quad) and the coupling is reused until another level is asked for.
TEST_F(MeshOutputTest, FinerLevelsComeBackAsQuadsAndReuseTheirCoupling)
{
    MObject input = MakeMesh(Grid(2));
    MKPoly2Faces map;
    MKSubdivMesh m(input, map);
    AddQuadLevels(m, 4);
    const int f3 = m.GetLevelFaceCount(3);
    ASSERT_EQ(8 * 64, f3);

    std::vector<int> faceToPolygon;
    bool created = false;
    MObject out = m.CreateMeshDataObject(input, -1, true, &faceToPolygon, &created);
    ASSERT_TRUE(created);
    const auto loops = Loops(out);
    ASSERT_EQ(static_cast<size_t>(f3 / 2), loops.size());
    for (int f = 0; f < f3; ++f) {
        const auto& quad = loops[faceToPolygon[f]];
        ASSERT_EQ(4u, quad.size());
        for (int c = 0; c < 3; ++c)
            EXPECT_NE(quad.end(), std::find(quad.begin(), quad.end(), m.GetLevelFace(f, 3)->v[c]));
    }
    EXPECT_EQ(m.GetLevelVertCount(3), MFnMesh(out).numVertices());

    const int* kept = m.GetCoupledList().data;
    MFloatPointArray points;
    MIntArray counts, connects;
    ASSERT_TRUE(m.GetMeshArrays(points, counts, connects, 3, true));
    EXPECT_EQ(kept, m.GetCoupledList().data);
    ASSERT_TRUE(m.GetMeshArrays(points, counts, connects, 1, true));
    EXPECT_EQ(static_cast<unsigned>(m.GetLevelFaceCount(1)), m.GetCoupledList().GetCount() + m.GetLoneList().GetCount());
    EXPECT_EQ(static_cast<unsigned>(m.GetLevelFaceCount(1) / 2), counts.length());
}

TEST_F(MeshOutputTest, NothingIsMadeForAForeignInputOrAnEmptyLevel)
{
    MKPoly2Faces map;
    MKSubdivMesh m(MakeMesh(Grid(1)), map);
    bool created = true;
    EXPECT_TRUE(m.CreateMeshDataObject(MObject(), -1, true, nullptr, &created).isNull());
    EXPECT_FALSE(created);
    MKSubdivMesh empty;
    MFloatPointArray points;
    MIntArray counts, connects;
    EXPECT_FALSE(empty.GetMeshArrays(points, counts, connects, -1, true));
    EXPECT_TRUE(empty.CreateMeshDataObject(MakeMesh(Grid(1)), -1, true).isNull());
}
