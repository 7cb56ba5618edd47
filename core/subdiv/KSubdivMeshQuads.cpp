// The quad levels of KSubdivMesh: one quad subdivision step per level, with
// or without a topology cache.
#include <utility>

#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KQuadLevelTables.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KQuadSubdivision.h"
#include "core/subdiv/KQuadTriSubdivLevel.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

bool KSubdivMesh::SubdivideQuads(bool smooth, bool keepOpenEdges, KEdgeListFlagged* edges) {
    if (!m_collection) return false;
    KQuadSubdivision step(this, edges);
    // The coordinates are made afresh below, for every level at once: the
    // export need not grow the old ones.
    const bool ok = step.Export(this, smooth, keepOpenEdges, false);
    if (ok && m_hasBary) FillBarycentric();
    return ok;
}

bool KSubdivMesh::SubdivideQuadsCached(bool smooth, bool keepOpenEdges, KQuadLevelTopoCache* cache) {
    if (!m_collection || !cache) return false;
    KQuadSubdivision step(this, cache);
    // As above: the coordinates are made afresh below.
    const bool ok = step.Export(this, cache, smooth, keepOpenEdges, false);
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
    int plain = -1;
    if (noSmooth || !cache->GetSmooth()) plain = ResubdivideQuadsPlain(cache);
    bool ok = plain == 1;
    if (plain < 0) {
        KQuadSubdivision step(cache);
        ok = step.ReExport(this, cache, noSmooth);
    }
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

// The rebuilt level without smoothing: every new vertex is the mean the
// quad step gives (its edge's ends, its lone triangle's corners), written from
// the finest level where this mesh holds it, with the cached pairing's faces
// and child records. A mesh whose positions are all zero (offsets nothing has
// moved yet) takes a zeroed block for the new level, unwritten. 1 added, 0
// failed (the levels as they were), -1 when the cache does not describe the
// finest level as the step expects it.
int KSubdivMesh::ResubdivideQuadsPlain(KQuadLevelTopoCache* cache) {
    const ISubdivLayer* finest = m_collection->GetLast();
    const int V0 = m_vertCount, F0 = m_faceCount;
    const int nV = finest ? finest->GetSubVertCount() : 0;
    KQuadLevelTables tables(cache->GetLevel());
    if (!tables.Fits(finest ? finest->GetVertCount() : V0, finest ? finest->GetFaceCount() : F0,
                     finest ? finest->GetTotalFaceCount() : F0) ||
        !m_verts || (nV > 0 && !m_levelVerts))
        return -1;
    LogStepIfOpen("KQuadSubdivision::ReExport(1)\n");
    const int count = nV + tables.GetAddedVertCount();
    const bool zero = KQuadLevelTables::AllZero(m_verts, sizeof(KPoint3) * (size_t)V0, m_levelVerts,
                                                sizeof(KPoint3) * (size_t)nV);
    const bool keepBary = HasBarycentric(), baryBefore = m_levelBary != nullptr;
    EntireQuadSubdivLayer::PairList pairs;
    if (!KQuadLevelTables::GrowChannel(m_levelVerts, nV, count, zero) ||
        (keepBary && !KQuadLevelTables::GrowChannel(m_levelBary, baryBefore ? nV : 0, count, false)) ||
        !OwnLevelFaces() || !tables.Append(finest, F0, m_levelFaces, m_baseChildren, m_levelChildren, pairs))
        return 0;
    if (!zero) {
        const KPoint3* base = m_verts;
        KPoint3* level = m_levelVerts;
        tables.FillAdded(
            level + nV, [&](int v) -> const KPoint3& { return v < V0 ? base[v] : level[v - V0]; },
            [](const KPoint3& a, const KPoint3& b) { return (a + b) * 0.5f; },
            [](const KPoint3& a, const KPoint3& b, const KPoint3& c) { return (a + b + c) / 3.0f; });
    }
    if (keepBary) {
        // The source level's vertices keep their coordinates; new ones start at zero.
        const int kept = baryBefore ? nV : 0;
        KParallelZero(static_cast<void*>(m_levelBary + kept), sizeof(KPoint3) * (size_t)(count - kept));
    }
    if (!m_collection->PushQuadLayer(tables.GetAddedVertCount(), 2 * tables.GetQuadCount(), std::move(pairs),
                                     EntireQuadSubdivLayer::ExtraList()))
        return 0;
    m_cacheLevel = -1;
    m_vertFaceCache.clear();
    m_faceAncestorCache.clear();
    LogStepIfOpen("KQuadSubdivision::ReExport(1) -- done \n");
    return 1;
}

}  // namespace DorvantaSDK
