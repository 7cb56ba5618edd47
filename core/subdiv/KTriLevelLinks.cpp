#include "core/subdiv/KTriLevelLinks.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

namespace {
const int kGrain = 2048;
}  // namespace

bool KTriLevelLinks::Allocate(int nv, int nf, int ne, int room) {
    vertCount = nv;
    faceCount = nf;
    edgeCount = ne;
    ringRoom = room;
    faceEdges = Allocate<int32_t>(3 * (size_t)nf);
    edges = Allocate<KEdgeList::KEdge>((size_t)ne);
    edgeFaces = Allocate<int32_t>(2 * (size_t)ne);
    ringStart = Allocate<int32_t>((size_t)nv);
    ringCount = Allocate<int32_t>((size_t)nv);
    ring = Allocate<int32_t>((size_t)room);
    return faceEdges && edges && edgeFaces && ringStart && ringCount && ring;
}

// The edges are numbered as KEdgeList numbers them: faces in order, an edge
// new in the first face that holds both its ends, which on a plain level is
// the lower of its one or two faces.
std::unique_ptr<KTriLevelLinks> KTriLevelLinks::Build(const KFlatVertAdjacency& adj, const KMeshFace* faces, int nv,
                                                      int nf) {
    if (!faces || nv <= 0 || nf <= 0 || adj.GetVertCount() != nv || adj.GetFaceCount() != nf) return nullptr;
    std::unique_ptr<KTriLevelLinks> out(new KTriLevelLinks);
    KTriLevelLinks& L = *out;
    L.vertCount = nv;
    L.faceCount = nf;
    L.ringRoom = 3 * nf;
    L.faceEdges = Allocate<int32_t>(3 * (size_t)nf);
    L.ringStart = Allocate<int32_t>((size_t)nv);
    L.ringCount = Allocate<int32_t>((size_t)nv);
    L.ring = Allocate<int32_t>(3 * (size_t)nf);
    // The other face across each edge slot (-1 on a border).
    Array<int32_t> other = Allocate<int32_t>(3 * (size_t)nf);
    if (!L.faceEdges || !L.ringStart || !L.ringCount || !L.ring || !other) return nullptr;
    std::atomic<bool> plain(true);
    KParallelFor(nf, kGrain, [&](int begin, int end) {
        bool ok = true;
        for (int f = begin; f < end; ++f) {
            const int32_t* c = faces[f].v;
            ok = ok && c[0] != c[1] && c[1] != c[2] && c[2] != c[0] && c[0] >= 0 && c[0] < nv && c[1] >= 0 &&
                 c[1] < nv && c[2] >= 0 && c[2] < nv;
        }
        if (!ok) plain.store(false, std::memory_order_relaxed);
    });
    if (!plain.load()) return nullptr;
    // The rings: the adjacency's lists lie one after another in vertex
    // order, each face once; with one corner per face and vertex they fill
    // 3 nf entries exactly.
    int n0 = 0;
    const int* first = adj.GetFaces(0, n0);
    KParallelFor(nv, kGrain, [&](int begin, int end) {
        for (int v = begin; v < end; ++v) {
            int n = 0;
            const int* pf = adj.GetFaces(v, n);
            const int start = (int)(pf - first);
            L.ringStart[v] = start;
            L.ringCount[v] = n;
            for (int k = 0; k < n; ++k) {
                const int32_t* c = faces[pf[k]].v;
                L.ring[(size_t)start + k] = 4 * pf[k] + (c[0] == v ? 0 : c[1] == v ? 1 : 2);
            }
        }
    });
    // The other face across each edge slot, found at the slot's first
    // corner v: among v's faces, the one other face whose edge before or
    // after v ends at the same vertex (a second one makes the edge shared by
    // three faces).
    KParallelFor(nv, kGrain, [&](int begin, int end) {
        // The corners after and before v in each of its faces; high
        // valences spill to the heap.
        const int kLocal = 32;
        int32_t afterLocal[kLocal], beforeLocal[kLocal];
        std::vector<int32_t> spill;
        bool ok = true;
        for (int v = begin; v < end && ok; ++v) {
            int n = 0;
            const int32_t* r = L.GetRing(v, n);
            int32_t* after = afterLocal;
            int32_t* before = beforeLocal;
            if (n > kLocal) {
                spill.resize(2 * (size_t)n);
                after = spill.data();
                before = spill.data() + n;
            }
            for (int j = 0; j < n; ++j) {
                const int32_t* d = faces[r[j] >> 2].v;
                const int k = r[j] & 3;
                after[j] = d[k == 2 ? 0 : k + 1];
                before[j] = d[k == 0 ? 2 : k - 1];
            }
            for (int i = 0; i < n && ok; ++i) {
                const int w = after[i];
                int o = -1;
                for (int j = 0; j < n; ++j) {
                    if (j == i || (after[j] != w && before[j] != w)) continue;
                    ok = o < 0;
                    o = r[j] >> 2;
                }
                other[3 * (size_t)(r[i] >> 2) + (r[i] & 3)] = o;
            }
        }
        if (!ok) plain.store(false, std::memory_order_relaxed);
    });
    if (!plain.load()) return nullptr;
    KNumberInParts(
        KSplitParts(nf, kGrain, [](int i) { return (long long)i; }),
        [&](int begin, int end, int) {
            int made = 0;
            bool ok = true;
            for (int f = begin; f < end; ++f) {
                const int32_t* o = other.get() + 3 * (size_t)f;
                for (int s = 0; s < 3; ++s) made += o[s] < 0 || f < o[s];
                // Two faces across two edges of one face would hold the
                // same corners.
                ok = ok && (o[0] < 0 || (o[0] != o[1] && o[0] != o[2])) && (o[1] < 0 || o[1] != o[2]);
            }
            if (!ok) plain.store(false, std::memory_order_relaxed);
            return made;
        },
        [&](int total) {
            L.edgeCount = total;
            L.edges = Allocate<KEdgeList::KEdge>((size_t)total);
            L.edgeFaces = Allocate<int32_t>(2 * (size_t)total);
            if (!L.edges || !L.edgeFaces) plain.store(false);
        },
        [&](int begin, int end, int, int next) {
            if (!plain.load(std::memory_order_relaxed)) return;
            for (int f = begin; f < end; ++f) {
                const int32_t* c = faces[f].v;
                const int32_t* o = other.get() + 3 * (size_t)f;
                for (int s = 0; s < 3; ++s) {
                    if (o[s] >= 0 && o[s] < f) continue;
                    L.edges[next] = KEdgeList::KEdge{c[s], c[(s + 1) % 3]};
                    L.edgeFaces[2 * (size_t)next] = 4 * f + s;
                    L.edgeFaces[2 * (size_t)next + 1] = -1;
                    L.faceEdges[3 * (size_t)f + s] = next++;
                }
            }
        });
    if (!plain.load()) return nullptr;
    // The second face of an edge takes the number its first face gave.
    KParallelFor(nf, kGrain, [&](int begin, int end) {
        for (int f = begin; f < end; ++f) {
            const int32_t* c = faces[f].v;
            const int32_t* o = other.get() + 3 * (size_t)f;
            for (int s = 0; s < 3; ++s) {
                if (o[s] < 0 || o[s] > f) continue;
                const int32_t* d = faces[o[s]].v;
                const int a = c[s], b = c[(s + 1) % 3];
                int k = 0;
                while (k < 2 && !((d[k] == a && d[(k + 1) % 3] == b) || (d[k] == b && d[(k + 1) % 3] == a))) ++k;
                const int32_t e = L.faceEdges[3 * (size_t)o[s] + k];
                L.faceEdges[3 * (size_t)f + s] = e;
                L.edgeFaces[2 * (size_t)e + 1] = 4 * f + s;
            }
        }
    });
    return out;
}

// The split's face f = 4 p + k is child k of face p, with corners
// (c0, m0, m2), (c1, m1, m0), (c2, m2, m1), (m0, m1, m2) for p's corners c
// and the midpoints m of its edge slots. Its edges in the numbering of
// KEdgeList: faces are taken in order, and an edge is new in the first face
// that holds both its ends. Half of edge E next to corner c is new in the
// children of the face that made E, every inner edge in the corner child
// (slot 1), never in the centre child. So face p's children make, in
// order: child k's slot 0 when p made its edge k, child k's slot 1, child
// k's slot 2 when p made its edge k + 2 — three plus two per edge p made.
std::unique_ptr<KTriLevelLinks> KTriLevelLinks::Split(const KMeshFace* cf, int cnf, int cnv) const {
    const int nv = vertCount, nf = faceCount, ne = edgeCount;
    if (!cf || nf <= 0 || cnf != 4 * nf || cnv != nv + ne) return nullptr;
    const int cne = 2 * ne + 3 * nf;
    std::unique_ptr<KTriLevelLinks> out(new KTriLevelLinks);
    KTriLevelLinks& C = *out;
    Array<unsigned char> made = Allocate<unsigned char>((size_t)nf);
    if (!made || !C.Allocate(cnv, cnf, cne, ringRoom + 6 * ne)) return nullptr;
    std::atomic<bool> ok(true);
    auto corners = [cf](int p, int32_t c[3]) {
        c[0] = cf[4 * (size_t)p].v[0];
        c[1] = cf[4 * (size_t)p + 1].v[0];
        c[2] = cf[4 * (size_t)p + 2].v[0];
    };
    KNumberInParts(
        KSplitParts(nf, kGrain, [](int i) { return (long long)i; }),
        [&](int begin, int end, int) {
            // Checks that the faces are this level's split while counting.
            int n = 0;
            bool good = true;
            for (int p = begin; p < end; ++p) {
                int32_t c[3];
                corners(p, c);
                const int32_t* pe = faceEdges.get() + 3 * (size_t)p;
                const int32_t m[3] = {nv + pe[0], nv + pe[1], nv + pe[2]};
                const KMeshFace* q = cf + 4 * (size_t)p;
                unsigned char bits = 0;
                for (int s = 0; s < 3; ++s) {
                    const KEdgeList::KEdge& e = edges[pe[s]];
                    const int t = (s + 1) % 3, u = (s + 2) % 3;
                    good = good && ((e.a == c[s] && e.b == c[t]) || (e.a == c[t] && e.b == c[s])) &&
                           q[s].v[1] == m[s] && q[s].v[2] == m[u] && q[3].v[s] == m[s];
                    if (edgeFaces[2 * (size_t)pe[s]] == 4 * p + s) bits |= (unsigned char)(1 << s);
                }
                made[p] = bits;
                n += 3 + 2 * ((bits & 1) + ((bits >> 1) & 1) + ((bits >> 2) & 1));
            }
            if (!good) ok.store(false, std::memory_order_relaxed);
            return n;
        },
        [&](int total) {
            if (total != cne) ok.store(false, std::memory_order_relaxed);
        },
        [&](int begin, int end, int, int next) {
            if (!ok.load(std::memory_order_relaxed)) return;
            for (int p = begin; p < end; ++p) {
                int32_t c[3];
                corners(p, c);
                const int32_t* pe = faceEdges.get() + 3 * (size_t)p;
                const int32_t m[3] = {nv + pe[0], nv + pe[1], nv + pe[2]};
                const unsigned bits = made[p];
                int32_t* fe = C.faceEdges.get() + 12 * (size_t)p;
                const int centre = 4 * (4 * p + 3);
                for (int k = 0; k < 3; ++k) {
                    const int u = (k + 2) % 3, child = 4 * (4 * p + k);
                    int32_t* fk = fe + 3 * k;
                    if (bits & (1u << k)) {
                        C.edges[next] = KEdgeList::KEdge{c[k], m[k]};
                        C.edgeFaces[2 * (size_t)next] = child;
                        C.edgeFaces[2 * (size_t)next + 1] = -1;
                        fk[0] = next++;
                    }
                    // The inner edge (m k, m k+2) is the centre's slot k + 2.
                    C.edges[next] = KEdgeList::KEdge{m[k], m[u]};
                    C.edgeFaces[2 * (size_t)next] = child + 1;
                    C.edgeFaces[2 * (size_t)next + 1] = centre + u;
                    fk[1] = next;
                    fe[9 + u] = next++;
                    if (bits & (1u << u)) {
                        C.edges[next] = KEdgeList::KEdge{m[u], c[k]};
                        C.edgeFaces[2 * (size_t)next] = child + 2;
                        C.edgeFaces[2 * (size_t)next + 1] = -1;
                        fk[2] = next++;
                    }
                }
            }
        });
    if (!ok.load()) return nullptr;
    // The halves of the edges another face made: that face's children
    // numbered them (the half at its corner s in child s, slot 0; the half
    // at its corner s + 1 in child s + 1, slot 2).
    KParallelFor(nf, kGrain, [&](int begin, int end) {
        for (int p = begin; p < end; ++p) {
            const unsigned bits = made[p];
            if (bits == 7) continue;
            int32_t c[3];
            corners(p, c);
            const int32_t* pe = faceEdges.get() + 3 * (size_t)p;
            for (int s = 0; s < 3; ++s) {
                if (bits & (1u << s)) continue;
                const int E = pe[s], maker = edgeFaces[2 * (size_t)E];
                const int pm = maker >> 2, sm = maker & 3;
                const int32_t atA = C.faceEdges[3 * (size_t)(4 * pm + sm)];
                const int32_t atB = C.faceEdges[3 * (size_t)(4 * pm + (sm + 1) % 3) + 2];
                const bool aFirst = c[s] == edges[E].a;
                const int t = (s + 1) % 3;
                const int32_t h0 = aFirst ? atA : atB, h1 = aFirst ? atB : atA;
                C.faceEdges[3 * (size_t)(4 * p + s)] = h0;
                C.edgeFaces[2 * (size_t)h0 + 1] = 4 * (4 * p + s);
                C.faceEdges[3 * (size_t)(4 * p + t) + 2] = h1;
                C.edgeFaces[2 * (size_t)h1 + 1] = 4 * (4 * p + t) + 2;
            }
        }
    });
    // Rings: an old vertex lies at corner 0 of the child at its corner of
    // each of its faces (face corner 4 f + c becomes 4 (4 f + c)), in the
    // same places; a midpoint in three children of each face of its edge,
    // after them in six places per edge (three unused on a border).
    std::memcpy(C.ringStart.get(), ringStart.get(), sizeof(int32_t) * (size_t)nv);
    std::memcpy(C.ringCount.get(), ringCount.get(), sizeof(int32_t) * (size_t)nv);
    KParallelFor(ringRoom, 4 * kGrain, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) C.ring[i] = 4 * ring[i];
    });
    // Child and corner of the midpoint of edge slot s.
    static const int kAt[3][3][2] = {{{0, 1}, {1, 2}, {3, 0}}, {{1, 1}, {2, 2}, {3, 1}}, {{0, 2}, {2, 1}, {3, 2}}};
    KParallelFor(ne, kGrain, [&](int begin, int end) {
        for (int E = begin; E < end; ++E) {
            const int v = nv + E, start = ringRoom + 6 * E;
            int32_t* r = C.ring.get() + start;
            int n = 0;
            for (int k = 0; k < 2; ++k) {
                const int slot = edgeFaces[2 * (size_t)E + k];
                if (slot < 0) continue;
                const int f = slot >> 2, s = slot & 3;
                for (int j = 0; j < 3; ++j) r[n++] = 4 * (4 * f + kAt[s][j][0]) + kAt[s][j][1];
            }
            for (int j = n; j < 6; ++j) r[j] = -1;
            C.ringStart[v] = start;
            C.ringCount[v] = n;
        }
    });
    return out;
}

}  // namespace DorvantaSDK
