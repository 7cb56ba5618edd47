// The sculpt delta added to host points.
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
