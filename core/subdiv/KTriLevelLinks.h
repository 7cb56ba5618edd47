#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/foundation/KEdgeList.h"
#include "core/foundation/KMeshFace.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KFlatVertAdjacency;

// The lists a one-to-four split and its Loop pass read, for a triangle level
// that is plain: every face has three distinct corners inside the vertex
// count, every edge lies in one or two faces, and no two faces share all
// their corners. Such a level's split is plain again, and its lists follow
// from this level's without a walk over the new faces, so a finer level's
// lists are made from the coarser one's (Split) instead of from scratch.
//
// - the edges and each face's edges: the numbering KEdgeList gives;
// - each edge's faces as face slots 4 f + s (edge s of face f): the edge's
//   first face (the one that made it) and the other, or -1 on a border;
// - each vertex's ring: its faces in increasing order, as face corners
//   4 f + c (corner c of face f is the vertex).
class KTriLevelLinks {
public:
    // From a level's faces and their flat adjacency; null when the level is
    // not plain.
    static std::unique_ptr<KTriLevelLinks> Build(const KFlatVertAdjacency& adjacency, const KMeshFace* faces,
                                                 int vertCount, int faceCount);
    // The lists of the level that splitting every face of this one made, when
    // faces (faceCount of them, vertCount vertices) is that level: four
    // children per face in the split's order, the midpoint of edge e being
    // vertex GetVertCount() + e. Null when the faces are not that split.
    std::unique_ptr<KTriLevelLinks> Split(const KMeshFace* faces, int faceCount, int vertCount) const;

    int GetVertCount() const { return vertCount; }
    int GetFaceCount() const { return faceCount; }
    int GetEdgeCount() const { return edgeCount; }
    const int32_t* GetFaceEdges(int f) const { return faceEdges.get() + 3 * (size_t)f; }
    const KEdgeList::KEdge& GetEdge(int e) const { return edges.get()[e]; }
    // Face slot k (0: the edge's first face, 1: the other) of edge e.
    int32_t GetEdgeFace(int e, int k) const { return edgeFaces.get()[2 * (size_t)e + k]; }
    const int32_t* GetRing(int v, int& n) const {
        n = ringCount.get()[v];
        return ring.get() + ringStart.get()[v];
    }

    // The lists as plain arrays, for passes that keep them in registers
    // (GetFaceEdges, GetEdge, GetEdgeFace and GetRing read these).
    struct Arrays {
        const int32_t* faceEdges;
        const KEdgeList::KEdge* edges;
        const int32_t* edgeFaces;
        const int32_t* ringStart;
        const int32_t* ringCount;
        const int32_t* ring;
    };
    Arrays GetArrays() const {
        return Arrays{faceEdges.get(), edges.get(), edgeFaces.get(), ringStart.get(), ringCount.get(), ring.get()};
    }

private:
    struct FreeDeleter {
        void operator()(void* p) const { std::free(p); }
    };
    template <class T>
    using Array = std::unique_ptr<T[], FreeDeleter>;
    template <class T>
    static Array<T> Allocate(size_t n) {
        return Array<T>(static_cast<T*>(std::malloc(sizeof(T) * (n > 0 ? n : 1))));
    }
    bool Allocate(int nv, int nf, int ne, int ringRoom);

    int vertCount = 0, faceCount = 0, edgeCount = 0;
    int ringRoom = 0;  // entries of ring; a border leaves unused room
    Array<int32_t> faceEdges;
    Array<KEdgeList::KEdge> edges;
    Array<int32_t> edgeFaces;
    Array<int32_t> ringStart, ringCount, ring;
};

}  // namespace DorvantaSDK
