#pragma once

#include <cstdlib>

#include "core/foundation/KAdjFaceList.h"

namespace DorvantaSDK {

// The face across each edge of a face. Edge j runs from corner j to corner
// (j + 1) mod 3; a neighbour field counts only where its has-byte is 1.
struct KFaceAdj {
    int32_t face[3];
    uint8_t has[3];
};

// Vertex-to-face table plus one KFaceAdj per face. Faces the masks leave out
// get no neighbours of their own but can still be found as a neighbour. On an
// edge shared by more than two faces the lowest-numbered other face wins.
class KAdjFaceList2 : public KAdjFaceList {
public:
    KAdjFaceList2(const KMesh* mesh, const unsigned char* include, const unsigned char* exclude);
    // Table and records from one level of a subdivided mesh.
    KAdjFaceList2(const KSubdivMesh* mesh, int level, const unsigned char* include,
                  const unsigned char* exclude);
    KAdjFaceList2(const KMeshFace* faces, int faceCount, int vertCount, const unsigned char* include,
                  const unsigned char* exclude);
    // UV form: edges with a corner of -1 are skipped, and a face is taken as a
    // neighbour at most three times.
    template <class UVSet, class = decltype(std::declval<const UVSet&>().GetUVCount())>
    KAdjFaceList2(const UVSet* uvs, const unsigned char* include, const unsigned char* exclude)
        : KAdjFaceList(uvs, include, exclude), adj(nullptr) {
        if (uvs)
            FillNeighbours(include, exclude, true,
                           [uvs](int f, int c) { return (int)uvs->GetFaceUVIndices(f)[c]; });
        LogDone2(4);
    }
    ~KAdjFaceList2() override;

    KFaceAdj* GetFaceAdj(int i) const { return adj + i; }
    // False when the source had no faces or vertices (no records).
    bool HasFaceAdj() const { return adj != nullptr; }

private:
    KAdjFaceList2(const KAdjFaceList2&) = delete;
    KAdjFaceList2& operator=(const KAdjFaceList2&) = delete;

    template <class Corner>
    void FillNeighbours(const unsigned char* include, const unsigned char* exclude, bool uvForm,
                        Corner corner);
    // The lowest face other than self in both sorted lists, passing over faces
    // whose use counter (when given) has reached 3.
    static int CommonFace(const int_array* a, const int_array* b, int self, unsigned char* uses);
    static void LogStart2(int form);
    static void LogDone2(int form);

    KFaceAdj* adj;
};

template <class Corner>
void KAdjFaceList2::FillNeighbours(const unsigned char* include, const unsigned char* exclude,
                                   bool uvForm, Corner corner) {
    if (faceCount <= 0 || vertCount <= 0 || !table) return;
    adj = static_cast<KFaceAdj*>(calloc((size_t)faceCount, sizeof(KFaceAdj)));
    if (!adj) return;
    unsigned char* uses = nullptr;
    if (uvForm) {
        uses = static_cast<unsigned char*>(calloc((size_t)faceCount, 1));
        if (!uses) return;
    }
    for (int i = 0; i < faceCount; ++i) {
        if ((include && include[i] == 0) || (exclude && exclude[i] != 0)) continue;
        for (int j = 0; j < 3; ++j) {
            int c = corner(i, j);
            int b = corner(i, (j + 1) % 3);
            if (c < 0 || c >= vertCount || b < 0 || b >= vertCount) continue;
            int f = CommonFace(table[c], table[b], i, uses);
            if (f < 0) continue;
            adj[i].face[j] = f;
            adj[i].has[j] = 1;
        }
    }
    free(uses);
}

}  // namespace DorvantaSDK
