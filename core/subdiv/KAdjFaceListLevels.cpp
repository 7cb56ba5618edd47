// The adjacency tables built over a subdivided mesh's levels. The tables themselves are
// foundation classes; these constructors read the subdivision levels, so they live here.
#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KAdjFaceList2.h"
#include "core/foundation/KLog.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

KAdjFaceList::KAdjFaceList(const KSubdivMesh* mesh, const unsigned char*, const unsigned char*)
    : KAdjFaceList() {
    LogStart(3);
    if (mesh)
        BuildTable(mesh->GetVertCount(), mesh->GetFaceCount(), [mesh](int f, int c) {
            return mesh->GlobalToLevelVert(mesh->GetFace(f)->v[c]);
        });
    LogDone(3);
}

KAdjFaceList::KAdjFaceList(const KSubdivMesh* mesh, int level) : KAdjFaceList() {
    LogStart(4);
    if (mesh) {
        const ISubdivLayer* layer =
            mesh->GetCollection() ? mesh->GetCollection()->GetLayer(level) : nullptr;
        // A level in one run of faces is one of whole layers, which number its vertices as the
        // mesh does.
        const KMeshFace* run = mesh->GetLevelFaceRun(level);
        if (run)
            BuildTable(mesh->GetLevelVertCount(level), mesh->GetLevelFaceCount(level),
                       [run](int f, int c) { return run[f].v[c]; });
        else
            BuildTable(mesh->GetLevelVertCount(level), mesh->GetLevelFaceCount(level),
                       [mesh, level, layer](int f, int c) {
                           int g = mesh->GetLevelFace(f, level)->v[c];
                           return layer ? layer->GlobalToLevelVert(g) : g;
                       });
    }
    LogDone(4);
}

KAdjFaceList2::KAdjFaceList2(const KSubdivMesh* mesh, int level, const unsigned char* include,
                             const unsigned char* exclude)
    : KAdjFaceList((LogStart2(2), mesh), level), adj(nullptr) {
    // Table and records both come from the given level, so that the faces a
    // record names are faces of that level even when another one is current.
    if (mesh) {
        const ISubdivLayer* layer =
            mesh->GetCollection() ? mesh->GetCollection()->GetLayer(level) : nullptr;
        FillNeighbours(include, exclude, false, [mesh, level, layer](int f, int c) {
            int g = mesh->GetLevelFace(f, level)->v[c];
            return layer ? layer->GlobalToLevelVert(g) : g;
        });
    }
    LogDone2(2);
}

}  // namespace DorvantaSDK
