// The quad levels of a UV set: the quad step of the mesh, numbered in UVs.
#include <algorithm>
#include <atomic>
#include <memory_resource>

#include "core/foundation/KEdgeList.h"
#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KQuadLevelTables.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KQuadMesh.h"
#include "core/subdiv/KQuadScratch.h"
#include "core/subdiv/KQuadTriSubdivLevel.h"
#include "core/subdiv/KQuadTriUVSubdivLevel.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KQuadSubdivision.h"
#include "core/subdiv/KUVSubdivChannel.h"

namespace DorvantaSDK {

bool KUVSubdivChannel::SubdivideQuads(KMesh* mesh, bool smooth)
{
    if (!levels) return false;
    KQuadSubdivision step(this, mesh);
    return step.Export(this, smooth);
}

bool KUVSubdivChannel::SubdivideQuadsCached(KQuadLevelTopoCache* cache, bool smooth)
{
    if (!levels || !cache || !cache->GetLevel()) return false;
    if (!smooth) {
        const int added = AddCachedQuadLevel(cache);
        if (added >= 0) return added == 1;
    }
    KQuadSubdivision step(this, cache);
    return step.Export(this, cache, smooth);
}

namespace {
const int kUVLevelGrain = 16384;
// Quads composed at a time into a buffer on the stack.
const int kUVQuadBatch = 256;
}  // namespace

// The unsmoothed UV level straight from the cache's pairing and this set's
// finest level where the set holds it: the UV edges numbered over the finest
// faces in flat arrays, every quad composed in UV numbering and split into the
// grown face table, every new UV the mean of its UV edge's ends or of its lone
// face's UVs. 1 added, 0 failed (the levels as they were), -1 when the cache
// does not pair this set's finest faces.
int KUVSubdivChannel::AddCachedQuadLevel(KQuadLevelTopoCache* cache)
{
    const KQuadTriSubdivLevel* pairing = cache->GetLevel();
    const KMesh* mesh = pairing->GetMesh();
    const ISubdivLayer* finest = levels->GetLast();
    const int V0 = (int)uvCount, F0 = (int)faceCount;
    const int nV = finest ? finest->GetSubVertCount() : 0, nF = finest ? finest->GetSubFaceCount() : 0;
    const int U = finest ? finest->GetVertCount() : V0, faces = finest ? finest->GetFaceCount() : F0;
    const int32_t* triples = finest ? levelFaceUVs + 3 * (size_t)(finest->GetFirstFace() - F0) : faceUVs;
    if (!mesh || !pairing->GetEdges() || mesh->GetFaceCount() != faces || faces <= 0 || U <= 0 || !triples ||
        !uvs || (nV > 0 && !levelUVs) || pairing->GetQuadCount() <= 0)
        return -1;
    LogStepIfOpen("KQuadSubdivision::Export(uvs 2)\n");
    const KPoint2* const base = uvs;
    auto corner = [triples](int f, int c) { return (int)triples[3 * (size_t)f + c]; };
    // The UV edges' lists live only through this step: they take the pages of the scratch block the
    // new level's other steps took before (an ordinary allocation picks up where it runs short).
    const size_t listBytes = KQuadScratch::Room<int>(3 * (size_t)U + 1) + 3 * KQuadScratch::Room<int>(3 * (size_t)faces) +
                             KQuadScratch::Room<KEdgeList::KEdge>(3 * (size_t)faces) + 512;
    KQuadScratch scratch(listBytes);
    void* room = scratch.TakeBytes(listBytes);
    char none[64];
    std::pmr::monotonic_buffer_resource lists(room ? room : none, room ? listBytes : sizeof none,
                                              std::pmr::new_delete_resource());
    const KFlatVertAdjacency adjacency(U, faces, corner, false, &lists);
    const KEdgeList uvEdges(adjacency, corner, nullptr, nullptr, &lists);
    if (uvEdges.GetFaceCount() != faces) return -1;

    const int E = uvEdges.GetEdgeCount(), L = pairing->GetLoneCount(), Q = pairing->GetQuadCount();
    const int added = E + L, count = nV + added;
    if (!KQuadLevelTables::GrowChannel(levelUVs, nV, count, false) ||
        !KQuadLevelTables::GrowChannel(levelFaceUVs, 3 * nF, 3 * (nF + 2 * Q), false))
        return 0;
    // The growth may have moved the finest level's own blocks.
    const KPoint2* const grownLevel = levelUVs;
    const int32_t* const grownTriples = finest ? levelFaceUVs + 3 * (size_t)(finest->GetFirstFace() - F0) : faceUVs;
    auto finestUV = [base, grownLevel, V0](int u) -> const KPoint2& { return u < V0 ? base[u] : grownLevel[u - V0]; };
    auto finestTriple = [grownTriples](int f) { return grownTriples + 3 * (size_t)f; };

    // The UV numbering of the new level: U + e for UV edge e, U + E + k for lone face k.
    struct Numbering {
        const int32_t* triples;
        const KPoint2* base;
        const KPoint2* level;
        int V0, U, E;
        const KEdgeList* edges;
        const int32_t* Corners(int f) const { return triples + 3 * (size_t)f; }
        int Mid(int f, int k) const { return U + edges->GetFaceEdges(f)[k]; }
        int Centroid(int k) const { return U + E + k; }
        bool SharedEdge(int a, int b, int& s, int& t) const
        {
            return KUVSharedEdge(
                a, b, [this](int f) { return triples + 3 * (size_t)f; },
                [this](int u) -> const KPoint2& { return u < V0 ? base[u] : level[u - V0]; }, s, t);
        }
    };
    const Numbering numbering{grownTriples, base, grownLevel, V0, U, E, &uvEdges};
    int32_t* const out = levelFaceUVs + 3 * (size_t)nF;
    std::atomic<bool> failed(false);
    KParallelFor(Q, kUVLevelGrain, [&](int b, int e) {
        KQuad batch[kUVQuadBatch];
        for (int q0 = b; q0 < e; q0 += kUVQuadBatch) {
            const int n = std::min(kUVQuadBatch, e - q0);
            if (!pairing->ComposeQuadsNumbered(q0, n, batch, numbering)) failed.store(true, std::memory_order_relaxed);
            for (int i = 0; i < n; ++i) {
                int32_t* t = out + 6 * (size_t)(q0 + i);
                KQuadMesh::SplitQuadIndices(batch[i], t, t + 3);
            }
        }
    });
    if (failed.load()) return 0;
    // A UV edge or lone face with a corner that has no UV gives (0, 0).
    KPoint2* const fresh = levelUVs + nV;
    const int32_t* const lone = pairing->GetLone().data;
    KParallelFor(added, kUVLevelGrain, [&](int b, int e) {
        for (int i = b; i < e; ++i) {
            if (i < E) {
                const KEdgeList::KEdge* edge = uvEdges.GetEdge(i);
                fresh[i] = edge->a < 0 || edge->b < 0 ? KPoint2(0, 0) : (finestUV(edge->a) + finestUV(edge->b)) * 0.5f;
            } else {
                const int32_t* t = finestTriple(lone[i - E]);
                if (t[0] < 0 || t[1] < 0 || t[2] < 0) {
                    fresh[i] = KPoint2(0, 0);
                    continue;
                }
                const KPoint2 &a = finestUV(t[0]), &c = finestUV(t[1]), &d = finestUV(t[2]);
                fresh[i] = KPoint2((a.x + c.x + d.x) / 3.0f, (a.y + c.y + d.y) / 3.0f);
            }
        }
    });
    if (!levels->PushQuadLayer(added, 2 * Q)) return 0;
    LogStepIfOpen("KQuadSubdivision::Export(uvs 2) - done\n");
    return 1;
}

bool KUVSubdivChannel::SubdivideQuadsCached(KQuadLevelTopoCache* cache, KSubdivMesh* mesh, bool smooth)
{
    if (!levels || !cache || !cache->GetLevel() || !mesh) return false;
    KQuadSubdivision step(this, mesh, cache);
    return step.ReExport(this, mesh, smooth);
}

}  // namespace DorvantaSDK
