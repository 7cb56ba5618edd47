#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/foundation/KMeshFace.h"
#include "core/foundation/KPoint3.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

class KChunkStream;
class KMeshBasesUV2;
class KNode;
class KProgressCallback;
class KQuadLevelTopoCache;
class KSubdivMeshComp;
class KSubdivMeshI;
class KTopoCaches;
class KUVSubdivChannel;

// The sculpt object: the engine's subdivided copy of the host mesh with the
// per-vertex and per-face state kept over it (rest positions, selection,
// masks and material ids of every level, brush weights, tangent bases,
// topology caches, UV channels and the neutral in object space).
//
// The base arrays (faceSel, faceMask, faceMtlIds) are the authority; every
// level's arrays and the current level's vertex flags are derived from them
// by walking each base face's descendants, so they survive level changes.
//
// The host-side subclass builds the object from a host mesh and fills the
// host operations (UV channels, bases, progress).
class KMeshObject {
public:
    enum : uint16_t {
        kTag = 1136,
        kTagOldMesh = 1137,
        kTagMesh = 1138,
        kTagOldTopoCaches = 1139,
        kTagOldBlock1 = 1140,
        kTagOldBlock2 = 1141,
        kTagOldBlock3 = 1142,
        kTagTopoCaches = 1143,
    };

    explicit KMeshObject(KNode* owner);
    KMeshObject(const KMeshObject&) = delete;
    KMeshObject& operator=(const KMeshObject&) = delete;

    // --------------------------------------------------- host operations
    virtual ~KMeshObject();
    virtual int UVChannelCount() = 0;
    virtual KUVSubdivChannel* UVChannelAt(int i) = 0;
    virtual void ClearUVChannels() = 0;
    virtual void AddUVChannel(KUVSubdivChannel* channel) = 0;
    virtual void UpdateBases() = 0;
    virtual KProgressCallback* CreateProgressCallback() = 0;

    // ------------------------------------------------------------- access
    KNode* GetOwner() const { return owner; }
    KSubdivMesh* GetMesh() const { return mesh; }
    // Replaces the mesh (deleting the old one) and sizes the base and
    // current-level arrays to it, all cleared.
    void SetMesh(KSubdivMesh* newMesh);
    // The composite while one is attached, else the mesh; null without both.
    KSubdivMeshI* GetSubdivMeshI() const;
    KPoint3* GetRestVerts(int& baseVertCount) const;
    // Copies the mesh's base positions into the rest positions.
    void StoreRestVerts();
    const KPoint3* GetSmoothVerts() const { return smoothVerts.empty() ? nullptr : smoothVerts.data(); }
    int GetVertCount() const;
    int GetFaceCount() const;
    // Vertex and face i of the current level; a shared zero vector or
    // default face out of range.
    const KPoint3& GetVert(int i) const;
    const KMeshFace& GetFace(int i) const;

    bool HasWeights() const;
    float GetWeight(int i) const { return brushWeights[i]; }
    // Every vertex's weight in one array (GetWeightCount of them).
    const float* GetWeights() const { return brushWeights.data(); }
    void SetWeight(int i, float w) { brushWeights[i] = w; }
    int GetWeightCount() const { return static_cast<int>(brushWeights.size()); }
    void ClearWeights();

    KMeshBasesUV2*& BasesRef() { return bases; }
    KMeshBasesUV2* GetBases() const { return bases; }
    // The neutral data: the frames over the neutral shape, the shape as a mesh of its own (the
    // object's positions plus the neutral's displacement, at the level the object was current on
    // when the neutral data was built) and the displacement. With a neutral without offsets the
    // displacement is zero and the shape is the object's own positions: all three are then made
    // on the first request, as is the shape's mesh when there are frames. Only tangent-space
    // tracks, a neutralized display, octree or output read them, and at a fine level each is
    // megabytes that a level add would otherwise copy for nothing.
    KMeshBasesUV2* GetNeutralShapeBases() const;
    KSubdivMesh* GetNeutralShapeMesh() const;
    KSubdivMesh* GetNeutralDisp() const;
    // True once neutral data was built (made or still to be made on request).
    bool HasNeutralData() const { return neutralDisp || neutralZero; }
    // True when the last thing recorded in the bases is the neutral data's whole turn of level
    // `level` of a copy of `delta`, the node's delta mesh, whose level is still laid out as then:
    // a turn of another copy through them now would record nothing new.
    bool NeutralTurnIsLastRecord(const KSubdivMesh* delta, int level) const;
    KTopoCaches* GetTopoCaches() const { return topoCaches; }
    // The quad-level topology caches: cache i serves the subdivision that makes level i + 1;
    // its element getter answers null at or beyond the end.
    KTopoCaches* GetQuadTopoCaches() const { return GetTopoCaches(); }
    KUVSubdivChannel* GetUVChannel(int i) const;

    KSubdivMeshComp* GetCompMesh() const { return compMesh; }
    // Stores the composite (without deleting a previous one); with one,
    // the brush weights follow the composite's vertex count.
    void SetCompMesh(KSubdivMeshComp* composite);

    // ----------------------------------------------------------- levels
    bool AddQuadLevel(bool smooth, bool protectOpenEdges, bool smoothUVs);
    bool SetCurrentLevel(int level);
    bool RemoveTopLevel(bool keepArrays);
    // Rebuilds every level from the base; newBase (one position per base
    // vertex) replaces the base first. topLevel -1 follows the owner's
    // sculpt delta, else topLevel + 1 levels are built.
    bool Resubdivide(const KPoint3* newBase, KNode* engine, int topLevel);
    // How far every global vertex of the levels moves when the base goes from `from` to `to` (one
    // position per base vertex each): the levels are built from `to`, then from `from`, both as
    // Resubdivide builds them, and moved[c] is the first build's vertex c minus the second's. The
    // object ends built from `from`, its rest base. False (the object untouched) without a mesh.
    bool LevelsMovedBy(const KPoint3* from, const KPoint3* to, KNode* engine, std::vector<KPoint3>& moved);
    // Rebuilds the tangent bases over the UV channel the owner names (none
    // without channels), then the neutral data.
    bool RebuildBases();
    // The neutral in object space over the current mesh: the owner's neutral
    // (neutralC while pose animation and caching are on) turned out of
    // tangent space by the bases, and the mesh moved by it, with its bases.
    // Nothing without an owner's sculpt delta.
    bool RebuildNeutralData();
    void RebuildTopoCaches(int levelCount);
    // The kind of level a sculpt delta asks for: quads unless its finest
    // layer is a triangle level (quads also without layers).
    static bool DeltaHasQuadLevels(const KSubdivMesh* deltaMesh);

    // ------------------------------------------------------------ selection
    bool SetFaceSelected(int baseFace, uint8_t value, bool propagate);
    void ClearSelection();
    void GrowSelection();
    void ShrinkSelection();
    void UpdateLevelSelection();
    void UpdateHasSelection();
    void UpdateSelectionFlag() { UpdateHasSelection(); }
    bool HasSelection() const { return hasSelection; }
    bool IsVertSelected(int i) const;
    bool IsFaceSelected(int i) const;
    bool IsFaceSelectedAt(int face, int level) const;
    // The base arrays, filled by the host (vertex selection) and the node.
    uint8_t* GetVertSel() { return vertSel.empty() ? nullptr : vertSel.data(); }
    uint8_t* GetFaceSel() { return faceSel.empty() ? nullptr : faceSel.data(); }
    uint8_t* GetFaceMask() { return faceMask.empty() ? nullptr : faceMask.data(); }
    // The composite's selection arrays, filled by the multi-mesh set-up.
    std::vector<uint8_t>& CompVertSelRef() { return compVertSel; }
    std::vector<uint8_t>& CompFaceSelRef() { return compFaceSel; }
    std::vector<std::vector<uint8_t>>& CompLevelFaceSelRef() { return compLevelFaceSel; }
    // The object's own face bytes whatever composite is attached: the base faces, and the faces
    // of a level (null when the object keeps no array for that level).
    const std::vector<uint8_t>& GetBaseFaceSelection() const { return faceSel; }
    const std::vector<uint8_t>* GetLevelFaceSelection(int level) const {
        return level >= 0 && level < static_cast<int>(levelFaceSel.size()) ? &levelFaceSel[level] : nullptr;
    }
    // The buffers the multi-mesh composition copies between objects: the composite's byte per
    // base face and per vertex, its per-level face bytes (list and array i, unchecked), and the
    // object's own face bytes of level i that the composition copies from.
    const std::vector<uint8_t>& GetFaceBytes() const { return compFaceSel; }
    void SetFaceBytes(std::vector<uint8_t> bytes) { compFaceSel.swap(bytes); }
    const std::vector<uint8_t>& GetVertBytes() const { return compVertSel; }
    void SetVertBytes(std::vector<uint8_t> bytes) { compVertSel.swap(bytes); }
    std::vector<std::vector<uint8_t>>& LevelFlagsRef() { return CompLevelFaceSelRef(); }
    std::vector<uint8_t>& GetLevelFlags(int i) { return compLevelFaceSel[i]; }
    const std::vector<uint8_t>* GetCompArrayAt(int i) const { return GetLevelFaceSelection(i); }

    // ---------------------------------------------------------------- masks
    void ClearMask();
    void InvertMask();
    void MaskFromSelection();
    void UpdateLevelMask();
    bool HasMask() const { return hasMask; }
    // The masked faces are what the user hid: they are left out of the
    // octrees and the display. A composite of several sculpted meshes reports
    // none, since its marks belong to the meshes it joins.
    bool HasHiddenFaces() const { return hasMask && !compMesh; }
    bool IsFaceUnmasked(int i) const;
    bool IsFaceUnmaskedAt(int face, int level) const;
    // 1 = masked; the current level's vertex flags.
    bool IsVertMasked(int i) const;

    // --------------------------------------------------------- material ids
    // Base ids from the host; the level arrays follow. -1 = none.
    void SetFaceMtlIds(const int* ids, int count);
    void SetMtlIdsValid(bool valid) { mtlIdsValid = valid; }
    int GetMtlId(int face) const;
    int GetMtlIdAt(int face, int level) const;
    void UpdateLevelMtlIds();
    // Clears (-1) the faces of the listed material groups in every level's
    // table: their faces then draw and paint as having no material. Takes a
    // copy, since the caller's set may change while levels are rebuilt.
    void ClearMaterialFaces(std::vector<int> ids);

    // ---------------------------------------------------------- persistence
    int Write(KChunkStream& stream) const;
    int Read(KChunkStream& stream);

protected:
    // The level count of the mesh (0 without one).
    int LevelCount() const;
    int CurrentLevel() const;
    // Calls visit(depth, levelLocalFace) for the base face and each of its
    // descendants down to level `level` (depth 0 is the base face itself).
    // The walk keeps its faces to visit in `stack` (its content is not kept):
    // callers walking many faces hand the same one to every walk.
    template <class Visit>
    void WalkDown(int baseFace, int level, Visit visit, std::vector<std::pair<int, int>>& stack) const;
    template <class Visit>
    void WalkDown(int baseFace, int level, Visit visit) const
    {
        std::vector<std::pair<int, int>> stack;
        WalkDown(baseFace, level, visit, stack);
    }
    // Appends zeroed per-level arrays until there is one per level.
    template <class T>
    void FillLevels(std::vector<std::vector<T>>& levels, T value) const;
    // The three vertices of face f at the current level get value.
    void MarkFaceVerts(std::vector<uint8_t>& flags, int f, uint8_t value) const;
    // The three vertices of each face of the current level for which `marked` answers true get
    // value, on the worker pool: every mark writes the same value, so the order does not matter.
    void MarkFacesVerts(std::vector<uint8_t>& flags, int faceCount, uint8_t value,
                        const std::function<bool(int)>& marked) const;
    // The walk of WalkDown from every base face for which `walked` answers true, on the worker
    // pool, the faces reached at each depth (the current level's vertices too) set to value.
    template <class Walked>
    void WalkDownAll(std::vector<std::vector<uint8_t>>& levels, std::vector<uint8_t>& verts, int level,
                     uint8_t value, Walked walked) const;
    // Sizes base and current arrays to the mesh after it was replaced.
    void AllocBaseArrays();
    // Re-derives the current level's flags after a level change.
    void DeriveCurrentLevel(bool appendMissing, bool narrowMask);
    void ResizeWeights(int count);
    // Grows (1) or shrinks (0) the base selection by one ring of faces.
    void SpreadBaseSelection(uint8_t from);
    bool SubdivideQuadLevel(KQuadLevelTopoCache* cache, bool smooth, bool protectOpenEdges);
    bool ResubdivideQuadLevel(KQuadLevelTopoCache* cache);
    bool SubdivideQuadLevelUncached();
    // The current positions: the base positions, or with the node's object
    // smoothing count above 0 the smoothed base, written back into the mesh.
    void SmoothBaseVerts(KNode* node);
    // Adds levels above the base until there are levelCount, of quads (from
    // the topology caches where they hold the level) or of triangles, with a
    // progress window when asked. False when a level could not be added.
    bool SubdivideLevels(int levelCount, bool quads, bool showProgress);

    KNode* owner;
    KSubdivMesh* mesh;
    KSubdivMeshComp* compMesh;
    std::vector<uint8_t> vertSel;
    std::vector<uint8_t> vertMask;
    std::vector<uint8_t> faceSel;
    std::vector<uint8_t> faceMask;
    std::vector<int> faceMtlIds;
    std::vector<uint8_t> compVertSel;
    std::vector<uint8_t> compFaceSel;
    std::vector<uint8_t> curVertSel;
    uint8_t* curFaceSel;
    uint8_t* curFaceMask;
    std::vector<uint8_t> curVertMask;
    int* curFaceMtlIds;
    std::vector<std::vector<uint8_t>> levelFaceSel;
    std::vector<std::vector<uint8_t>> compLevelFaceSel;
    std::vector<std::vector<uint8_t>> levelFaceMask;
    std::vector<std::vector<int>> levelFaceMtlIds;
    std::vector<float> brushWeights;
    bool hasSelection;
    bool hasMask;
    KMeshBasesUV2* bases;
    KTopoCaches* topoCaches;
    mutable KMeshBasesUV2* neutralShapeBases;
    mutable KSubdivMesh* neutralShapeMesh;
    int neutralShapeLevel = 0;  // the object's current level when the neutral data was built
    mutable KSubdivMesh* neutralDisp;
    // The neutral data stands for a zero displacement: what is not made yet is made on request.
    bool neutralZero = false;
    // The neutral shape over this object's positions moved by disp (none: unmoved), as frames
    // with the object's bases, else as a mesh; the caller owns what it gets.
    void MakeNeutralShape(const KSubdivMesh* disp, KMeshBasesUV2*& shapeBases, KSubdivMesh*& shape) const;
    // The parts of zero neutral data that are still to be made, made (under the caller's lock).
    void MakeZeroNeutralData() const;
    // What the neutral data's turn through the bases left: their stamp then, the level, and the
    // level's vertex and face counts in the delta mesh turned (stamp 0: no such turn).
    struct {
        uint64_t stamp = 0;
        int level = -1, verts = 0, faces = 0;
    } neutralTurn;
    bool mtlIdsValid;
    std::vector<KPoint3> restVerts;
    std::vector<KPoint3> smoothVerts;
    std::vector<KUVSubdivChannel*> uvChannels;
};

template <class T>
void KMeshObject::FillLevels(std::vector<std::vector<T>>& levels, T value) const
{
    if (!mesh) return;
    const int n = mesh->GetLevelCount();
    while (static_cast<int>(levels.size()) < n) {
        const int level = static_cast<int>(levels.size());
        levels.emplace_back(static_cast<size_t>(mesh->GetLevelFaceCount(level)), value);
    }
}

}  // namespace DorvantaSDK
