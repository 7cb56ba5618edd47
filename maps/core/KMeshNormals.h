#pragma once

#include "core/foundation/KIndexCache.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KAdjFaceList;
class KMesh;

// Face normals and smooth vertex normals of one triangle mesh (a subdivided
// mesh is seen at its current level). The map bakers build one for the mesh
// they bake from and recompute it at the start of every bake. The counts and
// the vertex-to-faces table are read once, at construction (or SetMesh), so
// CalcAll after the positions moved gives the new normals for the same
// topology.
//
// A face normal is the mesh's own (zero for a degenerate face); a vertex
// normal is the normalised, unweighted sum of its faces' normals, zero for a
// vertex on no face or whose faces cancel out.
class KMeshNormals {
public:
    // An unbound object: no mesh, no arrays, empty dirty sets.
    KMeshNormals();
    // Bound to mesh, which must not be null and must outlive this object.
    explicit KMeshNormals(KMesh* mesh);
    ~KMeshNormals();
    KMeshNormals(const KMeshNormals&) = delete;
    KMeshNormals& operator=(const KMeshNormals&) = delete;

    // Every face normal, then every vertex normal, on the worker pool.
    // Nothing when the arrays could not be had.
    void CalcAll();
    // No range checks.
    KPoint3* GetVertNormal(int i) const { return m_vertNormals + i; }
    KPoint3* GetFaceNormal(int i) const { return m_faceNormals + i; }

    // Rebinds to another mesh: the arrays are sized for its counts and the
    // table rebuilt when its counts differ from the table's.
    void SetMesh(KMesh* mesh);

    // Records a face or vertex whose normal UpdateDirty must recompute; true
    // when it was not yet recorded, false also for an index out of range.
    bool MarkFaceDirty(int i);
    bool MarkVertDirty(int i);
    void ClearDirty();
    // Recomputes the recorded faces, then (withVerts) the recorded vertices.
    // The records stay.
    void UpdateDirty(bool withVerts);

    KMesh* GetMesh() const { return m_mesh; }
    int GetVertCount() const { return m_vertCount; }
    int GetFaceCount() const { return m_faceCount; }
    const KAdjFaceList* GetAdjacency() const { return m_adjacency; }

private:
    void FreeArrays();

    KMesh* m_mesh = nullptr;
    int m_vertCount = 0;
    int m_faceCount = 0;
    KAdjFaceList* m_adjacency = nullptr;
    KIndexCache* m_dirtyFaces = nullptr;
    KIndexCache* m_dirtyVerts = nullptr;
    KPoint3* m_vertNormals = nullptr;
    KPoint3* m_faceNormals = nullptr;
};

}  // namespace DorvantaSDK
