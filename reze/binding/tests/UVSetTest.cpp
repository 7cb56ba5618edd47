// UV sets: read per core triangle, subdivided with the mesh, written back by
// name in the output's polygon order, and saved with their name.
#include <map>

#include <reze/MFnMesh.h>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KEdgeListFlagged.h"
#include "reze/binding/MKSubdivMesh.h"
#include "reze/binding/MUVSubdivChannel.h"
#include "reze/binding/tests/BindingFixtures.h"

using DorvantaSDK::KChunkStream;
using DorvantaSDK::KEdgeListFlagged;
using DorvantaSDK::KMesh;
using DorvantaSDK::KPoint2;
using namespace binding_test;

namespace {

class UVSetTest : public HostTest {
protected:
    // A 2 x 2 grid with the set "map1" (u, v = x, y) and "big" (= 2x, 2y).
    MObject GridWithSets(const std::vector<int>& withoutUVs = {})
    {
        MObject mesh = MakeMesh(Grid(2));
        AddVertexUVs(mesh, "map1", 1.0f, withoutUVs);
        AddVertexUVs(mesh, "big", 2.0f);
        return mesh;
    }

    // Adds a quad level to the mesh and to each channel.
    static void AddQuadLevel(MKSubdivMesh& m, std::vector<MUVSubdivChannel*> channels)
    {
        KMesh* finest = m.GetTopLevelMesh();
        KEdgeListFlagged edges(finest);
        ASSERT_TRUE(m.SubdivideQuads(true, false, &edges));
        for (MUVSubdivChannel* c : channels) ASSERT_TRUE(c->SubdivideQuads(finest, false));
        delete finest;
    }
};

}  // namespace

// The set of a seamless grid gives every level vertex one UV. Written back
// after three levels, every corner of every output polygon must carry the UV
// that the channel gives its vertex: the UV quads line up with the vertex
// quads, and each set keeps its own values under its own name.
TEST_F(UVSetTest, SetsRoundTripByNameAtEveryLevel)
{
    MObject input = GridWithSets();
    MKPoly2Faces map;
    MKSubdivMesh m(input, map);
    MUVSubdivChannel map1(0, input), big(1, input);
    ASSERT_TRUE(map1.HasTrianglesAndUVs());
    EXPECT_EQ("big", std::string(big.GetName().asChar()));
    EXPECT_EQ(1, big.GetId());

    for (int level = 0; level <= 3; ++level) {
        SCOPED_TRACE(level);
        if (level > 0) AddQuadLevel(m, {&map1, &big});
        for (bool quads : {true, false}) {
            MObject out = m.CreateMeshDataObject(input, level, quads);
            ASSERT_FALSE(out.isNull());
            ASSERT_TRUE(map1.WriteToMesh(out, level, quads, &m.GetCoupledList(), &m.GetLoneList()));
            ASSERT_TRUE(big.WriteToMesh(out, level, quads, &m.GetCoupledList(), &m.GetLoneList()));
            for (MUVSubdivChannel* channel : {&map1, &big}) {
                // The channel's UV of each level vertex.
                std::map<int, KPoint2> uvOf;
                for (int f = 0; f < m.GetLevelFaceCount(level); ++f)
                    for (int c = 0; c < 3; ++c)
                        uvOf[m.GetLevelFace(f, level)->v[c]] =
                            channel->GetLevelUV(channel->GetLevelFaceUVIndices(f, level)[c], level);
                MFnMesh fn(out);
                const MString name = channel->GetName();
                MIntArray counts, loops;
                fn.getVertices(counts, loops);
                unsigned k = 0;
                for (unsigned p = 0; p < counts.length(); ++p)
                    for (int c = 0; c < counts[p]; ++c, ++k) {
                        float u = -1, v = -1;
                        ASSERT_TRUE(fn.getPolygonUV(static_cast<int>(p), c, u, v, &name));
                        EXPECT_EQ(uvOf[loops[k]].x, u);
                        EXPECT_EQ(uvOf[loops[k]].y, v);
                    }
            }
        }
    }
}

// Polygon 1 has no UVs in "map1": its triangles get triples of -1, and the
// output polygon that holds them gets no UVs, while the rest are written.
TEST_F(UVSetTest, APolygonWithoutUVsStaysWithoutThem)
{
    MObject input = GridWithSets({1});
    MKPoly2Faces map;
    MKSubdivMesh m(input, map);
    MUVSubdivChannel map1(0, input);
    for (int t : {2, 3})
        for (int c = 0; c < 3; ++c) EXPECT_EQ(-1, map1.GetLevelFaceUVIndices(t, 0)[c]);
    EXPECT_EQ(0, map1.GetLevelFaceUVIndices(0, 0)[0]);

    MObject out = m.CreateMeshDataObject(input, 0, true);
    ASSERT_TRUE(map1.WriteToMesh(out, 0, true, &m.GetCoupledList(), &m.GetLoneList()));
    MIntArray uvCounts, uvIds;
    const MString name("map1");
    MFnMesh(out).getAssignedUVs(uvCounts, uvIds, &name);
    EXPECT_EQ((std::vector<int>{4, 0, 4, 4}), uvCounts.vec());

    // One level down, the four quads inside polygon 1 have no UVs either.
    AddQuadLevel(m, {&map1});
    out = m.CreateMeshDataObject(input, 1, true);
    ASSERT_TRUE(map1.WriteToMesh(out, 1, true, &m.GetCoupledList(), &m.GetLoneList()));
    MFnMesh(out).getAssignedUVs(uvCounts, uvIds, &name);
    ASSERT_EQ(16u, uvCounts.length());
    EXPECT_EQ(4, std::count(uvCounts.vec().begin(), uvCounts.vec().end(), 0));
}

TEST_F(UVSetTest, FailuresAreReportedByTheirMessages)
{
    MObject input = MakeMesh(Grid(1));  // "map1" without UVs
    MUVSubdivChannel empty(0, input);
    EXPECT_FALSE(empty.HasTrianglesAndUVs());
    EXPECT_EQ(2, empty.GetLevelFaceCount(0));
    EXPECT_TRUE(SawError("MUVSubdivChannel: can not retrieve uv verts for map1 set."));
    MUVSubdivChannel missing(3, input);
    EXPECT_EQ(0, missing.GetLevelFaceCount(0));
    EXPECT_TRUE(SawError("MUVSubdivChannel: set with such index not found"));

    AddVertexUVs(input, "map1", 1.0f);
    MUVSubdivChannel map1(0, input);
    MKSubdivMesh m(input);
    MObject out = m.CreateMeshDataObject(input, -1, false);
    EXPECT_FALSE(map1.WriteToMesh(out, -1, true, nullptr, nullptr));
    EXPECT_TRUE(SawError("MUVSubdivChannel: some of coupling and ncoupling is NULL"));
    // A set the output lacks is made by name.
    map1.SetName("second");
    EXPECT_TRUE(map1.WriteToMesh(out, -1, false, nullptr, nullptr));
    EXPECT_EQ(2, MFnMesh(out).numUVSets());
}

TEST_F(UVSetTest, AChannelSavesItsName)
{
    MObject input = GridWithSets();
    MUVSubdivChannel big(1, input);
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(0, big.WriteTo(s));
    s.EndWrite();
    s.BeginRead();
    MUVSubdivChannel read;
    ASSERT_EQ(0, read.ReadFrom(s));
    EXPECT_EQ("big", std::string(read.GetName().asChar()));
    EXPECT_EQ(big.GetLevelUVCount(0), read.GetLevelUVCount(0));
    EXPECT_EQ(8, read.GetLevelFaceCount(0));

    // Without a name no name chunk is written, and the read name stays empty.
    big.SetName(MString());
    KChunkStream t;
    t.BeginWrite();
    ASSERT_EQ(0, big.WriteTo(t));
    t.EndWrite();
    t.BeginRead();
    MUVSubdivChannel unnamed;
    unnamed.SetName("old");
    ASSERT_EQ(0, unnamed.ReadFrom(t));
    EXPECT_EQ("old", std::string(unnamed.GetName().asChar()));
}
