#pragma once

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KAdjVertList;
class KFlatVertAdjacency;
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
    // The level builders' form: neighbours built on the flat adjacency, one
    // position per vertex, open flags (one byte per vertex, 1 open) or null.
    KLoopSmoothCache(const KFlatVertAdjacency* neighbours, const KPoint3* positions,
                     const unsigned char* openFlags);
    virtual ~KLoopSmoothCache();

    // Result i; unchecked. Only a cache with results may be read.
    KPoint3* GetPosition(int i) const { return positions + i; }
    bool HasResults() const { return positions != nullptr; }
    int GetVertCount() const { return vertCount; }

    // The weights of a vertex with n > 0 neighbours: alpha for the vertex
    // itself (the neighbours count 1 each), and the divisor n + alpha.
    static void GetWeights(int n, float& alpha, float& divisor);
    // (alpha p + sum of the neighbours in order) / (n + alpha); p itself for
    // a vertex without neighbours.
    template <class Pos>
    static KPoint3 Average(const KPoint3& p, const int* nb, int n, Pos pos) {
        if (n <= 0) return p;
        float alpha, divisor;
        GetWeights(n, alpha, divisor);
        KPoint3 sum = p * alpha;
        for (int k = 0; k < n; ++k) sum += pos(nb[k]);
        return sum / divisor;
    }

private:
    KLoopSmoothCache(const KLoopSmoothCache&) = delete;
    KLoopSmoothCache& operator=(const KLoopSmoothCache&) = delete;
    void Build(const KAdjVertList* neighbours, const KMesh* mesh, const unsigned char* include,
               const unsigned char* exclude, const KVertOpenList* open);

    KPoint3* positions;
    int vertCount;
};

}  // namespace DorvantaSDK
