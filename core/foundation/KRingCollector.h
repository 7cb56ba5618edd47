#pragma once

#include <memory>
#include <vector>

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KAdjVertList;
class KMesh;
class KVertOpenList;

// The part the ring-smoothing caches share: the vertex neighbours of a mesh,
// its open (border) vertices when borders are protected, a source and a
// result copy of the positions, and the collection of a seed's rings into a
// fixed buffer of kMaxCollected vertices, so that a collection never
// allocates.
class KRingCollector {
public:
    static constexpr int kMaxCollected = 2000;

    KRingCollector(const KMesh* mesh, bool protectBorders);
    virtual ~KRingCollector();

    int GetVertCount() const { return vertCount; }
    const KPoint3& GetSource(int i) const { return source[i]; }
    const KPoint3& GetResult(int i) const { return result[i]; }
    bool IsOpen(int v) const;
    // The number of vertices collected around a seed within the rings
    // (every ring growing freely); 0 for a seed out of range.
    int CountCollected(int seed, int rings);

protected:
    KRingCollector(const KRingCollector&) = delete;
    KRingCollector& operator=(const KRingCollector&) = delete;

    // Collects the seed and then, ring after ring, every neighbour not yet
    // collected of the previous ring's vertices for which grow(vertex, ring)
    // holds (ring counts from 1), up to rings rings and kMaxCollected
    // vertices. Answers the count; lastRing gets the index of the first
    // vertex of the last ring collected and reached whether the requested
    // last ring was reached.
    template <class Grow>
    int Collect(int seed, int rings, Grow grow, int& lastRing, bool& reached);
    // Runs each(seed) for every seed in range, iterations times, copying
    // the results into the sources before each iteration after the first;
    // with borders protected an open seed keeps its source position instead.
    template <class Each>
    void ForEachSeed(int iterations, const std::vector<int>& seeds, Each each);
    // Copies the results into the sources (between iterations).
    void ResultsToSources();
    bool ValidSeed(int s) const { return s >= 0 && s < vertCount; }

    std::unique_ptr<KAdjVertList> neighbours;
    std::unique_ptr<KVertOpenList> open;
    std::vector<KPoint3> source;
    std::vector<KPoint3> result;
    std::vector<int> stamps;
    int stamp;
    int vertCount;
    int collected[kMaxCollected];
};

}  // namespace DorvantaSDK
