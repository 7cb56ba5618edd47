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
#include "core/subdiv/KSubdivLevelTopo.h"
#include "core/subdiv/KSubdivLevelGeom.h"
#include "core/subdiv/KSubdivLevelValues.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KTriLevelLinks.h"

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

// Grows a malloc'd array to n elements; the new tail is left for the caller
// to write.
template <class T>
bool Grow(T*& arr, int n) {
    void* p = std::realloc(arr, sizeof(T) * (size_t)n);
    if (!p) return false;
    arr = static_cast<T*>(p);
    return true;
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
}  // namespace

template <class FillFaces, class FillVerts, class SmoothLevel>
bool KSubdivMesh::AppendTriangleLevel(int n, int e, FillFaces fillFaces, FillVerts fillVerts,
                                      SmoothLevel smoothLevel) {
    const ISubdivLayer* finest = FinestLayer();
    const int F0 = m_faceCount;
    const int oldSubVerts = finest ? finest->GetSubVertCount() : 0;
    if (!finest) {
        // First level: fresh arrays and the base child table.
        ReleaseLevelFaces();
        std::free(m_levelVerts);
        m_levelFaces = static_cast<KMeshFace*>(std::malloc(sizeof(KMeshFace) * (size_t)n));
        m_levelVerts = static_cast<KPoint3*>(std::malloc(sizeof(KPoint3) * (size_t)e));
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
        fillFaces(m_levelFaces, F0);
        fillVerts(m_levelVerts);
        KParallelFor(F0, kGrain, [&](int b, int end) {
            for (int k = b; k < end; ++k)
                children[k] = {{F0 + 4 * k, F0 + 4 * k + 1, F0 + 4 * k + 2, F0 + 4 * k + 3, -1, -1}};
        });
        std::free(m_baseChildren);
        m_baseChildren = children;
    } else {
        // Every new face and position is written below: the grown tails are
        // not cleared first.
        const int Vc = finest->GetSubVertCount(), Fc = finest->GetSubFaceCount();
        if (!OwnLevelFaces() || !Grow(m_levelFaces, Fc + n) || !Grow(m_levelVerts, Vc + e)) return false;
        fillFaces(m_levelFaces + Fc, F0 + Fc);
        fillVerts(m_levelVerts + Vc);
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
    if (pushed) smoothLevel();
    m_dirty = false;
    return pushed;
}

bool KSubdivMesh::Subdivide(bool smooth, bool keepOpenEdges) {
    if (!m_collection) return false;
    // The finest level is read in place: its faces lie one after another in
    // the face arrays and name global vertices, which are its own numbers.
    const ISubdivLayer* finest = FinestLayer();
    const KMeshFace* faces = finest ? GlobalFacePtr(finest->LevelToGlobalFace(0)) : m_faces;
    const int nf = finest ? finest->GetFaceCount() : m_faceCount;
    const int nv = finest ? finest->GetVertCount() : m_vertCount;
    if (nf <= 0 || nv <= 0 || !faces) return false;
    // The finest level's lists: from the kept lists of the level below when
    // the finest level is still their split, else walked from its faces.
    std::unique_ptr<KTriLevelLinks> links;
    if (m_splitLinks) links = m_splitLinks->Split(faces, nf, nv);
    m_splitLinks.reset();
    if (links) return SubdivideLinked(std::move(links), smooth, keepOpenEdges);
    auto corner = [faces](int f, int c) { return (int)faces[f].v[c]; };
    KFlatVertAdjacency adjacency(nv, nf, corner);
    links = KTriLevelLinks::Build(adjacency, faces, nv, nf);
    if (links) return SubdivideLinked(std::move(links), smooth, keepOpenEdges);
    KEdgeList edges(adjacency, corner, nullptr, nullptr);
    const int e = edges.GetEdgeCount();
    if (e <= 0) return false;
    // A copy of the level's positions: the midpoints are made from it, and
    // the Loop pass reads it while it writes the vertex arrays.
    std::unique_ptr<KPoint3, FreeDeleter> positions(static_cast<KPoint3*>(std::malloc(sizeof(KPoint3) * (size_t)nv)));
    if (!positions) return false;
    KPoint3* pos = positions.get();
    GatherFinestPositions(pos, nv);
    auto fillFaces = [&](KMeshFace* out, int firstId) {
        // Growing the face array for the new level may have moved the
        // parents: find them again.
        const KMeshFace* parents = finest ? GlobalFacePtr(finest->LevelToGlobalFace(0)) : m_faces;
        KParallelFor(nf, kGrain / 4, [&](int b, int end) {
            for (int p = b; p < end; ++p) {
                const KMeshFace& parent = parents[p];
                const int32_t* pe = edges.GetFaceEdges(p);
                KMeshFace* child = out + 4 * (size_t)p;
                child[0] = KSubdivLevelTopo::Child(parent, pe, nv, 0);
                child[1] = KSubdivLevelTopo::Child(parent, pe, nv, 1);
                child[2] = KSubdivLevelTopo::Child(parent, pe, nv, 2);
                child[3] = KSubdivLevelTopo::Child(parent, pe, nv, 3);
                for (int kind = 0; kind < 4; ++kind) child[kind].id = firstId + 4 * p + kind;
            }
        });
    };
    auto fillVerts = [&](KPoint3* out) { KSubdivLevelGeom::Fill(edges, pos, nv, out); };
    return AppendTriangleLevel(4 * nf, e, fillFaces, fillVerts, [&] {
        if (smooth) SmoothFinestLevel(keepOpenEdges, &adjacency, &edges, pos);
    });
}

bool KSubdivMesh::SubdivideLinked(std::unique_ptr<KTriLevelLinks> links, bool smooth, bool keepOpenEdges) {
    const KTriLevelLinks& L = *links;
    const ISubdivLayer* finest = FinestLayer();
    const int nf = L.GetFaceCount(), nv = L.GetVertCount(), e = L.GetEdgeCount();
    std::unique_ptr<KPoint3, FreeDeleter> positions(static_cast<KPoint3*>(std::malloc(sizeof(KPoint3) * (size_t)nv)));
    if (!positions) return false;
    KPoint3* pos = positions.get();
    GatherFinestPositions(pos, nv);
    // Growing the face array for the new level may move the parents: they
    // are found again in each pass.
    auto parentFaces = [this, finest] {
        return finest ? GlobalFacePtr(finest->LevelToGlobalFace(0)) : m_faces;
    };
    auto fillFaces = [&](KMeshFace* out, int firstId) {
        const KMeshFace* parents = parentFaces();
        const int32_t* faceEdges = L.GetArrays().faceEdges;
        KParallelFor(nf, kGrain / 4, [out, firstId, parents, faceEdges, nv](int b, int end) {
            // Locals, which the stores to the new faces cannot change.
            KMeshFace* const first = out;
            const KMeshFace* const from = parents;
            const int32_t* const edges = faceEdges;
            const int id = firstId, base = nv;
            for (int p = b; p < end; ++p) {
                const KMeshFace& parent = from[p];
                const int32_t* pe = edges + 3 * (size_t)p;
                KMeshFace* child = first + 4 * (size_t)p;
                for (int kind = 0; kind < 4; ++kind) {
                    child[kind] = KSubdivLevelTopo::Child(parent, pe, base, kind);
                    child[kind].id = id + 4 * p + kind;
                }
            }
        });
    };
    // The Loop pass of a smoothed level writes every vertex: the midpoints
    // are only written when the level is not smoothed.
    auto fillVerts = [&](KPoint3* out) {
        if (smooth) return;
        const KHalfSum<KPoint3> half;
        KParallelFor(e, 4096, [&](int b, int end) {
            for (int k = b; k < end; ++k) out[k] = half(pos[L.GetEdge(k).a], pos[L.GetEdge(k).b]);
        });
    };
    const bool added = AppendTriangleLevel(4 * nf, e, fillFaces, fillVerts, [&] {
        if (smooth) SmoothPlainSplit(L, parentFaces(), pos, keepOpenEdges);
    });
    if (added) m_splitLinks = std::move(links);
    return added;
}

bool KSubdivMesh::SubdivideRegion(const KSubdivRegion& region, bool smooth, bool keepOpenEdges) {
    if (!Subdivide(false, keepOpenEdges)) return false;
    if (!smooth) return true;
    std::vector<KPoint3> before;
    GatherFinestPositions(before);
    SmoothFinestLevel(keepOpenEdges, nullptr, nullptr, nullptr);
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
    m_splitLinks.reset();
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
    auto fillFaces = [t, n](KMeshFace* out, int firstId) {
        KParallelFor(n, kGrain, [&](int b, int end) {
            for (int i = b; i < end; ++i) {
                t->GetNewFace(i, out[i]);
                out[i].id = firstId + i;
            }
        });
    };
    const KPoint3* newVerts = means.GetMeans();
    auto fillVerts = [newVerts, e](KPoint3* out) {
        std::memcpy(static_cast<void*>(out), newVerts, sizeof(KPoint3) * (size_t)e);
    };
    const bool every = topo.SplitsEveryFace();
    return AppendTriangleLevel(n, e, fillFaces, fillVerts, [&] {
        if (smooth)
            SmoothFinestLevel(keepOpenEdges, every ? topo.GetSourceAdjacency() : nullptr, every ? edges : nullptr,
                              nullptr);
    });
}

void KSubdivMesh::GatherFinestPositions(std::vector<KPoint3>& out) const {
    const int nv = GlobalVertTotal();
    out.resize(nv > 0 ? (size_t)nv : 0);
    GatherFinestPositions(out.data(), nv);
}

void KSubdivMesh::GatherFinestPositions(KPoint3* out, int count) const {
    if (count <= 0) return;
    // Global vertices below the base count are the base's, the rest the
    // levels' array.
    const int base = count < m_vertCount ? count : m_vertCount;
    std::memcpy(static_cast<void*>(out), m_verts, sizeof(KPoint3) * (size_t)base);
    if (count > base)
        std::memcpy(static_cast<void*>(out + base), m_levelVerts, sizeof(KPoint3) * (size_t)(count - base));
}

namespace {
// The faces of a vertex of a level made by splitting every face of a
// source, from the source's own lists: an old vertex v lies in the corner
// child c of each source face whose corner c is v; the new vertex of edge e
// lies in three children of each source face with e among its edges (edge 0
// in children 0, 1, 3; edge 1 in 1, 2, 3; edge 2 in 0, 2, 3). Writes the
// first `room` of them to out in increasing order, each once; the count,
// which may exceed room. Every edge end must lie inside the source.
int SplitFacesOf(const KFlatVertAdjacency& src, const KEdgeList& edges, const KMeshFace* faces, int v, int* out,
                 int room) {
    static const int kKinds[3] = {0x1 | 0x2 | 0x8, 0x2 | 0x4 | 0x8, 0x1 | 0x4 | 0x8};
    const int oldCount = src.GetVertCount();
    int n = 0;
    int na = 0;
    if (v < oldCount) {
        const int* pf = src.GetFaces(v, na);
        for (int k = 0; k < na; ++k)
            for (int c = 0; c < 3; ++c)
                if (faces[4 * pf[k] + c].v[0] == v) {
                    if (n < room) out[n] = 4 * pf[k] + c;
                    ++n;
                }
        return n;
    }
    const int e = v - oldCount;
    const KEdgeList::KEdge* edge = edges.GetEdge(e);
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
                    if (n < room) out[n] = 4 * p + kind;
                    ++n;
                }
            ++i;
            ++j;
        }
    }
    return n;
}

// Whether faces hold a one-to-four split of the source by the child rule
// (four children per source face, the centre's corners the midpoints of the
// source face's edges in its edge slots) with every edge end and corner
// inside the source: what the split pass below relies on.
bool IsSplitOf(const KFlatVertAdjacency& src, const KEdgeList& edges, const KMeshFace* faces, int nv, int nf) {
    const int oldCount = src.GetVertCount(), ne = edges.GetEdgeCount(), np = src.GetFaceCount();
    if (nv != oldCount + ne || nf != 4 * np || edges.GetFaceCount() != np) return false;
    std::atomic<bool> ok(true);
    KParallelFor(ne, 4 * kGrain, [&](int b, int end) {
        for (int e = b; e < end; ++e) {
            const KEdgeList::KEdge* edge = edges.GetEdge(e);
            if (edge->a < 0 || edge->a >= oldCount || edge->b < 0 || edge->b >= oldCount)
                ok.store(false, std::memory_order_relaxed);
        }
    });
    KParallelFor(np, kGrain, [&](int b, int end) {
        for (int p = b; p < end && ok.load(std::memory_order_relaxed); ++p) {
            const KMeshFace* q = faces + 4 * (size_t)p;
            const int32_t* pe = edges.GetFaceEdges(p);
            const int pc[3] = {q[0].v[0], q[1].v[0], q[2].v[0]};
            for (int s = 0; s < 3; ++s) {
                const int t = (s + 1) % 3, m = oldCount + pe[s];
                bool good = pc[s] >= 0 && pc[s] < oldCount && pe[s] >= 0 && pe[s] < ne && q[3].v[s] == m;
                if (good) {
                    const KEdgeList::KEdge* edge = edges.GetEdge(pe[s]);
                    good = (edge->a == pc[s] && edge->b == pc[t]) || (edge->a == pc[t] && edge->b == pc[s]);
                }
                // Corner child s is (corner s, midpoint of slot s, midpoint
                // of slot s + 2).
                good = good && q[s].v[1] == m && q[s].v[2] == oldCount + pe[(s + 2) % 3];
                if (!good) ok.store(false, std::memory_order_relaxed);
            }
        }
    });
    return ok.load();
}

// One Loop pass over a level made by splitting every face of a source
// (lists src and edges, positions pos), vertex v written to outLow[v] below
// lowCount and to outHigh[v - lowCount] from there on (neither may overlap
// pos): the result KLoopSmoothCache gives over the level's own
// vertex-to-face lists and positions, bit for bit, with each vertex's faces
// found from the source's lists as it goes instead of lists built for the
// whole level first. The level's positions past the source's are the edge
// midpoints, (a + b) * 0.5 of the edge's ends: the pass computes them again
// from the source's positions (the same operations, so the same values)
// rather than load them, which keeps its reads inside an array four times
// smaller. False (nothing written) when the level is not such a split.
bool SmoothSplitLevel(const KFlatVertAdjacency& src, const KEdgeList& edges, const KMeshFace* faces, int nv, int nf,
                      const KPoint3* pos, bool keepOpen, KPoint3* outLow, int lowCount, KPoint3* outHigh) {
    if (!IsSplitOf(src, edges, faces, nv, nf)) return false;
    const int oldCount = src.GetVertCount();
    // Corner c of child kind k: a source corner (0-2) or the midpoint of a
    // source edge slot (3 + slot).
    static const int kCorner[4][3] = {{0, 3, 5}, {1, 4, 3}, {2, 5, 4}, {3, 4, 5}};
    const KHalfSum<KPoint3> half;
    KParallelFor(nv, 2048, [&](int begin, int end) {
        // The faces of a vertex, and the neighbours seen so far with the
        // faces each shares with it; high valences spill to the heap.
        const int kLocal = 48;
        int facesLocal[kLocal], seenLocal[kLocal], sharedLocal[kLocal];
        std::vector<int> spill;
        for (int v = begin; v < end; ++v) {
            KPoint3& out = v < lowCount ? outLow[v] : outHigh[v - lowCount];
            KPoint3 p;
            if (v < oldCount) {
                p = pos[v];
            } else {
                const KEdgeList::KEdge* edge = edges.GetEdge(v - oldCount);
                p = half(pos[edge->a], pos[edge->b]);
            }
            int* vf = facesLocal;
            int* seen = seenLocal;
            int* shared = sharedLocal;
            // Found in one walk while they fit the local room.
            const int nvf = SplitFacesOf(src, edges, faces, v, facesLocal, kLocal / 2);
            if (nvf == 0) {
                out = p;
                continue;
            }
            if (nvf > kLocal / 2) {
                const int room = 2 * nvf;
                spill.assign(3 * (size_t)room, 0);
                vf = spill.data();
                seen = spill.data() + room;
                shared = spill.data() + 2 * room;
                SplitFacesOf(src, edges, faces, v, vf, nvf);
            }
            // The neighbour walk: the other corners of the faces in order,
            // each once; v is open when an edge from it has fewer than two
            // faces.
            KPoint3 sum;
            int n = 0;
            bool isOpen = false;
            for (int k = 0; k < nvf; ++k) {
                const KMeshFace& f = faces[vf[k]];
                const int c3[3] = {(int)f.v[0], (int)f.v[1], (int)f.v[2]};
                const KMeshFace* q = faces + (vf[k] & ~3);
                const int* kind = kCorner[vf[k] & 3];
                for (int c = 0; c < 3; ++c) {
                    const int w = c3[c];
                    if (w == v) {
                        if (c3[(c + 1) % 3] == v && nvf < 2) isOpen = true;
                        continue;
                    }
                    if (w < 0 || w >= nv) {
                        if (c3[(c + 1) % 3] == v || c3[(c + 2) % 3] == v) isOpen = true;
                        continue;
                    }
                    if ((c > 0 && c3[0] == w) || (c > 1 && c3[1] == w)) continue;
                    int i = 0;
                    while (i < n && seen[i] != w) ++i;
                    if (i == n) {
                        seen[n] = w;
                        shared[n++] = 0;
                        const int at = kind[c];
                        if (at < 3) {
                            sum += pos[q[at].v[0]];
                        } else {
                            const int s = at - 3;
                            sum += half(pos[q[s].v[0]], pos[q[(s + 1) % 3].v[0]]);
                        }
                    }
                    ++shared[i];
                }
            }
            for (int i = 0; i < n && !isOpen; ++i) isOpen = shared[i] < 2;
            out = (keepOpen && isOpen) || n == 0 ? p : KLoopSmoothCache::Weighted(p, sum, n);
        }
    });
    return true;
}
}  // namespace

namespace {
const int kNext[3] = {1, 2, 0};
const int kPrev[3] = {2, 0, 1};

// Adds to sum the neighbours that the children of face (corners c) holding
// the midpoint of its edge slot s give that midpoint, in the order the walk
// of KLoopSmoothCache meets them: with first, its own face's (corner s, the
// midpoint of slot s + 2, corner s + 1, the midpoint of slot s + 1, the two
// children taken in face order); else the other face's two midpoints that
// are new.
template <bool first>
inline void AddMidpointNeighbours(KPoint3& sum, const int32_t* c, int s, const KPoint3* pos) {
    const KHalfSum<KPoint3> half;
    const int t = kNext[s], u = kPrev[s];
    const KPoint3 mT = half(pos[c[t]], pos[c[u]]), mU = half(pos[c[u]], pos[c[s]]);
    // The child with the lower number comes first: child s, then s + 1,
    // except for slot 2 (children 0 and 2).
    const bool inOrder = s != 2;
    const KPoint3& cornerA = pos[c[inOrder ? s : t]];
    const KPoint3& cornerB = pos[c[inOrder ? t : s]];
    const KPoint3& midA = inOrder ? mU : mT;
    const KPoint3& midB = inOrder ? mT : mU;
    if (first) sum += cornerA;
    sum += midA;
    if (first) sum += cornerB;
    sum += midB;
}
}  // namespace

// The Loop pass of a split of a plain level, from that level's lists: the
// result of SmoothSplitLevel (and so of KLoopSmoothCache over the split's
// own lists) bit for bit, with each vertex's neighbours known from the
// lists instead of searched: an old vertex has the midpoints of its edges,
// met face by face (the face's edge at the vertex, then the one before
// it); a midpoint has the ends of its edge and the other midpoints of the
// one or two faces of its edge. Midpoints are made again from the level's
// positions pos, as the split made them.
void KSubdivMesh::SmoothPlainSplit(const KTriLevelLinks& L, const KMeshFace* faces, const KPoint3* pos,
                                   bool keepOpen) {
    const int nv = L.GetVertCount(), total = nv + L.GetEdgeCount(), lowCount = m_vertCount;
    KPoint3* const outLow = m_verts;
    KPoint3* const outHigh = m_levelVerts;
    const KTriLevelLinks::Arrays lists = L.GetArrays();
    // The weights of the usual valences, looked up once.
    const int kWeights = 16;
    float alphas[kWeights], divisors[kWeights];
    for (int n = 1; n < kWeights; ++n) KLoopSmoothCache::GetWeights(n, alphas[n], divisors[n]);
    KParallelFor(total, 2048, [&, lists, faces, pos, nv, lowCount, keepOpen](int begin, int end) {
        const KHalfSum<KPoint3> half;
        for (int v = begin; v < end; ++v) {
            KPoint3& out = v < lowCount ? outLow[v] : outHigh[v - lowCount];
            KPoint3 sum;
            KPoint3 p;
            int n = 0;
            bool isOpen = false;
            if (v < nv) {
                p = pos[v];
                const int nr = lists.ringCount[v];
                const int32_t* r = lists.ring + lists.ringStart[v];
                for (int k = 0; k < nr; ++k) {
                    const int f = r[k] >> 2, c = r[k] & 3;
                    const int32_t* fe = lists.faceEdges + 3 * (size_t)f;
                    const int32_t* fc = faces[f].v;
                    const int next = kNext[c], prev = kPrev[c];
                    // Both faces of an edge at v are in the ring, so the
                    // walk meets the edge first in its lower face, the one
                    // that made it.
                    const int32_t* f0 = lists.edgeFaces + 2 * (size_t)fe[c];
                    const int32_t* f1 = lists.edgeFaces + 2 * (size_t)fe[prev];
                    if (f0[0] >> 2 == f) {
                        sum += half(pos[fc[c]], pos[fc[next]]);
                        ++n;
                        if (f0[1] < 0) isOpen = true;
                    }
                    if (f1[0] >> 2 == f) {
                        sum += half(pos[fc[prev]], pos[fc[c]]);
                        ++n;
                        if (f1[1] < 0) isOpen = true;
                    }
                }
            } else {
                const int32_t* ef = lists.edgeFaces + 2 * (size_t)(v - nv);
                const int made = ef[0], other = ef[1];
                // The face that made the edge holds it as (corner s, corner
                // s + 1), the edge's (a, b).
                const int32_t* c = faces[made >> 2].v;
                const int s = made & 3;
                p = half(pos[c[s]], pos[c[kNext[s]]]);
                AddMidpointNeighbours<true>(sum, c, s, pos);
                n = 4;
                if (other >= 0) {
                    AddMidpointNeighbours<false>(sum, faces[other >> 2].v, other & 3, pos);
                    n = 6;
                } else {
                    isOpen = true;
                }
            }
            if ((keepOpen && isOpen) || n == 0)
                out = p;
            else if (n < kWeights)
                out = KLoopSmoothCache::Weighted(p, sum, alphas[n], divisors[n]);
            else
                out = KLoopSmoothCache::Weighted(p, sum, n);
        }
    });
}

void KSubdivMesh::SmoothFinestLevel(bool keepOpenEdges, const KFlatVertAdjacency* splitAdjacency,
                                    const KEdgeList* splitEdges, const KPoint3* sourcePositions) {
    const ISubdivLayer* finest = FinestLayer();
    if (!finest) return;
    const int nf = finest->GetFaceCount();
    const KMeshFace* faces = GlobalFacePtr(finest->LevelToGlobalFace(0));
    const int nv = GlobalVertTotal();
    if (nv <= 0) return;
    std::vector<KPoint3> gathered;
    // The split pass reads only the source's positions (it makes the
    // midpoints again), from a copy, so it writes the vertex arrays as it
    // goes.
    if (splitAdjacency && splitEdges) {
        const KPoint3* source = sourcePositions;
        if (!source) {
            GatherFinestPositions(gathered);
            source = gathered.data();
        }
        if (SmoothSplitLevel(*splitAdjacency, *splitEdges, faces, nv, nf, source, keepOpenEdges, m_verts, m_vertCount,
                             m_levelVerts))
            return;
    }
    if (gathered.empty()) GatherFinestPositions(gathered);
    const KPoint3* positions = gathered.data();
    auto writeBack = [&](const KPoint3* result) {
        const int base = nv < m_vertCount ? nv : m_vertCount;
        std::memcpy(static_cast<void*>(m_verts), result, sizeof(KPoint3) * (size_t)base);
        if (nv > base)
            std::memcpy(static_cast<void*>(m_levelVerts), result + base, sizeof(KPoint3) * (size_t)(nv - base));
    };
    auto corner = [faces](int f, int c) { return (int)faces[f].v[c]; };
    KFlatVertAdjacency adjacency(nv, nf, corner);
    KLoopSmoothCache cache(&adjacency, corner, positions, keepOpenEdges);
    if (cache.HasResults()) writeBack(cache.GetPosition(0));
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
