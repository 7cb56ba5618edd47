#pragma once

#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KAdjVertList;
class KMesh;
class KVertOpenList;

// New positions for every vertex of a mesh from one Loop-style pass: a
// vertex with n neighbours keeps the weight 1 - w and each neighbour gets
// w / n, w = 5/8 - (3/8 + cos(2 pi / n) / 4)^2 scaled as in Loop's rule
// (n = 6: 1/4 and 1/8 each; n = 3: -1/8 and 3/8 each). All results come from
// the positions before the pass; the mesh is not written. The vertices are
// spread over the worker pool.
class KLoopSmoothCache {
public:
    // open may be null; an open vertex keeps its position.
    KLoopSmoothCache(const KAdjVertList* neighbours, const KMesh* mesh, const KVertOpenList* open);
    // A vertex whose include byte is 0 or whose exclude byte is 1 (each array
    // optional) keeps its position as well.
    KLoopSmoothCache(const KAdjVertList* neighbours, const KMesh* mesh, const unsigned char* include,
                     const unsigned char* exclude, const KVertOpenList* open);
    // The level builders' form: the neighbours walked on a flat adjacency
    // of the faces corner(f, c) gives, one position per vertex; with
    // keepOpen, open vertices keep their positions.
    template <class Corner>
    KLoopSmoothCache(const KFlatVertAdjacency* adjacency, Corner corner, const KPoint3* positions, bool keepOpen);
    virtual ~KLoopSmoothCache();

    // Result i; unchecked. Only a cache with results may be read.
    KPoint3* GetPosition(int i) const { return positions + i; }
    bool HasResults() const { return positions != nullptr; }
    int GetVertCount() const { return vertCount; }

    // The weights of a vertex with n > 0 neighbours: alpha for the vertex
    // itself (the neighbours count 1 each), and the divisor n + alpha.
    static void GetWeights(int n, float& alpha, float& divisor);
    // (alpha p + the sum of the neighbours taken in list order) / (n + alpha);
    // p itself for a vertex without neighbours.
    template <class Pos>
    static KPoint3 Average(const KPoint3& p, const int* nb, int n, Pos pos) {
        if (n <= 0) return p;
        KPoint3 sum;
        for (int k = 0; k < n; ++k) sum += pos(nb[k]);
        return Weighted(p, sum, n);
    }
    static KPoint3 Weighted(const KPoint3& p, const KPoint3& neighbourSum, int n) {
        float alpha, divisor;
        GetWeights(n, alpha, divisor);
        return Weighted(p, neighbourSum, alpha, divisor);
    }
    // The same with the weights GetWeights gave (for callers that look them
    // up once for many vertices).
    static KPoint3 Weighted(const KPoint3& p, const KPoint3& neighbourSum, float alpha, float divisor) {
        return (p * alpha + neighbourSum) / divisor;
    }

private:
    KLoopSmoothCache(const KLoopSmoothCache&) = delete;
    KLoopSmoothCache& operator=(const KLoopSmoothCache&) = delete;
    void Build(const KAdjVertList* neighbours, const KMesh* mesh, const unsigned char* include,
               const unsigned char* exclude, const KVertOpenList* open);

    bool AllocateResults(int n);

    KPoint3* positions;
    int vertCount;
};

template <class Corner>
KLoopSmoothCache::KLoopSmoothCache(const KFlatVertAdjacency* adjacency, Corner corner, const KPoint3* src,
                                   bool keepOpen)
    : positions(nullptr), vertCount(0) {
    if (!adjacency || !src || !AllocateResults(adjacency->GetVertCount())) return;
    KParallelFor(vertCount, 2048, [&](int begin, int end) {
        for (int v = begin; v < end; ++v) {
            const KPoint3& p = src[v];
            if (!adjacency->HasEntry(v)) {
                positions[v] = p;
                continue;
            }
            // The neighbour sum is taken while walking, in list order.
            KPoint3 sum;
            int n = 0;
            bool isOpen = adjacency->VisitNeighbours(v, corner, [&](int w) {
                sum += src[w];
                ++n;
            });
            if ((keepOpen && isOpen) || n == 0) {
                positions[v] = p;
                continue;
            }
            positions[v] = Weighted(p, sum, n);
        }
    });
}

}  // namespace DorvantaSDK
