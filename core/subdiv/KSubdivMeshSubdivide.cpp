// The triangle levels of KSubdivMesh: one-to-four splits with optional Loop
// smoothing, built on the worker pool.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/foundation/KBlockArray.h"
#include "core/foundation/KEdgeList.h"
#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KLoopSmoothCache.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KSubdivLevel.h"
#include "core/subdiv/KSubdivLevelGeom.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

namespace {
const int kGrain = 4096;

// Grows a malloc'd array to n elements, zero-filling the new tail.
template <class T>
bool GrowZeroed(T*& arr, int oldCount, int n) {
    void* p = std::realloc(arr, sizeof(T) * (size_t)n);
    if (!p) return false;
    arr = static_cast<T*>(p);
    if (n > oldCount) std::memset(static_cast<void*>(arr + oldCount), 0, sizeof(T) * (size_t)(n - oldCount));
    return true;
}
}  // namespace

template <class NewFace>
bool KSubdivMesh::AppendTriangleLevel(const KSubdivLevelTopo* split, int n, int e, NewFace newFace,
                                      const KPoint3* newVerts, bool smooth, bool keepOpenEdges) {
    const ISubdivLayer* finest = FinestLayer();
    const int F0 = m_faceCount;
    const int oldSubVerts = finest ? finest->GetSubVertCount() : 0;
    if (!finest) {
        // First level: fresh arrays and the base child table.
        std::free(m_levelFaces);
        std::free(m_levelVerts);
        m_levelFaces = static_cast<KMeshFace*>(std::calloc((size_t)n, sizeof(KMeshFace)));
        m_levelVerts = static_cast<KPoint3*>(std::calloc((size_t)e, sizeof(KPoint3)));
        KChildRecord* children =
            F0 > 0 ? static_cast<KChildRecord*>(std::malloc(sizeof(KChildRecord) * (size_t)F0)) : nullptr;
        if (!m_levelFaces || !m_levelVerts || (F0 > 0 && !children)) {
            std::free(children);
            std::free(m_levelFaces);
            std::free(m_levelVerts);
            m_levelFaces = nullptr;
            m_levelVerts = nullptr;
            return false;
        }
        KMeshFace* faces = m_levelFaces;
        KParallelFor(n, kGrain, [&](int b, int end) {
            for (int i = b; i < end; ++i) newFace(i, faces[i]);
        });
        std::memcpy(static_cast<void*>(m_levelVerts), newVerts, sizeof(KPoint3) * (size_t)e);
        for (int k = 0; k < F0; ++k) children[k] = {{F0 + 4 * k, F0 + 4 * k + 1, F0 + 4 * k + 2, F0 + 4 * k + 3, -1, -1}};
        std::free(m_baseChildren);
        m_baseChildren = children;
    } else {
        const int Vc = finest->GetSubVertCount(), Fc = finest->GetSubFaceCount();
        if (!GrowZeroed(m_levelFaces, Fc, Fc + n) || !GrowZeroed(m_levelVerts, Vc, Vc + e)) return false;
        KMeshFace* faces = m_levelFaces + Fc;
        const int firstId = F0 + Fc;
        KParallelFor(n, kGrain, [&](int b, int end) {
            for (int i = b; i < end; ++i) {
                newFace(i, faces[i]);
                faces[i].id = firstId + i;
            }
        });
        std::memcpy(static_cast<void*>(m_levelVerts + Vc), newVerts, sizeof(KPoint3) * (size_t)e);
        // The finest level's faces get their children: four consecutive new
        // faces each, in face order.
        if (!KBlockArray::Resize(m_levelChildren, Fc)) return false;
        const int first = finest->GetFirstFace(), last = finest->GetLastFace();
        KChildRecord* children = m_levelChildren;
        KParallelFor(last - first + 1, kGrain, [&](int b, int end) {
            for (int k = b; k < end; ++k)
                children[first + k - F0] = {{last + 1 + 4 * k, last + 2 + 4 * k, last + 3 + 4 * k, last + 4 + 4 * k, -1, -1}};
        });
    }
    bool pushed = m_collection->PushLayer(e);
    // Triangle levels compute no coordinates; the arrays still follow the
    // vertex count so that every reader and writer stays inside them.
    if (pushed) GrowLevelBarycentric(oldSubVerts);
    if (pushed && smooth) SmoothFinestLevel(keepOpenEdges, split);
    m_dirty = false;
    return pushed;
}

bool KSubdivMesh::Subdivide(bool smooth, bool keepOpenEdges) {
    if (!m_collection) return false;
    std::unique_ptr<KMesh> top;
    const KMesh* src = this;
    if (FinestLayer()) {
        top.reset(GetTopLevelMesh());
        src = top.get();
    }
    std::unique_ptr<KSubdivLevel> level(new KSubdivLevel(src, 0, src->GetFaceCount() - 1, nullptr, nullptr, 1));
    const int n = level->GetNewFaceCount(), e = level->GetNewVertCount();
    if (n <= 0 || e <= 0 || !level->GetNewVerts()) return false;
    const KSubdivLevel* l = level.get();
    return AppendTriangleLevel(l, n, e, [l](int i, KMeshFace& f) { l->GetNewFace(i, f); }, level->GetNewVerts(),
                               smooth, keepOpenEdges);
}

bool KSubdivMesh::SubdivideRegion(const KSubdivRegion& region, bool smooth, bool keepOpenEdges) {
    if (!Subdivide(false, keepOpenEdges)) return false;
    if (!smooth) return true;
    std::vector<KPoint3> before;
    GatherFinestPositions(before);
    SmoothFinestLevel(keepOpenEdges, nullptr);
    const int top = GetLevelCount() - 1;
    std::vector<unsigned char> inside(before.size(), 0);
    std::vector<int> faces;
    for (int f = 0; f < m_faceCount; ++f) {
        if (!region.Contains(f)) continue;
        faces.clear();
        GetLevelFacesOfFace(f, faces, LayerOf(top));
        for (int k : faces) {
            const KMeshFace* face = GetLevelFace(k, top);
            for (int j = 0; j < 3; ++j)
                if (face->v[j] >= 0 && size_t(face->v[j]) < inside.size()) inside[size_t(face->v[j])] = 1;
        }
    }
    for (size_t v = 0; v < before.size(); ++v)
        if (!inside[v]) *GlobalVertPtr(int(v)) = before[v];
    m_dirty = false;
    return true;
}

bool KSubdivMesh::SubdivideFromTopo(const KSubdivLevelTopo& topo, bool smooth, bool keepOpenEdges) {
    if (!m_collection) return false;
    const KEdgeList* edges = topo.GetEdgeList();
    const int n = topo.GetNewFaceCount(), e = edges ? edges->GetEdgeCount() : 0;
    if (n <= 0 || e <= 0 || !topo.GetSource()) return false;
    // A topology of another shape would give faces whose corners lie past
    // this mesh's vertices: refuse it rather than store them.
    const ISubdivLayer* finest = FinestLayer();
    const int nv = finest ? finest->GetVertCount() : m_vertCount, nf = finest ? finest->GetFaceCount() : m_faceCount;
    if (topo.GetSource()->GetVertCount() != nv || topo.GetSource()->GetFaceCount() != nf) return false;
    std::vector<KPoint3> positions;
    GatherFinestPositions(positions);
    KSubdivLevelGeom means(edges, positions.data(), (int)positions.size());
    positions.clear();
    positions.shrink_to_fit();
    if (!means.GetMeans()) return false;
    const KSubdivLevelTopo* t = &topo;
    return AppendTriangleLevel(t, n, e, [t](int i, KMeshFace& f) { t->GetNewFace(i, f); }, means.GetMeans(), smooth,
                               keepOpenEdges);
}

void KSubdivMesh::GatherFinestPositions(std::vector<KPoint3>& out) const {
    const int nv = GlobalVertTotal();
    out.resize(nv > 0 ? (size_t)nv : 0);
    KParallelFor(nv, 16384, [&](int b, int e) {
        for (int i = b; i < e; ++i) out[i] = *GlobalVertPtr(i);
    });
}

namespace {
// The vertex-to-face lists of a level made by splitting every face of a
// source, from the source's own lists: an old vertex v lies in the corner
// child c of each source face whose corner c is v; the new vertex of edge e
// lies in three children of each source face with e among its edges (edge 0
// in children 0, 1, 3; edge 1 in 1, 2, 3; edge 2 in 0, 2, 3). Null when an
// edge has an end outside the source, which the lists cannot describe.
KFlatVertAdjacency* SplitAdjacency(const KSubdivLevelTopo& split, const KMeshFace* faces, int nv, int nf) {
    const KFlatVertAdjacency& src = *split.GetSourceAdjacency();
    const KEdgeList& edges = *split.GetEdgeList();
    const int oldCount = src.GetVertCount();
    if (nv != oldCount + edges.GetEdgeCount() || nf != 4 * src.GetFaceCount()) return nullptr;
    static const int kKinds[3] = {0x1 | 0x2 | 0x8, 0x2 | 0x4 | 0x8, 0x1 | 0x4 | 0x8};
    std::atomic<bool> bad(false);
    // Calls out(face) for each face of v in increasing order; the count.
    auto walk = [&](int v, int* out) {
        int n = 0;
        int na = 0;
        if (v < oldCount) {
            const int* pf = src.GetFaces(v, na);
            for (int k = 0; k < na; ++k)
                for (int c = 0; c < 3; ++c)
                    if (faces[4 * pf[k] + c].v[0] == v) {
                        if (out) out[n] = 4 * pf[k] + c;
                        ++n;
                    }
            return n;
        }
        const int e = v - oldCount;
        const KEdgeList::KEdge* edge = edges.GetEdge(e);
        if (edge->a < 0 || edge->a >= oldCount || edge->b < 0 || edge->b >= oldCount) {
            bad.store(true, std::memory_order_relaxed);
            return 0;
        }
        int nb = 0;
        const int* pa = src.GetFaces(edge->a, na);
        const int* pb = src.GetFaces(edge->b, nb);
        for (int i = 0, j = 0; i < na && j < nb;) {
            if (pa[i] < pb[j]) {
                ++i;
            } else if (pb[j] < pa[i]) {
                ++j;
            } else {
                const int p = pa[i];
                const int32_t* fe = edges.GetFaceEdges(p);
                int kinds = 0;
                for (int s = 0; s < 3; ++s)
                    if (fe[s] == e) kinds |= kKinds[s];
                for (int kind = 0; kind < 4; ++kind)
                    if (kinds & (1 << kind)) {
                        if (out) out[n] = 4 * p + kind;
                        ++n;
                    }
                ++i;
                ++j;
            }
        }
        return n;
    };
    std::unique_ptr<KFlatVertAdjacency> adjacency(new KFlatVertAdjacency(
        KFlatVertAdjacency::FromLists(), nv, nf, [&](int v) { return walk(v, nullptr); },
        [&](int v, int* out) { walk(v, out); }));
    return bad.load() ? nullptr : adjacency.release();
}
}  // namespace

void KSubdivMesh::SmoothFinestLevel(bool keepOpenEdges, const KSubdivLevelTopo* split) {
    const ISubdivLayer* finest = FinestLayer();
    if (!finest) return;
    const int nf = finest->GetFaceCount();
    const KMeshFace* faces = GlobalFacePtr(finest->LevelToGlobalFace(0));
    std::vector<KPoint3> positions;
    GatherFinestPositions(positions);
    const int nv = (int)positions.size();
    auto corner = [faces](int f, int c) { return (int)faces[f].v[c]; };
    std::unique_ptr<KFlatVertAdjacency> adjacency;
    if (split && split->SplitsEveryFace()) adjacency.reset(SplitAdjacency(*split, faces, nv, nf));
    if (!adjacency) adjacency.reset(new KFlatVertAdjacency(nv, nf, corner));
    KLoopSmoothCache cache(adjacency.get(), corner, positions.data(), keepOpenEdges);
    if (!cache.HasResults()) return;
    KParallelFor(nv, 16384, [&](int b, int e) {
        for (int v = b; v < e; ++v) *GlobalVertPtr(v) = *cache.GetPosition(v);
    });
}

// The level array holds one entry per level vertex as of the level below;
// the new level's entries start at zero (unknown).
void KSubdivMesh::GrowLevelBarycentric(int oldSubVerts) {
    if (!m_hasBary || !m_levelBary) return;
    const int sub = m_collection ? m_collection->GetSubVertCount() : 0;
    if (sub <= 0 || !GrowZeroed(m_levelBary, oldSubVerts, sub)) {
        // Without room for every vertex the array would be read past its end.
        std::free(m_levelBary);
        m_levelBary = nullptr;
    }
}

}  // namespace DorvantaSDK
