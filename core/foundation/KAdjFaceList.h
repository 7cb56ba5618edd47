#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/foundation/KMeshFace.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/int_array.h"

namespace DorvantaSDK {

class KChunkStream;
class KMesh;
class KSubdivMesh;

// Which faces use each vertex. Every vertex owns an array (possibly empty)
// holding its faces in increasing order, each face once, also when a face
// names the vertex twice. The face masks some constructors take are handed on
// by the subclasses and the edge lists; they never shorten this table.
class KAdjFaceList {
public:
    // Growth step of the per-vertex arrays built here: valences are small.
    static const unsigned kVertexGrowth = 6;

    // Empty list, to be filled by Read.
    KAdjFaceList();
    // (1) the faces of a mesh (its current level, for a subdivided mesh).
    KAdjFaceList(const KMesh* mesh, const unsigned char* include, const unsigned char* exclude);
    // (2) a raw array of face records.
    KAdjFaceList(const KMeshFace* faces, int faceCount, int vertCount, const unsigned char* include,
                 const unsigned char* exclude);
    // (3) the current level of a subdivided mesh, corners in level numbering.
    KAdjFaceList(const KSubdivMesh* mesh, const unsigned char* include, const unsigned char* exclude);
    // (4) one level of a subdivided mesh.
    KAdjFaceList(const KSubdivMesh* mesh, int level);
    // (5) the UV index triples of a UV set (GetUVCount, GetFaceCount,
    // GetFaceUVIndices); a corner of -1 has no UV and is left out.
    template <class UVSet, class = decltype(std::declval<const UVSet&>().GetUVCount())>
    KAdjFaceList(const UVSet* uvs, const unsigned char* include, const unsigned char* exclude)
        : KAdjFaceList() {
        LogStart(5);
        if (uvs)
            BuildTable(uvs->GetUVCount(), uvs->GetFaceCount(),
                       [uvs](int f, int c) { return (int)uvs->GetFaceUVIndices(f)[c]; });
        LogDone(5);
    }
    // (6) a copy.
    KAdjFaceList(const KAdjFaceList& other);
    virtual ~KAdjFaceList();

    // The list (4) builds for one level, shared with a live list made here
    // over the same faces. A list depends on nothing but the level's vertex
    // count and its faces' corners, and these lists are never changed once
    // made, so every holder of a copy of one mesh (frames over its shape, its
    // rest cage, the neutral's pair) holds the level's list once. The holders
    // must not change the list.
    static std::shared_ptr<KAdjFaceList> SharedOfLevel(const KSubdivMesh* mesh, int level);
    // The list itself when SharedOfLevel made it, otherwise a copy of it (a
    // list read from a stream keeps the bytes it was read with, a copy the
    // table alone); null for null.
    static std::shared_ptr<KAdjFaceList> ShareOrCopy(const std::shared_ptr<KAdjFaceList>& list);

    int GetVertCount() const { return vertCount; }
    int GetFaceCount() const { return faceCount; }
    // The faces of vertex i; null for an index out of range or without a table.
    int_array* GetItem(int i) const;
    // Face i of vertex v's list; neither index is checked.
    int GetVertFace(int v, int i) const { return table[v]->Get(static_cast<unsigned>(i)); }

    int Write(KChunkStream& stream) const;
    int Read(KChunkStream& stream);

    // Calls visit(f) for each face common to two sorted face arrays, in
    // increasing order, until visit answers true; the face that stopped the
    // walk, or -1.
    template <class Visit>
    static int VisitCommonFaces(const int_array* a, const int_array* b, Visit visit);

protected:
    // Fills the table from corner(f, c) for faces 0 .. faceCount - 1. Corners
    // that are -1 or not below the vertex count are skipped.
    template <class Corner>
    void BuildTable(int vertCount, int faceCount, Corner corner);
    // True when BuildTable(vertCount, faceCount, corner) would make exactly
    // this table: every face each of its vertices names is listed there, and
    // the table lists no more than that.
    template <class Corner>
    bool SameTable(int vertCount, int faceCount, Corner corner) const;
    // Face f's corners as BuildTable takes them: -1 for a corner out of range
    // or repeating an earlier corner of the face.
    template <class Corner>
    static void TableCorners(int vertCount, Corner& corner, int f, int out[3]);
    void FreeTable();
    // Read's fast way through the vertex chunks from `slot` on: the number taken (slot moves on
    // by it; 0 when the next one is not in Write's layout), or -1 when memory runs out.
    int TakeLists(KChunkStream& stream, int& slot);
    static void LogStart(int form);
    static void LogDone(int form);
    // Fewest faces or vertices a worker takes when a table is built, copied or freed.
    static const int kBuildGrain = 8192;

    int vertCount;
    int faceCount;
    int_array** table;
    // Made by SharedOfLevel: built from a level's faces and never changed.
    bool shared = false;

private:
    // The arrays AllocateTable makes, one after another, and their storage in
    // one block: a table of many small arrays costs two blocks, not two per
    // vertex. Entries FreeTable finds outside the pool are its own.
    int_array* pool = nullptr;
    int* poolData = nullptr;
    // Frees the table, the pool and its storage (the arrays already destroyed).
    void ReleaseBlocks();

    KAdjFaceList& operator=(const KAdjFaceList&) = delete;
    // n empty arrays, array i with room for sizes[i] entries as appending
    // them one by one would have made it (in steps of kVertexGrowth, the
    // unused tail zero).
    bool AllocateTable(int n, const unsigned* sizes);
    // The same with room(i) ints of storage and growth(i) for array i (a table read whole).
    bool AllocatePool(int n, const std::function<size_t(int)>& room, const std::function<unsigned(int)>& growth);
};

template <class Visit>
int KAdjFaceList::VisitCommonFaces(const int_array* a, const int_array* b, Visit visit) {
    if (!a || !b) return -1;
    unsigned i = 0, k = 0;
    while (i < a->count && k < b->count) {
        int fa = a->data[i], fb = b->data[k];
        if (fa < fb) {
            ++i;
        } else if (fb < fa) {
            ++k;
        } else {
            if (visit(fa)) return fa;
            ++i;
            ++k;
        }
    }
    return -1;
}

template <class Corner>
void KAdjFaceList::BuildTable(int nv, int nf, Corner corner) {
    vertCount = nv;
    if (nv <= 0) {
        FreeTable();
        return;
    }
    // Each face once per vertex: a corner that repeats an earlier corner of
    // its face adds nothing. Every array is made at its final size, then
    // filled by ranges of faces on the workers, each corner taking the next
    // free place of its vertex's array, and each array sorted: the faces
    // ascending, as one walk through the faces in order appends them.
    // (Ranges of vertices each walking every corner read the corners once
    // per worker, past the processor's cache on a large mesh.)
    std::vector<unsigned> counts((size_t)nv, 0);
    KParallelFor(nf, kBuildGrain, [&](int b, int e) {
        for (int i = b; i < e; ++i) {
            int f[3];
            TableCorners(nv, corner, i, f);
            for (int c = 0; c < 3; ++c)
                if (f[c] >= 0) __atomic_fetch_add(&counts[(size_t)f[c]], 1u, __ATOMIC_RELAXED);
        }
    });
    if (!AllocateTable(nv, counts.data())) return;
    faceCount = nf;
    KParallelFor(nf, kBuildGrain, [&](int b, int e) {
        for (int i = b; i < e; ++i) {
            int f[3];
            TableCorners(nv, corner, i, f);
            for (int c = 0; c < 3; ++c)
                if (f[c] >= 0) {
                    int_array* a = table[f[c]];
                    a->data[__atomic_fetch_add(&a->count, 1u, __ATOMIC_RELAXED)] = i;
                }
        }
    });
    KParallelFor(nv, kBuildGrain, [&](int b, int e) {
        for (int v = b; v < e; ++v) {
            int_array* a = table[v];
            int* d = a->data;
            // A few faces, mostly in order already: insertion; a vertex of
            // many faces (a pole, a fan) sorted whole.
            if (a->count > 32) {
                std::sort(d, d + a->count);
                continue;
            }
            for (unsigned k = 1; k < a->count; ++k) {
                const int x = d[k];
                unsigned j = k;
                for (; j > 0 && d[j - 1] > x; --j) d[j] = d[j - 1];
                d[j] = x;
            }
        }
    });
}

template <class Corner>
void KAdjFaceList::TableCorners(int nv, Corner& corner, int i, int f[3]) {
    for (int c = 0; c < 3; ++c) {
        int v = corner(i, c);
        if (v < 0 || v >= nv || (c > 0 && v == f[0]) || (c > 1 && v == f[1])) v = -1;
        f[c] = v;
    }
}

template <class Corner>
bool KAdjFaceList::SameTable(int nv, int nf, Corner corner) const {
    if (nv <= 0 || !table || vertCount != nv || faceCount != nf) return false;
    // A table made by BuildTable holds each (vertex, face) pair once, its
    // faces ascending: when every pair of the faces is there and the counts
    // agree, the two tables are one, room and zero tails included.
    std::atomic<bool> same{true};
    std::vector<size_t> pairs((size_t)KParallelRangeCount(nf, kBuildGrain), 0);
    KParallelRanges(nf, kBuildGrain, [&](int r, int b, int e) {
        size_t n = 0;
        for (int i = b; i < e; ++i) {
            if ((i & 1023) == 0 && !same.load(std::memory_order_relaxed)) return;
            int f[3];
            TableCorners(nv, corner, i, f);
            for (int c = 0; c < 3; ++c) {
                if (f[c] < 0) continue;
                const int_array* a = table[f[c]];
                if (!a || !std::binary_search(a->data, a->data + a->count, i)) {
                    same = false;
                    return;
                }
                ++n;
            }
        }
        pairs[(size_t)r] = n;
    });
    if (!same) return false;
    std::vector<size_t> listed((size_t)KParallelRangeCount(nv, kBuildGrain), 0);
    KParallelRanges(nv, kBuildGrain, [&](int r, int b, int e) {
        size_t n = 0;
        for (int v = b; v < e; ++v) n += table[v] ? table[v]->count : 0;
        listed[(size_t)r] = n;
    });
    size_t a = 0, l = 0;
    for (size_t n : pairs) a += n;
    for (size_t n : listed) l += n;
    return a == l;
}

}  // namespace DorvantaSDK
