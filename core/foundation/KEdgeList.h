#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/foundation/KAdjFaceList2.h"

namespace DorvantaSDK {

class KMesh;

// Numbers the edges of a triangle mesh. An edge is made by the first face in
// index order that has it, as (corner j, corner j + 1) of that face, and is
// reused by every later face across a neighbour link. Subdivision gives the
// new vertex of edge e the index vertex count + e, so this order is part of
// every stored level and must not change.
//
// Faces without a neighbour link across an edge (borders, faces the masks
// leave out, the extra faces of a non-manifold edge) make their own records,
// so such an edge can occur more than once.
class KEdgeList {
public:
    struct KEdge {
        int32_t a, b;
    };
    struct KFaceEdges {
        int32_t e[3];
    };

    KEdgeList(const KMesh* mesh, const unsigned char* include, const unsigned char* exclude);
    KEdgeList(const KMeshFace* faces, int faceCount, int vertCount, const unsigned char* include,
              const unsigned char* exclude);
    // Over a UV set: UV indices take the place of vertices.
    template <class UVSet, class = decltype(std::declval<const UVSet&>().GetUVCount())>
    KEdgeList(const UVSet* uvs, const unsigned char* include, const unsigned char* exclude) {
        if (!uvs || uvs->GetUVCount() <= 0 || uvs->GetFaceCount() <= 0) return;
        KAdjFaceList2 adj(uvs, include, exclude);
        Number(uvs->GetFaceCount(), adj,
               [uvs](int f, int c) { return (int)uvs->GetFaceUVIndices(f)[c]; });
    }
    virtual ~KEdgeList();

    int GetEdgeCount() const { return (int)edges.size(); }
    // Unchecked.
    KEdge* GetEdge(int i) { return &edges[i]; }
    const KEdge* GetEdge(int i) const { return &edges[i]; }
    int32_t* GetFaceEdges(int f) { return faceEdges[f].e; }
    const int32_t* GetFaceEdges(int f) const { return faceEdges[f].e; }
    int GetFaceCount() const { return (int)faceEdges.size(); }

protected:
    template <class Corner>
    void Number(int faceCount, const KAdjFaceList2& adj, Corner corner);

    std::vector<KEdge> edges;
    std::vector<KFaceEdges> faceEdges;
};

template <class Corner>
void KEdgeList::Number(int nf, const KAdjFaceList2& adj, Corner corner) {
    faceEdges.assign((size_t)nf, KFaceEdges{{0, 0, 0}});
    std::vector<unsigned char> visited((size_t)nf, 0);
    const bool haveAdj = adj.HasFaceAdj();
    for (int i = 0; i < nf; ++i) {
        const KFaceAdj* fa = haveAdj ? adj.GetFaceAdj(i) : nullptr;
        for (int j = 0; j < 3; ++j) {
            int a = corner(i, j), b = corner(i, (j + 1) % 3);
            int found = -1;
            if (fa && fa->has[j] && fa->face[j] >= 0 && fa->face[j] < nf && visited[fa->face[j]]) {
                const int32_t* ne = faceEdges[fa->face[j]].e;
                for (int k = 0; k < 3; ++k) {
                    int e = ne[k];
                    if (e < 0 || e >= (int)edges.size()) continue;
                    if ((edges[e].a == a && edges[e].b == b) || (edges[e].a == b && edges[e].b == a))
                        found = e;
                }
            }
            // A neighbour that holds no matching edge (a face naming one
            // vertex twice) gives no edge to reuse; the face makes its own.
            if (found < 0) {
                found = (int)edges.size();
                edges.push_back(KEdge{a, b});
            }
            faceEdges[i].e[j] = found;
        }
        visited[i] = 1;
    }
}

}  // namespace DorvantaSDK
