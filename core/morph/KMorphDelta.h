#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/foundation/KPoint3.h"
#include "core/morph/KWorkArea.h"

namespace DorvantaSDK {

class KChunkStream;
class KIndexCache;
class KMeshBasesUV2;
class KMeshObject;
class KMorphControl2;
class KMorphGroup;
class KNode;
class KSubdivMesh;
class KSubdivMeshComp;
class KSubdivMeshI;
struct KSubdivRegion;

// The sculpt delta: the current displacement of the sculpted mesh at every
// subdivision level, held as a subdivided mesh whose vertex positions are
// offsets (zero = unchanged). Strokes write into it, its stroke undo list
// lives here, targets are made from it and loaded into it, and the track
// evaluation rebuilds it at a time.
//
// In a multi-mesh sculpt a composite that joins the leader's and the
// followers' delta meshes is attached, and every vertex access goes through
// it. The delta never deletes a composite: the sculpt object holds the same
// composite and releases it, and the nodes detach it from both first.
//
// Stroke undo: PrepareUndo at stroke set-up, StoreUndoVertex before a vertex
// is first changed, and exactly one PushUndo or PushEmptyUndo at the end, so
// that this list stays in step with the colour delta's. At most ten
// snapshots are kept, newest first.
class KMorphDelta {
public:
    enum {
        kTag = 848,
        kTagOldMesh = 849,
        kTagMesh = 850,
        // Written only while the work area holds strokes no shape holds.
        kTagUnstoredWork = 851,
    };
    static const int kMaxUndo = 10;

    struct UndoVert {
        int32_t index;
        KPoint3 value;
    };

    // The part of a stroke record that belongs to another node's delta: the
    // stroke was made on a multi-mesh composite, and the part of each
    // follower's piece went to that follower with its share when the
    // composite ended. `restore` puts the entries (the follower's own
    // indices) back on the follower and answers whether it could.
    using ShareRestore = std::function<bool(const std::vector<UndoVert>&)>;
    struct UndoShare {
        ShareRestore restore;
        std::vector<UndoVert> entries;
    };

    // What the levels of the sculpted meshes and the details kept for them held just before a
    // rebuild, kept once for every stroke record made before it: such a stroke moved its own
    // level only, so the finer levels and details are also what they held before the stroke. One
    // entry per mesh: the delta mesh, or each member of the multi-mesh composite in order.
    struct FinerLevels {
        struct Mesh {
            int32_t from = 0;              // the first global vertex above the active level
            std::vector<KPoint3> verts;    // every global vertex
            bool cached = false;           // whether a detail was kept for the mesh
            std::vector<KPoint3> detail;   // its global vertices
        };
        std::vector<Mesh> meshes;
        size_t Bytes() const;
    };

    // One stroke's worth of restored vertices. An empty snapshot has no
    // entries and is ok; a snapshot whose entries could not be allocated is
    // not ok. `after` holds what the stroke left at each entry's vertex (in
    // step with the entries, or empty where it could not be kept), and
    // `before` what the work area held before the stroke.
    class UndoData {
    public:
        UndoData() : entries(nullptr), count(0), ok(true) {}
        UndoData(const UndoData&) = delete;
        UndoData& operator=(const UndoData&) = delete;
        ~UndoData();
        UndoVert* entries;
        int32_t count;
        bool ok;
        std::vector<UndoShare> shares;
        std::vector<KPoint3> after;
        KWorkArea::State before = KWorkArea::State::Unstored;
        // The rebuilds of the finer levels and their kept details done when the stroke ended.
        uint64_t detailRebuilds = 0;
        // The levels and details as the first rebuild after the stroke found them (shared with the
        // other records made before that rebuild); null while nothing rebuilt them. A rebuild
        // may move the active level's vertices too: the newest stroke before it puts back that
        // level as the copy holds it as well (`withLevel`), the older ones find it so already.
        std::shared_ptr<const FinerLevels> finerBefore;
        bool withLevel = false;
    };

    // No delta mesh: a delta about to read its chunk.
    explicit KMorphDelta(KNode* owner);
    // A copy of the source with all its levels, every level zeroed.
    KMorphDelta(KNode* owner, const KSubdivMesh& source);
    // A new zeroed mesh with these counts.
    KMorphDelta(KNode* owner, int vertCount, int faceCount);
    // A copy of the other's delta mesh, values and levels; same owner;
    // everything else starts fresh.
    KMorphDelta(const KMorphDelta& other);
    KMorphDelta& operator=(const KMorphDelta&) = delete;
    virtual ~KMorphDelta();

    KNode* GetOwner() const { return owner; }
    KSubdivMesh* GetDeltaMesh() const { return deltaMesh; }
    KSubdivMeshComp* GetMeshComp() const { return meshComp; }
    // The composite when one is attached, else the level interface of the
    // delta mesh; null without either.
    KSubdivMeshI* GetMesh() const;

    // Attaches a composite (or detaches with null). Each composite member
    // after the first gets an empty detail-cache slot; detaching deletes them.
    void SetMeshComp(KSubdivMeshComp* composite);
    // The detail caches of the composite's followers (entry i: member i + 1)
    // and of the delta mesh or composite member 0.
    std::vector<KSubdivMesh*>& FollowerCaches() { return followerCaches; }
    KSubdivMesh*& LeaderCache() { return leaderCache; }

    // ------------------------------------------------------- vertex access
    // Indices are those of the current level unless a level is given; with a
    // composite attached they are composite indices.
    KPoint3* GetVertex(int i);
    KPoint3* GetVertexAtLevel(int i, int level);
    void SetVertex(int i, const KPoint3& value);
    void AddToVertex(int i, const KPoint3& value);
    // Zeroes the current level; ClearAll zeroes every level.
    void ClearLevel();
    void ClearAll();
    void SetDirty(bool dirty);

    // ---------------------------------------------------------- frame range
    // The closed range of key times over which the last evaluation holds;
    // empty is (INT32_MAX, INT32_MIN), so the next evaluation runs in full.
    void ResetFrameRange()
    {
        validFrom = INT32_MAX;
        validTo = INT32_MIN;
    }
    int32_t GetValidFrom() const { return validFrom; }
    int32_t GetValidTo() const { return validTo; }
    void SetFrameRange(int32_t from, int32_t to)
    {
        validFrom = from;
        validTo = to;
    }

    // ------------------------------------------------- animated evaluation
    // Rebuilds the delta at a time (key ticks) from the owner's keyed tracks
    // and groups; level counts from 1 (the base). Unforced, a time inside the
    // valid range keeps the delta as it is; outside it, the tracks step from
    // key to key. Targets are laid in as stored (tangent space); corrective
    // sculpts that the owner keeps in object space (csSpace 1) are first
    // carried into tangent space through the frames the entry names.
    //
    // EvalTracks starts from the neutral target and leaves the delta in
    // tangent space (frames: the object's bases). EvalTracksXfn carries the
    // delta out through the object's neutral-shape frames and lays the
    // neutral's object-space displacement under it.
    void EvalTracks(int time, int skipGroup, bool force, int level);
    void EvalTracksXfn(int time, int skipGroup, bool force, int level);
    // On the current level, as a plain mesh; skipTrack (-1: none) leaves one
    // track out. EvalTracksRebased rebuilds frames on the object's current
    // positions carrying the neutral and gives object space; EvalTracksMesh
    // adds the neutral as stored.
    void EvalTracksRebased(int time, int skipTrack, bool force);
    void EvalTracksMesh(int time, int skipTrack, bool force);
    // Per-track appliers. Frame arguments may be null (nothing is turned);
    // a frame object's direction is the same afterwards.
    void ApplyPhonemeTrack(int time, int level, KMorphControl2& track);
    void ApplyPhonemeTrackStep(int time, int level, KMorphControl2& track);
    void ApplySculptTrack(int time, int level, KMorphControl2& track);
    void ApplySculptTrackXfn(int time, int level, KMorphControl2& track, KMeshBasesUV2* frames);
    void ApplySculptTrackStep(int time, int level, KMorphControl2& track, KMeshBasesUV2* frames);
    void ApplyPhonemeTrackMesh(int time, KMorphControl2& track);
    void ApplyPhonemeTrackMeshStep(int time, KMorphControl2& track);
    void ApplySculptTrackMesh(int time, KMorphControl2& track);
    void ApplySculptTrackMeshXfn(int time, KMorphControl2& track, KMeshBasesUV2* frames);
    void ApplySculptTrackMeshStep(int time, KMorphControl2& track, KMeshBasesUV2* frames);
    // Joint rotations at a time from the neutral, the phoneme tracks with
    // their joint flag and the groups; the delta and its range stay as they
    // are.
    void EvalJoints(int time, std::vector<KPoint3>& out);
    void EvalGroupJoints(KMorphGroup* group, float x, float y, std::vector<KPoint3>& out);
    void ApplyPhonemeTrackJoints(int time, KMorphControl2& track, std::vector<KPoint3>& out);
    void ApplyGroupJoints(KMorphGroup* group, float x, float y, std::vector<KPoint3>& out);
    // Narrows the valid range to the times a group's contribution holds.
    void NarrowFrameRange(int32_t from, int32_t to)
    {
        if (from > validFrom) validFrom = from;
        if (to < validTo) validTo = to;
    }
    bool IsInFrameRange(int time) const { return time >= validFrom && time <= validTo; }

    // ------------------------------------------------------------ stroke undo
    void PrepareUndo();
    void StoreUndoVertex(int i);
    // StoreUndoVertex for every listed vertex, in list order (the same
    // record); a long list is looked up and copied on the worker pool.
    void StoreUndoVertices(const std::vector<int>& verts);
    void PushUndo();
    void PushEmptyUndo();
    // Restores the newest stroke; false when there is nothing to restore
    // (an empty snapshot is still taken off the list). A stroke the work
    // area no longer holds (an operation or the tracks filled it since, and
    // its vertices are not what the stroke left) is taken off the list with
    // nothing changed: putting its vertices back would lay a piece of
    // another shape over what the work area shows. The undo of a stroke made
    // on a work area that held no strokes of its own leaves it holding none.
    bool Undo();
    // Whether the last Undo left the finer levels and their kept details as they were before
    // the stroke it took back: nothing rebuilt them since the stroke, or the undo put back what
    // they held before the first rebuild since. A stroke on a coarser level moves that level
    // only, so they need no rebuild from the level put back (which would not give them back
    // bit for bit). False where a rebuild changed them and what they held could not be put back
    // (the meshes are no longer those the stroke was made on).
    bool UndoneOverKeptDetails() const { return undoneOverKeptDetails; }
    // The bytes the stroke records hold for finer levels kept over rebuilds (each copy once).
    size_t KeptFinerLevelBytes() const;
    // Called while the multi-mesh composite is still attached, just before
    // it goes: each record keeps the entries of piece 0 (the own mesh, whose
    // indices the composite keeps on every level) and passes those of every
    // other piece, at that piece's own index, to the share that
    // `restoreOf(piece)` puts back; a piece given no restore is dropped.
    // Undo then takes the whole stroke back, on every mesh it moved.
    void SplitUndo(const std::function<ShareRestore(int piece)>& restoreOf);
    void ClearUndo();
    int GetUndoCount() const { return static_cast<int>(undoList.size()); }

    // ------------------------------------------------ full-resolution mesh
    // Keeps a copy of the delta mesh with all its levels.
    void KeepFullRes();
    // Puts a kept copy back into the delta mesh and drops it.
    void ReleaseFullRes();
    KSubdivMesh* GetFullResMesh() const { return fullResMesh; }
    bool IsEvaluated() const { return evaluated; }
    void SetEvaluated(bool value) { evaluated = value; }
    // An operation (a load, a blend, a clear, a group or pose shown) filled
    // the delta: it holds no strokes of its own any more.
    void SetFilled()
    {
        evaluated = true;
        baseHoldsCage = false;
        workArea.On(KWorkArea::Event::Fill);
    }
    // The same for the tracks' evaluation, which no operation of the user's counts as its change.
    void SetFilledByTracks()
    {
        evaluated = true;
        baseHoldsCage = false;
        workArea.OnTracksFill();
    }
    // Whether the base vertices hold what the targets' cages give the base level (an evaluation
    // of the tracks at the base level over a sculpt object subdivided no further) rather than the
    // finest-level values they share with the finer levels. A fill starts it false.
    bool BaseHoldsCage() const { return baseHoldsCage; }
    void SetBaseHoldsCage(bool value) { baseHoldsCage = value; }
    // What the delta holds as against the keyed tracks; a stroke that moves
    // a vertex tells it, and so does every other path that changes it.
    KWorkArea& WorkArea() { return workArea; }
    bool HoldsUnstoredWork() const { return workArea.HoldsUnstored(); }
    bool NeedsRefresh() const { return refresh; }
    void SetRefresh(bool value) { refresh = value; }

    // ------------------------------------------------ full-resolution details
    // While a coarser level is edited, the finest level's detail is kept as
    // the difference between the finest delta and the active level's delta
    // subdivided up to the finest level again, and laid back on top after
    // the edit. CacheFullRes records it (true when every cache was built),
    // UpdateFullRes lays it back and drops the caches (true when every
    // update succeeded), SetLevel switches the active level around them.
    bool CacheFullRes();
    // The cache of the delta's own mesh made anew from that mesh as it is
    // now, whatever composite is attached (a sculpt phase ends with it, after
    // the composite was taken apart); true when a cache was built.
    bool RebuildCache();
    bool UpdateFullRes();
    bool SetLevel(int level, bool handleDetails);
    // One mesh: a new cache, or null at the top level.
    KSubdivMesh* cacheFullRes(KSubdivMesh* mesh, KMeshObject* object);
    bool updateFullRes(KSubdivMesh* mesh, KSubdivMesh* cache, KMeshObject* object);

    // ----------------------------------------------------------- level stack
    // Drops the finest level of the delta mesh; clears the undo list first.
    bool DeleteTopLevel();
    // Adds a level to the delta mesh for a region (KSubdivMesh::
    // SubdivideRegion); clears the undo list first. False without a mesh.
    bool SubdivideRegion(const KSubdivRegion& region, bool smooth, bool keepOpenEdges);

    // ---------------------------------------------------------- persistence
    int Write(KChunkStream& stream) const;
    int Read(KChunkStream& stream);

private:
    void Init();
    void PushSnapshot(UndoData* snapshot);
    // True while the work area holds what the stroke of `snapshot` left
    // (or where that was not kept).
    bool StillHolds(const UndoData& snapshot) const;
    UndoData* BuildSnapshot();
    // Called before anything rebuilds the finer levels or replaces their kept details: the records
    // that have no copy of them yet share one made now. Answers the newest record with entries
    // while the work area still holds its stroke (else null): what the rebuild leaves at its
    // vertices is then what the stroke left there.
    UndoData* KeepFinerLevels();
    // UpdateFullRes on every sculpted mesh.
    bool updateAllFullRes();
    // The values now at the record's vertices become what its stroke left.
    void NoteLeft(UndoData& snapshot) const;
    // The meshes the finer levels are kept for (the delta mesh, or the composite's members) and
    // the detail slot of each.
    std::vector<KSubdivMesh*> SculptedMeshes() const;
    KSubdivMesh** DetailSlot(size_t mesh);
    // Puts back a copy; false (nothing changed) where the meshes no longer match it.
    bool PutBackFinerLevels(const FinerLevels& kept, bool withLevel);

    KSubdivMesh* deltaMesh;
    KSubdivMesh* fullResMesh;
    bool evaluated;
    KWorkArea workArea;
    KSubdivMeshComp* meshComp;
    KNode* owner;
    int32_t validFrom;
    int32_t validTo;
    std::vector<UndoData*> undoList;
    KIndexCache* changedVerts;
    std::vector<KPoint3> preStroke;
    std::vector<int32_t> undoAdded;  // StoreUndoVertices' newly kept vertices
    std::vector<KSubdivMesh*> followerCaches;
    KSubdivMesh* leaderCache;
    bool refresh;
    bool baseHoldsCage = false;
    // Counts every rebuild of the finer levels from a coarser one and every keeping of their details.
    uint64_t detailRebuilds = 0;
    bool undoneOverKeptDetails = false;
};

} // namespace DorvantaSDK
