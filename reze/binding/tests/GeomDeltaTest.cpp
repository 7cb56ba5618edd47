// The sculpt delta added to host points.
#include <cstring>
#include <memory>

#include <reze/MFnMesh.h>
#include <reze/MPointArray.h>

#include "core/subdiv/KSubdivMesh.h"
#include "reze/binding/MKGeomDelta.h"
#include "reze/binding/MKSubdivMesh.h"
#include "reze/binding/tests/BindingFixtures.h"

using DorvantaSDK::KPoint3;
using DorvantaSDK::KSubdivMesh;
using namespace binding_test;

namespace {

class GeomDeltaTest : public HostTest {
protected:
    // A delta over a 1 x 1 grid with one triangle level: vertex i of every
    // level moves by (i, 0, 0.5).
    MKGeomDelta* MakeDelta()
    {
        MKSubdivMesh source(MakeMesh(Grid(1)));
        source.Subdivide(false, false);
        MKGeomDelta* delta = new MKGeomDelta(nullptr, source);
        KSubdivMesh* m = delta->GetDeltaMesh();
        for (int i = 0; i < m->GetLevelVertCount(1); ++i) m->SetGlobalVert(i, KPoint3(float(i), 0.0f, 0.5f));
        return delta;
    }
};

}  // namespace

// Level -1 is the finest level (9 vertices on a split quad), whatever level
// the delta mesh shows.
TEST_F(GeomDeltaTest, TheLevelsDeltaIsAddedToTheHostPoints)
{
    std::unique_ptr<MKGeomDelta> delta(MakeDelta());
    delta->GetDeltaMesh()->SetCurrentLevel(0);
    const int n = delta->GetDeltaMesh()->GetLevelVertCount(1);
    MKSubdivMesh level(MakeMesh(Grid(1)));
    level.Subdivide(false, false);
    MObject out = level.CreateMeshDataObject(MakeMesh(Grid(1)), -1, false);
    ASSERT_EQ(n, MFnMesh(out).numVertices());
    MPointArray before;
    MFnMesh(out).getPoints(before);
    ASSERT_TRUE(delta->ApplyToMesh(out, 0, 0, -1));
    MPointArray after;
    MFnMesh(out).getPoints(after);
    for (int i = 0; i < n; ++i) {
        EXPECT_DOUBLE_EQ(before[i].x + i, after[i].x);
        EXPECT_DOUBLE_EQ(before[i].z + 0.5, after[i].z);
    }

    MFloatPointArray points(static_cast<unsigned>(n), MFloatPoint(1, 1, 1));
    ASSERT_TRUE(delta->AddLevelToPoints(points, -1));
    EXPECT_FLOAT_EQ(1.0f + (n - 1), points[n - 1].x);
    MFloatPointArray tooShort(2u, MFloatPoint());
    EXPECT_FALSE(delta->AddLevelToPoints(tooShort, -1));
}

TEST_F(GeomDeltaTest, AnotherVertexCountLeavesTheMeshAsItWas)
{
    std::unique_ptr<MKGeomDelta> delta(MakeDelta());
    Polygons more = Grid(1);
    more.xyz.insert(more.xyz.end(), {5, 5, 5});
    MObject out = MakeMesh(more);
    MPointArray before;
    MFnMesh(out).getPoints(before);
    EXPECT_FALSE(delta->ApplyToMesh(out, 0, 0, 0));
    EXPECT_TRUE(SawError("MKGeomDelta: number of verts does not match."));
    MPointArray after;
    MFnMesh(out).getPoints(after);
    EXPECT_EQ(before.vec(), after.vec());

    // A delta level with vertices but no faces changes nothing, quietly.
    Polygons loose;
    loose.xyz = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    MKGeomDelta noFaces(nullptr, MKSubdivMesh(MakeMesh(loose)));
    session.clearJournal();
    MObject four = MakeMesh(Grid(1));
    EXPECT_FALSE(noFaces.ApplyToMesh(four, 0, 0, -1));
    EXPECT_TRUE(Lines(reze::testing::Line::kError).empty());
    MObject none;
    EXPECT_FALSE(delta->ApplyToMesh(none, 0, 0, -1));
}

namespace {

// The host's sum of a coordinate and a delta's float, as IEEE addition gives it: x + (+0) turns
// a -0 into +0, x + (-0) keeps x.
bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// A delta of zeros (the first evaluation of a new node) on a mesh with -0 coordinates: each
// coordinate comes out as the host's addition gives it, whether few points change (set one by
// one) or a point's weight is not 1 (every point set again, each weight then 1).
TEST_F(GeomDeltaTest, ADeltaOfZerosGivesTheHostsSums)
{
    const int n = 8;   // 289 points: a few changes among many
    MKSubdivMesh base(MakeMesh(Grid(n)));
    MKGeomDelta delta(nullptr, base);
    KSubdivMesh* m = delta.GetDeltaMesh();
    const int count = m->GetLevelVertCount(0);
    ASSERT_EQ((n + 1) * (n + 1), count);
    for (int i = 0; i < count; ++i) m->SetGlobalVert(i, KPoint3(0.0f, 0.0f, 0.0f));
    m->SetGlobalVert(0, KPoint3(0.0f, -0.0f, -0.0f));

    for (const bool weightZero : {false, true}) {
        SCOPED_TRACE(weightZero ? "a weight of 0" : "every weight 1");
        MObject out = MakeMesh(Grid(n));
        MPointArray host;
        for (int i = 0; i < count; ++i) host.append(MPoint(i * 0.5, -1.0 * i, 3.0));
        host[0] = MPoint(-0.0, -0.0, -0.0);
        host[1] = MPoint(-0.0, 2.0, 1e-310);
        host[2] = MPoint(1.5, -0.0, 3.0);
        ASSERT_TRUE(MFnMesh(out).setPoints(host));
        if (weightZero) {
            ASSERT_TRUE(MFnMesh(out).setPoint(5, MPoint(2.5, -5.0, 3.0, 0.0)));
        }

        ASSERT_TRUE(delta.ApplyToMesh(out, 0, 0, 0));
        MPointArray after;
        MFnMesh(out).getPoints(after);
        ASSERT_EQ(static_cast<unsigned>(count), after.length());
        // Vertex 0: -0 + 0, -0 + -0, -0 + -0; the others each plus +0.
        const MPoint want[3] = {MPoint(0.0, -0.0, -0.0), MPoint(0.0, 2.0, 1e-310), MPoint(1.5, 0.0, 3.0)};
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(SameDouble(want[i].x, after[i].x)) << i;
            EXPECT_TRUE(SameDouble(want[i].y, after[i].y)) << i;
            EXPECT_TRUE(SameDouble(want[i].z, after[i].z)) << i;
        }
        for (int i = 3; i < count; ++i) {
            EXPECT_TRUE(SameDouble(i * 0.5, after[i].x)) << i;
            EXPECT_TRUE(SameDouble(-1.0 * i, after[i].y)) << i;
            EXPECT_TRUE(SameDouble(3.0, after[i].z)) << i;
        }
        for (int i = 0; i < count; ++i) EXPECT_EQ(1.0, after[i].w) << i;
    }
}
