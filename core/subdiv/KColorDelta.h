#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/KIndexCache.h"
#include "core/foundation/KMeshFace.h"
#include "core/foundation/KPoint3.h"
#include "core/foundation/KPoint4.h"
#include "core/subdiv/KChildRecord.h"

namespace DorvantaSDK {

class KChunkStream;
class KEdgeListFlagged;
class KMesh;
class KMorphControl2;
class KNode;
class KQuadLevelTopoCache;
class KQuadSubdivision;
class KSubdivLevelTopo;
class KSubdivCollection;
class KSubdivMesh;
class ISubdivLayer;

// The engine's vertex-colour layer. Per vertex of the subdivided mesh it
// holds a base colour (what lies under the paint), a painted colour
// premultiplied by its paint alpha, the alpha, and a stencil value painted
// like a colour. The colour shown is base * (1 - alpha) + painted.
//
// Vertices are numbered like the subdivided mesh's: the base vertices, then
// the new vertices of level 1, of level 2 and so on (the store index). A
// level holds every vertex below it, and its own vertex i is store vertex i.
// Faces: the base faces, then each level's own faces. Base data lives in the
// base arrays, everything above the base in the appended level arrays, which
// the store's own level collection sizes.
//
// Every array may be missing (allocation failures are not reported); each
// operation tests what it touches, and indices out of range are ignored.
//
// Worker passes of a stroke call the current-level getters and the paint
// operations for disjoint vertex ranges; the flags those operations set are
// relaxed atomics, so several workers may set them at once.
class KColorDelta {
public:
    enum : uint16_t {
        kTag = 1312,
        kTagColorsEmpty = 1313,
        kTagBaseVertCount = 1314,
        kTagColors = 1315,
        kTagAlphas = 1316,
        kTagBaseColors = 1317,
        kTagLevelColors = 1318,
        kTagLevelAlphas = 1319,
        kTagLevelBaseColors = 1320,
        kTagBaseFaceCount = 1321,
        kTagFacesOld16 = 1322,       // older layout: 16-byte face records
        kTagLevelFacesOld16 = 1323,  // older layout: 16-byte face records
        kTagCollection = 1324,
        kTagBaseChildren = 1325,
        kTagLevelChildren = 1326,
        kTagFaces = 1327,
        kTagLevelFaces = 1328,
        kTagStencil = 1329,
        kTagLevelStencil = 1330,
    };

    // Undo snapshots hold at most this many strokes.
    static const int kMaxUndo = 10;

    // One vertex's values before a stroke changed it; 24 bytes.
    struct UndoVert {
        int32_t index;
        float r, g, b;
        float alpha;
        float stencil;
    };

    // One stroke's snapshot. valid is false when its entries could not be had.
    struct UndoData {
        UndoVert* verts;
        int count;
        bool valid;
        // The entries are store vertices (every level's), not vertices of the current level.
        bool wholeStore = false;
        // The store's marks as they were: whether anything was painted (an unpainted store shows
        // the mesh's own look instead of the base colours), whether the stencil held anything
        // (strokes weigh by it only then), and whether the current level held edits not yet
        // pushed to the finer levels. Its undo puts them back with the values.
        bool colorsEmptyBefore = false;
        bool stencilEmptyBefore = true;
        bool editedBefore = false;
        // With wholeStore: the frames the colours were evaluated for (see GetValidFrom).
        int validFromBefore = 0, validToBefore = 0;

        UndoData() : verts(nullptr), count(0), valid(true) {}
        // The touched vertices with their values from the per-vertex buffer.
        UndoData(KIndexCache* touched, const std::vector<UndoVert>& before);
        // Every vertex of the store, on every level, with the store's marks: what a whole-store
        // edit (a clear, fill, invert or copy, which reaches every level) changes.
        explicit UndoData(const KColorDelta& store);
        ~UndoData();
        UndoData(const UndoData&) = delete;
        UndoData& operator=(const UndoData&) = delete;
    };

    // Owner only: no arrays, no levels; used before ReadFrom.
    explicit KColorDelta(KNode* owner);
    KColorDelta(KNode* owner, int vertexCount, int faceCount);
    KColorDelta(KNode* owner, int vertexCount, int faceCount, const KPoint3& baseColor);
    KColorDelta(KNode* owner, const KColorDelta& source);
    virtual ~KColorDelta();

    // Zeroed arrays for the new counts, no levels, both empty flags set.
    void Resize(int vertexCount, int faceCount);

    // --- counts and faces
    // 0: base; -1: current level; -2: finest level; other: that level. The
    // base count whenever the wanted level has no layer.
    int GetVertCount(int level) const;
    // -1: own faces of the current level; -2: of the finest level; the base
    // face count for every other value and without such a layer.
    int GetFaceCount(int level) const;
    int GetLevelCount() const;
    KSubdivCollection* GetSubdivCollection() const { return levels; }
    // Base face i, and face i of the current level (a shared empty face out
    // of range).
    const KMeshFace& GetFace(int i) const;
    const KMeshFace& GetCurrentFace(int i) const;
    // Store face f: base faces, then level faces.
    const KMeshFace& GetStoreFace(int f) const;

    // --- per vertex of the current level
    const KPoint3& GetBaseColor(int i) const;
    void GetBaseColor(int i, KPoint3& out) const { out = GetBaseColor(i); }
    void SetBaseColor(int i, const KPoint3& c);
    const KPoint3& GetColor(int i) const;
    void GetColor(int i, KPoint3& out) const { out = GetColor(i); }
    void SetColor(int i, const KPoint3& c);
    void SetColorAndAlpha(int i, const KPoint4& c);
    float GetAlpha(int i) const;
    void SetAlpha(int i, float a);
    float GetStencil(int i) const;
    void SetStencil(int i, float s);
    KPoint3 GetBlendedColor(int i) const;
    void GetBlendedColor(int i, KPoint3& out) const { out = GetBlendedColor(i); }

    void PaintColor(int i, float w, const KPoint3& c);
    void PaintColorWeighted(int i, float w, const KPoint4& c);
    void BlendColor(int i, const KPoint4& c);
    void EraseColor(int i, float w);
    void AddColor(int i, const KPoint3& c);
    void ClampColor(int i);
    void AddAlpha(int i, float x);
    void AddStencil(int i, float x);
    void PaintStencil(int i, float w);
    void EraseStencil(int i, float w);

    // --- per vertex of a given level (a level without a layer: the base)
    const KPoint3& GetColorAt(int i, int level) const;
    void SetColorAt(int i, int level, const KPoint3& c);
    const KPoint3& GetBaseColorAt(int i, int level) const;
    void SetBaseColorAt(int i, int level, const KPoint3& c);
    float GetAlphaAt(int i, int level) const;
    void SetAlphaAt(int i, int level, float a);
    float GetStencilAt(int i, int level) const;
    void SetStencilAt(int i, int level, float s);
    KPoint3 GetBlendedColorAt(int i, int level) const;

    // --- per store index; with levels, an index at or past the finest
    // level's total is ignored
    KPoint3 GetBlendedColorGlobal(int v) const;
    void BlendColorGlobal(int v, const KPoint4& c);
    void SetColorGlobal(int v, const KPoint4& c);
    void GetColorGlobal(int v, KPoint4& out) const;

    // --- every vertex of every level
    void ClearColors();
    void ClearStencil();
    void FillColors(const KPoint3& c);
    void InvertColors();
    // Takes the colours, base colours, alphas and stencil of every level from a copy of this store
    // made earlier (a display painted over the colours ends): false, changing nothing, when the
    // copy no longer has this store's vertex and level counts.
    bool TakePaintOf(const KColorDelta& copy);
    void FillStencil(float s);
    void InvertStencil();
    void StencilFromColors();
    void ColorsFromStencil();
    void InvalidateFrameRange();
    int GetValidFrom() const { return validFrom; }
    int GetValidTo() const { return validTo; }
    void SetFrameRange(int from, int to) { validFrom = from; validTo = to; }

    // --- copies (new malloc'd blocks the caller frees; null when missing)
    KPoint3* CopyBaseColors() const;
    KPoint3* CopyColors() const;
    float* CopyAlphas() const;
    float* CopyStencil() const;
    KPoint3* CopyLevelColors(int level, int& outCount) const;
    float* CopyLevelAlphas(int level, int& outCount) const;
    float* CopyLevelStencil(int level, int& outCount) const;
    KPoint3* CopyLevelBaseColors(int level) const;
    // The level's faces in level numbering (id = index within the level).
    KMeshFace* CopyLevelFaces(int level, int& outCount) const;
    // Takes the base and level faces of a subdivided mesh, as far as this
    // store's counts reach.
    void CopyFacesFrom(const KSubdivMesh& mesh);

    // --- levels
    // The level stack mirrors the mesh's. Every level holds paint of its
    // own: a vertex shared by several levels has one value, and the new
    // vertices of a finer level only see paint done at a coarser one when it
    // is pushed down (SetLevel to a finer level, or Propagate). While a level
    // other than the finest is current, a snapshot of its painted colours and
    // alphas tells the edits made since.
    //
    // Appends a triangle level split by the topology (every face of the
    // finest level one to four), new vertices at the edge means; with
    // smooth, two adding smoothing passes over the new level.
    bool Subdivide(const KSubdivLevelTopo* topo, bool smooth);
    // Appends a quad level paired as the cache's level (the level the engine
    // has just added to the mesh); with smooth, the four channels of the new
    // level are smoothed. Clears the undo list; the new level is current.
    // sameLevels, when given, is the mesh that level was added to: unsmoothed,
    // the store shares its level faces (see KSubdivMesh::LendLevelFaces)
    // instead of writing the same faces again.
    bool SubdivideQuads(KQuadLevelTopoCache* cache, bool smooth, const KSubdivMesh* sameLevels = nullptr);
    // The same step paired from this store's own finest faces (a finest quad
    // level as it was built), or from a mesh with those faces and its
    // flagged edge list (built when null).
    bool SubdivideQuads(bool smooth);
    bool SubdivideQuads(KMesh* mesh, KEdgeListFlagged* edges, bool smooth);
    // The same step under the name the rebuild paths use.
    bool ResubdivideQuads(KQuadLevelTopoCache* cache, bool smooth, const KSubdivMesh* sameLevels = nullptr)
    {
        return SubdivideQuads(cache, smooth, sameLevels);
    }
    // Makes a level current (0: the base). Edits made at the level left are
    // pushed to the finer levels first; moving finer after edits smooths the
    // levels between. False for a level without a layer (the current level
    // stays and gets a fresh snapshot).
    bool SetLevel(int level);
    // Pushes the edits of the current level to every finer level, keeping
    // the level; the snapshot is retaken so the same edits are not pushed
    // twice.
    bool Propagate();
    // Drops the finest level; false without one.
    bool RemoveTopLevel();

    // What a change of the current level alters in the store, kept before and after the change
    // for its undo and redo: the edited mark, and where the change pushes edits (see
    // PushesEdits), the painted values of the store's vertices with the snapshot of the level
    // current then. Base colours are never pushed, so they are not kept.
    struct LevelRecord {
        bool edited = false;
        bool withValues = false;
        int levelCount = 0;
        int storeVerts = 0;
        // Store vertices (UndoVert::index is the store index), ascending.
        std::vector<UndoVert> verts;
        // The snapshot; empty where the level had none (the finest level).
        std::vector<KPoint3> snapshotColors;
        std::vector<float> snapshotAlphas;
    };
    // Whether a change of the current level would push the current level's edits now.
    bool PushesEdits() const { return snapshotColors && snapshotAlphas && IsEdited(); }
    // The store's record now, with the values and the snapshot where `withValues`.
    LevelRecord KeepLevel(bool withValues) const;
    // Keeps, in a change's two records, only the vertices whose values the change altered.
    static void KeepAltered(LevelRecord& before, LevelRecord& after);
    // Whether a record fits the store's levels and vertices as they are now.
    bool Fits(const LevelRecord& r) const { return r.levelCount == GetLevelCount() && r.storeVerts == StoreVertTotal(); }
    // Puts a record back, once the level it was kept at is current: the values, the snapshot
    // and the mark. False, changing nothing, where it does not fit the store.
    bool PutBackLevel(const LevelRecord& r);

    // --- undo
    void RecordUndoVertex(int i);
    // RecordUndoVertex for every listed vertex, in list order (the same
    // record); a long list is looked up and copied on the worker pool.
    void RecordUndoVertices(const std::vector<int>& verts);
    // At a stroke's start: sizes the per-vertex undo buffer and notes whether anything is painted.
    void ResizeUndoBuffer();
    // The record of the stroke that ends, or with wholeLevel of every vertex as it is now (taken
    // before a whole-store edit).
    void PushUndo(bool wholeLevel);
    void PushEmptyUndo();
    bool Undo();
    // Puts the values and marks of a snapshot back (no undo record of its own); false, changing
    // nothing, for an empty snapshot or a whole-store one of another store's size.
    bool PutBack(const UndoData& snap);
    void ClearUndo();
    int GetUndoCount() const { return (int)undoList.size(); }

    // --- flags
    bool IsColorsEmpty() const { return colorsEmpty.load(std::memory_order_relaxed); }
    bool IsStencilEmpty() const { return stencilEmpty.load(std::memory_order_relaxed); }
    bool IsEdited() const { return edited.load(std::memory_order_relaxed); }
    void SetColorsEmpty(bool v) { colorsEmpty.store(v, std::memory_order_relaxed); }
    void SetStencilEmpty(bool v) { stencilEmpty.store(v, std::memory_order_relaxed); }
    void SetEdited(bool v) { edited.store(v, std::memory_order_relaxed); }

    // --- painted colours from the owner's targets, tracks and groups at a
    // frame (key ticks); see KColorTargetEval. False without an owner or
    // when the owner's neutral holds no colours.
    bool ApplyTargets(int frame, int levelLimit, bool tracksOnly, bool interpolate);
    // The older form without a level limit: starts from the owner's first
    // target (not the neutral), copied into the current level, then the
    // tracks and groups. False only without an owner.
    bool ApplyTargets(int frame, bool tracksOnly, bool interpolate);
    void ApplyTrack(int frame, KMorphControl2& track);
    void ApplyTrackStep(int frame, KMorphControl2& track);

    KNode* GetOwner() const { return owner; }
    uint32_t GetBaseVertexCount() const { return baseVertexCount; }
    uint32_t GetBaseFaceCount() const { return baseFaceCount; }

    // Raw arrays for the level builders and the host-side subclass.
    KPoint3* GetBaseColorArray() const { return baseColors; }
    KPoint3* GetColorArray() const { return colors; }
    float* GetAlphaArray() const { return alphas; }
    float* GetStencilArray() const { return stencil; }
    KMeshFace* GetFaceArray() const { return faces; }
    KMeshFace* GetLevelFaceArray() const { return levelFaces; }
    KPoint3* GetLevelBaseColorArray() const { return levelBaseColors; }
    KPoint3* GetLevelColorArray() const { return levelColors; }
    float* GetLevelAlphaArray() const { return levelAlphas; }
    float* GetLevelStencilArray() const { return levelStencil; }
    KChildRecord* GetBaseChildren() const { return baseChildren; }
    KChildRecord* GetLevelChildren() const { return levelChildren; }

    virtual int WriteTo(KChunkStream& stream) const;
    // Reads chunk 1312 into a store made by the owner-only constructor. A
    // block whose size does not fit the counts, a level stack that does not
    // fit them, or a face or child index out of range is a stored-block error (8)
    // and leaves the store empty.
    virtual int ReadFrom(KChunkStream& stream);

protected:
    // The quad step installs the level arrays it built.
    friend class KQuadSubdivision;

    // Count of new vertices, and of faces, over all levels (0 without levels).
    int NewVertTotal() const;
    int LevelFaceTotal() const;
    // Layer of a level id (-1 current, -2 finest); null for the base.
    const ISubdivLayer* LayerOf(int level) const;
    // Store index of vertex i of the current level or of a level; -1 out of range.
    int CurrentToStore(int i) const;
    int LevelToStore(int i, int level) const;
    int StoreVertTotal() const { return (int)baseVertexCount + NewVertTotal(); }
    // Element v of the store through the base or the level array; null when
    // that array is missing or v out of range.
    template <class T>
    T* StoreAt(T* base, T* level, int v) const;
    KPoint3* BaseColorPtr(int v) const { return StoreAt(baseColors, levelBaseColors, v); }
    KPoint3* ColorPtr(int v) const { return StoreAt(colors, levelColors, v); }
    float* AlphaPtr(int v) const { return StoreAt(alphas, levelAlphas, v); }
    float* StencilPtr(int v) const { return StoreAt(stencil, levelStencil, v); }
    KPoint3 Blended(int v) const;
    // Visits every vertex of the store (base arrays, then level arrays) that
    // both arrays hold, with the element pointers.
    template <class F>
    void ForEachVertex(F f);
    // Copies the first n store vertices of one channel into a new block.
    template <class T>
    T* CopyChannel(const T* base, const T* level, int n) const;

    void MarkColorWrite() {
        if (colorsEmpty.load(std::memory_order_relaxed)) colorsEmpty.store(false, std::memory_order_relaxed);
        MarkEdited();
    }
    void MarkStencilWrite() {
        if (stencilEmpty.load(std::memory_order_relaxed)) stencilEmpty.store(false, std::memory_order_relaxed);
        MarkEdited();
    }
    void MarkEdited() {
        if (!edited.load(std::memory_order_relaxed)) edited.store(true, std::memory_order_relaxed);
    }

    void FreeArrays();
    void FreeLevelData();
    void PushSnapshot(UndoData* snap);
    // Checks what a read adopted against the counts.
    bool Validate() const;

    // One push of the current level's edits down to the finest level.
    struct PushBuffers;
    // Fills the buffers from the current level's edits; true when any colour
    // or alpha changed. markAll marks every current-level vertex visited.
    bool CollectEdits(PushBuffers& work, bool markAll) const;
    void PushEdits(PushBuffers& work);
    // Three adding smoothing passes over levels from..finest, restricted to
    // the visited vertices when given.
    void SmoothLevels(int from, const unsigned char* visited);
    void TakeSnapshot();
    void FreeSnapshot();
    bool FinishQuadStep(bool added);
    int AddCachedQuadLevel(KQuadLevelTopoCache* cache, const KSubdivMesh* sameLevels);
    // Makes the level faces this store's own malloc'd array before they are written, grown,
    // shrunk or freed in place (a shared array is copied); false when the copy cannot be had.
    bool OwnLevelFaces() { return !levelFaceShare || CopySharedLevelFaces(); }
    bool CopySharedLevelFaces();
    // Lets go of the level faces: frees them, or leaves a shared array to its other holders.
    void ReleaseLevelFaces();

    KNode* owner;
    uint32_t baseVertexCount;
    std::atomic<bool> colorsEmpty;
    std::atomic<bool> stencilEmpty;
    KPoint3* baseColors;
    KPoint3* colors;
    float* alphas;
    float* stencil;
    uint32_t baseFaceCount;
    KMeshFace* faces;
    KMeshFace* levelFaces;
    // Holds levelFaces while it is shared with a copy or with the mesh whose levels the store
    // follows; null while the array is this store's alone.
    mutable std::shared_ptr<KMeshFace> levelFaceShare;
    KPoint3* levelBaseColors;
    KPoint3* levelColors;
    float* levelAlphas;
    float* levelStencil;
    KSubdivCollection* levels;
    int32_t validFrom;
    int32_t validTo;
    KChildRecord* baseChildren;
    KChildRecord* levelChildren;
    KPoint3* snapshotColors;
    float* snapshotAlphas;
    std::atomic<bool> edited;
    std::vector<UndoData*> undoList;
    KIndexCache* touched;
    std::vector<UndoVert> undoVerts;
    // The marks at the stroke's start (see UndoData).
    bool colorsEmptyBeforeEdit = false;
    bool stencilEmptyBeforeEdit = true;
    bool editedBeforeEdit = false;
    std::vector<int32_t> undoAdded;  // RecordUndoVertices' newly kept vertices

private:
    KColorDelta(const KColorDelta&) = delete;
    KColorDelta& operator=(const KColorDelta&) = delete;
    void InitEmpty();
};

static_assert(sizeof(KColorDelta::UndoVert) == 24, "undo entries are 24-byte records");

}  // namespace DorvantaSDK
