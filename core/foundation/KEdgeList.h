#pragma once

#include <cstdint>
#include <memory_resource>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/foundation/KAdjFaceList2.h"
#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

class KMesh;

// Numbers the edges of a triangle mesh. An edge is made by the first face in
// index order that has it, as (corner j, corner j + 1) of that face, and is
// reused by every later face across a neighbour link. Subdivision gives the
// new vertex of edge e the index vertex count + e, so this order is part of
// every stored level and must not change.
//
// Faces without a neighbour link across an edge (borders, faces the masks
// leave out, the extra faces of a non-manifold edge) make their own records,
// so such an edge can occur more than once.
class KEdgeList {
public:
    struct KEdge {
        int32_t a, b;
    };
    struct KFaceEdges {
        int32_t e[3];
    };

    KEdgeList(const KMesh* mesh, const unsigned char* include, const unsigned char* exclude);
    KEdgeList(const KMeshFace* faces, int faceCount, int vertCount, const unsigned char* include,
              const unsigned char* exclude);
    // Over a UV set: UV indices take the place of vertices.
    template <class UVSet, class = decltype(std::declval<const UVSet&>().GetUVCount())>
    KEdgeList(const UVSet* uvs, const unsigned char* include, const unsigned char* exclude) {
        if (!uvs || uvs->GetUVCount() <= 0 || uvs->GetFaceCount() <= 0) return;
        KAdjFaceList2 adj(uvs, include, exclude);
        Number(uvs->GetFaceCount(), adj,
               [uvs](int f, int c) { return (int)uvs->GetFaceUVIndices(f)[c]; });
    }
    // The same numbering computed on the worker pool from a flat adjacency of
    // the faces that corner(f, c) gives (the level builders' form); the lists
    // take their memory from memory when given, which must outlive them.
    template <class Corner>
    KEdgeList(const KFlatVertAdjacency& adjacency, Corner corner, const unsigned char* include,
              const unsigned char* exclude, std::pmr::memory_resource* memory = nullptr)
        : edges(memory ? memory : std::pmr::get_default_resource()), faceEdges(edges.get_allocator()) {
        NumberParallel(adjacency, corner, include, exclude);
    }
    virtual ~KEdgeList();

    int GetEdgeCount() const { return (int)edges.size(); }
    // Unchecked.
    KEdge* GetEdge(int i) { return &edges[i]; }
    const KEdge* GetEdge(int i) const { return &edges[i]; }
    int32_t* GetFaceEdges(int f) { return faceEdges[f].e; }
    const int32_t* GetFaceEdges(int f) const { return faceEdges[f].e; }
    int GetFaceCount() const { return (int)faceEdges.size(); }

protected:
    template <class Corner>
    void Number(int faceCount, const KAdjFaceList2& adj, Corner corner);

    template <class Corner>
    void NumberParallel(const KFlatVertAdjacency& adj, Corner corner, const unsigned char* include,
                        const unsigned char* exclude);

    std::pmr::vector<KEdge> edges;
    std::pmr::vector<KFaceEdges> faceEdges;
};

// Numbers the items that the indices [0, count) make, in index order, on the
// worker pool. The indices are split into contiguous parts: bounds holds the
// first index of each part and count at its end (at most one part per
// worker). countPart(begin, end, part) says how many items a part makes,
// size(total) makes room for all of them, and fillPart(begin, end, part,
// first) writes a part's items from number first on. Each part starts where
// the parts before it end, so the numbers are those of one sequential walk
// whatever the split. Both callbacks of a part run on one thread; different
// parts must write disjoint data.
template <class CountPart, class Size, class FillPart>
int KNumberInParts(const std::vector<int>& bounds, CountPart countPart, Size size, FillPart fillPart) {
    const int parts = (int)bounds.size() - 1;
    std::vector<int> first((size_t)(parts > 0 ? parts : 0) + 1, 0);
    KParallelFor(parts, 1, [&](int pb, int pe) {
        for (int p = pb; p < pe; ++p) first[p + 1] = countPart(bounds[p], bounds[p + 1], p);
    });
    for (int p = 0; p < parts; ++p) first[p + 1] += first[p];
    size(first[parts > 0 ? parts : 0]);
    KParallelFor(parts, 1, [&](int pb, int pe) {
        for (int p = pb; p < pe; ++p) fillPart(bounds[p], bounds[p + 1], p, first[p]);
    });
    return first[parts > 0 ? parts : 0];
}

// Bounds for KNumberInParts: one part per worker of about equal work, where
// workBefore(i) is the (non-decreasing) work of the indices below i; a
// single part when the work is below two grains.
template <class WorkBefore>
std::vector<int> KSplitParts(int count, int grain, WorkBefore workBefore) {
    std::vector<int> bounds(1, 0);
    if (count <= 0) return bounds;
    const long long total = workBefore(count);
    if (grain < 1) grain = 1;
    long long parts = total / grain;
    if (parts > KParallelWorkerCount()) parts = KParallelWorkerCount();
    if (parts < 1) parts = 1;
    for (long long p = 1; p < parts; ++p) {
        // The first index whose work before it reaches p parts' share.
        const long long target = total * p / parts;
        int lo = bounds.back(), hi = count;
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            if (workBefore(mid) < target) lo = mid + 1;
            else hi = mid;
        }
        bounds.push_back(lo);
    }
    bounds.push_back(count);
    return bounds;
}

// Face i reuses an edge exactly when the lowest other face across its edge j
// comes before it and holds a matching edge; every other edge slot is new,
// and new edges are numbered in slot order. Each slot is decided on its own,
// the new ones are counted per range, and reused slots follow their links
// (always to an earlier face) to the slot that made the edge.
template <class Corner>
void KEdgeList::NumberParallel(const KFlatVertAdjacency& adj, Corner corner, const unsigned char* include,
                               const unsigned char* exclude) {
    const int nf = adj.GetFaceCount(), nv = adj.GetVertCount();
    if (nf <= 0 || nv <= 0) return;
    faceEdges.assign((size_t)nf, KFaceEdges{{0, 0, 0}});
    // link: -1 for a new edge, else the slot 3n + k of the edge it reuses.
    std::pmr::vector<int> link((size_t)nf * 3, -1, edges.get_allocator());
    const int grain = 2048;
    KParallelFor(nf, grain, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            if ((include && include[i] == 0) || (exclude && exclude[i] != 0)) continue;
            for (int j = 0; j < 3; ++j) {
                int a = corner(i, j), b = corner(i, (j + 1) % 3);
                if (a < 0 || a >= nv || b < 0 || b >= nv) continue;
                int n = adj.CommonFace(a, b, i);
                if (n < 0 || n >= i) continue;
                int found = -1;
                for (int k = 0; k < 3; ++k) {
                    int p = corner(n, k), q = corner(n, (k + 1) % 3);
                    if ((p == a && q == b) || (p == b && q == a)) found = k;
                }
                if (found >= 0) link[3 * (size_t)i + j] = 3 * n + found;
            }
        }
    });
    KNumberInParts(KSplitParts(nf, grain, [](int i) { return (long long)i; }),
                   [&](int begin, int end, int) {
                       int n = 0;
                       for (size_t s = 3 * (size_t)begin; s < 3 * (size_t)end; ++s) n += link[s] < 0;
                       return n;
                   },
                   [&](int total) { edges.assign((size_t)total, KEdge{0, 0}); },
                   [&](int begin, int end, int, int next) {
                       for (int i = begin; i < end; ++i)
                           for (int j = 0; j < 3; ++j) {
                               if (link[3 * (size_t)i + j] >= 0) continue;
                               edges[next] = KEdge{corner(i, j), corner(i, (j + 1) % 3)};
                               faceEdges[i].e[j] = next++;
                           }
                   });
    KParallelFor(nf, grain, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            for (int j = 0; j < 3; ++j) {
                size_t s = 3 * (size_t)i + j;
                if (link[s] < 0) continue;
                int root = link[s];
                while (link[root] >= 0) root = link[root];
                faceEdges[i].e[j] = faceEdges[root / 3].e[root % 3];
            }
    });
}

template <class Corner>
void KEdgeList::Number(int nf, const KAdjFaceList2& adj, Corner corner) {
    faceEdges.assign((size_t)nf, KFaceEdges{{0, 0, 0}});
    std::vector<unsigned char> visited((size_t)nf, 0);
    const bool haveAdj = adj.HasFaceAdj();
    for (int i = 0; i < nf; ++i) {
        const KFaceAdj* fa = haveAdj ? adj.GetFaceAdj(i) : nullptr;
        for (int j = 0; j < 3; ++j) {
            int a = corner(i, j), b = corner(i, (j + 1) % 3);
            int found = -1;
            if (fa && fa->has[j] && fa->face[j] >= 0 && fa->face[j] < nf && visited[fa->face[j]]) {
                const int32_t* ne = faceEdges[fa->face[j]].e;
                for (int k = 0; k < 3; ++k) {
                    int e = ne[k];
                    if (e < 0 || e >= (int)edges.size()) continue;
                    if ((edges[e].a == a && edges[e].b == b) || (edges[e].a == b && edges[e].b == a))
                        found = e;
                }
            }
            // A neighbour that holds no matching edge (a face naming one
            // vertex twice) gives no edge to reuse; the face makes its own.
            if (found < 0) {
                found = (int)edges.size();
                edges.push_back(KEdge{a, b});
            }
            faceEdges[i].e[j] = found;
        }
        visited[i] = 1;
    }
}

}  // namespace DorvantaSDK
