// The quad levels of KSubdivMesh: one quad subdivision step per level, with
// or without a topology cache.
#include <cstring>
#include <utility>

#include "core/foundation/KBlockArray.h"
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

bool KSubdivMesh::ResubdivideQuads(KQuadLevelTopoCache* cache, bool noSmooth, const KSubdivMesh* sameLevels) {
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
    if (noSmooth || !cache->GetSmooth()) plain = ResubdivideQuadsPlain(cache, sameLevels);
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
// moved yet) takes a zeroed block for the new level, unwritten. A mesh that
// holds these levels' faces and the new level's (sameLevels) lends them: they
// are shared, not written again. 1 added, 0 failed (the levels as they were),
// -1 when the cache does not describe the finest level as the step expects it.
int KSubdivMesh::ResubdivideQuadsPlain(KQuadLevelTopoCache* cache, const KSubdivMesh* sameLevels) {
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
    const int nF = finest ? finest->GetSubFaceCount() : 0, faces = nF + 2 * tables.GetQuadCount();
    std::shared_ptr<KMeshFace> lent =
        sameLevels && sameLevels != this ? sameLevels->LendLevelFaces(F0, GetLevelCount() + 1, m_levelFaces, nF, faces)
                                         : nullptr;
    EntireQuadSubdivLayer::PairList pairs;
    if (!KQuadLevelTables::GrowChannel(m_levelVerts, nV, count, zero) ||
        (keepBary && !KQuadLevelTables::GrowChannel(m_levelBary, baryBefore ? nV : 0, count, false)))
        return 0;
    if (lent) {
        if (!tables.AppendRecords(finest, F0, m_baseChildren, m_levelChildren, pairs)) return 0;
        ReleaseLevelFaces();
        m_levelFaceShare = std::move(lent);
        m_levelFaces = m_levelFaceShare.get();
    } else if (!OwnLevelFaces() || !tables.Append(finest, F0, m_levelFaces, m_baseChildren, m_levelChildren, pairs)) {
        return 0;
    }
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

// Levels built from the same pairings have the same faces, ids included.
std::shared_ptr<KMeshFace> KSubdivMesh::LendLevelFaces(int baseFaces, int levels, const KMeshFace* held, int kept,
                                                       int faces) const {
    if (m_faceCount != baseFaces || !m_levelFaces || !m_collection || GetLevelCount() != levels ||
        m_collection->GetSubFaceCount() != faces || kept < 0 || kept > faces)
        return nullptr;
    if (kept > 0 && held != m_levelFaces &&
        (!held || std::memcmp(held, m_levelFaces, sizeof(KMeshFace) * (size_t)kept) != 0))
        return nullptr;
    return KBlockArray::ShareOf(m_levelFaceShare, m_levelFaces, faces);
}

}  // namespace DorvantaSDK
