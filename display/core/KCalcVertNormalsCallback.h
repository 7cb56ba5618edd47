#pragma once

#include "core/foundation/KIndexCache.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KAdjFaceList;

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
    bool Visit(int* index) override;
    // The same for one vertex.
    void Compute(int i) const;

private:
    const KAdjFaceList* adjacency;
    KPoint3* vertNormals;
    const KPoint3* faceNormals;
    int vertCount;
    int faceCount;
};

}  // namespace DorvantaSDK
