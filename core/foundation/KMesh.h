#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/KMeshFace.h"
#include "core/foundation/KPoint3.h"
#include "core/foundation/KXform.h"

namespace DorvantaSDK {

class KChunkStream;

// The triangle mesh of the core: a vertex count and a packed KPoint3 array,
// a face count and a KMeshFace array. Both arrays come from malloc, because
// Read adopts the blocks that the stream's data reader allocates; a count is
// 0 whenever its array is missing. Pointers handed out stay valid until the
// next Allocate, Clear or Read.
//
// A copy shares the original's faces (the topology the many copies of one
// mesh have in common) until either of them changes its faces through this
// class: SetFace, CopyFrom, Allocate, Read, or OwnFaces before faces are
// written through a pointer handed out (GetFace, GetFaces, FaceAt). Checked
// builds stop when shared faces were written without it.
class KMesh {
public:
    // Chunk and member tags of the stream form.
    enum : uint16_t {
        kTag = 864,
        kTagFaceCount = 865,
        kTagVertCount = 866,
        kTagFacesOld24 = 867,  // older layout: 20- or 24-byte face records
        kTagVerts = 868,
        kTagFacesOld16 = 869,  // older layout: 16-byte records (corners, id)
        kTagFaces = 870,
    };

    KMesh();
    KMesh(int vertCount, int faceCount);
    KMesh(const KMesh& other);
    KMesh& operator=(const KMesh& other);
    virtual ~KMesh();

    virtual bool IsComposite() const { return false; }
    // Reuses an array whose count is unchanged (faces shared with a copy are
    // left to it), replaces the others; both arrays are zero-filled. A count whose array cannot be had becomes 0;
    // false then.
    virtual bool Allocate(int vertCount, int faceCount);
    // Fresh arrays of the counts with their entries left unset, for a caller that
    // writes every one (on the workers, say); false, and both arrays empty, when
    // either cannot be had.
    bool AllocateUnset(int vertCount, int faceCount);
    virtual void Clear();
    virtual int GetVertCount() const { return m_vertCount; }
    virtual int GetFaceCount() const { return m_faceCount; }
    // No range checks: callers keep i below the counts.
    virtual KPoint3* GetVert(int i) const { return m_verts + i; }
    virtual KMeshFace* GetFace(int i) const { return m_faces + i; }
    virtual void SetVert(int i, const KPoint3& p) { m_verts[i] = p; }
    virtual void SetVert(int i, float x, float y, float z) { m_verts[i] = KPoint3(x, y, z); }
    virtual void SetFace(int i, const KMeshFace& f)
    {
        if (OwnFaces()) m_faces[i] = f;
    }
    // Copies this mesh's counts of vertices and faces from the other mesh's
    // arrays; nothing is reallocated (the counts should match; only what
    // both hold is copied).
    virtual void CopyFrom(const KMesh& other);
    // Debug OBJ text: "v %f %f %f\n" per vertex, "f %i %i %i\n" per face,
    // 1-based, through the virtual getters.
    virtual bool WriteOBJ(const char* path) const;
    virtual void ZeroVerts();
    virtual KPoint3* GetVerts() const { return m_verts; }
    virtual KMeshFace* GetFaces() const { return m_faces; }
    virtual void AddToVert(int i, const KPoint3& d) { m_verts[i] += d; }
    // Appends every face using vertex v to list (not cleared); the list size.
    virtual int GetVertFaces(int v, std::vector<KMeshFace*>& list) const;
    virtual KPoint3 GetFaceNormal(int f) const;
    // Area-weighted normal of the faces around v.
    virtual KPoint3 GetVertNormal(int v) const;
    virtual bool GetBBox(KPoint3& min, KPoint3& max, const KXform* xf = nullptr) const;
    // One transform per face; each vertex takes the transform of the first
    // face (in index order, corners 0, 1, 2) that uses it.
    virtual void TransformPoints(const KXform* perFace);
    virtual void RotateVectors(const KXform* perFace);
    virtual void GetFaceFrames(KXform* out) const;
    virtual int Write(KChunkStream& s) const;
    // Reads chunk 864. On success the arrays match the counts and every
    // corner index lies below the vertex count; a block of the wrong size or
    // a corner out of range is a stored-block error (8) and leaves the mesh empty.
    virtual int Read(KChunkStream& s);

    // Rows p1 - p0, p2 - p0, normalised (p1 - p0) x (p2 - p0), translation
    // p0; the null flag is left as it was. A face with p1 or p2 equal to p0
    // gets the identity and false.
    bool GetFaceFrame(int f, KXform& out) const;
    KMeshFace* FaceAt(int i) const { return m_faces + i; }
    // Makes the face array this mesh's own, a malloc'd block it may write,
    // resize and free (a shared one is copied): what a holder calls before
    // writing faces through a pointer handed out.
    // False when the copy cannot be had: the faces are still shared then and
    // must not be written.
    bool OwnFaces()
    {
        return !m_faceShare || CopySharedFaces();
    }
    // Takes as its faces the count faces from first on, a run inside the block that block keeps
    // alive (another holder's faces): shared until this mesh changes them, when the run alone is
    // copied. The vertices are left as they are.
    void ShareFaceRun(const std::shared_ptr<KMeshFace>& block, KMeshFace* first, int count);

protected:
    void Adopt(int vertCount, KPoint3* verts, int faceCount, KMeshFace* faces);
    void ApplyPerFace(const KXform* perFace, bool rotateOnly);

    int m_vertCount;
    int m_faceCount;
    KPoint3* m_verts;
    KMeshFace* m_faces;

private:
    // Lets go of the faces: frees them, or leaves a shared block to its other holders.
    void ReleaseFaces();
    bool CopySharedFaces();
    // Holds the block m_faces lies in while it is shared with copies (m_faces may be a run inside
    // it); null while the block is this mesh's alone.
    mutable std::shared_ptr<KMeshFace> m_faceShare;
};

}  // namespace DorvantaSDK
