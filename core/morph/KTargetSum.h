#pragma once

#include <vector>

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KMorphTarget;
class KSubdivMesh;

// A weighted sum of target stores, laid into a subdivided mesh's global
// vertices by one pass over the worker pool.
//
// An evaluation lists its terms first (each track's keys with the weights of
// the time, each group's members) and adds them all at once: each worker owns
// a block of vertices at a time (the next free one) and adds every term to
// it, so that the block stays in cache while the terms' stores stream past.
// Every vertex still receives its terms in the order they were listed, one
// multiply and one add each, so the result is the same bit for bit as adding
// the terms one after another, whatever the number of workers.
class KTargetSum {
public:
    // Lists target's store times weight for the global vertices below limit:
    // the base-cage store when proxy, else the finest-level store. A null
    // target is ignored.
    void Add(const KMorphTarget* target, float weight, bool proxy, int limit);
    bool IsEmpty() const { return m_terms.empty(); }
    void Clear() { m_terms.clear(); }

    // Adds the listed terms to the mesh and empties the list. With zeroFirst
    // every global vertex is set to zero first (as ZeroAllLevels, which also
    // clears the mesh's changed flag), in the same pass. Answers how many
    // vertices the longest term reached.
    int AddTo(KSubdivMesh* mesh, bool zeroFirst = false);

private:
    struct Term {
        const int* map;
        const KPoint3* values;
        float weight;
        int count;  // map slots read: the store's map cut to the term's limit
    };
    std::vector<Term> m_terms;
};

}  // namespace DorvantaSDK
