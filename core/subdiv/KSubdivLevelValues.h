#pragma once

#include <cstdlib>
#include <cstring>

#include "core/foundation/KEdgeList.h"
#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

// Per-edge means of a per-vertex value over an edge list (the value part of
// a one-to-four split): mean e = Mean(value of end a, value of end b) when
// both ends are below the value count, else zero. Neither the edge list nor
// the values are owned.
template <class T, class MeanOp>
class KSubdivLevelValues {
public:
    KSubdivLevelValues(const KEdgeList* edges, const T* values, int valueCount)
        : edgeList(edges), source(values), means(nullptr), count(valueCount) {
        const int n = edges ? edges->GetEdgeCount() : 0;
        if (n <= 0) return;
        if (!values) {
            means = static_cast<T*>(std::calloc((size_t)n, sizeof(T)));
            return;
        }
        means = static_cast<T*>(std::malloc(sizeof(T) * (size_t)n));
        if (means) Fill(*edges, values, valueCount, means);
    }
    // Writes the mean of every edge of edges into out (one per edge).
    static void Fill(const KEdgeList& edges, const T* values, int valueCount, T* out) {
        KParallelFor(edges.GetEdgeCount(), 4096, [&](int begin, int end) {
            for (int e = begin; e < end; ++e) {
                const KEdgeList::KEdge* edge = edges.GetEdge(e);
                if (edge->a >= 0 && edge->a < valueCount && edge->b >= 0 && edge->b < valueCount)
                    out[e] = MeanOp()(values[edge->a], values[edge->b]);
                else
                    std::memset(static_cast<void*>(out + e), 0, sizeof(T));
            }
        });
    }
    virtual ~KSubdivLevelValues() { std::free(means); }

    int GetCount() const { return edgeList ? edgeList->GetEdgeCount() : 0; }
    // Copies mean i when the means exist; unchecked index.
    void Get(int i, T& out) const {
        if (means) out = means[i];
    }
    const T* GetMeans() const { return means; }
    // Hands the means (a malloc'd array, or null) to the caller.
    T* ReleaseMeans() {
        T* m = means;
        means = nullptr;
        return m;
    }

private:
    KSubdivLevelValues(const KSubdivLevelValues&) = delete;
    KSubdivLevelValues& operator=(const KSubdivLevelValues&) = delete;

    const KEdgeList* edgeList;
    const T* source;
    T* means;
    int count;
};

// (a + b) * 0.5 in the value type's own (single precision) operations.
template <class T>
struct KHalfSum {
    T operator()(const T& a, const T& b) const { return (a + b) * 0.5f; }
};

}  // namespace DorvantaSDK
