#pragma once

#include <cstdint>

#include "core/foundation/KMeshFace.h"

namespace DorvantaSDK {

class KEdgeList;
class KFlatVertAdjacency;
class KMesh;

// The topology of a one-to-four split of the selected faces of a mesh:
// every selected face becomes three corner triangles and a centre triangle,
// and every edge of the mesh's edge list gets one new vertex, numbered
// (source vertex count) + edge. Computed once, it can be applied to several
// meshes of the same shape; the source mesh must outlive the object.
//
// New face a belongs to the (a div 4)-th selected face; a mod 4 is its kind:
// 0, 1, 2 the corner at the parent's corner 0, 1, 2, and 3 the centre. A
// corner child keeps the marks of the two parent edges it lies on (as its
// edges 0 and 2); its edge 1 and every edge of the centre lie inside the
// parent and are never marked. Quad-diagonal marks are not passed on.
class KSubdivLevelTopo {
public:
    // Face f of [first, last] is selected when (no include mask or
    // include[f] != 0) and (no exclude mask or exclude[f] == 0). A range
    // reaching outside the mesh's faces is cut to them.
    KSubdivLevelTopo(const KMesh* source, int firstFace, int lastFace, const unsigned char* include,
                     const unsigned char* exclude);
    virtual ~KSubdivLevelTopo();

    int GetNewFaceCount() const { return newFaceCount; }
    // Fills out by the child rule; nothing without an edge list or for an
    // index out of range.
    void GetNewFace(int a, KMeshFace& out) const;
    // The child rule: child kind (0-3) of a parent face whose edges are pe,
    // the new vertex of edge e being base + e; id 0.
    static KMeshFace Child(const KMeshFace& parent, const int32_t* pe, int base, int kind) {
        const int A = parent.v[0], B = parent.v[1], C = parent.v[2];
        const int ab = base + pe[0], bc = base + pe[1], ca = base + pe[2];
        const uint8_t P = parent.flags;
        switch (kind) {
            case 0: return KMeshFace(A, ab, ca, 0, (uint8_t)((P & 0x01 ? 0x01 : 0) | (P & 0x04 ? 0x04 : 0)));
            case 1: return KMeshFace(B, bc, ab, 0, (uint8_t)((P & 0x02 ? 0x01 : 0) | (P & 0x01 ? 0x04 : 0)));
            case 2: return KMeshFace(C, ca, bc, 0, (uint8_t)((P & 0x04 ? 0x01 : 0) | (P & 0x02 ? 0x04 : 0)));
            default: return KMeshFace(ab, bc, ca, 0, 0);
        }
    }
    KEdgeList* GetEdgeList() const { return edgeList; }
    // The source's vertex-to-face lists the edge list was numbered from.
    const KFlatVertAdjacency* GetSourceAdjacency() const { return adjacency; }
    // True when every face of the source is split, new face a being child
    // a mod 4 of source face a div 4.
    bool SplitsEveryFace() const;
    const KMesh* GetSource() const { return source; }
    int GetFirstFace() const { return firstFace; }
    int GetLastFace() const { return lastFace; }
    // The parent (source face) of new face a.
    int GetParentFace(int a) const { return selected ? selected[a / 4] : firstFace + a / 4; }

protected:
    KSubdivLevelTopo(const KSubdivLevelTopo&) = delete;
    KSubdivLevelTopo& operator=(const KSubdivLevelTopo&) = delete;

    int32_t firstFace;
    int32_t lastFace;
    int32_t newFaceCount;
    int32_t* selected;  // the selected faces in order; null when all of the range are
    KEdgeList* edgeList;
    const KMesh* source;
    KFlatVertAdjacency* adjacency;
};

}  // namespace DorvantaSDK
