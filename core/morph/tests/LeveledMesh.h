#pragma once

// A subdivided mesh with finer levels, made through the mesh's own stream
// form: one base triangle and `levels` triangle levels above it (3, 6, 15,
// 45 ... vertices). Level faces are placeholders; the targets and deltas
// only care about the vertex numbering. Vertex i holds value(i).

#include <functional>
#include <memory>
#include <vector>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {
namespace testing {

inline std::unique_ptr<KSubdivMesh> LeveledMesh(int levels,
                                               const std::function<KPoint3(int)>& value = [](int) { return KPoint3(); })
{
    KMesh base(3, 1);
    KMeshFace tri = {};
    tri.v[0] = 0;
    tri.v[1] = 1;
    tri.v[2] = 2;
    tri.id = 0;
    tri.flags = KMeshFace::kAllEdges;
    base.SetFace(0, tri);

    KSubdivCollection collection(3, 1);
    int side = 1, verts = 3;
    for (int k = 0; k < levels; ++k) {
        side *= 2;
        int next = (side + 1) * (side + 2) / 2;
        collection.PushLayer(next - verts);
        verts = next;
    }
    tri.id = -1;
    std::vector<KMeshFace> levelFaces(static_cast<size_t>(collection.GetSubFaceCount()), tri);
    std::vector<KPoint3> levelVerts(static_cast<size_t>(collection.GetSubVertCount()));

    KChunkStream s;
    s.BeginWrite();
    s.BeginChunk(KSubdivMesh::kTag);
    s.BeginChunk(KSubdivMesh::kTagBase);
    base.Write(s);
    s.EndChunk();
    if (levels > 0) {
        s.WriteMemberData(KSubdivMesh::kTagLevelFaces, levelFaces.data(),
                          static_cast<uint32_t>(levelFaces.size() * sizeof(KMeshFace)), 4);
        s.WriteMemberData(KSubdivMesh::kTagLevelVerts, levelVerts.data(),
                          static_cast<uint32_t>(levelVerts.size() * sizeof(KPoint3)), 4);
    }
    s.BeginChunk(KSubdivMesh::kTagCollection);
    collection.WriteTo(s);
    s.EndChunk();
    s.EndChunk();
    s.EndWrite();
    s.BeginRead();
    std::unique_ptr<KSubdivMesh> mesh(new KSubdivMesh());
    if (mesh->Read(s) != 0 || mesh->GetLevelCount() != levels + 1) return nullptr;
    for (int i = 0; i < verts; ++i) mesh->SetGlobalVert(i, value(i));
    mesh->SetCurrentLevel(levels);
    return mesh;
}

} // namespace testing
} // namespace DorvantaSDK
