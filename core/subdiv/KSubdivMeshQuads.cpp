// The quad levels of KSubdivMesh: one quad subdivision step per level, with
// or without a topology cache.
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KQuadSubdivision.h"
#include "core/subdiv/KQuadTriSubdivLevel.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

bool KSubdivMesh::SubdivideQuads(bool smooth, bool keepOpenEdges, KEdgeListFlagged* edges) {
    if (!m_collection) return false;
    KQuadSubdivision step(this, edges);
    const bool ok = step.Export(this, smooth, keepOpenEdges, m_hasBary);
    if (ok && m_hasBary) FillBarycentric();
    return ok;
}

bool KSubdivMesh::SubdivideQuadsCached(bool smooth, bool keepOpenEdges, KQuadLevelTopoCache* cache) {
    if (!m_collection || !cache) return false;
    KQuadSubdivision step(this, cache);
    const bool ok = step.Export(this, cache, smooth, keepOpenEdges, m_hasBary);
    if (ok && m_hasBary) {
        FillBarycentric();
        const int n = GetLevelVertCount(GetLevelCount() - 1);
        if (cache->AllocCoords(n))
            KParallelFor(n, 16384, [&](int begin, int end) {
                for (int i = begin; i < end; ++i) cache->SetCoord(i, GetGlobalBary(i));
            });
    }
    return ok;
}

bool KSubdivMesh::ResubdivideQuads(KQuadLevelTopoCache* cache, bool noSmooth) {
    if (!m_collection || !cache) return false;
    if (!cache->GetLevel()) return SubdivideQuads(true, true, nullptr);
    KMesh* m = cache->GetLevel()->GetMesh();
    if (!m) return false;
    // The cached level starts from the current positions of the finest level.
    const int top = GetLevelCount() - 1;
    const int n = m->GetVertCount();
    if (n != GetLevelVertCount(top) || m->GetFaceCount() != GetLevelFaceCount(top)) return false;
    KParallelFor(n, 16384, [&](int b, int e) {
        for (int i = b; i < e; ++i) m->SetVert(i, *GetLevelVert(i, top));
    });
    KQuadSubdivision step(cache);
    const bool ok = step.ReExport(this, cache, noSmooth);
    if (ok && m_hasBary) {
        const int total = GetLevelVertCount(GetLevelCount() - 1);
        if (cache->GetCoords() && cache->GetCoordCount() >= total)
            KParallelFor(total, 16384, [&](int begin, int end) {
                for (int i = begin; i < end; ++i) SetGlobalBary(i, *cache->GetCoord(i));
            });
        else
            FillBarycentric();
    }
    return ok;
}

}  // namespace DorvantaSDK
