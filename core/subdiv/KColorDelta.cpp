/*
 * Keeps the paint of a mesh per vertex (base colour, colour, alpha and stencil) with its face and
 * child tables, and paints, copies, streams and undoes it. Base vertices come first in one store
 * numbering and those of the levels follow, so an access maps a level index to a store index and
 * then lets StoreAt find the element, or null if there is none. For undo, a stroke first sizes the
 * buffer, records vertices before it changes them and then pushes a snapshot. The arrays are
 * malloc blocks owned by the store, except level faces, which a copy may share.
 */
#include "core/subdiv/KColorDelta.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/foundation/KBlockArray.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

namespace {

// The getters return a reference to this for a vertex that does not exist, so it has to outlive
// their calls.
const KPoint3 kZero3;

template <class T>
T* AllocZero(int n)
{
    // Null can mean either no elements or a failed allocation, which is why users of the arrays
    // test the pointer. Blocks from here must be released with free.
    if (n <= 0) return nullptr;
    return static_cast<T*>(std::calloc((size_t)n, sizeof(T)));
}

template <class T>
void FreeBlock(T*& p)
{
    std::free(p);
    p = nullptr;
}

// Limits only from above; a negative value passes through, unlike in Clamp01.
float CapAt1(float v) { return v > 1.0f ? 1.0f : v; }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Faces of the older layout: three corners and the face id, without flags.
KMeshFace* FacesFromOld16(const void* block, uint32_t bytes, uint32_t& count)
{
    count = bytes / 16;
    if (count == 0) return nullptr;
    KMeshFace* out = static_cast<KMeshFace*>(std::malloc((size_t)count * sizeof(KMeshFace)));
    if (!out) {
        count = 0;
        return nullptr;
    }
    const unsigned char* p = static_cast<const unsigned char*>(block);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t w[4];
        // Copying the bytes out means the block needs no particular alignment.
        std::memcpy(w, p + 16 * (size_t)i, 16);
        // The old record carries no edge flags, so the face gets all of them.
        out[i] = KMeshFace(w[0], w[1], w[2], w[3], KMeshFace::kAllEdges);
    }
    return out;
}

}  // namespace

// ------------------------------------------------------------------ undo data

namespace {

// Counts the indices of the touched set.
class GetCountCbk : public KIndexCache::NodeCallback {
public:
    int count = 0;
    bool Visit(int32_t*) override
    {
        ++count;
        return true;
    }
};

// Fills entries in the set's visiting order from the per-vertex buffer.
class CopyUndosCbk : public KIndexCache::NodeCallback {
public:
    CopyUndosCbk(KColorDelta::UndoVert* out, int capacity, const std::vector<KColorDelta::UndoVert>& before)
        : out(out), capacity(capacity), before(before)
    {
    }
    bool Visit(int32_t* index) override
    {
        // Guards the buffer, which was sized by an earlier walk over the same set.
        if (n >= capacity) return true;
        int32_t i = *index;
        // An index outside the buffer still takes an entry, with zero values, so the number of
        // entries matches the earlier count.
        KColorDelta::UndoVert e = {i, 0, 0, 0, 0, 0};
        if (i >= 0 && (size_t)i < before.size()) {
            e = before[(size_t)i];
            e.index = i;
        }
        out[n++] = e;
        return true;
    }
    KColorDelta::UndoVert* out;
    int capacity;
    const std::vector<KColorDelta::UndoVert>& before;
    int n = 0;
};

}  // namespace

// Walks the set twice: once to count, so that a single block of the right size is allocated, and
// once to copy. A null or empty set gives a valid snapshot with no entries, which PutBack refuses;
// a failed allocation clears valid, which makes PushUndo try again.
KColorDelta::UndoData::UndoData(KIndexCache* touched, const std::vector<UndoVert>& before)
    : verts(nullptr), count(0), valid(true)
{
    if (!touched) return;
    GetCountCbk counter;
    touched->ForEach(counter);
    if (counter.count == 0) return;
    verts = static_cast<UndoVert*>(std::malloc((size_t)counter.count * sizeof(UndoVert)));
    if (!verts) {
        valid = false;
        return;
    }
    CopyUndosCbk copier(verts, counter.count, before);
    touched->ForEach(copier);
    count = copier.n;
}

// Captures every vertex of the store, not just the current level, under its store index. The flags
// and the frame range are read from the store here, so the snapshot must be taken before the edit.
// A missing channel is recorded as 0.
KColorDelta::UndoData::UndoData(const KColorDelta& store)
    : verts(nullptr), count(0), valid(true), wholeStore(true), colorsEmptyBefore(store.IsColorsEmpty()),
      stencilEmptyBefore(store.IsStencilEmpty()), editedBefore(store.IsEdited()), validFromBefore(store.validFrom),
      validToBefore(store.validTo)
{
    int n = store.StoreVertTotal();
    if (n <= 0) return;
    verts = static_cast<UndoVert*>(std::malloc((size_t)n * sizeof(UndoVert)));
    if (!verts) {
        valid = false;
        return;
    }
    for (int v = 0; v < n; ++v) {
        const KPoint3* c = store.ColorPtr(v);
        const float* a = store.AlphaPtr(v);
        const float* s = store.StencilPtr(v);
        verts[v] = UndoVert{v, c ? c->x : 0.0f, c ? c->y : 0.0f, c ? c->z : 0.0f, a ? *a : 0.0f, s ? *s : 0.0f};
    }
    count = n;
}

KColorDelta::UndoData::~UndoData() { std::free(verts); }

// ------------------------------------------------------------- construction

void KColorDelta::InitEmpty()
{
    // Overwrites pointers without freeing them, so it may only run on a store that holds nothing
    // yet, as in the constructors.
    baseVertexCount = 0;
    colorsEmpty.store(true);
    stencilEmpty.store(true);
    baseColors = colors = nullptr;
    alphas = stencil = nullptr;
    baseFaceCount = 0;
    faces = levelFaces = nullptr;
    levelBaseColors = levelColors = nullptr;
    levelAlphas = levelStencil = nullptr;
    levels = nullptr;
    // From lies above to, so the range contains no frame.
    validFrom = INT_MAX;
    validTo = INT_MIN;
    baseChildren = levelChildren = nullptr;
    snapshotColors = nullptr;
    snapshotAlphas = nullptr;
    edited.store(false);
    touched = new KIndexCache();
}

KColorDelta::KColorDelta(KNode* o) : owner(o) { InitEmpty(); }

KColorDelta::KColorDelta(KNode* o, int vertexCount, int faceCount) : owner(o)
{
    // Must come before Resize, which frees the arrays and deletes the levels and therefore needs
    // them to be null at first.
    InitEmpty();
    Resize(vertexCount, faceCount);
}

KColorDelta::KColorDelta(KNode* o, int vertexCount, int faceCount, const KPoint3& baseColor) : owner(o)
{
    InitEmpty();
    Resize(vertexCount, faceCount);
    // The store has no levels at this point, so filling the base array covers every vertex. The
    // pointer is null for zero vertices or when the allocation failed.
    if (baseColors)
        for (uint32_t i = 0; i < baseVertexCount; ++i) baseColors[i] = baseColor;
}

// Copies the channels, tables and levels of src, while the owner comes from the argument. The undo
// history and the set of touched vertices are not copied, and the frame range starts empty.
KColorDelta::KColorDelta(KNode* o, const KColorDelta& src) : owner(o)
{
    InitEmpty();
    colorsEmpty.store(src.IsColorsEmpty());
    stencilEmpty.store(src.IsStencilEmpty());
    edited.store(src.IsEdited());
    baseVertexCount = src.baseVertexCount;
    baseFaceCount = src.baseFaceCount;
    const int nv = (int)baseVertexCount, nf = (int)baseFaceCount;
    baseColors = KBlockArray::Duplicate(src.baseColors, nv);
    colors = KBlockArray::Duplicate(src.colors, nv);
    alphas = KBlockArray::Duplicate(src.alphas, nv);
    stencil = KBlockArray::Duplicate(src.stencil, nv);
    faces = KBlockArray::Duplicate(src.faces, nf);
    const int sv = src.NewVertTotal(), sf = src.LevelFaceTotal();
    // The level faces are shared until one of the stores changes them.
    levelFaceShare = KBlockArray::ShareOf(src.levelFaceShare, src.levelFaces, sf);
    // The source's block is used only if a share of it was obtained; otherwise the pointer stays
    // null. Both stores would free the same block if it were taken without one.
    if (levelFaceShare) levelFaces = src.levelFaces;
    levelBaseColors = KBlockArray::Duplicate(src.levelBaseColors, sv);
    levelColors = KBlockArray::Duplicate(src.levelColors, sv);
    levelAlphas = KBlockArray::Duplicate(src.levelAlphas, sv);
    levelStencil = KBlockArray::Duplicate(src.levelStencil, sv);
    baseChildren = KBlockArray::Duplicate(src.baseChildren, nf);
    // Faces of the last level have no children and base faces have their own table, so records
    // exist only with at least two levels above the base. With 20 base faces and levels of 80 and
    // 320, the total of 400 less 320 leaves 80 records.
    if (src.levels && src.levels->GetLevelCount() >= 3 && src.levels->GetLast())
        levelChildren = KBlockArray::Duplicate(src.levelChildren, sf - src.levels->GetLast()->GetFaceCount());
    const int cur = src.GetVertCount(-1);
    snapshotColors = KBlockArray::Duplicate(src.snapshotColors, cur);
    snapshotAlphas = KBlockArray::Duplicate(src.snapshotAlphas, cur);
    // A source without a collection still gives a copy that has one, with the base level only.
    levels = src.levels ? src.levels->Clone() : new KSubdivCollection(nv, nf);
}

KColorDelta::~KColorDelta()
{
    FreeArrays();
    delete levels;
    delete touched;
    ClearUndo();
}

void KColorDelta::ReleaseLevelFaces()
{
    // A shared block lives as long as its share, so this store only lets go of its handle. Calling
    // free on it would pull the faces from under the other store.
    if (levelFaceShare)
        levelFaceShare.reset();
    else
        std::free(levelFaces);
    levelFaces = nullptr;
}

bool KColorDelta::CopySharedLevelFaces()
{
    // Must succeed before anything writes to level faces that may be shared, since another store
    // reads the same block. On failure levelFaces is left as it was.
    KMeshFace* own = nullptr;
    if (!KBlockArray::CopyShared(levelFaceShare, own)) return false;
    levelFaces = own;
    return true;
}

void KColorDelta::FreeLevelData()
{
    ReleaseLevelFaces();
    FreeBlock(levelBaseColors);
    FreeBlock(levelColors);
    FreeBlock(levelAlphas);
    FreeBlock(levelStencil);
    FreeBlock(baseChildren);
    FreeBlock(levelChildren);
    FreeBlock(snapshotColors);
    FreeBlock(snapshotAlphas);
}

void KColorDelta::FreeArrays()
{
    FreeBlock(baseColors);
    FreeBlock(colors);
    FreeBlock(alphas);
    FreeBlock(stencil);
    FreeBlock(faces);
    FreeLevelData();
}

void KColorDelta::Resize(int vertexCount, int faceCount)
{
    // Negative counts are taken as zero. All earlier paint, faces and levels are lost, and the new
    // arrays start at zero.
    if (vertexCount < 0) vertexCount = 0;
    if (faceCount < 0) faceCount = 0;
    SetColorsEmpty(true);
    SetStencilEmpty(true);
    FreeArrays();
    baseVertexCount = (uint32_t)vertexCount;
    baseFaceCount = (uint32_t)faceCount;
    baseColors = AllocZero<KPoint3>(vertexCount);
    colors = AllocZero<KPoint3>(vertexCount);
    alphas = AllocZero<float>(vertexCount);
    stencil = AllocZero<float>(vertexCount);
    faces = AllocZero<KMeshFace>(faceCount);
    delete levels;
    // The level arrays were just freed, so the collection has to start again with the base only to
    // match them.
    levels = new KSubdivCollection(vertexCount, faceCount);
    SetEdited(false);
}

// ------------------------------------------------------------- counts, faces

int KColorDelta::NewVertTotal() const { return levels ? levels->GetSubVertCount() : 0; }

int KColorDelta::LevelFaceTotal() const { return levels ? levels->GetSubFaceCount() : 0; }

const ISubdivLayer* KColorDelta::LayerOf(int level) const
{
    // Level -1 stands for the current level and -2 for the last one. Null tells the caller to use
    // the base counts and the base numbering.
    if (!levels) return nullptr;
    if (level == -1) return levels->GetCurrent();
    if (level == -2) return levels->GetLast();
    return levels->GetLayer(level);
}

int KColorDelta::GetVertCount(int level) const
{
    if (level == 0) return (int)baseVertexCount;
    const ISubdivLayer* l = LayerOf(level);
    return l ? l->GetVertCount() : (int)baseVertexCount;
}

int KColorDelta::GetFaceCount(int level) const
{
    if (level != -1 && level != -2) return (int)baseFaceCount;
    const ISubdivLayer* l = LayerOf(level);
    return l ? l->GetFaceCount() : (int)baseFaceCount;
}

int KColorDelta::GetLevelCount() const { return levels ? levels->GetLevelCount() : 1; }

const KMeshFace& KColorDelta::GetFace(int i) const
{
    // An index out of range gives the shared empty face, so callers get a reference they can read
    // in any case.
    if (!faces || i < 0 || (uint32_t)i >= baseFaceCount) return KMeshFace::Empty();
    return faces[i];
}

// Takes a face index of the whole store, with base faces first. With 20 base faces, face 25 is
// levelFaces[5].
const KMeshFace& KColorDelta::GetStoreFace(int f) const
{
    if (f < 0) return KMeshFace::Empty();
    if ((uint32_t)f < baseFaceCount) return faces ? faces[f] : KMeshFace::Empty();
    int j = f - (int)baseFaceCount;
    if (!levelFaces || j >= LevelFaceTotal()) return KMeshFace::Empty();
    return levelFaces[j];
}

const KMeshFace& KColorDelta::GetCurrentFace(int i) const
{
    const ISubdivLayer* l = levels ? levels->GetCurrent() : nullptr;
    if (!l) return GetFace(i);
    // Checked against the level before mapping, because the store would accept an index that
    // belongs to a neighbouring level.
    if (i < 0 || i >= l->GetFaceCount()) return KMeshFace::Empty();
    return GetStoreFace(l->LevelToGlobalFace(i));
}

// ---------------------------------------------------------------- addressing

int KColorDelta::CurrentToStore(int i) const { return LevelToStore(i, -1); }

int KColorDelta::LevelToStore(int i, int level) const
{
    // The answer -1 makes StoreAt return null, so reads through it give zero and writes do
    // nothing. Without a layer the index is a base vertex and is its own store index.
    if (i < 0) return -1;
    const ISubdivLayer* l = LayerOf(level);
    if (!l) return (uint32_t)i < baseVertexCount ? i : -1;
    if (i >= l->GetVertCount()) return -1;
    return l->LevelToGlobalVert(i);
}

template <class T>
T* KColorDelta::StoreAt(T* base, T* level, int v) const
{
    // With 12 base vertices, v = 15 is element 3 of the level array. A channel that was not
    // allocated gives null for its part of the numbering, so base and level vertices can differ in
    // what they have.
    if (v < 0) return nullptr;
    if ((uint32_t)v < baseVertexCount) return base ? base + v : nullptr;
    if (!level) return nullptr;
    int j = v - (int)baseVertexCount;
    return j < NewVertTotal() ? level + j : nullptr;
}

// Other files of the colour delta reach the stores through the same accessor.
template KPoint3* KColorDelta::StoreAt<KPoint3>(KPoint3*, KPoint3*, int) const;
template float* KColorDelta::StoreAt<float>(float*, float*, int) const;

KPoint3 KColorDelta::Blended(int v) const
{
    const KPoint3* b = BaseColorPtr(v);
    const KPoint3* c = ColorPtr(v);
    const float* a = AlphaPtr(v);
    KPoint3 base = b ? *b : KPoint3();
    float alpha = a ? *a : 0.0f;
    // The stored colour already contains its alpha, so only the base is scaled. Base 0.2, alpha
    // 0.5 and colour 0.4 give 0.2 * 0.5 + 0.4 = 0.5. Without alpha the base shows in full.
    KPoint3 out = base * (1.0f - alpha);
    if (c) out += *c;
    return out;
}

// ------------------------------------------------------ current-level access

const KPoint3& KColorDelta::GetBaseColor(int i) const
{
    const KPoint3* p = BaseColorPtr(CurrentToStore(i));
    return p ? *p : kZero3;
}

void KColorDelta::SetBaseColor(int i, const KPoint3& c)
{
    if (KPoint3* p = BaseColorPtr(CurrentToStore(i))) *p = c;
    MarkColorWrite();
}

// The reference points into the channel itself and is good only until the arrays are replaced, for
// example by Resize.
const KPoint3& KColorDelta::GetColor(int i) const
{
    const KPoint3* p = ColorPtr(CurrentToStore(i));
    return p ? *p : kZero3;
}

void KColorDelta::SetColor(int i, const KPoint3& c)
{
    if (KPoint3* p = ColorPtr(CurrentToStore(i))) *p = c;
    MarkColorWrite();
}

// Neither part is scaled here, so a colour meant for Blended must come already multiplied by its
// alpha.
void KColorDelta::SetColorAndAlpha(int i, const KPoint4& c)
{
    int v = CurrentToStore(i);
    if (KPoint3* p = ColorPtr(v)) *p = KPoint3(c.x, c.y, c.z);
    if (float* a = AlphaPtr(v)) *a = c.w;
    MarkColorWrite();
}

float KColorDelta::GetAlpha(int i) const
{
    const float* a = AlphaPtr(CurrentToStore(i));
    return a ? *a : 0.0f;
}

void KColorDelta::SetAlpha(int i, float a)
{
    if (float* p = AlphaPtr(CurrentToStore(i))) *p = a;
    MarkColorWrite();
}

float KColorDelta::GetStencil(int i) const
{
    const float* s = StencilPtr(CurrentToStore(i));
    return s ? *s : 0.0f;
}

void KColorDelta::SetStencil(int i, float s)
{
    if (float* p = StencilPtr(CurrentToStore(i))) *p = s;
    MarkStencilWrite();
}

KPoint3 KColorDelta::GetBlendedColor(int i) const { return Blended(CurrentToStore(i)); }

void KColorDelta::PaintColor(int i, float w, const KPoint3& c)
{
    int v = CurrentToStore(i);
    // Fades the old paint by 1 - w and adds the new colour times w, which keeps colour and alpha
    // in the same proportion for Blended. With w = 0.5, a colour of 0.2 painted with 1.0 becomes
    // 0.6 and an alpha of 0.5 becomes 0.75.
    if (KPoint3* p = ColorPtr(v)) *p = *p * (1.0f - w) + c * w;
    if (float* a = AlphaPtr(v)) *a = CapAt1(*a * (1.0f - w) + w);
    MarkColorWrite();
}

void KColorDelta::PaintColorWeighted(int i, float w, const KPoint4& c)
{
    int v = CurrentToStore(i);
    // The old paint fades by the full w while the new paint adds only w * c.w. With w = 0.5, c.w =
    // 0.5 and an old alpha of 1, the result is 0.5 + 0.25 = 0.75; a c.w of 0 erases like
    // EraseColor.
    const float w2 = w * c.w;
    if (KPoint3* p = ColorPtr(v)) *p = *p * (1.0f - w) + KPoint3(c.x, c.y, c.z) * w2;
    if (float* a = AlphaPtr(v)) *a = CapAt1(*a * (1.0f - w) + w2);
    MarkColorWrite();
}

void KColorDelta::BlendColor(int i, const KPoint4& c)
{
    int v = CurrentToStore(i);
    // Has the same result as PaintColor with c.w as the weight.
    if (KPoint3* p = ColorPtr(v)) *p = *p * (1.0f - c.w) + KPoint3(c.x, c.y, c.z) * c.w;
    if (float* a = AlphaPtr(v)) *a = CapAt1(*a * (1.0f - c.w) + c.w);
    MarkColorWrite();
}

void KColorDelta::EraseColor(int i, float w)
{
    int v = CurrentToStore(i);
    // Colour and alpha shrink by the same factor, so the remaining paint keeps its hue and the
    // base shows through more. A weight of 1 removes the paint.
    if (KPoint3* p = ColorPtr(v)) *p = *p * (1.0f - w);
    if (float* a = AlphaPtr(v)) *a = CapAt1(*a * (1.0f - w));
    MarkColorWrite();
}

void KColorDelta::AddColor(int i, const KPoint3& c)
{
    if (KPoint3* p = ColorPtr(CurrentToStore(i))) {
        *p += c;
        // The sum is held within 0 to 1 in each component; alpha is not changed.
        p->x = Clamp01(p->x);
        p->y = Clamp01(p->y);
        p->z = Clamp01(p->z);
    }
    MarkEdited();
}

void KColorDelta::ClampColor(int i)
{
    if (KPoint3* p = ColorPtr(CurrentToStore(i))) {
        p->x = Clamp01(p->x);
        p->y = Clamp01(p->y);
        p->z = Clamp01(p->z);
    }
}

void KColorDelta::AddAlpha(int i, float x)
{
    // The sum is not limited, unlike in the painting methods.
    if (float* a = AlphaPtr(CurrentToStore(i))) *a += x;
    MarkEdited();
}

void KColorDelta::AddStencil(int i, float x)
{
    if (float* s = StencilPtr(CurrentToStore(i))) *s += x;
    MarkEdited();
}

void KColorDelta::PaintStencil(int i, float w)
{
    // Moves the stencil towards 1: 0.5 painted with w = 0.5 becomes 0.75.
    if (float* s = StencilPtr(CurrentToStore(i))) *s = CapAt1(*s * (1.0f - w) + w);
    MarkStencilWrite();
}

void KColorDelta::EraseStencil(int i, float w)
{
    if (float* s = StencilPtr(CurrentToStore(i))) *s = CapAt1(*s * (1.0f - w));
    MarkStencilWrite();
}

// --------------------------------------------------------- given-level access

const KPoint3& KColorDelta::GetColorAt(int i, int level) const
{
    const KPoint3* p = ColorPtr(LevelToStore(i, level));
    return p ? *p : kZero3;
}

void KColorDelta::SetColorAt(int i, int level, const KPoint3& c)
{
    if (KPoint3* p = ColorPtr(LevelToStore(i, level))) *p = c;
    MarkColorWrite();
}

const KPoint3& KColorDelta::GetBaseColorAt(int i, int level) const
{
    const KPoint3* p = BaseColorPtr(LevelToStore(i, level));
    return p ? *p : kZero3;
}

void KColorDelta::SetBaseColorAt(int i, int level, const KPoint3& c)
{
    if (KPoint3* p = BaseColorPtr(LevelToStore(i, level))) *p = c;
    MarkColorWrite();
}

float KColorDelta::GetAlphaAt(int i, int level) const
{
    const float* a = AlphaPtr(LevelToStore(i, level));
    return a ? *a : 0.0f;
}

void KColorDelta::SetAlphaAt(int i, int level, float a)
{
    if (float* p = AlphaPtr(LevelToStore(i, level))) *p = a;
}

float KColorDelta::GetStencilAt(int i, int level) const
{
    const float* s = StencilPtr(LevelToStore(i, level));
    return s ? *s : 0.0f;
}

void KColorDelta::SetStencilAt(int i, int level, float s)
{
    if (float* p = StencilPtr(LevelToStore(i, level))) *p = s;
}

KPoint3 KColorDelta::GetBlendedColorAt(int i, int level) const { return Blended(LevelToStore(i, level)); }

// ------------------------------------------------------------ store indices

KPoint3 KColorDelta::GetBlendedColorGlobal(int v) const { return Blended(v); }

// Takes a store index without mapping it, so it reaches a vertex of any level whichever one is
// current.
void KColorDelta::BlendColorGlobal(int v, const KPoint4& c)
{
    if (KPoint3* p = ColorPtr(v)) *p = *p * (1.0f - c.w) + KPoint3(c.x, c.y, c.z) * c.w;
    if (float* a = AlphaPtr(v)) *a = CapAt1(*a * (1.0f - c.w) + c.w);
    SetColorsEmpty(false);
}

void KColorDelta::SetColorGlobal(int v, const KPoint4& c)
{
    if (KPoint3* p = ColorPtr(v)) *p = KPoint3(c.x, c.y, c.z);
    if (float* a = AlphaPtr(v)) *a = c.w;
}

void KColorDelta::GetColorGlobal(int v, KPoint4& out) const
{
    const KPoint3* p = ColorPtr(v);
    const float* a = AlphaPtr(v);
    // A channel that is missing leaves its part of out untouched, so the caller should fill out
    // with defaults first.
    if (!p && !a) return;
    if (p) {
        out.x = p->x;
        out.y = p->y;
        out.z = p->z;
    }
    if (a) out.w = *a;
}

// --------------------------------------------------------- whole-store work

template <class F>
void KColorDelta::ForEachVertex(F f)
{
    // Visits the base vertices and then those of all levels, not only the current one. A missing
    // channel is passed as null for each vertex, so every callback has to test the pointers it
    // uses.
    const int nb = (int)baseVertexCount;
    for (int i = 0; i < nb; ++i)
        f(colors ? colors + i : nullptr, alphas ? alphas + i : nullptr, stencil ? stencil + i : nullptr);
    const int nl = NewVertTotal();
    for (int j = 0; j < nl; ++j)
        f(levelColors ? levelColors + j : nullptr, levelAlphas ? levelAlphas + j : nullptr,
          levelStencil ? levelStencil + j : nullptr);
}

void KColorDelta::InvalidateFrameRange()
{
    validFrom = INT_MAX;
    validTo = INT_MIN;
}

// Base colours are kept: with colour and alpha at 0, Blended returns them unchanged.
void KColorDelta::ClearColors()
{
    ForEachVertex([](KPoint3* c, float* a, float*) {
        if (c) *c = KPoint3();
        if (a) *a = 0.0f;
    });
    InvalidateFrameRange();
    SetColorsEmpty(true);
    SetEdited(false);
}

bool KColorDelta::TakePaintOf(const KColorDelta& copy)
{
    // All checks come before the first copy, so a refused call changes nothing here. Faces and
    // child tables are neither compared nor taken.
    if (copy.baseVertexCount != baseVertexCount || copy.NewVertTotal() != NewVertTotal() ||
        copy.GetLevelCount() != GetLevelCount() || copy.GetVertCount(-1) != GetVertCount(-1))
        return false;
    const size_t nv = baseVertexCount, sv = static_cast<size_t>(NewVertTotal()),
                 cur = static_cast<size_t>(GetVertCount(-1));
    // A channel present on one side only could not be copied and would mix old paint with new, so
    // it counts as a mismatch.
    auto same = [](const void* a, const void* b) { return (a == nullptr) == (b == nullptr); };
    if (!same(baseColors, copy.baseColors) || !same(colors, copy.colors) || !same(alphas, copy.alphas) ||
        !same(stencil, copy.stencil) || !same(levelBaseColors, copy.levelBaseColors) ||
        !same(levelColors, copy.levelColors) || !same(levelAlphas, copy.levelAlphas) ||
        !same(levelStencil, copy.levelStencil) || !same(snapshotColors, copy.snapshotColors) ||
        !same(snapshotAlphas, copy.snapshotAlphas))
        return false;
    auto take = [](auto* to, const auto* from, size_t n) {
        if (to && from && n) std::memcpy(to, from, n * sizeof(*to));
    };
    take(baseColors, copy.baseColors, nv);
    take(colors, copy.colors, nv);
    take(alphas, copy.alphas, nv);
    take(stencil, copy.stencil, nv);
    take(levelBaseColors, copy.levelBaseColors, sv);
    take(levelColors, copy.levelColors, sv);
    take(levelAlphas, copy.levelAlphas, sv);
    take(levelStencil, copy.levelStencil, sv);
    // The snapshot arrays hold one element per vertex of the current level, which is why that
    // count had to agree as well.
    take(snapshotColors, copy.snapshotColors, cur);
    take(snapshotAlphas, copy.snapshotAlphas, cur);
    SetColorsEmpty(copy.IsColorsEmpty());
    SetStencilEmpty(copy.IsStencilEmpty());
    SetEdited(copy.IsEdited());
    validFrom = copy.validFrom;
    validTo = copy.validTo;
    return true;
}

void KColorDelta::ClearStencil()
{
    ForEachVertex([](KPoint3*, float*, float* s) {
        if (s) *s = 0.0f;
    });
    SetStencilEmpty(true);
}

// An alpha of 1 makes the fill hide the base colour completely in Blended.
void KColorDelta::FillColors(const KPoint3& col)
{
    ForEachVertex([&col](KPoint3* c, float* a, float*) {
        if (c) *c = col;
        if (a) *a = 1.0f;
    });
    InvalidateFrameRange();
    SetColorsEmpty(false);
    SetEdited(false);
}

void KColorDelta::InvertColors()
{
    ForEachVertex([](KPoint3* c, float* a, float*) {
        // Vertices without paint are skipped; their zero colour would otherwise turn into white.
        if (c && a && *a != 0.0f) *c = KPoint3(1.0f - c->x, 1.0f - c->y, 1.0f - c->z);
    });
    InvalidateFrameRange();
    SetColorsEmpty(false);
    SetEdited(false);
}

void KColorDelta::FillStencil(float value)
{
    ForEachVertex([value](KPoint3*, float*, float* s) {
        if (s) *s = value;
    });
    SetStencilEmpty(false);
}

void KColorDelta::InvertStencil()
{
    ForEachVertex([](KPoint3*, float*, float* s) {
        if (s) *s = 1.0f - *s;
    });
    InvalidateFrameRange();
    SetStencilEmpty(false);
    SetEdited(false);
}

void KColorDelta::StencilFromColors()
{
    ForEachVertex([](KPoint3* c, float* a, float* s) {
        // Takes the mean of the four values: colour (0.4, 0.2, 0) with alpha 0.2 gives 0.8 / 4 =
        // 0.2.
        if (c && a && s) *s = (c->x + c->y + c->z + *a) / 4.0f;
    });
    InvalidateFrameRange();
    SetStencilEmpty(false);
    SetEdited(false);
}

// Colour and alpha both take the stencil value, which Blended shows as white laid over the base by
// that amount: base * (1 - s) + s.
void KColorDelta::ColorsFromStencil()
{
    ForEachVertex([](KPoint3* c, float* a, float* s) {
        if (c && a && s) {
            *c = KPoint3(*s, *s, *s);
            *a = *s;
        }
    });
    InvalidateFrameRange();
    SetColorsEmpty(false);
    SetEdited(false);
}

// ------------------------------------------------------------------- copies

template <class T>
T* KColorDelta::CopyChannel(const T* base, const T* level, int n) const
{
    // Returns a malloc block that the caller frees, or null if the base channel is missing, n is
    // not positive or memory runs out. With 12 base vertices and n = 42, the first 12 come from
    // the base and 30 from the level array, or are zeros if there is none.
    if (!base || n <= 0) return nullptr;
    T* out = static_cast<T*>(std::malloc((size_t)n * sizeof(T)));
    if (!out) return nullptr;
    const int nb = n < (int)baseVertexCount ? n : (int)baseVertexCount;
    std::memcpy(static_cast<void*>(out), base, (size_t)nb * sizeof(T));
    if (n > nb) {
        if (level)
            std::memcpy(static_cast<void*>(out + nb), level, (size_t)(n - nb) * sizeof(T));
        else
            std::memset(static_cast<void*>(out + nb), 0, (size_t)(n - nb) * sizeof(T));
    }
    return out;
}

// Level -2 is the last one, so these copies reach the end of the store.
KPoint3* KColorDelta::CopyBaseColors() const { return CopyChannel(baseColors, levelBaseColors, GetVertCount(-2)); }
KPoint3* KColorDelta::CopyColors() const { return CopyChannel(colors, levelColors, GetVertCount(-2)); }
float* KColorDelta::CopyAlphas() const { return CopyChannel(alphas, levelAlphas, GetVertCount(-2)); }
float* KColorDelta::CopyStencil() const { return CopyChannel(stencil, levelStencil, GetVertCount(-2)); }

KPoint3* KColorDelta::CopyLevelColors(int level, int& outCount) const
{
    // The count is set even when the copy comes back null, so the caller has to test the pointer.
    outCount = GetVertCount(level);
    return CopyChannel(colors, levelColors, outCount);
}

float* KColorDelta::CopyLevelAlphas(int level, int& outCount) const
{
    outCount = GetVertCount(level);
    return CopyChannel(alphas, levelAlphas, outCount);
}

float* KColorDelta::CopyLevelStencil(int level, int& outCount) const
{
    outCount = GetVertCount(level);
    return CopyChannel(stencil, levelStencil, outCount);
}

KPoint3* KColorDelta::CopyLevelBaseColors(int level) const
{
    return CopyChannel(baseColors, levelBaseColors, GetVertCount(level));
}

KMeshFace* KColorDelta::CopyLevelFaces(int level, int& outCount) const
{
    outCount = 0;
    const ISubdivLayer* l = level == 0 ? nullptr : LayerOf(level);
    // Base faces are copied as they are, with the ids they hold; only the faces of a level are
    // renumbered below.
    if (!l) {
        if (!faces || baseFaceCount == 0) return nullptr;
        outCount = (int)baseFaceCount;
        return KBlockArray::Duplicate(faces, outCount);
    }
    const int n = l->GetFaceCount();
    if (n <= 0) return nullptr;
    KMeshFace* out = static_cast<KMeshFace*>(std::malloc((size_t)n * sizeof(KMeshFace)));
    if (!out) return nullptr;
    for (int i = 0; i < n; ++i) {
        out[i] = GetStoreFace(l->LevelToGlobalFace(i));
        // The id becomes the position within the copy, as the block is used without the rest of
        // the store. The corners still hold store vertex indices.
        out[i].id = i;
    }
    outCount = n;
    return out;
}

// Takes over the faces both sides have. If the mesh has fewer, the remaining ones stay zero from
// the allocation; if it has more, the surplus is ignored.
void KColorDelta::CopyFacesFrom(const KSubdivMesh& mesh)
{
    const int nb = (int)baseFaceCount;
    const int meshBase = mesh.GetLevelFaceCount(0);
    KMeshFace* nf = AllocZero<KMeshFace>(nb);
    for (int i = 0; nf && i < nb && i < meshBase; ++i) nf[i] = *mesh.GetGlobalFace(i);
    const int nl = LevelFaceTotal();
    KMeshFace* nlf = AllocZero<KMeshFace>(nl);
    const KSubdivCollection* mc = mesh.GetCollection();
    const int meshLevel = mc ? mc->GetSubFaceCount() : 0;
    for (int j = 0; nlf && j < nl && j < meshLevel; ++j) nlf[j] = *mesh.GetGlobalFace(meshBase + j);
    std::free(faces);
    // Lets go of a shared block instead of writing into it, so another store that holds it keeps
    // its faces.
    ReleaseLevelFaces();
    faces = nf;
    levelFaces = nlf;
}

// --------------------------------------------------------------------- undo

void KColorDelta::RecordUndoVertex(int i)
{
    // Ignores vertices outside the buffer, so ResizeUndoBuffer must have run for the current
    // level.
    if (!touched || i < 0 || (size_t)i >= undoVerts.size()) return;
    // Insert refuses an index it already has, so only the first record of a vertex counts. A
    // second one, made after the stroke touched the vertex, would replace the old paint with the
    // new.
    if (!touched->Insert(i)) return;
    const KPoint3& c = GetColor(i);
    undoVerts[(size_t)i] = UndoVert{i, c.x, c.y, c.z, GetAlpha(i), GetStencil(i)};
}

void KColorDelta::RecordUndoVertices(const std::vector<int>& verts)
{
    if (!touched || verts.empty()) return;
    undoAdded.clear();
    // The raw pointer is used by the workers, so the buffer must not be resized until this call
    // ends.
    UndoVert* kept = undoVerts.data();
    // Writes only the slot of its own vertex. As a newly added index is handed out once, calls for
    // different indices can run in parallel without a lock.
    auto keep = [this, kept](int32_t i) {
        const KPoint3& c = GetColor(i);
        kept[i] = UndoVert{i, c.x, c.y, c.z, GetAlpha(i), GetStencil(i)};
    };
    // A long list's new vertices are kept where the workers find them.
    auto copy = [&keep](const int32_t* added, uint32_t count) {
        for (uint32_t k = 0; k < count; ++k)
            if (added[k] >= 0) keep(added[k]);
    };
    // True means that the callback has already stored the values. Otherwise undoAdded lists the
    // newly added vertices and the loop below copies them.
    if (touched->InsertAll(verts.data(), verts.size(), static_cast<int32_t>(undoVerts.size()), undoAdded, copy))
        return;
    const int32_t* added = undoAdded.data();
    KParallelFor(static_cast<int>(undoAdded.size()), GetStepCopyRange(undoAdded.size()), [&keep, added](int begin, int end) {
        for (int k = begin; k < end; ++k) keep(added[k]);
    });
}

void KColorDelta::ResizeUndoBuffer()
{
    // Call before the first edit of a stroke: the three flags are saved here because painting will
    // have changed them by the time PushUndo runs.
    int n = GetVertCount(-1);
    undoVerts.resize(n > 0 ? (size_t)n : 0, UndoVert{0, 0, 0, 0, 0, 0});
    colorsEmptyBeforeEdit = IsColorsEmpty();
    stencilEmptyBeforeEdit = IsStencilEmpty();
    editedBeforeEdit = IsEdited();
}

void KColorDelta::PushSnapshot(UndoData* snap)
{
    // The newest snapshot is at the front, where Undo takes it, and the oldest ones fall off the
    // back above kMaxUndo. The list owns what it is given.
    undoList.insert(undoList.begin(), snap);
    while (undoList.size() > (size_t)kMaxUndo) {
        delete undoList.back();
        undoList.pop_back();
    }
}

void KColorDelta::PushUndo(bool wholeLevel)
{
    if (GetVertCount(-1) <= 0) return;
    if (!wholeLevel && !touched) return;
    auto build = [&]() -> UndoData* {
        return wholeLevel ? new UndoData(*this) : new UndoData(touched, undoVerts);
    };
    UndoData* snap = build();
    // When memory runs out, the whole history is given up to make room and the snapshot is built
    // once more. If that fails too, the edit has no undo step.
    if (!snap->valid) {
        delete snap;
        ClearUndo();
        snap = build();
    }
    // Cleared only after the second attempt, which may still need the set. The next stroke then
    // records its vertices afresh.
    if (!wholeLevel) touched->Clear();
    if (!snap->valid) {
        delete snap;
        return;
    }
    if (!wholeLevel) {
        // A snapshot built from the touched set knows nothing of the flags, so they come from the
        // values ResizeUndoBuffer saved. A whole-store snapshot has read its own.
        snap->colorsEmptyBefore = colorsEmptyBeforeEdit;
        snap->stencilEmptyBefore = stencilEmptyBeforeEdit;
        snap->editedBefore = editedBeforeEdit;
    }
    PushSnapshot(snap);
}

void KColorDelta::PushEmptyUndo() { PushSnapshot(new UndoData()); }

bool KColorDelta::Undo()
{
    if (GetVertCount(-1) <= 0) return false;
    if (undoList.empty()) return false;
    // Ownership moves here before the entry is erased, so the snapshot is freed on every way out.
    // It is also used up when PutBack refuses it.
    std::unique_ptr<UndoData> snap(undoList.front());
    undoList.erase(undoList.begin());
    return snap && PutBack(*snap);
}

bool KColorDelta::PutBack(const UndoData& snap)
{
    if (snap.count == 0 || !snap.verts) return false;
    // The entries name store indices, so after a change in the store's size they would no longer
    // match its vertices.
    if (snap.wholeStore && snap.count != StoreVertTotal()) return false;
    for (int k = 0; k < snap.count; ++k) {
        const UndoVert& e = snap.verts[k];
        // Entries of a stroke hold indices of the level that was current then and are mapped
        // through the level that is current now; whole-store entries need no mapping.
        const int v = snap.wholeStore ? e.index : CurrentToStore(e.index);
        if (KPoint3* c = ColorPtr(v)) *c = KPoint3(e.r, e.g, e.b);
        if (float* a = AlphaPtr(v)) *a = e.alpha;
        if (float* s = StencilPtr(v)) *s = e.stencil;
    }
    // Only a whole-store snapshot has recorded a frame range.
    if (snap.wholeStore) SetFrameRange(snap.validFromBefore, snap.validToBefore);
    // The flags go back after the values, so the store reads as empty or edited just as it did
    // before the edit.
    SetColorsEmpty(snap.colorsEmptyBefore);
    SetStencilEmpty(snap.stencilEmptyBefore);
    SetEdited(snap.editedBefore);
    return true;
}

void KColorDelta::ClearUndo()
{
    for (UndoData* u : undoList) delete u;
    undoList.clear();
}

// --------------------------------------------------------------- persistence

int KColorDelta::WriteTo(KChunkStream& s) const
{
    int rc;
    const uint32_t nv = baseVertexCount, nf = baseFaceCount;
    const uint32_t sv = (uint32_t)NewVertTotal(), sf = (uint32_t)LevelFaceTotal();
    if ((rc = s.BeginChunk(kTag))) return rc;
    if ((rc = s.WriteMemberInt(kTagColorsEmpty, IsColorsEmpty() ? 1 : 0))) return rc;
    // The base counts have to come before the collection, because ReadFrom builds the collection
    // from the counts it has read so far.
    if ((rc = s.WriteMemberUInt(kTagBaseVertCount, nv))) return rc;
    // A channel that is null is left out. Blocks are raw arrays: 12 bytes for a colour, 4 for an
    // alpha or stencil, 20 for a face and 24 for a child record.
    if (colors && (rc = s.WriteMemberData(kTagColors, colors, nv * 12))) return rc;
    if (alphas && (rc = s.WriteMemberData(kTagAlphas, alphas, nv * 4))) return rc;
    if (stencil && (rc = s.WriteMemberData(kTagStencil, stencil, nv * 4))) return rc;
    if (baseColors && (rc = s.WriteMemberData(kTagBaseColors, baseColors, nv * 12))) return rc;
    if (levelColors && (rc = s.WriteMemberData(kTagLevelColors, levelColors, sv * 12))) return rc;
    if (levelAlphas && (rc = s.WriteMemberData(kTagLevelAlphas, levelAlphas, sv * 4))) return rc;
    if (levelStencil && (rc = s.WriteMemberData(kTagLevelStencil, levelStencil, sv * 4))) return rc;
    if (levelBaseColors && (rc = s.WriteMemberData(kTagLevelBaseColors, levelBaseColors, sv * 12))) return rc;
    if ((rc = s.WriteMemberUInt(kTagBaseFaceCount, nf))) return rc;
    if (faces && (rc = s.WriteMemberData(kTagFaces, faces, nf * 20))) return rc;
    if (levelFaces && (rc = s.WriteMemberData(kTagLevelFaces, levelFaces, sf * 20))) return rc;
    if (levels) {
        if ((rc = s.BeginChunk(kTagCollection))) return rc;
        if ((rc = levels->WriteTo(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    if (baseChildren && (rc = s.WriteMemberData(kTagBaseChildren, baseChildren, nf * 24))) return rc;
    // Same rule as in the copy constructor: all level faces but those of the last level have a
    // record. ReadFrom expects exactly this size.
    if (levelChildren && levels && levels->GetLevelCount() >= 3 && levels->GetLast()) {
        uint32_t n = sf - (uint32_t)levels->GetLast()->GetFaceCount();
        if ((rc = s.WriteMemberData(kTagLevelChildren, levelChildren, n * 24))) return rc;
    }
    return s.EndChunk();
}

namespace {

// Sizes of the blocks a read adopted, for the checks after the loop.
struct ReadSizes {
    // The sizes are kept and compared later, since a block can only be judged once all counts and
    // the levels are known. An absent block stays at 0.
    uint32_t colors = 0, alphas = 0, stencil = 0, baseColors = 0;
    uint32_t levelColors = 0, levelAlphas = 0, levelStencil = 0, levelBaseColors = 0;
    uint32_t faces = 0, levelFaces = 0, baseChildren = 0, levelChildren = 0;
};

}  // namespace

int KColorDelta::ReadFrom(KChunkStream& s)
{
    ReadSizes sz;
    // Adopts a data block as a field, freeing what the field held.
    auto adopt = [&s](auto*& field, uint32_t& bytes) -> int {
        void* block = nullptr;
        uint32_t n = 0;
        int rc = s.ReadData(block, n);
        if (rc) return rc;
        // The old block goes only after the new one was read, so a failed read keeps the field
        // valid and a repeated tag replaces the earlier block without a leak.
        std::free(field);
        field = static_cast<std::remove_reference_t<decltype(field)>>(block);
        bytes = n;
        return 0;
    };
    auto adoptOld = [&s](KMeshFace*& field, uint32_t& bytes) -> int {
        void* block = nullptr;
        uint32_t n = 0;
        int rc = s.ReadData(block, n);
        if (rc) return rc;
        uint32_t count = 0;
        KMeshFace* conv = FacesFromOld16(block, n, count);
        std::free(block);
        if (n % 16 != 0 || (count > 0 && !conv)) {
            std::free(conv);
            return KChunkStream::kErrValue;
        }
        std::free(field);
        field = conv;
        // Reports the size in the present 20-byte layout, so that one check fits both forms: 320
        // old bytes are 20 faces and count as 400.
        bytes = count * 20;
        return 0;
    };
    int rc = s.ReadObject(kTag, [&](uint16_t tag) -> int {
        switch (tag) {
        case kTagColorsEmpty: {
            int32_t v = 0;
            int r = s.ReadInt(v);
            if (!r) SetColorsEmpty(v != 0);
            return r;
        }
        case kTagBaseVertCount: return s.ReadUInt(baseVertexCount);
        case kTagBaseFaceCount: return s.ReadUInt(baseFaceCount);
        case kTagColors: return adopt(colors, sz.colors);
        case kTagAlphas: return adopt(alphas, sz.alphas);
        case kTagStencil: return adopt(stencil, sz.stencil);
        case kTagBaseColors: return adopt(baseColors, sz.baseColors);
        case kTagLevelColors: return adopt(levelColors, sz.levelColors);
        case kTagLevelAlphas: return adopt(levelAlphas, sz.levelAlphas);
        case kTagLevelStencil: return adopt(levelStencil, sz.levelStencil);
        case kTagLevelBaseColors: return adopt(levelBaseColors, sz.levelBaseColors);
        case kTagFaces: return adopt(faces, sz.faces);
        // The handle must go first, because adopt releases the old block with free, which is wrong
        // for a shared one.
        case kTagLevelFaces: ReleaseLevelFaces(); return adopt(levelFaces, sz.levelFaces);
        case kTagBaseChildren: return adopt(baseChildren, sz.baseChildren);
        case kTagLevelChildren: return adopt(levelChildren, sz.levelChildren);
        case kTagFacesOld16: return adoptOld(faces, sz.faces);
        case kTagLevelFacesOld16: ReleaseLevelFaces(); return adoptOld(levelFaces, sz.levelFaces);
        case kTagCollection:
            delete levels;
            // Uses the counts read up to this point; if they change later in the stream, the check
            // after the loop finds that they differ.
            levels = new KSubdivCollection((int)baseVertexCount, (int)baseFaceCount);
            return levels->ReadFrom(s);
        default: return KChunkStream::kUnknownMember;
        }
    });
    // A store read half-way, or one that does not fit its counts, is of no
    // use: nothing of it is kept.
    auto drop = [this](int code) {
        // Leaves a store with no arrays, no vertices and no collection, a state the count and
        // access methods handle by testing for null.
        FreeArrays();
        delete levels;
        levels = nullptr;
        baseVertexCount = baseFaceCount = 0;
        SetColorsEmpty(true);
        return code;
    };
    if (rc) return drop(rc);
    {
        const uint64_t nv = baseVertexCount, nf = baseFaceCount;
        // Keeps the largest block per element, 24 bytes, within an int: the limit is 89478485
        // vertices or faces.
        const bool countsOk = nv <= (uint64_t)INT_MAX / 24 && nf <= (uint64_t)INT_MAX / 24;
        const bool levelsOk = !levels || (levels->IsConsistent() && (uint64_t)levels->GetBaseVertCount() == nv &&
                                          (uint64_t)levels->GetBaseFaceCount() == nf);
        bool ok = countsOk && levelsOk;
        // The level totals are asked for only once the collection is known to be consistent and to
        // match the base counts.
        if (ok) {
            const uint64_t sv = (uint64_t)NewVertTotal(), sf = (uint64_t)LevelFaceTotal();
            uint64_t childRecords = 0;
            if (levels && levels->GetLevelCount() >= 3 && levels->GetLast())
                childRecords = sf - (uint64_t)levels->GetLast()->GetFaceCount();
            // A missing block passes, while a present one must have exactly the wanted size: 20
            // base faces need 400 bytes.
            auto fits = [](const void* p, uint32_t bytes, uint64_t want) { return !p || bytes == want; };
            ok = fits(colors, sz.colors, nv * 12) && fits(alphas, sz.alphas, nv * 4) &&
                 fits(stencil, sz.stencil, nv * 4) && fits(baseColors, sz.baseColors, nv * 12) &&
                 fits(levelColors, sz.levelColors, sv * 12) && fits(levelAlphas, sz.levelAlphas, sv * 4) &&
                 fits(levelStencil, sz.levelStencil, sv * 4) &&
                 fits(levelBaseColors, sz.levelBaseColors, sv * 12) && fits(faces, sz.faces, nf * 20) &&
                 fits(levelFaces, sz.levelFaces, sf * 20) && fits(baseChildren, sz.baseChildren, nf * 24) &&
                 fits(levelChildren, sz.levelChildren, childRecords * 24);
        }
        // Comes after the size checks because it walks the blocks by their counts and would
        // otherwise read past a short one.
        if (ok) ok = Validate();
        if (!ok) return drop(KChunkStream::kErrValue);
        // Files from before the stencil read with zero stencils.
        if (!stencil && baseVertexCount != 0) stencil = AllocZero<float>((int)baseVertexCount);
        if (!levelStencil && levelAlphas && levels) levelStencil = AllocZero<float>(NewVertTotal());
        // The stream holds no mark of a painted stencil: a stencil read holds a mask where a value
        // is not 0, so that strokes weigh by the mask painted before the save (or the undo that
        // read the store back) as they did before it.
        bool painted = false;
        for (int v = 0; v < StoreVertTotal() && !painted; ++v)
            if (const float* st = StencilPtr(v)) painted = *st != 0.0f;
        SetStencilEmpty(!painted);
    }
    return rc;
}

bool KColorDelta::Validate() const
{
    // Summed in 64 bits so that two large counts cannot overflow an int.
    const int64_t totalVerts = (int64_t)baseVertexCount + NewVertTotal();
    const int64_t totalFaces = (int64_t)baseFaceCount + LevelFaceTotal();
    auto facesOk = [](const KMeshFace* f, int64_t n, int64_t limit) {
        for (int64_t i = 0; f && i < n; ++i)
            for (int c = 0; c < 3; ++c)
                if (f[i].v[c] < 0 || f[i].v[c] >= limit) return false;
        return true;
    };
    // Base faces may name only base vertices, whereas level faces hold store indices and may name
    // any vertex in the store.
    if (!facesOk(faces, baseFaceCount, baseVertexCount)) return false;
    if (!facesOk(levelFaces, LevelFaceTotal(), totalVerts)) return false;
    auto childrenOk = [totalFaces](const KChildRecord* r, int64_t n) {
        // A child is a face index of the whole store, or -1 for an unused entry; anything else
        // would lead a reader outside the face arrays.
        for (int64_t i = 0; r && i < n; ++i)
            for (int k = 0; k < KChildRecord::kSize; ++k)
                if (r[i][k] < -1 || r[i][k] >= totalFaces) return false;
        return true;
    };
    if (!childrenOk(baseChildren, baseFaceCount)) return false;
    // Leaves out the last level, whose faces have no child records, so the walk ends where the
    // table does.
    if (levelChildren && levels && levels->GetLast())
        if (!childrenOk(levelChildren, LevelFaceTotal() - levels->GetLast()->GetFaceCount())) return false;
    return true;
}

}  // namespace DorvantaSDK
