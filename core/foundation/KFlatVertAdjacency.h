#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <memory_resource>
#include <vector>

#include "core/foundation/KFreshPages.h"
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
// - the open vertices (BuildNeighbours with open flags): the ends of the edges that fewer
//   than two faces share.
// Corners that are negative or not below the vertex count are left out.
// Only vertices that have at least one face have an entry.
class KFlatVertAdjacency {
public:
    // corner(f, c) gives corner c of face f. With onCallingThread the lists
    // are made on the calling thread in face order whatever the face count
    // (for callers whose sizes gain nothing from the workers). The lists take
    // their memory from memory when given (a step's scratch block, say), which
    // must outlive them.
    template <class Corner>
    KFlatVertAdjacency(int vertCount, int faceCount, Corner corner, bool onCallingThread = false,
                       std::pmr::memory_resource* memory = nullptr);
    // From lists known beforehand: count(v) is the number of faces of v and
    // fill(v, out) writes them in increasing order, each once.
    struct FromLists {};
    template <class Count, class Fill>
    KFlatVertAdjacency(FromLists, int vertCount, int faceCount, Count count, Fill fill);

    // The items (faces, quads) of every vertex listed on one thread, in
    // item order: corner(i, c) is corner c < Corners of item i; corners not
    // in [0, vertCount) are left out, and an item that names a vertex twice
    // is listed once, so there is nothing to sort and no count needs to be
    // atomic. counts (vertCount entries) gets the lists' lengths, start
    // (vertCount + 1) their starts; room(total) gives the array for the
    // lists, total entries.
    template <int Corners, class Corner, class Room>
    static void ListInOrder(int vertCount, int itemCount, Corner corner, int* counts, int* start, Room room)
    {
        std::fill(counts, counts + vertCount, 0);
        for (int i = 0; i < itemCount; ++i)
            for (int c = 0; c < Corners; ++c) {
                const int v = corner(i, c);
                if (v >= 0 && v < vertCount) ++counts[v];
            }
        int sum = 0;
        for (int v = 0; v < vertCount; ++v) {
            start[v] = sum;
            sum += counts[v];
            counts[v] = 0;
        }
        start[vertCount] = sum;
        int* const out = room(sum);
        for (int i = 0; i < itemCount; ++i)
            for (int c = 0; c < Corners; ++c) {
                const int v = corner(i, c);
                if (v < 0 || v >= vertCount) continue;
                int* at = out + start[v];
                if (counts[v] > 0 && at[counts[v] - 1] == i) continue;
                at[counts[v]++] = i;
            }
    }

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

    // Calls visit(w) for each neighbour of v in list order; answers whether
    // v is open. Needs no built lists.
    template <class Corner, class Visit>
    bool VisitNeighbours(int v, Corner corner, Visit visit) const;
    // The neighbour lists and, when asked, the open flags.
    template <class Corner>
    void BuildNeighbours(Corner corner, bool withOpenFlags);
    const int* GetNeighbours(int v, int& n) const {
        n = nbN[v];
        return nbList.data() + 2 * (size_t)faceStart[v];
    }

    // One byte per vertex once BuildNeighbours ran with open flags: 1 for
    // an open vertex; null otherwise.
    const unsigned char* GetOpenFlags() const { return open.empty() ? nullptr : open.data(); }

private:
    int vertCount;
    int faceCount;
    std::pmr::vector<int> faceStart;  // vertCount + 1 offsets into faceList
    std::pmr::vector<int> faceN;      // faces of each vertex after dropping repeats
    std::pmr::vector<int> faceList;
    std::pmr::vector<int> nbN;
    std::pmr::vector<int> nbList;     // room for 2 neighbours per corner slot
    std::pmr::vector<unsigned char> open;
};

namespace KFlatDetail {
// Grain of the passes: enough work per range to pay for handing it out.
const int kGrain = 4096;
}  // namespace KFlatDetail

template <class Corner>
KFlatVertAdjacency::KFlatVertAdjacency(int nv, int nf, Corner corner, bool onCallingThread,
                                       std::pmr::memory_resource* memory)
    : vertCount(nv > 0 ? nv : 0),
      faceCount(nf > 0 ? nf : 0),
      faceStart(memory ? memory : std::pmr::get_default_resource()),
      faceN(faceStart.get_allocator()),
      faceList(faceStart.get_allocator()),
      nbN(faceStart.get_allocator()),
      nbList(faceStart.get_allocator()),
      open(faceStart.get_allocator()) {
    faceStart.assign((size_t)vertCount + 1, 0);
    faceN.assign((size_t)vertCount, 0);
    if (vertCount == 0 || faceCount == 0) return;
    if (onCallingThread || KParallelRangeCount(faceCount, KFlatDetail::kGrain) <= 1) {
        ListInOrder<3>(vertCount, faceCount, corner, faceN.data(), faceStart.data(), [this](int total) {
            faceList.resize((size_t)total);
            return faceList.data();
        });
        return;
    }
    std::pmr::vector<std::atomic<int>> slots((size_t)vertCount, faceStart.get_allocator());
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
    // Three entries a face: megabytes for a large mesh, their pages populated on the pool first.
    KAssignFresh(faceList, (size_t)sum, 0);
    KParallelFor(faceCount, KFlatDetail::kGrain, [&](int b, int e) {
        for (int f = b; f < e; ++f)
            for (int c = 0; c < 3; ++c) {
                int v = corner(f, c);
                if (v >= 0 && v < vertCount) faceList[slots[v].fetch_add(1, std::memory_order_relaxed)] = f;
            }
    });
    // The slots were filled in any order: sort each short list (insertion
    // sort: a handful of entries), drop repeats.
    KParallelFor(vertCount, KFlatDetail::kGrain, [&](int b, int e) {
        for (int v = b; v < e; ++v) {
            int* first = faceList.data() + faceStart[v];
            int* last = faceList.data() + faceStart[v + 1];
            for (int* p = first + 1; p < last; ++p)
                for (int* q = p; q > first && q[-1] > q[0]; --q) std::swap(q[-1], q[0]);
            faceN[v] = (int)(std::unique(first, last) - first);
        }
    });
}

// One walk gives both: the faces of v that hold a neighbour w are the faces
// that share the edge (v, w), so counting them per neighbour finds the open
// edges of v without a second walk over the face lists.
template <class Corner, class Visit>
bool KFlatVertAdjacency::VisitNeighbours(int v, Corner corner, Visit visit) const {
    // Neighbours seen so far and the faces each shares with v; valences
    // above the local room spill to the heap.
    const int kLocal = 48;
    int seenLocal[kLocal], sharedLocal[kLocal];
    std::vector<int> spill;
    const int room = 2 * (faceStart[v + 1] - faceStart[v]);
    int* seen = seenLocal;
    int* shared = sharedLocal;
    if (room > kLocal) {
        spill.assign(2 * (size_t)room, 0);
        seen = spill.data();
        shared = spill.data() + room;
    }
    int n = 0;
    bool isOpen = false;
    const int* faces = faceList.data() + faceStart[v];
    for (int k = 0; k < faceN[v]; ++k) {
        const int c3[3] = {corner(faces[k], 0), corner(faces[k], 1), corner(faces[k], 2)};
        for (int c = 0; c < 3; ++c) {
            const int w = c3[c];
            if (w == v) {
                // An edge from v to itself has only the faces of v.
                if (c3[(c + 1) % 3] == v && faceN[v] < 2) isOpen = true;
                continue;
            }
            if (w < 0 || w >= vertCount) {
                // An edge to a corner out of range has no faces there.
                if (c3[(c + 1) % 3] == v || c3[(c + 2) % 3] == v) isOpen = true;
                continue;
            }
            if ((c > 0 && c3[0] == w) || (c > 1 && c3[1] == w)) continue;  // this face counted it
            int i = 0;
            while (i < n && seen[i] != w) ++i;
            if (i == n) {
                seen[n] = w;
                shared[n++] = 0;
                visit(w);
            }
            ++shared[i];
        }
    }
    for (int i = 0; i < n && !isOpen; ++i) isOpen = shared[i] < 2;
    return isOpen;
}

template <class Count, class Fill>
KFlatVertAdjacency::KFlatVertAdjacency(FromLists, int nv, int nf, Count count, Fill fill)
    : vertCount(nv > 0 ? nv : 0), faceCount(nf > 0 ? nf : 0) {
    faceStart.assign((size_t)vertCount + 1, 0);
    faceN.assign((size_t)vertCount, 0);
    KParallelFor(vertCount, KFlatDetail::kGrain, [&](int b, int e) {
        for (int v = b; v < e; ++v) faceN[v] = count(v);
    });
    int sum = 0;
    for (int v = 0; v < vertCount; ++v) {
        faceStart[v] = sum;
        sum += faceN[v];
    }
    faceStart[vertCount] = sum;
    KAssignFresh(faceList, (size_t)sum, 0);
    KParallelFor(vertCount, KFlatDetail::kGrain, [&](int b, int e) {
        for (int v = b; v < e; ++v) fill(v, faceList.data() + faceStart[v]);
    });
}

template <class Corner>
void KFlatVertAdjacency::BuildNeighbours(Corner corner, bool withOpenFlags) {
    nbN.assign((size_t)vertCount, 0);
    KAssignFresh(nbList, 2 * (size_t)faceStart[vertCount], 0);
    if (withOpenFlags) open.assign((size_t)vertCount, 0);
    KParallelFor(vertCount, KFlatDetail::kGrain, [&](int b, int e) {
        for (int v = b; v < e; ++v) {
            int* out = nbList.data() + 2 * (size_t)faceStart[v];
            int n = 0;
            bool isOpen = VisitNeighbours(v, corner, [&](int w) { out[n++] = w; });
            nbN[v] = n;
            if (withOpenFlags) open[v] = isOpen ? 1 : 0;
        }
    });
}

}  // namespace DorvantaSDK
