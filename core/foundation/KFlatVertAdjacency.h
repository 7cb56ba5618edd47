#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

// Vertex adjacency of a triangle list in flat arrays, built on the worker
// pool for the level builders, where the per-vertex lists of KAdjFaceList and
// KAdjVertList would cost one allocation per vertex. It answers with the same
// lists in the same order:
// - the faces of a vertex: each face once, in increasing order;
// - the neighbours of a vertex (BuildNeighbours): the other corners of its
//   faces in the order met (faces in increasing order, corners 0, 1, 2),
//   each once, never the vertex itself;
// - the open vertices (BuildOpenFlags): the ends of the edges that fewer
//   than two faces share.
// Corners that are negative or not below the vertex count are left out.
// Only vertices that have at least one face have an entry.
class KFlatVertAdjacency {
public:
    // corner(f, c) gives corner c of face f.
    template <class Corner>
    KFlatVertAdjacency(int vertCount, int faceCount, Corner corner);

    int GetVertCount() const { return vertCount; }
    int GetFaceCount() const { return faceCount; }
    bool HasEntry(int v) const { return faceN[v] > 0; }
    // The faces of vertex v (count in n).
    const int* GetFaces(int v, int& n) const {
        n = faceN[v];
        return faceList.data() + faceStart[v];
    }
    // The lowest face other than self that both a and b use; -1 for none.
    int CommonFace(int a, int b, int self) const;
    // Counts the faces both a and b use, stopping at limit.
    int CountCommonFaces(int a, int b, int limit) const;

    template <class Corner>
    void BuildNeighbours(Corner corner);
    const int* GetNeighbours(int v, int& n) const {
        n = nbN[v];
        return nbList.data() + 2 * (size_t)faceStart[v];
    }

    template <class Corner>
    void BuildOpenFlags(Corner corner);
    // One byte per vertex once BuildOpenFlags ran: 1 for an open vertex.
    const unsigned char* GetOpenFlags() const { return open.empty() ? nullptr : open.data(); }

private:
    int vertCount;
    int faceCount;
    std::vector<int> faceStart;  // vertCount + 1 offsets into faceList
    std::vector<int> faceN;      // faces of each vertex after dropping repeats
    std::vector<int> faceList;
    std::vector<int> nbN;
    std::vector<int> nbList;     // room for 2 neighbours per corner slot
    std::vector<unsigned char> open;
};

namespace KFlatDetail {
// Grain of the passes: enough work per range to pay for handing it out.
const int kGrain = 4096;
}  // namespace KFlatDetail

template <class Corner>
KFlatVertAdjacency::KFlatVertAdjacency(int nv, int nf, Corner corner)
    : vertCount(nv > 0 ? nv : 0), faceCount(nf > 0 ? nf : 0) {
    faceStart.assign((size_t)vertCount + 1, 0);
    faceN.assign((size_t)vertCount, 0);
    if (vertCount == 0 || faceCount == 0) return;
    std::unique_ptr<std::atomic<int>[]> slots(new std::atomic<int>[(size_t)vertCount]);
    KParallelFor(vertCount, KFlatDetail::kGrain, [&](int b, int e) {
        for (int v = b; v < e; ++v) slots[v].store(0, std::memory_order_relaxed);
    });
    KParallelFor(faceCount, KFlatDetail::kGrain, [&](int b, int e) {
        for (int f = b; f < e; ++f)
            for (int c = 0; c < 3; ++c) {
                int v = corner(f, c);
                if (v >= 0 && v < vertCount) slots[v].fetch_add(1, std::memory_order_relaxed);
            }
    });
    int sum = 0;
    for (int v = 0; v < vertCount; ++v) {
        faceStart[v] = sum;
        sum += slots[v].load(std::memory_order_relaxed);
        slots[v].store(faceStart[v], std::memory_order_relaxed);
    }
    faceStart[vertCount] = sum;
    faceList.assign((size_t)sum, 0);
    KParallelFor(faceCount, KFlatDetail::kGrain, [&](int b, int e) {
        for (int f = b; f < e; ++f)
            for (int c = 0; c < 3; ++c) {
                int v = corner(f, c);
                if (v >= 0 && v < vertCount) faceList[slots[v].fetch_add(1, std::memory_order_relaxed)] = f;
            }
    });
    // The slots were filled in any order: sort each short list, drop repeats.
    KParallelFor(vertCount, KFlatDetail::kGrain, [&](int b, int e) {
        for (int v = b; v < e; ++v) {
            int* first = faceList.data() + faceStart[v];
            int* last = faceList.data() + faceStart[v + 1];
            std::sort(first, last);
            faceN[v] = (int)(std::unique(first, last) - first);
        }
    });
}

template <class Corner>
void KFlatVertAdjacency::BuildNeighbours(Corner corner) {
    nbN.assign((size_t)vertCount, 0);
    nbList.assign(2 * (size_t)faceStart[vertCount], 0);
    KParallelFor(vertCount, KFlatDetail::kGrain, [&](int b, int e) {
        for (int v = b; v < e; ++v) {
            int* out = nbList.data() + 2 * (size_t)faceStart[v];
            int n = 0;
            const int* faces = faceList.data() + faceStart[v];
            for (int k = 0; k < faceN[v]; ++k)
                for (int c = 0; c < 3; ++c) {
                    int w = corner(faces[k], c);
                    if (w == v || w < 0 || w >= vertCount) continue;
                    int i = 0;
                    while (i < n && out[i] != w) ++i;
                    if (i == n) out[n++] = w;
                }
            nbN[v] = n;
        }
    });
}

template <class Corner>
void KFlatVertAdjacency::BuildOpenFlags(Corner corner) {
    open.assign((size_t)vertCount, 0);
    // A vertex is open when one of the edges of its faces that it ends is
    // shared by fewer than two faces.
    KParallelFor(vertCount, KFlatDetail::kGrain, [&](int b, int e) {
        for (int v = b; v < e; ++v) {
            const int* faces = faceList.data() + faceStart[v];
            bool isOpen = false;
            for (int k = 0; k < faceN[v] && !isOpen; ++k)
                for (int c = 0; c < 3 && !isOpen; ++c) {
                    int p = corner(faces[k], c), q = corner(faces[k], (c + 1) % 3);
                    if (p != v && q != v) continue;
                    int w = p == v ? q : p;
                    // An edge to a corner out of range has no faces there.
                    if (w < 0 || w >= vertCount || CountCommonFaces(v, w, 2) < 2) isOpen = true;
                }
            open[v] = isOpen ? 1 : 0;
        }
    });
}

}  // namespace DorvantaSDK
