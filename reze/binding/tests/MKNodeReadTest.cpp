// Reading a node chunk into a node that has no content yet: the sculpt delta is the host's, and
// data of the first stream version, which kept wrong faces in the delta mesh, takes the base-level
// faces of the sculpt object instead (the next version's data keeps its own).

#include "core/engine/KMeshObject.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KMeshFace.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "reze/binding/MKGeomDelta.h"
#include "reze/binding/tests/ContentNode.h"

using namespace binding_test;

namespace {

bool SameFace(const DorvantaSDK::KMeshFace& a, const DorvantaSDK::KMeshFace& b)
{
    return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && a.id == b.id && a.flags == b.flags;
}

}  // namespace

TEST_F(ContentTest, VersionOneDeltaFacesAreTakenFromTheSculptObject)
{
    auto node = MakeNode(false);
    DorvantaSDK::KSubdivMesh* delta = node->GetMorphDelta()->GetDeltaMesh();
    const int faces = delta->GetLevelFaceCount(0);
    ASSERT_GT(faces, 1);
    delta->OwnFaces();  // the delta's faces alone, not the object's it shares them with
    for (int f = 0; f < faces; ++f) *delta->GetLevelFace(f, 0) = DorvantaSDK::KMeshFace(0, 0, 0, 99, 0);
    // The node chunk as the first versions wrote it: the sculpt object as its core chunk alone,
    // then the sculpt delta.
    DorvantaSDK::KChunkStream s;
    s.BeginWrite();
    s.BeginChunk(257);
    s.BeginChunk(266);
    ASSERT_EQ(node->GetMeshObject()->Write(s), 0);
    s.EndChunk();
    s.BeginChunk(263);
    ASSERT_EQ(node->GetMorphDelta()->Write(s), 0);
    s.EndChunk();
    s.EndChunk();
    ASSERT_EQ(s.EndWrite(), 0);
    std::vector<unsigned char> bytes(s.GetData(), s.GetData() + s.GetSize());

    for (const char* version : {"001", "002"}) {
        SCOPED_TRACE(version);
        std::copy(version, version + 3, bytes.begin());
        ContentNode copy;
        ASSERT_EQ(Load(copy, bytes), 0) << session.lastError();
        DorvantaSDK::KSubdivMesh* read = copy.GetMorphDelta()->GetDeltaMesh();
        DorvantaSDK::KSubdivMesh* object = copy.GetSubdivMesh();
        ASSERT_EQ(read->GetLevelFaceCount(0), faces);
        const bool fixed = version[2] == '1';
        for (int f = 0; f < faces; ++f) {
            EXPECT_EQ(SameFace(*read->GetLevelFace(f, 0), *object->GetLevelFace(f, 0)), fixed) << f;
            EXPECT_EQ(read->GetLevelFace(f, 0)->id == 99, !fixed) << f;
        }
    }
}

// The node's evaluation deforms with the host's delta, also on a node whose first content is read.
TEST_F(ContentTest, AFreshNodeReadsTheHostDelta)
{
    auto node = MakeNode();
    ContentNode copy;
    ASSERT_EQ(Load(copy, Save(*node)), 0) << session.lastError();
    EXPECT_NE(dynamic_cast<MKGeomDelta*>(copy.GetMorphDelta()), nullptr);
}
