#pragma once

#include <reze/MObject.h>

#include "core/foundation/KMesh.h"

// A core triangle mesh read from a host mesh: the host's vertices in object
// space and its triangles in the shared numbering (see MKHostTriangles), each
// with its running number as face id and the boundary bits of the edges that
// lie on its source polygon's boundary. Used wherever a host mesh enters the
// core as a plain triangle mesh.
class MKMesh : public DorvantaSDK::KMesh {
public:
    MKMesh() {}
    MKMesh(int vertCount, int faceCount) : KMesh(vertCount, faceCount) {}
    MKMesh(const DorvantaSDK::KMesh& other) : KMesh(other) {}
    // An object that is not a mesh, or a mesh the core cannot take, gives an
    // empty mesh; callers test the counts. The object is not kept.
    explicit MKMesh(const MObject& hostMesh);
    ~MKMesh() override;
};
