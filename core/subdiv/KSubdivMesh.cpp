#include "core/subdiv/KSubdivMesh.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "core/foundation/KBlockArray.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KFirstCorners.h"
#include "core/foundation/KFreshPages.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KTriLevelLinks.h"

namespace DorvantaSDK {

namespace {
const KPoint3& ZeroPoint() {
    static const KPoint3 zero;
    return zero;
}

// Faces a worker checks at least when the read levels are validated.
const int kValidateGrain = 16384;

template <class T>
void FreeArray(T*& p) {
    std::free(p);
    p = nullptr;
}
}  // namespace

// ------------------------------------------------------------ construction

KSubdivMesh::KSubdivMesh()
    : KMesh(),
      m_cacheLevel(-1),
      m_levelFaces(nullptr),
      m_levelVerts(nullptr),
      m_collection(nullptr),
      m_baseChildren(nullptr),
      m_levelChildren(nullptr),
      m_dirty(false),
      m_hasBary(false),
      m_baseBary(nullptr),
      m_levelBary(nullptr) {}

KSubdivMesh::KSubdivMesh(int vertCount, int faceCount) : KSubdivMesh() {
    KMesh::Allocate(vertCount, faceCount);
    m_collection = new KSubdivCollection(m_vertCount, m_faceCount);
}

KSubdivMesh::KSubdivMesh(const KMesh& base) : KSubdivMesh() {
    KMesh::operator=(base);
    m_collection = new KSubdivCollection(m_vertCount, m_faceCount);
}

KSubdivMesh::KSubdivMesh(const KSubdivMesh& other, bool) : KMesh(other), KSubdivMeshI() {
    m_cacheLevel = -1;
    m_levelFaces = nullptr;
    m_levelVerts = nullptr;
    m_collection = nullptr;
    m_baseChildren = nullptr;
    m_levelChildren = nullptr;
    m_dirty = false;
    m_hasBary = false;
    m_baseBary = nullptr;
    m_levelBary = nullptr;
    CopyLevelsFrom(other);
}

void KSubdivMesh::Assign(const KSubdivMesh& other) {
    if (this == &other) return;
    KMesh::operator=(other);
    DropLevels();
    CopyLevelsFrom(other);
}

void KSubdivMesh::AssignShape(const KSubdivMesh& other) {
    if (this == &other) return;
    KMesh::operator=(other);
    DropLevels();
    CopyLevelsFrom(other, false);
}

void KSubdivMesh::DropLevels() {
    ReleaseLevels();
    FreeArray(m_baseBary);
    FreeArray(m_levelBary);
    m_hasBary = false;
    m_dirty = false;
    m_cacheLevel = -1;
    m_vertFaceCache.clear();
    m_faceAncestorCache.clear();
}

KSubdivMesh::~KSubdivMesh() {
    ReleaseLevels();
    FreeArray(m_baseBary);
    FreeArray(m_levelBary);
}

void KSubdivMesh::ReleaseLevelFaces() {
    if (m_levelFaceShare)
        m_levelFaceShare.reset();
    else
        std::free(m_levelFaces);
    m_levelFaces = nullptr;
}

bool KSubdivMesh::CopySharedLevelFaces() {
    KMeshFace* own = nullptr;
    if (!KBlockArray::CopyShared(m_levelFaceShare, own)) return false;
    m_levelFaces = own;
    return true;
}

void KSubdivMesh::ReleaseLevels() {
    ReleaseLevelFaces();
    FreeArray(m_levelVerts);
    delete m_collection;
    m_collection = nullptr;
    FreeArray(m_baseChildren);
    FreeArray(m_levelChildren);
    m_splitLinks.reset();
}

// Everything but the base; this mesh holds no levels when called.
void KSubdivMesh::CopyLevelsFrom(const KSubdivMesh& o, bool tables) {
    const KSubdivCollection* c = o.m_collection;
    // The level faces are shared until one of the meshes changes them.
    if (o.m_levelFaces && c) {
        m_levelFaceShare = KBlockArray::ShareOf(o.m_levelFaceShare, o.m_levelFaces, c->GetSubFaceCount());
        if (m_levelFaceShare) m_levelFaces = o.m_levelFaces;
    }
    if (o.m_levelVerts && c) m_levelVerts = KBlockArray::Duplicate(o.m_levelVerts, c->GetSubVertCount());
    if (c) m_collection = c->Clone();
    if (!tables) return;
    if (o.m_baseChildren) m_baseChildren = KBlockArray::Duplicate(o.m_baseChildren, m_faceCount);
    if (o.m_levelChildren && o.GetLevelCount() >= 3)
        m_levelChildren = KBlockArray::Duplicate(o.m_levelChildren, o.LevelChildCount());
    if (o.m_hasBary) {
        m_hasBary = true;
        if (o.m_baseBary) m_baseBary = KBlockArray::Duplicate(o.m_baseBary, m_vertCount);
        if (o.m_levelBary && m_collection && m_collection->GetLast())
            m_levelBary = KBlockArray::Duplicate(o.m_levelBary, m_collection->GetSubVertCount());
    }
}

int KSubdivMesh::LevelChildCount() const {
    const ISubdivLayer* finest = FinestLayer();
    if (!finest || !finest->GetPrev()) return 0;
    return finest->GetPrev()->GetSubFaceCount();
}

// ------------------------------------------------------------ KMesh overrides

bool KSubdivMesh::Allocate(int vertCount, int faceCount) {
    bool ok = KMesh::Allocate(vertCount, faceCount);
    m_dirty = false;
    ReleaseLevels();
    m_collection = new KSubdivCollection(m_vertCount, m_faceCount);
    if (m_hasBary) {
        FreeArray(m_baseBary);
        FreeArray(m_levelBary);
        // Filled by the next barycentric set-up; zero until then.
        if (m_vertCount > 0)
            m_baseBary = static_cast<KPoint3*>(std::calloc((size_t)m_vertCount, sizeof(KPoint3)));
    }
    return ok;
}

void KSubdivMesh::Clear() {
    KMesh::Clear();
    ReleaseLevels();
    m_dirty = false;
}

void KSubdivMesh::CopyFrom(const KMesh& other) {
    KMesh::CopyFrom(other);
    // The child tables describe levels that no longer exist; they go too, so
    // that they are neither consulted nor written.
    ReleaseLevels();
    m_collection = new KSubdivCollection(m_vertCount, m_faceCount);
    m_dirty = false;
}

const ISubdivLayer* KSubdivMesh::CurrentLayer() const {
    return m_collection ? m_collection->GetCurrent() : nullptr;
}

const ISubdivLayer* KSubdivMesh::FinestLayer() const {
    return m_collection ? m_collection->GetLast() : nullptr;
}

const ISubdivLayer* KSubdivMesh::LayerOf(int level) const {
    return m_collection ? m_collection->GetLayer(level) : nullptr;
}

KPoint3* KSubdivMesh::GlobalVertPtr(int g) const {
    return g < m_vertCount ? m_verts + g : m_levelVerts + (g - m_vertCount);
}

KMeshFace* KSubdivMesh::GlobalFacePtr(int g) const {
    return g < m_faceCount ? m_faces + g : m_levelFaces + (g - m_faceCount);
}

int KSubdivMesh::GetVertCount() const {
    const ISubdivLayer* c = CurrentLayer();
    return c ? c->GetVertCount() : m_vertCount;
}

int KSubdivMesh::GetFaceCount() const {
    const ISubdivLayer* c = CurrentLayer();
    return c ? c->GetFaceCount() : m_faceCount;
}

KPoint3* KSubdivMesh::GetVert(int i) const {
    const ISubdivLayer* c = CurrentLayer();
    return c ? GlobalVertPtr(c->LevelToGlobalVert(i)) : m_verts + i;
}

KMeshFace* KSubdivMesh::GetFace(int i) const {
    const ISubdivLayer* c = CurrentLayer();
    return c ? GlobalFacePtr(c->LevelToGlobalFace(i)) : m_faces + i;
}

bool KSubdivMesh::GetCurrentLevelArrays(const KSubdivMeshI* mesh, LevelArrays& out) {
    const KSubdivMesh* m = mesh && !mesh->IsComposite() ? dynamic_cast<const KSubdivMesh*>(mesh) : nullptr;
    return m && m->GetCurrentLevelArrays(out);
}

bool KSubdivMesh::GetCurrentLevelArrays(LevelArrays& out) const {
    const ISubdivLayer* c = CurrentLayer();
    const auto* layer = dynamic_cast<const KEntireLayerBase*>(c);
    if (c && !layer) return false;
    LevelArrays a;
    a.baseVerts = m_verts;
    a.baseVertCount = m_vertCount;
    a.levelVerts = m_levelVerts;
    a.vertCount = GetVertCount();
    a.faceCount = GetFaceCount();
    if (layer) {
        // A level's faces follow the coarser levels' in the level array.
        a.firstFace = layer->GetFirstFace();
        if (a.firstFace < m_faceCount) return false;
        a.faces = m_levelFaces + (a.firstFace - m_faceCount);
    } else {
        a.faces = m_faces;
    }
    if ((a.faceCount > 0 && !a.faces) || (a.vertCount > m_vertCount && !m_levelVerts) ||
        (a.vertCount > 0 && m_vertCount > 0 && !m_verts))
        return false;
    out = a;
    return true;
}

void KSubdivMesh::SetVert(int i, const KPoint3& p) {
    *GetVert(i) = p;
    m_dirty = true;
}

void KSubdivMesh::SetFace(int i, const KMeshFace& f) {
    if (OwnFaces() && OwnLevelFaces()) *GetFace(i) = f;
}

void KSubdivMesh::ZeroVerts() {
    int n = GetVertCount();
    for (int i = 0; i < n; ++i) SetVert(i, ZeroPoint());
    m_dirty = false;
}

void KSubdivMesh::AddToVert(int i, const KPoint3& d) {
    *GetVert(i) += d;
    m_dirty = true;
}

KPoint3 KSubdivMesh::GetFaceNormal(int i) const {
    const KMeshFace* f = GetFace(i);
    const KPoint3& a = *GetVert(f->v[0]);
    const KPoint3& b = *GetVert(f->v[1]);
    const KPoint3& c = *GetVert(f->v[2]);
    return (b - a).Cross(c - b).Normalized();
}

void KSubdivMesh::RotateVectors(const KXform* frames) {
    if (!frames) return;
    VisitFirstReached([&](int v, int f) {
        if (!frames[f].IsNull()) frames[f].RotateVectorInPlace(*GlobalVertPtr(v));
    });
}

// ------------------------------------------------------------ all levels

void KSubdivMesh::ZeroGlobalVerts() {
    // On the workers: a million-vertex level is 12 MB to clear.
    if (m_verts && m_vertCount > 0) KParallelZero((void*)m_verts, sizeof(KPoint3) * (size_t)m_vertCount);
    int n = m_collection ? m_collection->GetSubVertCount() : 0;
    if (m_levelVerts && n > 0) KParallelZero((void*)m_levelVerts, sizeof(KPoint3) * (size_t)n);
}

void KSubdivMesh::ZeroAllLevels() {
    ZeroGlobalVerts();
    m_dirty = false;
}

void KSubdivMesh::NegateAllLevels() {
    for (int i = 0; m_verts && i < m_vertCount; ++i) m_verts[i] = -m_verts[i];
    int n = m_collection ? m_collection->GetSubVertCount() : 0;
    for (int i = 0; m_levelVerts && i < n; ++i) m_levelVerts[i] = -m_levelVerts[i];
    m_dirty = false;
}

KMesh* KSubdivMesh::CopyLevel(const ISubdivLayer* layer) const {
    if (!layer) return new KMesh(static_cast<const KMesh&>(*this));
    int nv = layer->GetVertCount();
    int nf = layer->GetFaceCount();
    // Every entry is written below: the arrays are left unset until then, and their fresh pages
    // (tens of megabytes at a million vertices) are populated in one go first, not faulted in one
    // by one by the workers that fill them.
    KMesh* m = new KMesh();
    if (m->AllocateUnset(nv, nf)) {
        KPrefault(m->GetFaces(), sizeof(KMeshFace) * (size_t)m->GetFaceCount());
        KPrefault(m->GetVerts(), sizeof(KPoint3) * (size_t)m->GetVertCount());
    } else {
        delete m;
        m = new KMesh(nv, nf);
    }
    // Every entry on its own: the copy of a fine level runs on the worker pool.
    KParallelFor(std::min(nf, m->GetFaceCount()), 4096, [&](int b, int e) {
        for (int i = b; i < e; ++i) {
            KMeshFace f = *GlobalFacePtr(layer->LevelToGlobalFace(i));
            f.id = i;
            for (int c = 0; c < 3; ++c) f.v[c] = layer->GlobalToLevelVert(f.v[c]);
            m->SetFace(i, f);
        }
    });
    KParallelFor(std::min(nv, m->GetVertCount()), 4096, [&](int b, int e) {
        for (int i = b; i < e; ++i) m->SetVert(i, *GlobalVertPtr(layer->LevelToGlobalVert(i)));
    });
    return m;
}

KMesh* KSubdivMesh::GetCurrentLevelMesh() const { return CopyLevel(CurrentLayer()); }
KMesh* KSubdivMesh::GetTopLevelMesh() const { return CopyLevel(FinestLayer()); }
KMesh* KSubdivMesh::GetLevelMesh(int level) const { return CopyLevel(LayerOf(level)); }

KMesh* KSubdivMesh::ShareCurrentLevel() const {
    // The base level: a copy of the base shares its faces already.
    if (!CurrentLayer()) return new KMesh(static_cast<const KMesh&>(*this));
    const int v = GetVertCount(), f = GetFaceCount();
    LevelArrays level;
    const bool direct = GetCurrentLevelArrays(level) && level.faces && m_levelFaces &&
                        level.faces >= m_levelFaces && level.faceCount == f;
    std::shared_ptr<KMeshFace> block =
        direct ? KBlockArray::ShareOf(m_levelFaceShare, m_levelFaces, m_collection->GetSubFaceCount()) : nullptr;
    KMesh* out = new KMesh();
    // Faces that are not one run of the level array are copied one by one.
    if (!out->AllocateUnset(v, block ? 0 : f)) {
        delete out;
        return new KMesh(v, f);
    }
    KPoint3* to = out->GetVerts();
    if (direct) {
        // Level vertex i is global vertex i: the base, then the levels' own up to this one.
        const int base = std::min(v, level.baseVertCount);
        if (base > 0) KParallelCopy(static_cast<void*>(to), level.baseVerts, sizeof(KPoint3) * (size_t)base);
        if (v > base)
            KParallelCopy(static_cast<void*>(to + base), level.levelVerts, sizeof(KPoint3) * (size_t)(v - base));
    } else {
        KParallelFor(v, 4096, [&](int b, int e) {
            for (int i = b; i < e; ++i) to[i] = *GetVert(i);
        });
    }
    if (block)
        out->ShareFaceRun(block, const_cast<KMeshFace*>(level.faces), f);
    else
        KParallelFor(f, 4096, [&](int b, int e) {
            for (int i = b; i < e; ++i) *out->FaceAt(i) = *GetFace(i);
        });
    return out;
}

int KSubdivMesh::GetLevelCount() const { return m_collection ? m_collection->GetLevelCount() : 0; }

int KSubdivMesh::GetLevelVertCount(int level) const {
    const ISubdivLayer* l = LayerOf(level);
    return l ? l->GetVertCount() : m_vertCount;
}

int KSubdivMesh::GetLevelFaceCount(int level) const {
    const ISubdivLayer* l = LayerOf(level);
    return l ? l->GetFaceCount() : m_faceCount;
}

KPoint3* KSubdivMesh::GetLevelVert(int i, int level) const {
    const ISubdivLayer* l = LayerOf(level);
    return l ? GlobalVertPtr(l->LevelToGlobalVert(i)) : m_verts + i;
}

KMeshFace* KSubdivMesh::GetLevelFace(int i, int level) const {
    const ISubdivLayer* l = LayerOf(level);
    return l ? GlobalFacePtr(l->LevelToGlobalFace(i)) : m_faces + i;
}

const KMeshFace* KSubdivMesh::GetLevelFaceRun(int level) const {
    if (level < 0 || level >= std::max(GetLevelCount(), 1)) return nullptr;
    const ISubdivLayer* l = LayerOf(level);
    if (!l) return m_faces;
    // A level of whole layers numbers its faces as one run from its first.
    const int n = l->GetFaceCount();
    if (!dynamic_cast<const KEntireLayerBase*>(l) || n <= 0) return nullptr;
    const int first = l->LevelToGlobalFace(0);
    if (first >= m_faceCount || first + n <= m_faceCount) return GlobalFacePtr(first);
    return nullptr;
}

void KSubdivMesh::AddToLevelVert(int i, const KPoint3& d, int level) { *GetLevelVert(i, level) += d; }

int KSubdivMesh::GetCurrentLevel() const { return m_collection ? m_collection->GetCurrentLevel() : 0; }

bool KSubdivMesh::SetCurrentLevel(int level) {
    if (!m_collection || !m_collection->GetFirst()) return level == 0;
    bool ok = m_collection->SetCurrentLevel(level);
    m_dirty = false;
    return ok;
}

int KSubdivMesh::GlobalToLevelVert(int i) const {
    const ISubdivLayer* c = CurrentLayer();
    return c ? c->GlobalToLevelVert(i) : i;
}

int KSubdivMesh::GlobalToLevelFace(int i) const {
    const ISubdivLayer* c = CurrentLayer();
    return c ? c->GlobalToLevelFace(i) : i;
}

int KSubdivMesh::GlobalVertTotal() const {
    const ISubdivLayer* finest = FinestLayer();
    return finest ? finest->GetVertCount() : m_vertCount;
}

void KSubdivMesh::SetGlobalVert(int i, const KPoint3& p) {
    if (i < 0 || i >= GlobalVertTotal()) return;
    *GlobalVertPtr(i) = p;
}

const KPoint3& KSubdivMesh::GetGlobalVert(int i) const {
    if (i < 0 || i >= GlobalVertTotal()) return ZeroPoint();
    return *GlobalVertPtr(i);
}

void KSubdivMesh::AddToGlobalVert(int i, const KPoint3& d) {
    if (i < 0 || i >= GlobalVertTotal()) return;
    *GlobalVertPtr(i) += d;
}

// ------------------------------------------------------------ levels

bool KSubdivMesh::RemoveTopLevel() {
    if (!m_collection || !m_collection->GetFirst() || !m_collection->GetLast()) return false;
    const ISubdivLayer* finest = m_collection->GetLast();
    const ISubdivLayer* below = finest->GetPrev();
    if (!below) {
        ReleaseLevelFaces();
        FreeArray(m_levelVerts);
        FreeArray(m_baseChildren);
    } else {
        // Keep the faces and vertices of the levels that remain; the child
        // records of the new finest level's faces stay until a finer level
        // is built again.
        if (!OwnLevelFaces()) return false;
        KBlockArray::Resize(m_levelFaces, below->GetSubFaceCount());
        KBlockArray::Resize(m_levelVerts, below->GetSubVertCount());
        int keep = below->GetSubFaceCount();
        if (keep > 0)
            KBlockArray::Resize(m_levelChildren, keep);
        else
            FreeArray(m_levelChildren);
    }
    return m_collection->PopLayer();
}

namespace {

// A turn's lists (each vertex's first corner, the corners in face order, a block's frames), kept by
// the thread from one turn to the next: a store turns the whole mesh five or six times, and lists
// made afresh at each turn were fresh pages (about 17 MB at a million vertices) faulted in every
// time. Every entry a turn reads is written by that turn first. A turn started while another on the
// same thread holds them (a batch turning a mesh of its own) makes its own.
//
// The lists depend on nothing but the face count, the vertex limit and every face's corners. The
// thread keeps the corners they were made from once two turns in a row had the same counts (a
// store turns the same faces five or six times): a turn whose faces name the same corners, checked
// one by one on the workers, takes the lists as they are.
struct TurnLists {
    std::vector<int> first, faces, verts;
    std::vector<unsigned char> corners;
    std::vector<KXform> xf;
    std::vector<int> madeFrom;
    int madeFaces = -1, madeVerts = -1;
    bool busy = false;

    template <class FaceAt>
    bool MadeFrom(int nf, int nv, const FaceAt& faceAt) const
    {
        if (nf != madeFaces || nv != madeVerts || madeFrom.size() != 3 * (size_t)nf) return false;
        std::atomic<bool> same{true};
        KParallelFor(nf, 16384, [&](int b, int e) {
            for (int k = b; k < e; ++k) {
                if ((k & 4095) == 0 && !same.load(std::memory_order_relaxed)) return;
                const KMeshFace* f = faceAt(k);
                const int* m = madeFrom.data() + 3 * (size_t)k;
                if (f->v[0] != m[0] || f->v[1] != m[1] || f->v[2] != m[2]) {
                    same.store(false, std::memory_order_relaxed);
                    return;
                }
            }
        });
        return same.load();
    }

    template <class FaceAt>
    void Made(int nf, int nv, const FaceAt& faceAt)
    {
        const bool again = nf == madeFaces && nv == madeVerts;
        madeFaces = nf;
        madeVerts = nv;
        if (!again) {
            std::vector<int>().swap(madeFrom);
            return;
        }
        KResizeFresh(madeFrom, 3 * (size_t)nf);
        KParallelFor(nf, 16384, [&](int b, int e) {
            for (int k = b; k < e; ++k) {
                const KMeshFace* f = faceAt(k);
                int* m = madeFrom.data() + 3 * (size_t)k;
                m[0] = f->v[0];
                m[1] = f->v[1];
                m[2] = f->v[2];
            }
        });
    }
};

class BorrowedTurnLists {
public:
    BorrowedTurnLists() : kept(Kept()), lists(kept.busy ? own : kept) { lists.busy = true; }
    ~BorrowedTurnLists() { lists.busy = false; }
    BorrowedTurnLists(const BorrowedTurnLists&) = delete;
    BorrowedTurnLists& operator=(const BorrowedTurnLists&) = delete;
    TurnLists& operator*() { return lists; }

private:
    static TurnLists& Kept()
    {
        thread_local TurnLists lists;
        return lists;
    }
    TurnLists& kept;
    TurnLists own;
    TurnLists& lists;
};

}  // namespace

void KSubdivMesh::ApplyFrames(int level, const FrameSource& frames, KFrameBatch* batch, int below, bool andBack) {
    if (m_faceCount <= 0 || m_vertCount <= 0 || !m_faces || !m_verts) return;
    if (level == -1) level = GetLevelCount() - 1;
    const ISubdivLayer* layer = LayerOf(level);
    int nv = layer ? layer->GetVertCount() : m_vertCount;
    int nf = layer ? layer->GetFaceCount() : m_faceCount;
    int frameLevel = layer ? level : 0;
    if (!batch) {
        // Every vertex once, at the first corner in face order that uses it, each frame asked
        // after the turns before it (the frames may be this very mesh's).
        std::vector<unsigned char> done((size_t)nv, 0);
        KXform xf;
        for (int k = 0; k < nf; ++k) {
            const KMeshFace* f = layer ? GlobalFacePtr(layer->LevelToGlobalFace(k)) : m_faces + k;
            for (int j = 0; j < 3; ++j) {
                int v = f->v[j];
                if (v < 0 || v >= nv || done[v]) continue;
                done[v] = 1;
                frames(xf, frameLevel, k, j);
                KPoint3* p = GlobalVertPtr(v);
                if (!xf.IsNull()) *p = xf.RotateVector(*p);
            }
        }
        return;
    }
    // A vertex at or above the limit is left out: its first corner does not change the first
    // corners of the others, and the batch's frames do not depend on the turns.
    if (below >= 0 && below < nv) nv = below;
    // The same corners in the same order, found on the worker pool: each vertex's first corner in
    // face order is the smallest (face, corner) key that names it.
    const auto faceAt = [&](int k) { return layer ? GlobalFacePtr(layer->LevelToGlobalFace(k)) : m_faces + k; };
    BorrowedTurnLists borrowed;
    TurnLists& lists = *borrowed;
    std::vector<int>& faces = lists.faces;
    std::vector<int>& verts = lists.verts;
    std::vector<unsigned char>& corners = lists.corners;
    if (!lists.MadeFrom(nf, nv, faceAt)) {
        std::vector<int>& first = lists.first;
        KFirstCorners(nf, nv, 4096, faceAt, first);
        // The corners listed in face order: counted per range of faces, then written at each range's
        // place.
        const int ranges = std::max(KParallelRangeCount(nf, 4096), 1);
        std::vector<int> counts((size_t)ranges + 1, 0);
        const auto eachFirst = [&](int b, int e, auto visit) {
            for (int k = b; k < e; ++k) {
                const KMeshFace* f = faceAt(k);
                for (int j = 0; j < 3; ++j) {
                    const int v = f->v[j];
                    if (v >= 0 && v < nv && first[(size_t)v] == 3 * k + j) visit(k, j, v);
                }
            }
        };
        KParallelRanges(nf, 4096, [&](int r, int b, int e) { eachFirst(b, e, [&](int, int, int) { ++counts[(size_t)r + 1]; }); });
        for (int r = 0; r < ranges; ++r) counts[(size_t)r + 1] += counts[(size_t)r];
        const int made = counts[(size_t)ranges];
        KResizeFresh(faces, (size_t)made);
        KResizeFresh(verts, (size_t)made);
        KResizeFresh(corners, (size_t)made);
        KParallelRanges(nf, 4096, [&](int r, int b, int e) {
            int at = counts[(size_t)r];
            eachFirst(b, e, [&](int k, int j, int v) {
                faces[(size_t)at] = k;
                corners[(size_t)at] = (unsigned char)j;
                verts[(size_t)at] = v;
                ++at;
            });
        });
        lists.Made(nf, nv, faceAt);
    }
    const int total = (int)faces.size();
    // Handed to the batch a block at a time (a block's frames are held until its vertices turn).
    // A whole level's turn lets the batch keep what its corners share until the last block.
    const bool whole = below < 0 || below >= (layer ? layer->GetVertCount() : m_vertCount);
    if (whole) batch->BeginLevelFrames(frameLevel);
    const int kBlock = 1 << 16;
    std::vector<KXform>& xf = lists.xf;
    for (int start = 0; start < total; start += kBlock) {
        const int n = std::min(kBlock, total - start);
        KResizeFresh(xf, (size_t)n);
        batch->GetFrames(frameLevel, faces.data() + start, corners.data() + start, n, xf.data());
        KParallelFor(n, 4096, [&](int b, int e) {
            for (int i = b; i < e; ++i) {
                if (xf[i].IsNull()) continue;
                KPoint3* p = GlobalVertPtr(verts[(size_t)start + i]);
                *p = xf[i].RotateVector(*p);
                if (andBack) *p = xf[i].Inverse().RotateVector(*p);
            }
        });
    }
    if (whole) batch->EndLevelFrames();
}

const KMeshFace* KSubdivMesh::GetGlobalFace(int i) const {
    const ISubdivLayer* finest = FinestLayer();
    if (i >= 0 && i < m_faceCount && m_faces) return m_faces + i;
    if (finest && m_levelFaces && i >= m_faceCount && i - m_faceCount < finest->GetSubFaceCount())
        return m_levelFaces + (i - m_faceCount);
    return &KMeshFace::Empty();
}

const KChildRecord& KSubdivMesh::GetFaceChildren(int i) const {
    if (i < 0) return KChildRecord::None();
    if (i < m_faceCount || !FinestLayer())
        return m_baseChildren && i < m_faceCount ? m_baseChildren[i] : KChildRecord::None();
    if (m_levelChildren && i - m_faceCount < LevelChildCount()) return m_levelChildren[i - m_faceCount];
    return KChildRecord::None();
}

void KSubdivMesh::CollectLevelFaces(const KMeshFace*, const KChildRecord& children,
                                    const ISubdivLayer* layer, std::vector<int>& out, int depth) const {
    if (!layer || !m_levelFaces) return;
    int levelFaces = m_collection ? m_collection->GetSubFaceCount() : 0;
    CollectFaces(children, layer, out, depth, levelFaces, m_levelChildren ? LevelChildCount() : 0);
}

// Child ids outside the level arrays are passed over rather than followed.
void KSubdivMesh::CollectFaces(const KChildRecord& children, const ISubdivLayer* layer,
                               std::vector<int>& out, int depth, int levelFaceLimit,
                               int childLimit) const {
    for (int k = 0; k < KChildRecord::kSize; ++k) {
        int child = children[k];
        if (child == -1) continue;
        int j = child - m_faceCount;
        if (j < 0 || j >= levelFaceLimit) continue;
        if (depth < layer->GetLevel()) {
            if (j < childLimit)
                CollectFaces(m_levelChildren[j], layer, out, depth + 1, levelFaceLimit, childLimit);
        } else if (m_levelFaces[j].id != -1) {
            out.push_back(layer->GlobalToLevelFace(m_levelFaces[j].id));
        }
    }
}

void KSubdivMesh::GetLevelFacesOf(const std::vector<int>& baseFaces, std::vector<int>& out,
                                  int level) const {
    if (!m_faces) return;
    if (level == 0) {
        out = baseFaces;
        return;
    }
    if (!m_baseChildren || level < 0 || level >= GetLevelCount()) return;
    const ISubdivLayer* layer = LayerOf(level);
    for (int f : baseFaces)
        if (f >= 0 && f < m_faceCount) CollectLevelFaces(m_faces + f, m_baseChildren[f], layer, out, 1);
}

void KSubdivMesh::GetLevelFacesOfFace(int baseFace, std::vector<int>& out,
                                      const ISubdivLayer* layer) const {
    if (!m_faces || !m_baseChildren || !layer || baseFace < 0 || baseFace >= m_faceCount) return;
    CollectLevelFaces(m_faces + baseFace, m_baseChildren[baseFace], layer, out, 1);
}

// ------------------------------------------------------------ debug files

bool KSubdivMesh::writeObj(const char* path, int level) const {
    if (!path) return false;
    FILE* f = std::fopen(path, "w");
    if (!f) return false;
    if (level == -1) level = GetLevelCount() - 1;
    const ISubdivLayer* layer = LayerOf(level);
    int nv = GetLevelVertCount(level);
    int nf = GetLevelFaceCount(level);
    for (int i = 0; i < nv; ++i) {
        const KPoint3* p = GetLevelVert(i, level);
        std::fprintf(f, "v %f %f %f\n", p->x, p->y, p->z);
    }
    for (int i = 0; i < nf; ++i) {
        const KMeshFace* face = GetLevelFace(i, level);
        int a = face->v[0], b = face->v[1], c = face->v[2];
        if (layer) {
            a = layer->GlobalToLevelVert(a);
            b = layer->GlobalToLevelVert(b);
            c = layer->GlobalToLevelVert(c);
        }
        std::fprintf(f, "f %i %i %i\n", a + 1, b + 1, c + 1);
    }
    std::fclose(f);
    return true;
}

bool KSubdivMesh::writeDeltaObj(const char* path, const KSubdivMesh& other, int level) const {
    if (!path) return false;
    if (level == -1) level = GetLevelCount() - 1;
    // Checked before the file is made, so a mismatch leaves nothing behind.
    if (GetLevelCount() != other.GetLevelCount()) return false;
    int nv = GetLevelVertCount(level);
    if (nv != other.GetLevelVertCount(level)) return false;
    FILE* f = std::fopen(path, "w");
    if (!f) return false;
    for (int i = 0; i < nv; ++i) {
        const KPoint3& o = *other.GetLevelVert(i, level);
        KPoint3 moved = o + *GetLevelVert(i, level);
        std::fprintf(f, "v %f %f %f\n", o.x, o.y, o.z);
        std::fprintf(f, "v %f %f %f\n", moved.x, moved.y, moved.z);
    }
    for (int i = 0, k = 1; i < nv; ++i, k += 2) std::fprintf(f, "f %i %i %i\n", k, k, k + 1);
    std::fclose(f);
    return true;
}

// ------------------------------------------------------------ persistence

int KSubdivMesh::Write(KChunkStream& s) const {
    int rc;
    const int subFaces = m_collection ? m_collection->GetSubFaceCount() : 0;
    const int subVerts = m_collection ? m_collection->GetSubVertCount() : 0;
    if ((rc = s.BeginChunk(kTag))) return rc;
    if ((rc = s.BeginChunk(kTagBase))) return rc;
    if ((rc = KMesh::Write(s))) return rc;
    if ((rc = s.EndChunk())) return rc;
    if (m_levelFaces && subFaces > 0 &&
        (rc = s.WriteMemberData(kTagLevelFaces, m_levelFaces, (uint32_t)subFaces * sizeof(KMeshFace), 4)))
        return rc;
    if (m_levelVerts && subVerts > 0 &&
        (rc = s.WriteMemberData(kTagLevelVerts, m_levelVerts, (uint32_t)subVerts * sizeof(KPoint3), 4)))
        return rc;
    if ((rc = s.WriteMemberInt(kTagBaryFlag, m_hasBary ? 1 : 0))) return rc;
    if (m_hasBary && m_baseBary &&
        (rc = s.WriteMemberData(kTagBaseBary, m_baseBary, (uint32_t)m_vertCount * sizeof(KPoint3), 4)))
        return rc;
    if (m_hasBary && m_levelBary && m_collection && subVerts > 0 &&
        (rc = s.WriteMemberData(kTagLevelBary, m_levelBary, (uint32_t)subVerts * sizeof(KPoint3), 4)))
        return rc;
    if (m_collection) {
        if ((rc = s.BeginChunk(kTagCollection))) return rc;
        if ((rc = m_collection->WriteTo(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    if (m_baseChildren &&
        (rc = s.WriteMemberData(kTagBaseChildren, m_baseChildren,
                                (uint32_t)m_faceCount * sizeof(KChildRecord), 4)))
        return rc;
    if (m_levelChildren && GetLevelCount() >= 3 &&
        (rc = s.WriteMemberData(kTagLevelChildren, m_levelChildren,
                                (uint32_t)LevelChildCount() * sizeof(KChildRecord), 4)))
        return rc;
    return s.EndChunk();
}

namespace {
// Adopts a data block as an array of records; its length must be a whole
// number of records.
template <class T>
int AdoptBlock(KChunkStream& s, T*& array, uint32_t& bytes) {
    void* block = nullptr;
    int rc = s.ReadData(block, bytes, 4);
    if (rc) return rc;
    std::free(array);
    array = static_cast<T*>(block);
    return bytes % sizeof(T) ? KChunkStream::kErrValue : 0;
}
}  // namespace

int KSubdivMesh::Read(KChunkStream& s) {
    // The stream replaces the whole mesh: levels and coordinates of the mesh
    // read into would not fit the base that comes with it.
    DropLevels();
    uint32_t faceBytes = 0, vertBytes = 0, baseChildBytes = 0, levelChildBytes = 0;
    uint32_t baseBaryBytes = 0, levelBaryBytes = 0;
    int rc = s.ReadObject(kTag, [&](uint16_t tag) -> int {
        switch (tag) {
            case kTagBase: return KMesh::Read(s);
            case kTagLevelFaces: ReleaseLevelFaces(); return AdoptBlock(s, m_levelFaces, faceBytes);
            case kTagLevelVerts: return AdoptBlock(s, m_levelVerts, vertBytes);
            case kTagCollection: {
                delete m_collection;
                m_collection = new KSubdivCollection(m_vertCount, m_faceCount);
                return m_collection->ReadFrom(s);
            }
            case kTagBaseChildren: return AdoptBlock(s, m_baseChildren, baseChildBytes);
            case kTagLevelChildren: return AdoptBlock(s, m_levelChildren, levelChildBytes);
            case kTagBaryFlag: {
                int32_t v = 0;
                int r = s.ReadInt(v);
                if (r == 0) m_hasBary = v != 0;
                return r;
            }
            case kTagBaseBary: return AdoptBlock(s, m_baseBary, baseBaryBytes);
            case kTagLevelBary: return AdoptBlock(s, m_levelBary, levelBaryBytes);
            case kTagLevelFacesOld: {
                // Older 16-byte records: corners and id; no flags.
                void* block = nullptr;
                uint32_t bytes = 0;
                int r = s.ReadData(block, bytes, 4);
                if (r) return r;
                if (bytes % 16) {
                    std::free(block);
                    return KChunkStream::kErrValue;
                }
                uint32_t n = bytes / 16;
                KMeshFace* faces = n ? static_cast<KMeshFace*>(std::calloc(n, sizeof(KMeshFace))) : nullptr;
                if (n && !faces) {
                    std::free(block);
                    return KChunkStream::kErrNoMemory;
                }
                const unsigned char* src = static_cast<const unsigned char*>(block);
                for (uint32_t i = 0; i < n; ++i) {
                    int32_t fields[4];
                    std::memcpy(fields, src + 16 * (size_t)i, sizeof fields);
                    faces[i] = KMeshFace(fields[0], fields[1], fields[2], fields[3], 0);
                }
                std::free(block);
                ReleaseLevelFaces();
                m_levelFaces = faces;
                faceBytes = n * (uint32_t)sizeof(KMeshFace);
                return 0;
            }
            default: return KChunkStream::kUnknownMember;
        }
    });
    if (rc) return rc;

    // What was adopted must match the levels the collection describes.
    const KSubdivCollection* c = m_collection;
    const int64_t subFaces = c ? c->GetSubFaceCount() : 0;
    const int64_t subVerts = c ? c->GetSubVertCount() : 0;
    bool ok = !c || (c->GetBaseVertCount() == m_vertCount && c->GetBaseFaceCount() == m_faceCount);
    ok = ok && (m_levelFaces ? faceBytes == subFaces * (int64_t)sizeof(KMeshFace) : subFaces == 0);
    ok = ok && (m_levelVerts ? vertBytes == subVerts * (int64_t)sizeof(KPoint3) : subVerts == 0);
    ok = ok && (!m_baseBary || baseBaryBytes == (uint64_t)m_vertCount * sizeof(KPoint3));
    ok = ok && (!m_levelBary || levelBaryBytes == subVerts * (int64_t)sizeof(KPoint3));
    if (ok && m_baseChildren && c && c->GetFirst())
        ok = baseChildBytes == (uint64_t)m_faceCount * sizeof(KChildRecord);
    if (ok && m_levelChildren && GetLevelCount() >= 3)
        ok = levelChildBytes == (uint64_t)LevelChildCount() * sizeof(KChildRecord);
    if (ok) ok = ValidateLevels();
    if (!ok) {
        // Keep the base, drop the levels that cannot be trusted.
        ReleaseLevels();
        FreeArray(m_levelBary);
        m_collection = new KSubdivCollection(m_vertCount, m_faceCount);
        return KChunkStream::kErrValue;
    }
    return 0;
}

// Every level face must name vertices of its own level, and every child
// record faces of the next level, so that no later walk leaves the arrays.
bool KSubdivMesh::ValidateLevels() {
    const ISubdivLayer* first = m_collection ? m_collection->GetFirst() : nullptr;
    if (!first) {
        // Tables without levels describe nothing; older writers could leave them.
        FreeArray(m_baseChildren);
        FreeArray(m_levelChildren);
        return true;
    }
    // Every record is checked on its own: a level's run of them is checked on the pool.
    auto allOf = [](int from, int to, const std::function<bool(int)>& ok) {
        std::atomic<bool> good(true);
        KParallelFor(to - from + 1, kValidateGrain, [&](int b, int e) {
            for (int i = from + b; i < from + e && good.load(std::memory_order_relaxed); ++i)
                if (!ok(i)) good = false;
        });
        return good.load();
    };
    const int total = FinestLayer()->GetTotalFaceCount();
    for (const ISubdivLayer* l = first; l; l = l->GetNext()) {
        const int nv = l->GetVertCount();
        if (!allOf(l->GetFirstFace(), l->GetLastFace(), [&](int g) {
                const KMeshFace& f = m_levelFaces[g - m_faceCount];
                for (int k = 0; k < 3; ++k)
                    if (f.v[k] < 0 || f.v[k] >= nv) return false;
                return f.id >= -1 && f.id < total;
            }))
            return false;
    }
    auto childrenIn = [](const KChildRecord& r, const ISubdivLayer* next) {
        for (int k = 0; k < KChildRecord::kSize; ++k)
            if (r[k] != -1 && (r[k] < next->GetFirstFace() || r[k] > next->GetLastFace())) return false;
        return true;
    };
    if (m_baseChildren && !allOf(0, m_faceCount - 1, [&](int f) { return childrenIn(m_baseChildren[f], first); }))
        return false;
    if (GetLevelCount() < 3) {
        FreeArray(m_levelChildren);
    } else if (m_levelChildren) {
        for (const ISubdivLayer* l = first; l->GetNext(); l = l->GetNext())
            if (!allOf(l->GetFirstFace(), l->GetLastFace(),
                       [&](int g) { return childrenIn(m_levelChildren[g - m_faceCount], l->GetNext()); }))
                return false;
    }
    return true;
}

}  // namespace DorvantaSDK
