#pragma once

#include <typeinfo>
#include <vector>

#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

// The faces and vertices of a mesh's current view as plain arrays for the
// level builders' passes: a plain KMesh's own arrays, or a copy taken on the
// worker pool through the virtual getters (a subdivided mesh's level view).
class KSubdivLevelSource {
public:
    explicit KSubdivLevelSource(const KMesh* mesh, bool withVerts = true)
        : faces(nullptr), verts(nullptr), faceCount(0), vertCount(0) {
        if (!mesh) return;
        faceCount = mesh->GetFaceCount();
        vertCount = mesh->GetVertCount();
        if (typeid(*mesh) == typeid(KMesh)) {
            faces = mesh->GetFaces();
            verts = mesh->GetVerts();
            return;
        }
        faceCopy.resize(faceCount > 0 ? (size_t)faceCount : 0);
        KParallelFor(faceCount, 8192, [&](int b, int e) {
            for (int i = b; i < e; ++i) faceCopy[i] = *mesh->GetFace(i);
        });
        faces = faceCopy.data();
        if (!withVerts) return;
        vertCopy.resize(vertCount > 0 ? (size_t)vertCount : 0);
        KParallelFor(vertCount, 8192, [&](int b, int e) {
            for (int i = b; i < e; ++i) vertCopy[i] = *mesh->GetVert(i);
        });
        verts = vertCopy.data();
    }

    const KMeshFace* faces;
    const KPoint3* verts;
    int faceCount;
    int vertCount;

private:
    std::vector<KMeshFace> faceCopy;
    std::vector<KPoint3> vertCopy;
};

}  // namespace DorvantaSDK
