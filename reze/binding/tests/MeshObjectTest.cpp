// The sculpt object read from a host mesh: its polygon map, UV channels and
// bases, the refresh from the host, and its saved form.
#include <memory>

#include <reze/MFnMesh.h>
#include <reze/MPointArray.h>

#include "core/engine/tests/TestNode.h"
#include "core/foundation/KChunkStream.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "reze/binding/MKGeomDelta.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/MUVSubdivChannel.h"
#include "reze/binding/tests/BindingFixtures.h"

using DorvantaSDK::KChunkStream;
using DorvantaSDK::KPoint3;
using DorvantaSDK::testing::TestNode;
using namespace binding_test;

namespace {

class MeshObjectTest : public HostTest {
protected:
    void TearDown() override
    {
        delete node.GetMorphDelta();
        *node.MorphDeltaRef() = nullptr;
    }

    // A 2 x 2 grid whose first set has no UVs and whose second and third do.
    MObject GridWithSets()
    {
        MObject mesh = MakeMesh(Grid(2));
        AddVertexUVs(mesh, "second", 1.0f);
        AddVertexUVs(mesh, "third", 0.5f);
        return mesh;
    }

    // Gives the node a sculpt delta with the given number of quad levels
    // over the object's mesh.
    void GiveDelta(MKMeshObject& object, int levels)
    {
        MKSubdivMesh source(*object.GetHostMesh());
        while (source.GetLevelCount() < levels)
            if (!source.Subdivide(false, false)) break;
        *node.MorphDeltaRef() = new MKGeomDelta(&node, source);
    }

    TestNode node;
};

}  // namespace

// "map1" has no UVs and gives no channel; the next sets take places 0 and 1
// but keep their set indices 1 and 2 as ids. The bases follow the channel the
// node names.
TEST_F(MeshObjectTest, ConstructionReadsMeshMapAndUVSets)
{
    node.settings.uVchannel = 1;
    MObject input = GridWithSets();
    MKMeshObject object(&node, input);
    ASSERT_NE(nullptr, object.GetHostMesh());
    EXPECT_EQ(8, object.GetFaceCount());
    EXPECT_EQ(4u, object.GetPoly2Faces().size());
    EXPECT_EQ((std::vector<int32_t>{6, 7}), object.GetPoly2Faces()[3]);
    ASSERT_EQ(2, object.UVChannelCount());
    EXPECT_EQ(1, object.UVChannelAt(0)->GetId());
    EXPECT_EQ(2, object.UVChannelAt(1)->GetId());
    EXPECT_EQ("third", std::string(static_cast<MUVSubdivChannel*>(object.UVChannelAt(1))->GetName().asChar()));
    ASSERT_NE(nullptr, object.GetBases());
    EXPECT_EQ(object.UVChannelAt(1), object.GetBases()->GetUVSource());
    int rest = 0;
    ASSERT_NE(nullptr, object.GetRestVerts(rest));
    EXPECT_EQ(9, rest);
    EXPECT_EQ(-1, object.GetUpdatedLevel());

    MKMeshObject notMesh(&node, MObject());
    EXPECT_EQ(nullptr, notMesh.GetMesh());
    uint8_t changed = 0;
    EXPECT_FALSE(notMesh.Update(changed, input, -1, &node));
}

// The refresh follows the delta's levels (three here); a level of 0 keeps the
// object at its base. Moving a host point sets bit 0; another vertex count
// is refused and changes nothing.
TEST_F(MeshObjectTest, UpdateFollowsTheDeltaLevelsAndTheHostPoints)
{
    MObject input = GridWithSets();
    MKMeshObject object(&node, input);
    GiveDelta(object, 3);
    uint8_t changed = 7;
    ASSERT_TRUE(object.Update(changed, input, 0, &node));
    EXPECT_EQ(0, changed);
    EXPECT_EQ(1, object.GetHostMesh()->GetLevelCount());
    EXPECT_EQ(0, object.GetUpdatedLevel());
    EXPECT_NE(nullptr, object.GetNeutralShapeMesh());

    MFnMesh(input).setPoint(4, MPoint(1, 1, 2));
    ASSERT_TRUE(object.Update(changed, input, -1, &node));
    EXPECT_EQ(1, changed);
    EXPECT_EQ(3, object.GetHostMesh()->GetLevelCount());
    EXPECT_EQ(2, object.GetUpdatedLevel());
    int restCount = 0;
    EXPECT_EQ(2.0f, object.GetRestVerts(restCount)[4].z);
    EXPECT_EQ(object.GetHostMesh()->GetLevelFaceCount(2), object.GetFaceCount());

    // A UV set that appears later gets a channel with the object's levels;
    // the sets read before are not read again.
    AddVertexUVs(input, "fourth", 3.0f);
    ASSERT_TRUE(object.Update(changed, input, 5, &node));
    ASSERT_EQ(3, object.UVChannelCount());
    EXPECT_EQ(3, static_cast<MUVSubdivChannel*>(object.UVChannelAt(2))->GetLevelCount());
    EXPECT_EQ(0, changed);

    Polygons bigger = Grid(3);
    EXPECT_FALSE(object.Update(changed, MakeMesh(bigger), -1, &node));
    EXPECT_EQ(3, object.GetHostMesh()->GetLevelCount());
}

// Three levels or more show the progress window while the levels are made,
// unless the node keeps its updates quiet.
TEST_F(MeshObjectTest, ManyLevelsShowProgressUnlessTheNodeIsQuiet)
{
    MObject input = GridWithSets();
    MKMeshObject object(&node, input);
    GiveDelta(object, 3);
    uint8_t changed = 0;
    session.clearJournal();
    ASSERT_TRUE(object.Update(changed, input, -1, &node));
    const std::vector<std::string> shown = Lines(reze::testing::Line::kMel);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(0u, shown.front().find("progressWindow\t\t -title \"Dorvanta\""));
    EXPECT_EQ("progressWindow -edit -progress 99 -status \"  Progress 99%\";", shown[shown.size() - 2]);
    EXPECT_EQ("progressWindow -endProgress;", shown.back());

    node.quietProgress2 = 1;
    session.clearJournal();
    ASSERT_TRUE(object.Update(changed, input, -1, &node));
    EXPECT_TRUE(Lines(reze::testing::Line::kMel).empty());
    EXPECT_EQ(3, object.GetHostMesh()->GetLevelCount());
}

TEST_F(MeshObjectTest, TheObjectIsSavedWithItsChannels)
{
    MObject input = GridWithSets();
    MKMeshObject object(&node, input);
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(0, object.WriteTo(s));
    s.EndWrite();
    s.BeginRead();
    MKMeshObject read(&node);
    ASSERT_EQ(0, read.ReadFrom(s));
    EXPECT_EQ(8, read.GetHostMesh()->GetLevelFaceCount(0));
    ASSERT_EQ(2, read.UVChannelCount());
    EXPECT_EQ("second", std::string(static_cast<MUVSubdivChannel*>(read.UVChannelAt(0))->GetName().asChar()));
    EXPECT_NE(nullptr, read.GetBases());

    // Before version 3 the stream holds the core object alone.
    KChunkStream old;
    old.BeginWrite();
    ASSERT_EQ(0, object.Write(old));
    old.EndWrite();
    old.GetData()[2] = '2';
    old.BeginRead();
    MKMeshObject older(&node);
    ASSERT_EQ(0, older.ReadFrom(old));
    EXPECT_EQ(8, older.GetHostMesh()->GetLevelFaceCount(0));
    EXPECT_EQ(0, older.UVChannelCount());
    EXPECT_EQ(nullptr, older.GetBases());
}
