#pragma once

#include <cstddef>

#include "core/foundation/KIndexCache.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KAdjFaceList;
class KFlatVertAdjacency;

// Visitor over vertex indices: the normal of vertex i becomes the normalised
// sum of the normals of its faces (each face counts once, unweighted). A
// vertex on no face keeps its normal.
class KCalcVertNormalsCallback : public KIndexCache::NodeCallback {
public:
    KCalcVertNormalsCallback(const KAdjFaceList* adjacency, KPoint3* vertNormals, const KPoint3* faceNormals,
                             int vertCount, int faceCount)
        : adjacency(adjacency), vertNormals(vertNormals), faceNormals(faceNormals), vertCount(vertCount),
          faceCount(faceCount)
    {
    }
    // Reads the same lists from their flat copy (null: the lists themselves),
    // which costs no pointer chase per vertex.
    void UseFlatLists(const KFlatVertAdjacency* flat) { this->flat = flat; }
    bool Visit(int* index) override;
    // The same for one vertex.
    void Compute(int i) const;
    // Compute for items[begin, end), in that order. With the flat lists,
    // the face normals of a vertex some places ahead are asked for early:
    // a vertex's faces lie scattered over the face normals, and their
    // loads then overlap.
    void ComputeList(const int* items, size_t begin, size_t end) const;

private:
    const KAdjFaceList* adjacency;
    const KFlatVertAdjacency* flat = nullptr;
    KPoint3* vertNormals;
    const KPoint3* faceNormals;
    int vertCount;
    int faceCount;
};

}  // namespace DorvantaSDK
