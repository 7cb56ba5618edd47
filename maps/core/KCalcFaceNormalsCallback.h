#pragma once

#include "core/foundation/KIndexCache.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KMesh;

// Visitor over face indices: stores the mesh's normal of each visited face
// into the face normal array.
class KCalcFaceNormalsCallback : public KIndexCache::NodeCallback {
public:
    KCalcFaceNormalsCallback(const KMesh* mesh, KPoint3* faceNormals) : m_mesh(mesh), m_faceNormals(faceNormals) {}
    bool Visit(int32_t* index) override;

private:
    const KMesh* m_mesh;
    KPoint3* m_faceNormals;
};

}  // namespace DorvantaSDK
