#pragma once

#include <cstdint>
#include <vector>

#include "core/foundation/KFreshPages.h"
#include "core/foundation/KPoint3.h"
#include "core/foundation/KPoint4.h"

namespace DorvantaSDK {

class KChunkStream;
class KColorDelta;
class KJoint;
class KMesh;
class KMeshBasesUV2;
class KNode;
class KSubdivMesh;
class KTopoCaches;

enum KTargetType { eTargetMorph = 0, eTargetPose = 1, eTargetFlexor = 2, eTargetMix = 3 };

// A sculpted shape kept as sparse offsets against the node's subdivided mesh.
//
// Vertex indices are global indices of the subdivided mesh: base-cage
// vertices first, then the vertices each level adds, so vertex i of the
// finest level is global vertex i and every base vertex index is also a
// finest-level index.
//
// Three sparse stores share one layout: a map with one slot per vertex
// (-1 for no entry, else the position of the vertex's value in the packed
// list) and the packed values. Values are only appended; a whole store is
// emptied at once. A map may be shorter than the mesh.
//   delta store  (deltaMap, deltas):           finest-level offsets, the target proper
//   proxy store  (proxyMap, proxyDeltas):      offsets of the base cage shown at level 0
//   colour store (colorMap, colorDeltas):      RGBA offsets, alpha being the paint alpha
//
// A target never applies itself: every pass over its entries is a walk with
// a visitor (Traverse), which reads each entry's value through the target.
class KMorphTarget {
public:
    // The visitor of a walk over one store. Geometry visitors (type 0) walk
    // the delta store, or the proxy store when UseProxy answers true; colour
    // visitors (type 1) walk the colour store. Operate is called once per
    // stored entry in ascending vertex order; answering true stops the walk.
    class NodeCallback {
    public:
        NodeCallback() {}
        virtual int GetType() const = 0;
        virtual bool UseProxy() const = 0;
        virtual bool Operate(int vertex, const KMorphTarget& target) = 0;
        virtual ~NodeCallback() {}
    };
    // What a visitor walks (GetType): the geometry store, finest-level or
    // base-cage (UseProxy), or the colour store.
    enum VisitorType { eGeometryVisitor = 0, eColorVisitor = 1 };
    // A visitor's fixed answers, so that each visitor states only its work.
    template <int Type, bool Proxy = false>
    class TypedCallback : public NodeCallback {
    public:
        int GetType() const override { return Type; }
        bool UseProxy() const override { return Proxy; }
    };
    typedef TypedCallback<eGeometryVisitor> GeometryCallback;
    typedef TypedCallback<eGeometryVisitor, true> ProxyGeometryCallback;
    typedef TypedCallback<eColorVisitor> ColorCallback;

    // The visitors of the target family (KMorphTargetVisitors.h).
    class SubstructDeltaCallback;
    class CopyToSubdivMeshCallback;
    class ApplyToSubdivMeshCallback;
    class CopyToSubdivMeshProxyCallback;
    class CopyToSubdivColorCallback;
    class ApplyToSubdivMeshProxyCallback;
    class CopyProxyCallback;
    class MultAndApplyToMeshClallback;
    class MultAndApplyToSudivMeshLvlsCallback;
    class ApplyToMeshCallback;
    class ApplyToSudivMeshProxyCallback;
    class MultAndApplyToSudivMeshProxyCallback;
    class CopyToMeshCallback;
    class ApplyToSudivMeshLvlsCallback;
    class ApplyToMeshCallback2;
    class WriteColorToBlindDataCallback;
    class KApplyPoseByMaskProxyCbk;
    // The colour visitors that lay target colours into a colour store.
    class CopyToColorCallback;
    class CopyToSubdivColorLvlsCallback;
    class ApplyToColorCallback;
    class MultAndApplyToColorClallback;

    enum {
        kTag = 16,
        kTagEntry = 17,
        kTagIndex = 18,
        kTagDelta = 19,
        kTagIcon = 20,
        kTagName = 21,
        kTagColorEntry = 22,
        kTagColor = 23,
        kTagDefaultColor = 24,
        kTagSwatch = 25,
        kTagBaseVerts = 26,
        kTagProxyDelta = 27,
        kTagJoint = 28,
    };

    KMorphTarget(KNode* owner, int baseVertCount);
    KMorphTarget(KNode* owner, const char* name, int baseVertCount);
    // Copies the owner, the name, the three stores and non-empty base
    // positions; the swatch state starts fresh and joints are not copied.
    KMorphTarget(const KMorphTarget& other);
    KMorphTarget& operator=(const KMorphTarget&) = delete;

    // ------------------------------------------------------ virtual operations
    // Frees the name and the base positions; joints are deleted by
    // DeleteJoints or by the subclass that uses them.
    virtual ~KMorphTarget();
    virtual KTargetType GetType() const;
    // Stores the swatch colour and clears the default-colour flag.
    virtual void SetColor(const KPoint3& swatch);
    // A new joint object for a joint chunk of the stream.
    virtual KJoint* CreateJoint() = 0;
    // The 64 x 64 RGBA swatch icon, or null or a count of 0 when there is none.
    virtual const void* GetIconPixels(int& byteCount) = 0;
    // Adopts an icon block read from the stream (allocated with malloc; the
    // implementation releases it with free).
    virtual void SetIcon(void* block, int byteCount) = 0;

    // ---------------------------------------------------------------- state
    KNode* GetOwner() const { return owner; }
    const char* GetName() const { return name; }
    // Frees the old name and keeps a copy; null leaves the target unnamed.
    void SetName(const char* text);
    int GetBaseVertCount() const { return baseVertCount; }
    const KPoint3* GetBaseVerts() const { return baseVerts; }
    bool HasDefaultColor() const { return defaultColor; }
    KPoint3 GetColor() const { return color; }

    void Clear();
    // Empties the delta and proxy values; the maps keep their lengths, all -1.
    void ClearGeometry();
    void ClearColors();
    bool HasDeltas() const { return !deltas.empty(); }
    bool HasColorDeltas() const { return !colorDeltas.empty(); }

    std::vector<KJoint*>& Joints() { return joints; }
    const std::vector<KJoint*>& Joints() const { return joints; }
    // Deletes every joint object and empties the list.
    void DeleteJoints();

    // Lengthens the index maps of the stores that hold entries, new slots
    // -1: the finest-level and base-cage maps to the given counts when the
    // delta store has entries, the colour map to the finest count when the
    // colour store has. Maps are never shortened.
    void ExtendIndexMaps(int finestCount, int baseCount)
    {
        auto extend = [](std::vector<int>& map, int n) {
            if (n > 0 && map.size() < static_cast<size_t>(n)) KResizeFresh(map, static_cast<size_t>(n), -1);
        };
        if (!deltas.empty()) {
            extend(deltaMap, finestCount);
            extend(proxyMap, baseCount);
        }
        if (!colorDeltas.empty()) extend(colorMap, finestCount);
    }

    // The stores as they are.
    const std::vector<int>& GetDeltaMap() const { return deltaMap; }
    const std::vector<KPoint3>& GetDeltas() const { return deltas; }
    const std::vector<int>& GetProxyMap() const { return proxyMap; }
    const std::vector<KPoint3>& GetProxyDeltas() const { return proxyDeltas; }
    const std::vector<int>& GetColorMap() const { return colorMap; }
    const std::vector<KPoint4>& GetColorDeltas() const { return colorDeltas; }

    // The value of a map slot that holds an entry (as visitors read them).
    const KPoint3& GetDelta(int vertex) const { return deltas[deltaMap[vertex]]; }
    const KPoint3& GetProxyDelta(int vertex) const { return proxyDeltas[proxyMap[vertex]]; }
    const KPoint3& GetGeometryValue(int vertex, bool proxy) const
    {
        return proxy ? GetProxyDelta(vertex) : GetDelta(vertex);
    }
    const KPoint4& GetColorDelta(int vertex) const { return colorDeltas[colorMap[vertex]]; }

    // ------------------------------------------------------------- visiting
    // Walks the store the visitor asks for. A count other than -1 limits the
    // delta and colour walks to the first count slots; the proxy walk always
    // covers its whole map. The second argument is not read.
    void Traverse(NodeCallback& visitor, int unused, int count);

    // ------------------------------------------------- applying and filling
    // Adds every delta below the mesh's vertex count; returns how many.
    int ApplyToMesh(KMesh* mesh);
    // The same for a subdivided mesh's current level, by ranges of vertices on the
    // workers: each delta is added at its own vertex, once, as the walk adds it.
    int ApplyToMesh(KSubdivMesh* mesh);
    // Clears every level of the mesh and sets each delta at its global vertex, below the
    // finest level's count, by ranges of vertices on the workers.
    void CopyToSubdivMesh(KSubdivMesh* mesh) const;
    // dest vertex i = source vertex i + delta, for i below both counts;
    // returns the number of entries visited.
    int ApplyToMesh2(KMesh* source, KMesh* dest);
    // Rebuilds both geometry stores from a subdivided mesh holding offsets.
    // Only exact zeros are dropped; a mesh of zeros leaves one zero delta at
    // vertex 0.
    bool SetFromSubdivMesh(KSubdivMesh* offsets);
    // Rebuilds only the proxy store from the mesh's base offsets.
    bool SetProxyFromSubdivMesh(KSubdivMesh* offsets);
    // The same, with an entry for every base vertex that holds a finest-level delta even where
    // its offset is zero: the walks that visit the delta store read such a vertex's cage value.
    bool SetProxyOverDeltas(KSubdivMesh* offsets);
    // Copies the mesh's base positions; the base count must match.
    bool SetBaseVertsFromMesh(KSubdivMesh* mesh);
    // Replaces the base positions by a copy of count positions; the base
    // vertex count is not changed.
    bool SetBaseVerts(const KPoint3* positions, int count);
    // Fills this target from the owner's sculpt delta through the given
    // tangent bases and takes the bound sculpt object's rest positions as
    // base positions; true only when both succeed.
    bool CopyFromNode(KMeshBasesUV2* bases);
    // Loads this target into the owner's sculpt delta, directly or through
    // the given tangent bases.
    bool LoadToNode();
    bool LoadToNodeEx(KMeshBasesUV2* bases);
    // Direct filling of the delta store from per-vertex values: the map is
    // sized to n slots, all -1, and the values emptied; then each stored
    // vertex (below n, ascending) takes the next packed slot.
    void ResetDeltaStore(int n);
    void AppendDelta(int vertex, const KPoint3& d);
    // A valid zero shape: the delta store over finestCount vertices and the proxy store over
    // baseCount vertices each hold one zero delta, at vertex 0.
    void SetZeroGeometry(int finestCount, int baseCount);
    // The colour store over finestCount vertices holds one colour (0, 0, 0, 0), at vertex 0.
    void SetZeroColors(int finestCount);

    // ------------------------------------------------------- level changes
    // Drops every delta of vertex n and above (and colours when the colour
    // map is longer than n).
    bool CropVerts(int n);
    // A quad level was added: scratch is a copy of the object mesh carrying
    // the new level; the deltas are subdivided onto it like positions.
    bool Subdivide(KSubdivMesh* scratch, KTopoCaches* caches);
    // The same for tangent-space offsets: they are turned into object space
    // with frames on the target's own shape, subdivided, and turned back with
    // frames on the subdivided shape. With shapeOut, the caller receives a
    // copy of the target's shape over the old levels.
    bool SubdivideXfn(KSubdivMesh* scratch, KMeshBasesUV2* objectBases, KTopoCaches* caches,
                      KSubdivMesh** shapeOut = nullptr);
    // A target stored without a base shape of its own takes the object's base cage.
    void TakeBaseVertsIfNone(KMeshBasesUV2* objectBases);
    // The form for offsets measured on the neutral's shape: the frames sit on the target's shape
    // plus the neutral's offsets, given over the old and the new level stack.
    bool SubdivideXfnPosed(KSubdivMesh* oldNeutral, KSubdivMesh* newNeutral, KMeshBasesUV2* objectBases,
                           KTopoCaches* caches);
    // Carries the colour store onto a new level: scratch is a copy of the
    // engine's colour store with the new level, made current at the level
    // below it; the colours are laid into it, pushed down to the new level
    // and read back from the finest level.
    bool SubdivideColors(KColorDelta* scratch);
    // The finest level of the object mesh is about to be removed: its
    // offsets are dropped (through frames on the target's shape when bases
    // are given, or against the neutral's offsets in the Xfn form).
    bool DeleteTopLevel(KSubdivMesh* objectMesh, KMeshBasesUV2* objectBases, KTopoCaches* caches);
    bool DeleteTopLevelXfn(KSubdivMesh* neutralOffsets, KSubdivMesh* objectMesh, KMeshBasesUV2* objectBases,
                           KTopoCaches* caches);
    // Derives the proxy store again from the delta store: into object space
    // with the fine frames, down to the base, into tangent space with the
    // cage frames. The bases' direction flags are restored afterwards.
    void RebuildProxy(KMeshBasesUV2* fineBases, KMeshBasesUV2* cageBases);
    // The same without frames, on a copy of the mesh.
    void RebuildProxy(KSubdivMesh* mesh);
    // The same in tangent space: the finest deltas go to object space on
    // the first bases (left in mode 0) and the base values to the tangent
    // space of the cage bases (left in mode 1).
    void RebuildCageXfn(KMeshBasesUV2* bases, KMeshBasesUV2* cageBases);

    // ---------------------------------------------------------- persistence
    int Write(KChunkStream& stream);
    int Read(KChunkStream& stream);

protected:
    // With a sculpt object bound to the owner, takes its rest positions as
    // base positions; true when there is none or they were taken.
    bool TakeOwnerRestVerts();

    KNode* owner;
    char* name;
    int baseVertCount;
    bool defaultColor;
    KPoint3 color;
    // malloc'd, baseVertCount entries, or null.
    KPoint3* baseVerts;
    std::vector<KJoint*> joints;
    std::vector<int> deltaMap;
    std::vector<KPoint3> deltas;
    std::vector<int> proxyMap;
    std::vector<KPoint3> proxyDeltas;
    // A level added on top, or the top one dropped, leaves the base level's frames, and so what
    // the base level shows, as they were: the cage store is kept over the step and put back after
    // it (derived again from the finest level, its offsets would be that level's tangent offsets,
    // which the base level's frames turn another way). A store that held no cage takes the one the
    // step derived.
    struct KeptCage {
        std::vector<int> map;
        std::vector<KPoint3> deltas;
    };
    KeptCage KeepCage() const;
    void PutBackCage(KeptCage&& cage);
    std::vector<int> colorMap;
    std::vector<KPoint4> colorDeltas;

private:
    int ReadEntry(KChunkStream& stream);
    int ReadColorEntry(KChunkStream& stream);
    int ReadBaseVerts(KChunkStream& stream);
    void StoreProxyFrom(KSubdivMesh* offsets);
    // A copy of `like` taken down to its base, with the target's base
    // positions, subdivided again over `levels` cached quad levels.
    KSubdivMesh* MakeShape(const KSubdivMesh& like, KTopoCaches* caches, int levels) const;
    // A zeroed copy of `like` holding this target's deltas.
    KSubdivMesh* MakeWork(const KSubdivMesh& like);
    // Without base positions a dropped level's offsets are simply cut off.
    bool CropFinestLevel(const KSubdivMesh& objectMesh);
    // Refills the geometry stores from work and deletes both meshes.
    bool TakeOffsets(KSubdivMesh* work, KSubdivMesh* shape);
};

} // namespace DorvantaSDK
