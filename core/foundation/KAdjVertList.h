#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/foundation/KAdjFaceList.h"

namespace DorvantaSDK {

class KMesh;
class KAdjQuadList;

// Appends w unless the list holds it already; neighbour lists are short.
inline void PushUniqueVert(std::vector<int>& list, int w) {
    for (int x : list)
        if (x == w) return;
    list.push_back(w);
}

// The vertices joined to each vertex through a face: the other corners of
// its faces in the order met, each once, never the vertex itself. A vertex
// without a face list (or left out by the vertex masks) has no entry.
class KAdjVertList {
public:
    typedef std::vector<int> VertVector;

    KAdjVertList(const KAdjFaceList* faces, const KMesh* mesh);
    // With vertex masks: a vertex whose include byte is 0 or whose exclude
    // byte is 1 gets no entry.
    KAdjVertList(const KAdjFaceList* faces, const KMesh* mesh, const unsigned char* include,
                 const unsigned char* exclude);
    // Over a UV set's face UV triples; faces must come from the same UV set.
    template <class UVSet, class = decltype(std::declval<const UVSet&>().GetUVCount())>
    KAdjVertList(const KAdjFaceList* faces, const UVSet* uvs) : vertCount(0) {
        LogLine(1, false);
        if (faces && uvs)
            Build(faces, uvs->GetFaceCount(), nullptr, nullptr,
                  [uvs](int f, int c) { return (int)uvs->GetFaceUVIndices(f)[c]; });
        LogLine(1, true);
    }
    virtual ~KAdjVertList();

    int GetVertCount() const { return vertCount; }
    VertVector* GetItem(int i) const { return table[i].get(); }

private:
    KAdjVertList(const KAdjVertList&) = delete;
    KAdjVertList& operator=(const KAdjVertList&) = delete;

    template <class Corner>
    void Build(const KAdjFaceList* faces, int faceCount, const unsigned char* include,
               const unsigned char* exclude, Corner corner);
    static void LogLine(int form, bool done);

    std::vector<std::unique_ptr<VertVector> > table;
    int vertCount;
};

template <class Corner>
void KAdjVertList::Build(const KAdjFaceList* faces, int faceCount, const unsigned char* include,
                         const unsigned char* exclude, Corner corner) {
    vertCount = faces->GetVertCount();
    table.clear();
    table.resize(vertCount > 0 ? (size_t)vertCount : 0);
    for (int v = 0; v < vertCount; ++v) {
        const int_array* fl = faces->GetItem(v);
        if (!fl) continue;
        if ((include && include[v] == 0) || (exclude && exclude[v] == 1)) continue;
        VertVector* out = new VertVector();
        table[v].reset(out);
        for (unsigned k = 0; k < fl->count; ++k) {
            int f = fl->data[k];
            if (f < 0 || f >= faceCount) continue;
            for (int c = 0; c < 3; ++c) {
                int w = corner(f, c);
                // A corner without a vertex (a face without UVs) is no neighbour.
                if (w != v && w >= 0 && w < vertCount) PushUniqueVert(*out, w);
            }
        }
    }
}

// The same over quads: the other three corners of each quad of a vertex,
// the diagonal corner included.
class KAdjQuadVertList {
public:
    typedef std::vector<int> VertVector;

    // Quads as in KAdjQuadList: quad 0's first corner and the record size.
    KAdjQuadVertList(const KAdjQuadList* quads, const int* firstCorner, size_t recordBytes);
    template <class QuadMesh, class = decltype(std::declval<const QuadMesh&>().quads[0].corner[0])>
    KAdjQuadVertList(const KAdjQuadList* quads, const QuadMesh* qm)
        : KAdjQuadVertList(quads, qm && qm->quads ? &qm->quads[0].corner[0] : nullptr,
                           qm ? sizeof(qm->quads[0]) : 0) {}
    virtual ~KAdjQuadVertList();

    int GetVertCount() const { return vertCount; }
    VertVector* GetItem(int i) const { return table[i].get(); }

private:
    KAdjQuadVertList(const KAdjQuadVertList&) = delete;
    KAdjQuadVertList& operator=(const KAdjQuadVertList&) = delete;

    std::vector<std::unique_ptr<VertVector> > table;
    int vertCount;
};

}  // namespace DorvantaSDK
