/*
 * Holds a triangle mesh as a vertex array and a face array of vertex indices, and measures,
 * transforms, exports and streams it. Copies duplicate the vertices but share the faces through
 * m_faceShare, which also decides whether m_faces is freed or merely let go. Adopt is the common
 * way in for finished arrays and the way out when the mesh is cleared. Read collects everything in
 * locals and checks sizes and corner indices before adopting, and a failed read clears the mesh.
 */
#include "core/foundation/KMesh.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/foundation/KBlockArray.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

KMesh::KMesh() : m_vertCount(0), m_faceCount(0), m_verts(nullptr), m_faces(nullptr) {}

KMesh::KMesh(int vertCount, int faceCount) : KMesh()
{
    KMesh::Allocate(vertCount, faceCount);
}

// Each half can end up empty on its own: a null vertex copy gives a count of 0, and without a
// share the faces keep the empty state set by the delegated constructor.
KMesh::KMesh(const KMesh& other) : KMesh()
{
    m_verts = KBlockArray::Duplicate(other.m_verts, other.m_vertCount);
    m_vertCount = m_verts ? other.m_vertCount : 0;
    m_faceShare = KBlockArray::ShareOf(other.m_faceShare, other.m_faces, other.m_faceCount);
    if (m_faceShare) {
        m_faces = other.m_faces;
        m_faceCount = other.m_faceCount;
    }
}

// Copies first and swaps afterwards, so the old arrays leave with the temporary. m_faces and
// m_faceShare must move together, because the destructor chooses between free and reset by the
// share.
KMesh& KMesh::operator=(const KMesh& other)
{
    if (this != &other) {
        KMesh copy(other);
        std::swap(m_vertCount, copy.m_vertCount);
        std::swap(m_verts, copy.m_verts);
        std::swap(m_faceCount, copy.m_faceCount);
        std::swap(m_faces, copy.m_faces);
        std::swap(m_faceShare, copy.m_faceShare);
    }
    return *this;
}

KMesh::~KMesh()
{
    std::free(m_verts);
    ReleaseFaces();
}

// A shared m_faces may point into the middle of a block, so it must not reach free. The count is
// left for the callers to set.
void KMesh::ReleaseFaces()
{
    if (m_faceShare)
        m_faceShare.reset();
    else
        std::free(m_faces);
    m_faces = nullptr;
}

// The duplicate is made before the share is dropped, since that may free the source; if it fails,
// the mesh keeps its shared faces. Call this only while faces are shared, because m_faces is
// overwritten without being freed.
bool KMesh::CopySharedFaces()
{
    // The faces may be a run inside a larger shared block: this mesh's own faces are copied, not
    // the block. The block's last holder checks it was not written while shared.
    KMeshFace* own = KBlockArray::Duplicate(m_faces, m_faceCount);
    if (m_faceCount > 0 && m_faces && !own) return false;
    m_faceShare.reset();
    m_faces = own;
    if (!m_faces) m_faceCount = 0;
    return true;
}

// Points the mesh at count faces from first on and keeps the whole block alive for them. The
// caller must ensure that the run lies inside block. A null pointer or a count of 0 or less leaves
// no faces.
void KMesh::ShareFaceRun(const std::shared_ptr<KMeshFace>& block, KMeshFace* first, int count)
{
    ReleaseFaces();
    if (!block || !first || count <= 0) {
        m_faceCount = 0;
        return;
    }
    m_faceShare = block;
    m_faces = first;
    m_faceCount = count;
}

// Takes ownership of both arrays, which must come from malloc or calloc because free releases
// them. A pointer the mesh already holds is kept, for faces along with its share; Read relies on
// this for arrays the stream did not replace. A null array forces its count to 0.
void KMesh::Adopt(int vertCount, KPoint3* verts, int faceCount, KMeshFace* faces)
{
    if (verts != m_verts) std::free(m_verts);
    if (faces != m_faces) ReleaseFaces();
    m_verts = verts;
    m_vertCount = verts ? vertCount : 0;
    m_faces = faces;
    m_faceCount = faces ? faceCount : 0;
}

bool KMesh::Allocate(int vertCount, int faceCount)
{
    // Fresh zeroed faces either way: a shared block is left to its other holders.
    if (m_faceShare) {
        ReleaseFaces();
        // ReleaseFaces clears just the pointer, so the count is zeroed here to match it before the
        // allocation below.
        m_faceCount = 0;
    }
    bool okV = KBlockArray::AllocZeroed(m_verts, m_vertCount, vertCount);
    bool okF = KBlockArray::AllocZeroed(m_faces, m_faceCount, faceCount);
    return okV && okF;
}

// The arrays hold indeterminate values until the caller fills them, and negative counts are taken
// as 0. If either allocation fails the mesh ends up empty and its former contents are gone.
bool KMesh::AllocateUnset(int vertCount, int faceCount)
{
    const size_t nv = vertCount > 0 ? size_t(vertCount) : 0, nf = faceCount > 0 ? size_t(faceCount) : 0;
    KPoint3* verts = nv ? static_cast<KPoint3*>(std::malloc(sizeof(KPoint3) * nv)) : nullptr;
    KMeshFace* faces = nf ? static_cast<KMeshFace*>(std::malloc(sizeof(KMeshFace) * nf)) : nullptr;
    if ((nv && !verts) || (nf && !faces)) {
        std::free(verts);
        std::free(faces);
        Adopt(0, nullptr, 0, nullptr);
        return false;
    }
    Adopt(int(nv), verts, int(nf), faces);
    return true;
}

void KMesh::Clear()
{
    Adopt(0, nullptr, 0, nullptr);
}

void KMesh::CopyFrom(const KMesh& other)
{
    // The vertices are copied even when this is false; only the face copy depends on it.
    const bool ownFaces = OwnFaces();
    KBlockArray::CopyCommon(m_verts, m_vertCount, other.GetVerts(), other.GetVertCount());
    if (ownFaces) KBlockArray::CopyCommon(m_faces, m_faceCount, other.GetFaces(), other.GetFaceCount());
}

bool KMesh::WriteOBJ(const char* path) const
{
    if (!path) return false;
    FILE* f = std::fopen(path, "w");
    if (!f) return false;
    int nv = GetVertCount();
    for (int i = 0; i < nv; ++i) {
        const KPoint3* p = GetVert(i);
        std::fprintf(f, "v %f %f %f\n", p->x, p->y, p->z);
    }
    int nf = GetFaceCount();
    for (int i = 0; i < nf; ++i) {
        const KMeshFace* face = GetFace(i);
        // OBJ numbers vertices from 1, so corners 0, 1, 2 are written as 1 2 3.
        std::fprintf(f, "f %i %i %i\n", face->v[0] + 1, face->v[1] + 1, face->v[2] + 1);
    }
    std::fclose(f);
    return true;
}

void KMesh::ZeroVerts()
{
    if (m_verts && m_vertCount > 0) std::memset(static_cast<void*>(m_verts), 0, sizeof(KPoint3) * m_vertCount);
}

// Appends to list without clearing it and returns its full size: 2 earlier entries and 3 matches
// give 5. The pointers lead into m_faces and are valid only as long as that array.
int KMesh::GetVertFaces(int v, std::vector<KMeshFace*>& list) const
{
    if (!m_verts || !m_faces) return 0;
    for (int i = 0; i < m_faceCount; ++i) {
        KMeshFace* f = m_faces + i;
        if (f->v[0] == v || f->v[1] == v || f->v[2] == v) list.push_back(f);
    }
    return static_cast<int>(list.size());
}

// Starting the second edge at p1 gives the same cross product as starting it at p0. Corners
// (0,0,0), (1,0,0), (0,1,0) give (1,0,0) x (-1,1,0) = (0,0,1). The caller must pass a valid f.
KPoint3 KMesh::GetFaceNormal(int f) const
{
    if (!m_verts || !m_faces) return KPoint3();
    const KMeshFace& face = m_faces[f];
    const KPoint3& p0 = m_verts[face.v[0]];
    const KPoint3& p1 = m_verts[face.v[1]];
    const KPoint3& p2 = m_verts[face.v[2]];
    return (p1 - p0).Cross(p2 - p1).Normalized();
}

KPoint3 KMesh::GetVertNormal(int v) const
{
    std::vector<KMeshFace*> faces;
    GetVertFaces(v, faces);
    KPoint3 sum;
    for (const KMeshFace* face : faces) {
        const KPoint3& p0 = *GetVert(face->v[0]);
        const KPoint3& p1 = *GetVert(face->v[1]);
        const KPoint3& p2 = *GetVert(face->v[2]);
        // The cross product keeps its length, twice the face's area, so larger faces pull the
        // normal more.
        sum += (p1 - p0).Cross(p2 - p1);
    }
    sum.Normalize();
    return sum;
}

// With xf the box encloses the transformed points themselves. When false is returned, mn and mx
// are untouched.
bool KMesh::GetBBox(KPoint3& mn, KPoint3& mx, const KXform* xf) const
{
    if (!m_verts || m_vertCount <= 0) return false;
    mn = mx = xf ? xf->TransformPoint(m_verts[0]) : m_verts[0];
    for (int i = 1; i < m_vertCount; ++i) {
        KPoint3 p = xf ? xf->TransformPoint(m_verts[i]) : m_verts[i];
        for (int k = 0; k < 3; ++k) {
            if (p[k] < mn[k]) mn[k] = p[k];
            if (p[k] > mx[k]) mx[k] = p[k];
        }
    }
    return true;
}

// Each vertex is changed at most once, by the lowest-numbered face that uses it. With faces
// (0,1,2) and (2,1,3), face 1 moves only vertex 3. Vertices in no face stay put, and perFace needs
// one entry per face.
void KMesh::ApplyPerFace(const KXform* perFace, bool rotateOnly)
{
    if (!perFace || m_vertCount <= 0 || m_faceCount <= 0 || !m_verts || !m_faces) return;
    unsigned char* done = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(m_vertCount), 1));
    if (!done) return;
    for (int f = 0; f < m_faceCount; ++f) {
        for (int c = 0; c < 3; ++c) {
            int v = m_faces[f].v[c];
            if (v < 0 || v >= m_vertCount || done[v]) continue;
            if (rotateOnly)
                perFace[f].RotateVectorInPlace(m_verts[v]);
            else
                perFace[f].TransformPointInPlace(m_verts[v]);
            done[v] = 1;
        }
    }
    std::free(done);
}

void KMesh::TransformPoints(const KXform* perFace)
{
    ApplyPerFace(perFace, false);
}

void KMesh::RotateVectors(const KXform* perFace)
{
    ApplyPerFace(perFace, true);
}

// Rows 0 and 1 are the edges at full length, row 2 the unit normal and row 3 the corner p0. If p1
// or p2 coincides with p0 an edge is missing, so out becomes the identity.
bool KMesh::GetFaceFrame(int f, KXform& out) const
{
    const KMeshFace& face = *GetFace(f);
    const KPoint3& p0 = *GetVert(face.v[0]);
    const KPoint3& p1 = *GetVert(face.v[1]);
    const KPoint3& p2 = *GetVert(face.v[2]);
    if (p1 == p0 || p2 == p0) {
        out.SetIdentity();
        return false;
    }
    KPoint3 e1 = p1 - p0, e2 = p2 - p0;
    out.GetRow(0) = e1;
    out.GetRow(1) = e2;
    out.GetRow(2) = e1.Cross(e2).Normalized();
    out.GetRow(3) = p0;
    return true;
}

void KMesh::GetFaceFrames(KXform* out) const
{
    if (!out || m_faceCount <= 0 || !m_faces || !m_verts) return;
    // The result is ignored, so a face without a frame leaves an identity in its slot.
    for (int f = 0; f < m_faceCount; ++f) GetFaceFrame(f, out[f]);
}

int KMesh::Write(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    if ((rc = s.WriteMemberInt(kTagVertCount, m_vertCount))) return rc;
    if ((rc = s.WriteMemberData(kTagVerts, m_verts, static_cast<uint32_t>(m_vertCount) * sizeof(KPoint3),
                                sizeof(KPoint3))))
        return rc;
    if ((rc = s.WriteMemberInt(kTagFaceCount, m_faceCount))) return rc;
    if ((rc = s.WriteMemberData(kTagFaces, m_faces, static_cast<uint32_t>(m_faceCount) * sizeof(KMeshFace),
                                sizeof(KMeshFace))))
        return rc;
    return s.EndChunk();
}

namespace {

// Faces a worker checks at least in one range of a read's check.
const int kCheckGrain = 65536;

// Face records of the older layouts: the first four 32-bit fields are the
// corners and the id; the flags become 7.
KMeshFace* ConvertOldFaces(const void* block, int faceCount, size_t recordBytes)
{
    KMeshFace* faces = static_cast<KMeshFace*>(std::calloc(static_cast<size_t>(faceCount), sizeof(KMeshFace)));
    if (!faces) return nullptr;
    const unsigned char* src = static_cast<const unsigned char*>(block);
    for (int i = 0; i < faceCount; ++i) {
        int32_t fields[4];
        // Copying avoids assuming that src is aligned for 32-bit reads; anything after the first
        // 16 bytes of a record is skipped.
        std::memcpy(fields, src + recordBytes * i, sizeof fields);
        faces[i] = KMeshFace(fields[0], fields[1], fields[2], fields[3], KMeshFace::kAllEdges);
    }
    return faces;
}

}  // namespace

// The locals start as the held arrays, so a member absent from the stream keeps its value. A
// pointer that differs from the held one marks a block this call must free itself on failure.
int KMesh::Read(KChunkStream& s)
{
    int vertCount = m_vertCount, faceCount = m_faceCount;
    KPoint3* verts = m_verts;
    KMeshFace* faces = m_faces;
    uint64_t vertBytes = static_cast<uint64_t>(m_vertCount) * sizeof(KPoint3);
    uint64_t faceBytes = static_cast<uint64_t>(m_faceCount) * sizeof(KMeshFace);
    // Arrays read replace the ones held; the held ones are freed only once
    // the read has succeeded, so a failed read leaves them to Adopt/Clear.
    auto replaceVerts = [&](void* block, uint32_t bytes) {
        if (verts != m_verts) std::free(verts);
        verts = static_cast<KPoint3*>(block);
        vertBytes = bytes;
    };
    auto replaceFaces = [&](KMeshFace* block, uint64_t bytes) {
        if (faces != m_faces) std::free(faces);
        faces = block;
        faceBytes = bytes;
    };

    int rc = s.ReadObject(kTag, [&](uint16_t tag) -> int {
        void* block = nullptr;
        uint32_t bytes = 0;
        int r;
        switch (tag) {
        case kTagFaceCount:
            return s.ReadInt(faceCount);
        case kTagVertCount:
            return s.ReadInt(vertCount);
        case kTagVerts:
            if ((r = s.ReadData(block, bytes))) return r;
            replaceVerts(block, bytes);
            return 0;
        case kTagFaces:
            if ((r = s.ReadData(block, bytes))) return r;
            replaceFaces(static_cast<KMeshFace*>(block), bytes);
            return 0;
        case kTagFacesOld24: {
            if ((r = s.ReadData(block, bytes))) return r;
            // The layout is recognised by size, so the face count must precede the faces in the
            // stream. Ten faces make 240 bytes in the 24-byte layout.
            uint64_t n = faceCount > 0 ? static_cast<uint64_t>(faceCount) : 0;
            if (bytes == n * sizeof(KMeshFace)) {
                replaceFaces(static_cast<KMeshFace*>(block), bytes);
                return 0;
            }
            KMeshFace* conv = nullptr;
            if (n > 0 && bytes == n * 24) {
                conv = ConvertOldFaces(block, faceCount, 24);
            } else if (n > 0) {
                // Any other size: the faces stay zeroed.
                conv = static_cast<KMeshFace*>(std::calloc(n, sizeof(KMeshFace)));
            }
            std::free(block);
            if (n > 0 && !conv) return KChunkStream::kErrNoMemory;
            replaceFaces(conv, n * sizeof(KMeshFace));
            return 0;
        }
        case kTagFacesOld16: {
            if ((r = s.ReadData(block, bytes))) return r;
            uint64_t n = faceCount > 0 ? static_cast<uint64_t>(faceCount) : 0;
            if (bytes != n * 16) {
                // Fewer (or more) records than faces: not a face array.
                std::free(block);
                return KChunkStream::kErrValue;
            }
            KMeshFace* conv = n ? ConvertOldFaces(block, faceCount, 16) : nullptr;
            std::free(block);
            if (n > 0 && !conv) return KChunkStream::kErrNoMemory;
            replaceFaces(conv, n * sizeof(KMeshFace));
            return 0;
        }
        default:
            return KChunkStream::kUnknownMember;
        }
    });

    // Sizes are compared once the whole object is read, using 64-bit products so that a large
    // count cannot wrap round to a matching size. A null array passes only with a count of 0.
    bool valid = rc == 0 && vertCount >= 0 && faceCount >= 0;
    if (valid) valid = verts ? vertBytes == static_cast<uint64_t>(vertCount) * sizeof(KPoint3) : vertCount == 0;
    if (valid) valid = faces ? faceBytes == static_cast<uint64_t>(faceCount) * sizeof(KMeshFace) : faceCount == 0;
    if (valid) {
        // Every corner must name a vertex; at a million faces the check runs on the workers.
        std::atomic<bool> bad(false);
        KParallelFor(faceCount, kCheckGrain, [&](int b, int e) {
            for (int i = b; i < e && !bad.load(std::memory_order_relaxed); ++i)
                for (int c = 0; c < 3; ++c)
                    if (faces[i].v[c] < 0 || faces[i].v[c] >= vertCount) bad = true;
        });
        valid = !bad;
    }
    if (!valid) {
        // Blocks read in this call are freed here, and Clear then releases the held ones.
        if (verts != m_verts) std::free(verts);
        if (faces != m_faces) std::free(faces);
        Clear();
        return rc ? rc : KChunkStream::kErrValue;
    }
    Adopt(vertCount, verts, faceCount, faces);
    return 0;
}

}  // namespace DorvantaSDK
