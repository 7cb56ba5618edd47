// The vertex-colour store read from a host mesh and its blended colours
// written into output meshes.

#include <reze/MColorArray.h>
#include <reze/MFnMesh.h>

#include "reze/binding/MKColorDelta.h"
#include "reze/binding/tests/BindingFixtures.h"

using DorvantaSDK::KPoint3;
using namespace binding_test;

namespace {

class ColorDeltaTest : public HostTest {
protected:
    // Colours the listed vertices in the set "Morvek" (made and current).
    static void Paint(MObject& mesh, const std::vector<std::pair<int, MColor>>& colors)
    {
        MFnMesh fn(mesh);
        MString set("Morvek");
        fn.createColorSetDataMesh(set);
        fn.setCurrentColorSetName(set);
        for (const auto& c : colors) ASSERT_TRUE(fn.setVertexColor(c.second, c.first));
    }
    // The colour of every vertex of the current set.
    static MColorArray VertexColors(const MObject& mesh)
    {
        MColorArray out;
        MFnMesh(mesh).getVertexColors(out);
        return out;
    }
    static void ExpectColor(const KPoint3& c, float r, float g, float b)
    {
        EXPECT_FLOAT_EQ(c.x, r);
        EXPECT_FLOAT_EQ(c.y, g);
        EXPECT_FLOAT_EQ(c.z, b);
    }
};

TEST_F(ColorDeltaTest, UncolouredOrBlackMeshTakesTheDefaultBase)
{
    for (bool black : {false, true}) {
        SCOPED_TRACE(black ? "black" : "uncoloured");
        MObject mesh = MakeMesh(Grid(2));
        if (black) Paint(mesh, {{0, MColor(0, 0, 0)}, {4, MColor(0, 0, 0)}});
        MKColorDelta store(nullptr, mesh);
        ASSERT_EQ(store.GetBaseVertexCount(), 9u);
        for (int i = 0; i < 9; ++i) ExpectColor(store.GetBaseColor(i), 0.75f, 0.65f, 0.64f);
        // Nothing painted yet: the blended colour is the base.
        ExpectColor(store.GetBlendedColor(3), 0.75f, 0.65f, 0.64f);
        EXPECT_TRUE(store.IsColorsEmpty());
    }
}

TEST_F(ColorDeltaTest, OneColouredVertexLeavesTheOthersBlack)
{
    MObject mesh = MakeMesh(Grid(2));
    Paint(mesh, {{4, MColor(0.2f, 0.4f, 0.6f)}});
    MKColorDelta store(nullptr, mesh);
    ExpectColor(store.GetBaseColor(4), 0.2f, 0.4f, 0.6f);
    ExpectColor(store.GetBaseColor(0), 0, 0, 0);
    // The default-colour form fills the uncoloured vertices instead.
    MKColorDelta filled(nullptr, mesh, KPoint3(1, 0, 1));
    ExpectColor(filled.GetBaseColor(0), 1, 0, 1);
    ExpectColor(filled.GetBaseColor(4), 0.2f, 0.4f, 0.6f);
}

TEST_F(ColorDeltaTest, FacesAreTheRunningTrianglesOfThePolygons)
{
    MObject mesh = MakeMesh(Grid(1));
    Polygons two = Grid(1);
    two.xyz.insert(two.xyz.end(), {2, 0, 0, 2, 1, 0});
    two.counts.push_back(4);
    two.loops.insert(two.loops.end(), {1, 4, 5, 3});
    MKColorDelta store(nullptr, MakeMesh(two));
    ASSERT_EQ(store.GetBaseFaceCount(), 4u);
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(store.GetFace(f).id, f);
        EXPECT_EQ(store.GetFace(f).flags, 0);
    }
    EXPECT_EQ(store.GetLevelCount(), 1);
    // Not a mesh: nothing read.
    MKColorDelta none(nullptr, MObject());
    EXPECT_EQ(none.GetBaseVertexCount(), 0u);
    EXPECT_FALSE(none.ReadFromMesh(MObject()));
}

TEST_F(ColorDeltaTest, BlendedColoursAreWrittenPerCornerClamped)
{
    MObject mesh = MakeMesh(Grid(1));
    MKColorDelta store(nullptr, mesh);
    // Vertex 0 painted over full; vertex 1 over-bright; vertex 2 negative.
    store.SetColorAndAlpha(0, DorvantaSDK::KPoint4(0.1f, 0.2f, 0.3f, 1.0f));
    store.SetColorAndAlpha(1, DorvantaSDK::KPoint4(2.0f, 0.5f, 0.0f, 0.0f));
    store.SetColorAndAlpha(2, DorvantaSDK::KPoint4(-3.0f, 0.0f, 0.0f, 1.0f));
    MIntArray counts, verts;
    MFnMesh(mesh).getVertices(counts, verts);
    MObject out = MakeMesh(Grid(1));
    ASSERT_TRUE(store.WriteToMesh(out, out, -1, counts, verts, true));
    // A mesh without colour sets gets the host's default set.
    EXPECT_EQ(MFnMesh(out).numColorSets(), 1);
    MColorArray c = VertexColors(out);
    ASSERT_EQ(c.length(), 4u);
    const float expect[4][3] = {{0.1f, 0.2f, 0.3f}, {1.0f, 1.0f, 0.64f}, {0, 0, 0}, {0.75f, 0.65f, 0.64f}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(c[i].r, expect[i][0], 1e-6);
        EXPECT_NEAR(c[i].g, expect[i][1], 1e-6);
        EXPECT_NEAR(c[i].b, expect[i][2], 1e-6);
        EXPECT_FLOAT_EQ(c[i].a, 1.0f);
    }
    EXPECT_TRUE(Lines(reze::testing::Line::kError).empty());
}

TEST_F(ColorDeltaTest, WritersRefuseWhatTheyCannotWrite)
{
    MObject mesh = MakeMesh(Grid(1));
    MKColorDelta store(nullptr, mesh);
    // Never painted and not forced: nothing is written.
    MObject out = MakeMesh(Grid(1));
    EXPECT_FALSE(store.WriteToMesh(out, false));
    EXPECT_EQ(MFnMesh(out).numColorSets(), 0);
    // Forced, the current level goes into "Morvek".
    EXPECT_TRUE(store.WriteToMesh(out, true));
    EXPECT_EQ(MFnMesh(out).currentColorSetName(), MString("Morvek"));
    ExpectColor(KPoint3(VertexColors(out)[2].r, VertexColors(out)[2].g, VertexColors(out)[2].b), 0.75f, 0.65f,
                0.64f);

    MObject bigger = MakeMesh(Grid(2));
    EXPECT_FALSE(store.WriteToMesh(mesh, bigger, 0, true));
    EXPECT_TRUE(SawError("MKColorDelta: the number of vertex differs"));
    MObject nothing;
    EXPECT_FALSE(store.WriteCurrentLevel(nothing));
    EXPECT_TRUE(SawError("MKColorDelta: no Mesh API"));
    // A source of another size leaves the base colours and still writes.
    EXPECT_TRUE(store.WriteToMesh(bigger, out, 0, true));
    EXPECT_FALSE(store.UpdateBaseColors(bigger));
}

TEST_F(ColorDeltaTest, LevelWriteMakesTheMorvekSet)
{
    MObject mesh = MakeMesh(Grid(1));
    MKColorDelta store(nullptr, mesh);
    store.SetColorAndAlpha(1, DorvantaSDK::KPoint4(0.5f, 0.5f, 0.5f, 1.0f));
    // Level -1 is the finest, here the base.
    MObject out = MakeMesh(Grid(1));
    ASSERT_TRUE(store.WriteToMesh(mesh, out, -1, false));
    EXPECT_EQ(MFnMesh(out).currentColorSetName(), MString("Morvek"));
    MColorArray c = VertexColors(out);
    ASSERT_EQ(c.length(), 4u);
    EXPECT_FLOAT_EQ(c[1].r, 0.5f);
    EXPECT_FLOAT_EQ(c[0].r, 0.75f);
}

TEST_F(ColorDeltaTest, BaseColoursFollowTheMeshsCurrentSet)
{
    MObject mesh = MakeMesh(Grid(1));
    MKColorDelta store(nullptr, mesh);
    Paint(mesh, {{3, MColor(0.5f, 0.25f, 0.125f)}});
    ASSERT_TRUE(store.UpdateBaseColors(mesh));
    ExpectColor(store.GetBaseColor(3), 0.5f, 0.25f, 0.125f);
    ExpectColor(store.GetBaseColor(0), 0.75f, 0.65f, 0.64f);
    // A store without base colours reads the mesh whole.
    MKColorDelta empty(nullptr);
    ASSERT_TRUE(empty.UpdateBaseColors(mesh));
    EXPECT_EQ(empty.GetBaseVertexCount(), 4u);
    EXPECT_EQ(empty.GetBaseFaceCount(), 2u);
}

}  // namespace
