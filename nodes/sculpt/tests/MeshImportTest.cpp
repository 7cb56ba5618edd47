// UV sets of the input mesh brought into the sculpt object (code 131), refused for another mesh,
// and one level of a subdivided mesh as flat arrays.
#include <cstdlib>
#include <reze/MFnMesh.h>
#include "core/engine/KMeshObject.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "nodes/sculpt/tests/PlaneNodeFixture.h"

using namespace sculpttest;
using reze::testing::Line;

namespace {

struct MeshImport : PlaneNode {
    void SetUp() override {
        PlaneNode::SetUp();
        run("connectAttr planeShape.outMesh n.inputGeom");
        s.clearJournal();
    }
    DorvantaSDK::KMeshObject& object() { return *n->GetMeshObject(); }
};

}  // namespace

// The mesh's UV set replaces the channels; a node with one level takes it without subdividing.
TEST_F(MeshImport, TheInputsSetsBecomeTheChannels) {
    DorvantaSDK::KUVSubdivChannel* before = object().GetUVChannel(0);
    send(131);
    ASSERT_EQ(object().UVChannelCount(), 1);
    EXPECT_NE(object().GetUVChannel(0), before);
    EXPECT_EQ(object().GetUVChannel(0)->GetLevelUVCount(0), 121);
    EXPECT_FALSE(s.saw(Line::kError, "Morvek:"));
}

// With a quad level, every new channel is subdivided through it.
TEST_F(MeshImport, QuadLevelsSubdivideTheNewChannels) {
    send(MorvekCode::eSubdivide, MorvekAttr::aExecute0);
    ASSERT_EQ(n->GetDeltaMesh()->GetLevelCount(), 2);
    send(131);
    ASSERT_EQ(object().UVChannelCount(), 1);
    EXPECT_EQ(object().GetUVChannel(0)->GetLevelUVCount(1), 21 * 21);
}

// A second set without UVs is dropped with one message; the first is kept.
TEST_F(MeshImport, ASetWithoutUVsIsDropped) {
    MObject mesh;
    n->plug(MorvekAttr::aInputGeom).getValue(mesh);
    ASSERT_TRUE(MFnMesh(mesh).createUVSetDataMeshWithName("empty"));
    run("disconnectAttr planeShape.outMesh n.inputGeom");
    n->plug(MorvekAttr::aInputGeom).setValue(mesh);
    s.clearJournal();
    send(131);
    EXPECT_EQ(object().UVChannelCount(), 1);
    int messages = 0;
    for (const std::string& line : s.lines(Line::kError)) messages += line.find("Morvek: no uv data.") != std::string::npos;
    EXPECT_EQ(messages, 1);
}

// Another vertex count: an error and the channels are left as they were.
TEST_F(MeshImport, AnotherMeshIsRefused) {
    run("polyPlane -n small -sx 2 -sy 2");
    run("connectAttr -f smallShape.outMesh n.inputGeom");
    DorvantaSDK::KUVSubdivChannel* before = object().GetUVChannel(0);
    s.clearJournal();
    send(131);
    EXPECT_TRUE(s.saw(Line::kError, "does not match the sculpted mesh"));
    ASSERT_EQ(object().UVChannelCount(), 1);
    EXPECT_EQ(object().GetUVChannel(0), before);
}

// One triangle (0,0,0), (1,0,0), (0,1,0): indices 0, 1, 2 and three normals (0, 0, 1).
TEST(LevelArrays, TheUnitTriangle) {
    DorvantaSDK::KMesh triangle(3, 1);
    triangle.SetVert(0, 0, 0, 0);
    triangle.SetVert(1, 1, 0, 0);
    triangle.SetVert(2, 0, 1, 0);
    DorvantaSDK::KMeshFace face{};
    face.v[0] = 0, face.v[1] = 1, face.v[2] = 2;
    triangle.SetFace(0, face);
    DorvantaSDK::KSubdivMesh mesh(triangle);
    int verts = 0, count = 0;
    unsigned int* indices = nullptr;
    float *positions = nullptr, *normals = nullptr, scale = 0.0f;
    MorvekNode2::buildLevelArrays(mesh, 0, verts, count, indices, positions, normals, scale);
    EXPECT_EQ(verts, 3);
    ASSERT_EQ(count, 3);
    for (unsigned int k = 0; k < 3; ++k) EXPECT_EQ(indices[k], k);
    for (int v = 0; v < 3; ++v) {
        EXPECT_FLOAT_EQ(normals[3 * v], 0.0f);
        EXPECT_FLOAT_EQ(normals[3 * v + 1], 0.0f);
        EXPECT_FLOAT_EQ(normals[3 * v + 2], 1.0f);
    }
    EXPECT_FLOAT_EQ(positions[3], 1.0f);
    EXPECT_EQ(scale, 1.0f);
    std::free(indices);
    std::free(positions);
    std::free(normals);
}
