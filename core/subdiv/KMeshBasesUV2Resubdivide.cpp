// Rebuilding the levels of tangent bases from new base positions.
#include <algorithm>
#include <vector>

#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KTopoCaches.h"

namespace DorvantaSDK {

// Every level above the base is taken down and built again on the moved base vertices. With n = 4,
// three levels are removed, the base positions are overwritten, and steps 0, 1 and 2 build levels
// 1, 2 and 3. positions must hold GetLevelVertCount(0) points.
void KMeshBasesUV2::Resubdivide(const KPoint3* positions, KTopoCaches* caches)
{
    Touch();
    if (!positions) return;
    const int n = GetLevelCount();
    // A level that was built as a triangle level is built again as one, so
    // that the bases keep the face order of the meshes they serve.
    std::vector<bool> triangle(n > 0 ? n : 0, false);
    // The layer types are noted before any level is removed, because the rebuild needs them after
    // the layers are gone. A level without a layer counts as a quad level.
    for (int l = 1; l < n; ++l) {
        const ISubdivLayer* layer = GetCollection() ? GetCollection()->GetLayer(l) : nullptr;
        triangle[l] = layer && layer->GetType() == eLayerTriangle;
    }
    for (int i = 1; i < n; ++i)
        if (!RemoveTopLevel()) break;
    SetCurrentLevel(0);
    const int v0 = GetLevelVertCount(0);
    for (int i = 0; i < v0; ++i) SetGlobalVert(i, positions[i]);
    // Step i builds level i + 1, so it takes cache i but the flag of level i + 1. The first step
    // that fails ends the rebuild, and the finest level that exists then becomes the current one.
    for (int i = 0; i + 1 < n; ++i)
        if (!AddLevelAgain(*this, caches, i, triangle[i + 1])) break;
    SetCurrentLevel(GetLevelCount() - 1);
}

bool KMeshBasesUV2::AddLevelAgain(KSubdivMesh& mesh, KTopoCaches* caches, int i, bool triangle)
{
    if (triangle) return mesh.Subdivide(true, true);
    // A null caches, an empty slot or a cache of another type all give null here, and the step
    // then pairs the triangles anew instead of reusing a stored pairing.
    KQuadLevelTopoCache* cache = caches ? dynamic_cast<KQuadLevelTopoCache*>(caches->GetCache(i)) : nullptr;
    if (cache) return mesh.ResubdivideQuads(cache, false);
    KMesh* top = mesh.GetTopLevelMesh();
    KEdgeListFlagged* edges = top ? new KEdgeListFlagged(top) : nullptr;
    const bool ok = mesh.SubdivideQuads(true, false, edges);
    // The edge list was built on top, so it is deleted first. Both are temporaries of this call
    // and go whether or not the step succeeded.
    delete edges;
    delete top;
    return ok;
}

void KMeshBasesUV2::Resubdivide(const KMesh* mesh, KTopoCaches* caches)
{
    Touch();
    // The mesh must hold a position for every base vertex.
    if (mesh && mesh->GetVertCount() >= GetLevelVertCount(0) && mesh->GetVertCount() > 0)
        Resubdivide(mesh->GetVert(0), caches);
}

void KMeshBasesUV2::ResubdivideWithUV(const KPoint3* positions, KUVSubdivChannel* uvs, KTopoCaches* caches)
{
    Touch();
    if (!positions) return;
    uvSource = uvs;
    Resubdivide(positions, caches);
}

void KMeshBasesUV2::ResubdivideWithUV(const KMesh* mesh, KUVSubdivChannel* uvs, KTopoCaches* caches)
{
    Touch();
    uvSource = uvs;
    Resubdivide(mesh, caches);
}

void KMeshBasesUV2::ResubdivideAndCopy(const KPoint3* positions, const KSubdivMesh* mesh, KTopoCaches* caches)
{
    Touch();
    if (!positions) return;
    // The old finest count is only an upper bound, since the rebuild may stop early. With 1000
    // vertices before and after and 600 in mesh, the first 600 are overwritten and the rest keep
    // their rebuilt positions.
    int v = GetLevelVertCount(GetLevelCount() - 1);
    Resubdivide(positions, caches);
    if (!mesh) return;
    // Neither mesh may be read past its finest level.
    v = std::min(v, GetLevelVertCount(GetLevelCount() - 1));
    v = std::min(v, mesh->GetLevelVertCount(mesh->GetLevelCount() - 1));
    for (int i = 0; i < v; ++i) SetGlobalVert(i, mesh->GetGlobalVert(i));
}

void KMeshBasesUV2::ResubdivideAndCopyWithUV(const KPoint3* positions, const KSubdivMesh* mesh,
                                             KUVSubdivChannel* uvs, KTopoCaches* caches)
{
    if (!positions) return;
    uvSource = uvs;
    ResubdivideAndCopy(positions, mesh, caches);
}

void KMeshBasesUV2::ResubdivideWithUVAndDelta(const KPoint3* positions, const KSubdivMesh* delta,
                                              KUVSubdivChannel* uvs, KTopoCaches* caches)
{
    if (!positions) return;
    ResubdivideWithUV(positions, uvs, caches);
    if (!delta) return;
    // The delta is added on top of the rebuilt positions, vertex by vertex, up to the smaller
    // finest level; vertices past that stay as rebuilt.
    const int v = std::min(GetLevelVertCount(GetLevelCount() - 1), delta->GetLevelVertCount(delta->GetLevelCount() - 1));
    for (int i = 0; i < v; ++i) AddToGlobalVert(i, delta->GetGlobalVert(i));
}

void KMeshBasesUV2::ResubdivideFromMesh(const KSubdivMesh* mesh, KTopoCaches* caches)
{
    Touch();
    // Resubdivide reads one point per base vertex from the pointer it gets, so a mesh with a
    // smaller base is refused; a larger one is read only in part.
    if (!mesh || mesh->GetLevelVertCount(0) < GetLevelVertCount(0)) return;
    Resubdivide(mesh->GetLevelVert(0, 0), caches);
}

}  // namespace DorvantaSDK
