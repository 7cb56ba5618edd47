#pragma once

#include "core/foundation/KMeshFace.h"
#include "core/foundation/KPoint2.h"

namespace DorvantaSDK {

// The texture-space twin of KMesh: KPoint2 vertices (UVs) with the same
// face records. Arrays are malloc'd; a count is 0 whenever its array is
// missing. It has no stream form.
class KMesh2D {
public:
    KMesh2D();
    KMesh2D(int vertCount, int faceCount);
    KMesh2D(const KMesh2D& other);
    KMesh2D& operator=(const KMesh2D& other);
    virtual ~KMesh2D();

    virtual bool Allocate(int vertCount, int faceCount);
    virtual void Clear();
    virtual int GetVertCount() const { return m_vertCount; }
    virtual int GetFaceCount() const { return m_faceCount; }
    // No range checks: callers keep i below the counts.
    virtual KPoint2* GetVert(int i) const { return m_verts + i; }
    virtual KMeshFace* GetFace(int i) const { return m_faces + i; }
    virtual void SetVert(int i, float u, float v) { m_verts[i] = KPoint2(u, v); }
    virtual void SetVert(int i, const KPoint2& p) { m_verts[i] = p; }
    virtual void SetFace(int i, const KMeshFace& f) { m_faces[i] = f; }
    // Copies this mesh's counts of vertices and faces from the other mesh
    // (only what both hold).
    virtual void CopyFrom(const KMesh2D& other);
    virtual void ZeroVerts();
    virtual KPoint2* GetVerts() const { return m_verts; }
    virtual KMeshFace* GetFaces() const { return m_faces; }
    virtual void AddToVert(int i, const KPoint2& d) { m_verts[i] += d; }

protected:
    int m_vertCount;
    int m_faceCount;
    KPoint2* m_verts;
    KMeshFace* m_faces;
};

}  // namespace DorvantaSDK
