#pragma once

#include <cstdint>

#include "core/subdiv/KQuad.h"

namespace DorvantaSDK {

// The distinct neighbours of a vertex of a quad level, which the level's
// smoothing averages: the corners of the quads around it in quad order and
// corner order within a quad, the vertex itself and corners out of range
// left out, each listed where it is first met. The order fixes the order of
// the smoothing's sums, so every form lists the same.

// A list holds at most this many entries; further vertices count as already
// listed.
const int kQuadNeighbourLimit = 6000;

// The neighbours of vertex v of nv vertices, from its n quads (indices in
// around), into nb; their count. Checked tests every corner's range and the
// list's limit; without it the caller knows every corner is in range and
// 4 n is within the limit.
template <bool checked>
int ListQuadNeighbours(int v, int nv, const int* around, int n, const KQuad* quads, int* nb)
{
    int m = 0;
    // One bit per low six bits of the listed vertices: a vertex whose bit is
    // clear is new without a search. The first vertex listed under each bit
    // is kept in its slot, so a vertex met again (an edge neighbour, listed
    // from the quad on the edge's other side) is mostly found there; only a
    // vertex sharing its bit with another searches the list, from the end.
    uint64_t listed = 0;
    int slot[64];
    auto add = [&](int w) {
        if (w == v) return;
        if (checked && ((unsigned)w >= (unsigned)nv || m >= kQuadNeighbourLimit)) return;
        const int h = w & 63;
        const uint64_t bit = uint64_t(1) << h;
        if (listed & bit) {
            if (slot[h] == w) return;
            int i = m - 1;
            while (i >= 0 && nb[i] != w) --i;
            if (i >= 0) return;
        } else {
            listed |= bit;
            slot[h] = w;
        }
        nb[m++] = w;
    };
    for (int k = 0; k < n; ++k) {
        const int32_t* c = quads[around[k]].corner;
        add(c[0]);
        add(c[1]);
        add(c[2]);
        add(c[3]);
    }
    return m;
}

// Whether this processor runs ListQuadNeighboursOfFour (it has the vector
// conflict detection).
bool HasQuadConflictListing();

// ListQuadNeighbours<false> for a vertex with at most four quads (n <= 4),
// every corner in range, in a few vector instructions; nb must have room
// for 16 entries, which are all written. Only where
// HasQuadConflictListing().
int ListQuadNeighboursOfFour(int v, const int* around, int n, const KQuad* quads, int* nb);

}  // namespace DorvantaSDK
