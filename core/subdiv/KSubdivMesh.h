#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/foundation/KMesh.h"
#include "core/subdiv/KChildRecord.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/foundation/KSubdivMeshI.h"
#include "core/subdiv/KSubdivRegion.h"

namespace DorvantaSDK {

class KChunkStream;
class ISubdivLayer;
class KEdgeList;
class KEdgeListFlagged;
class KFlatVertAdjacency;
class KQuadLevelTopoCache;
class KQuadSubdivision;
class KSubdivLevelTopo;
class KTriLevelLinks;

// The barycentric coordinates of the three corners of one face: entry j
// holds the weights of the base face's corners 0, 1, 2 at corner j.
struct KBaryCorners {
    KPoint3 corner[3];
};

// A source of per-corner frames (level, face, corner) that answers many
// corners in one call.
class KFrameBatch {
public:
    virtual ~KFrameBatch() = default;
    // out[i] = the frame of (level, faces[i], corners[i]) for i < count; the
    // frames and anything the source records on the way end as they would
    // with the corners asked one at a time in that order.
    virtual void GetFrames(int level, const int* faces, const unsigned char* corners, int count, KXform* out) = 0;
    // Around the GetFrames calls of one turn of a whole level, while the source does not change:
    // the source may keep what many corners share (each face's normal) until the turn ends. The
    // turn asks for its corners in face order, each vertex once.
    virtual void BeginLevelFrames(int /*level*/) {}
    virtual void EndLevelFrames() {}
};

// A triangle mesh with all its subdivision levels. The KMesh part holds the
// base; every finer level appends its vertices and faces to two shared level
// arrays, and the collection records which part of them belongs to which
// level. One level is current: the KMesh queries (counts, vertex i, face i)
// answer for it, so code written against KMesh works on any level.
//
// Global numbering: vertices 0 .. V0-1 are the base vertices and V0 + j is
// level vertex j; faces likewise with F0. A level keeps every vertex of the
// coarser levels, and its faces are one contiguous run of global faces.
// Each face that has a finer level has a child record of global face ids.
class KSubdivMesh : public KMesh, public KSubdivMeshI {
public:
    // Chunk and member tags of the stream form.
    enum : uint16_t {
        kTag = 1392,
        kTagBase = 1393,
        kTagLevelFacesOld = 1394,  // older layout: 16-byte face records
        kTagLevelVerts = 1395,
        kTagCollection = 1396,
        kTagBaseChildren = 1397,
        kTagLevelChildren = 1398,
        kTagLevelFaces = 1399,
        kTagBaryFlag = 1400,
        kTagBaseBary = 1401,
        kTagLevelBary = 1402,
    };

    // Empty: no collection (level count 0) until Allocate, CopyFrom or Read.
    KSubdivMesh();
    KSubdivMesh(int vertCount, int faceCount);
    explicit KSubdivMesh(const KMesh& base);
    // Deep copy; the flag is accepted for callers that pass it and not read.
    KSubdivMesh(const KSubdivMesh& other, bool unused = false);
    KSubdivMesh& operator=(const KSubdivMesh& other) { Assign(other); return *this; }
    void Assign(const KSubdivMesh& other);
    // Assign without the child records and the barycentric coordinates: the base, every level's
    // positions, faces and layout, all that frames and face lists over the mesh read.
    void AssignShape(const KSubdivMesh& other);
    ~KSubdivMesh() override;

    // --- KMesh operations, answering for the current level where it matters
    bool IsComposite() const override { return false; }
    bool Allocate(int vertCount, int faceCount) override;
    void Clear() override;
    // Final, so that GetCurrentLevelArrays answers what these answer.
    int GetVertCount() const final;
    int GetFaceCount() const final;
    KPoint3* GetVert(int i) const final;
    KMeshFace* GetFace(int i) const final;
    void SetVert(int i, const KPoint3& p) override;
    void SetVert(int i, float x, float y, float z) override { SetVert(i, KPoint3(x, y, z)); }
    void SetFace(int i, const KMeshFace& f) override;
    // Takes the other mesh as the new base and drops every level.
    void CopyFrom(const KMesh& other) override;
    void ZeroVerts() override;
    void AddToVert(int i, const KPoint3& d) override;
    int GetVertFaces(int v, std::vector<KMeshFace*>& list) const override {
        return KMesh::GetVertFaces(v, list);
    }
    KPoint3 GetFaceNormal(int f) const override;
    KPoint3 GetVertNormal(int v) const override { return KMesh::GetVertNormal(v); }
    bool GetBBox(KPoint3& min, KPoint3& max, const KXform* xf = nullptr) const override {
        return KMesh::GetBBox(min, max, xf);
    }
    // One frame per base face; every vertex of every level turns once, by
    // the frame of the base face it descends from.
    void RotateVectors(const KXform* perBaseFace) override;
    int Write(KChunkStream& s) const override;
    // Replaces the whole mesh, levels and coordinates included, by the
    // stream's; stored blocks that do not fit the counts answer 8 and leave
    // the base without levels.
    int Read(KChunkStream& s) override;

    // --- level-aware interface
    void ZeroAllLevels() override;
    // ZeroAllLevels under the name the morph code uses.
    void ZeroAllVerts() { ZeroAllLevels(); }
    void NegateAllLevels() override;
    KMesh* GetCurrentLevelMesh() const override;
    // The current level as a mesh of its own, faces as GetFace gives them (global face ids): every
    // vertex up to the level copied, the faces shared with this mesh's until either changes them
    // (no copy of a fine level's faces for a holder that only reads them). The caller deletes it.
    KMesh* ShareCurrentLevel() const;
    KMesh* GetTopLevelMesh() const override;
    KMesh* GetLevelMesh(int level) const override;
    int GetLevelCount() const override;
    int GetLevelVertCount(int level) const override;
    int GetLevelFaceCount(int level) const override;
    KPoint3* GetLevelVert(int i, int level) const override;
    KMeshFace* GetLevelFace(int i, int level) const override;
    // The faces of a level as one array (face i of the level at [i]), or
    // null when the level does not exist or does not lie in one array.
    const KMeshFace* GetLevelFaceRun(int level) const;
    void AddToLevelVert(int i, const KPoint3& d, int level) override;
    int GetCurrentLevel() const override;
    bool SetCurrentLevel(int level) override;
    int GlobalToLevelVert(int i) const final;
    int GlobalToLevelFace(int i) const final;
    void SetDirty(bool dirty) override { m_dirty = dirty; }
    bool IsDirty() const override { return m_dirty; }
    void SetGlobalVert(int i, const KPoint3& p) override;
    const KPoint3& GetGlobalVert(int i) const override;
    void AddToGlobalVert(int i, const KPoint3& d) override;
    void ZeroGlobalVerts() override;

    // --- levels
    // Drops the finest level; false without one.
    bool RemoveTopLevel();
    // The kind of the finest level, eLayerTriangle (0) or eLayerQuad (1);
    // a mesh without levels answers the default kind, quad.
    int GetSubdivKind() const;
    KSubdivCollection* GetCollection() const { return m_collection; }

    // Rotates the vertices of one level (-1: the finest) by per-corner frames
    // of a tangent-bases object (anything with GetFrame(out, level, face,
    // corner)). Each vertex turns once, by the frame of the first face in
    // face order that uses it, at the corner where it first occurs; only the
    // rotation part is applied. The pointer argument is not read.
    //
    // Bases that can hand out many frames at once (a KFrameBatch) are asked
    // for them in blocks, which they may compute on the worker pool; the
    // vertices turn as they would one frame at a time. Bases that are this
    // very mesh are asked one frame at a time, each after the turns before it.
    //
    // With below, bases that hand out frames in blocks turn only the vertices numbered below it
    // (each by the same frame), for a caller that reads no other: the frames of the rest are not
    // computed, nor recorded. Bases that are this very mesh turn every vertex.
    template <class Bases>
    void ApplyBases(Bases* bases, void* /*unused*/, int level = -1, int below = -1) {
        if (!bases) return;
        KFrameBatch* batch = nullptr;
        if constexpr (std::is_convertible_v<Bases*, KFrameBatch*> && std::is_convertible_v<Bases*, const KSubdivMesh*>)
            if (static_cast<const KSubdivMesh*>(bases) != this) batch = bases;
        ApplyFrames(level, [bases](KXform& out, int l, int face, int corner) {
            bases->GetFrame(out, l, face, corner);
        }, batch, below);
    }
    typedef std::function<void(KXform& out, int level, int face, int corner)> FrameSource;
    // With a batch, frames asks nothing: the batch answers every corner. With andBack (a batch
    // only), each vertex turns by its frame and then by that frame's inverse, as a second whole
    // turn through bases whose frames are the inverses of the batch's would turn it.
    void ApplyFrames(int level, const FrameSource& frames, KFrameBatch* batch = nullptr, int below = -1,
                     bool andBack = false);
    // ApplyBases for a level coarser than the finest, finding each vertex's
    // frame from the finest level: the first finest face that uses the
    // vertex, then that face's ancestor on the level, at the corner where
    // the vertex occurs (a vertex that is not a corner of its ancestor is
    // left as it is). The vertex-to-face table is kept between calls and
    // rebuilt when the finest vertex count changes; the face-to-ancestor
    // table is rebuilt on every call. The finest level, -1, or a mesh
    // without levels take ApplyBases.
    template <class Bases>
    void ApplyBasesCached(Bases* bases, void* /*unused*/, int level) {
        if (!bases) return;
        ApplyFramesCached(level, [bases](KXform& out, int l, int face, int corner) {
            bases->GetFrame(out, l, face, corner);
        });
    }
    void ApplyFramesCached(int level, const FrameSource& frames);

    // --- spreading per-vertex values to new vertices. values and marks are
    // indexed by global vertex; a vertex that receives a value has it
    // stored in values, added to its position and is marked.
    //
    // Edge midpoints of a triangle split (the corners of the centre child,
    // record entry 3): an unmarked midpoint with a marked end takes the mean
    // of its ends' values (0 for an unmarked end) when either is non-zero,
    // and is marked in any case. With recurse, continues with every child
    // while the face lies below the finest level's parent level.
    void SpreadEdgeValues(const KMeshFace& parent, const KChildRecord& children, KPoint3* values,
                          unsigned char* marks, bool recurse);
    // When a corner of the face is marked, every unmarked vertex of every
    // child takes the common corner value, or the corners' mean; base
    // vertices are only marked. With recurse, continues with each child that
    // lies below the finest level.
    void SpreadFaceValues(KPoint3* values, const KMeshFace& face, const KChildRecord& children,
                          unsigned char* marks, bool recurse);
    // For the children of a face split by a quad step over the flagged edge
    // list: an unmarked child vertex from firstEdgeVert on is the midpoint
    // of edge (vertex - firstEdgeVert) when below firstEdgeVert + the edge
    // count, and takes the common value of the edge's ends or their mean;
    // past the midpoints it is the face's centre and takes the common value
    // of the first ends of the face's three edges or their mean. The face's
    // row in the edge list is faceIndexOf[face.id] when a map is given,
    // else face.id itself.
    void SpreadFlaggedValues(KPoint3* values, const KMeshFace& face, const KChildRecord& children,
                             unsigned char* marks, const KEdgeListFlagged& edges, int firstEdgeVert,
                             const int* faceIndexOf = nullptr);

    // When the finest level is a quad level: rebuilds the levels from
    // restBase (or this mesh's base) with smoothed quad steps and replaces
    // every finest-level vertex by its difference to the rebuilt one, which
    // turns a finest level of positions into displacements from the smooth
    // surface. False, and nothing changed, otherwise or when the rebuilt
    // levels do not match this mesh's.
    bool ToQuadDisplacements(const KMesh* restBase = nullptr);

    // The current level as the arrays that hold it, for loops over many of
    // its elements that would otherwise pay calls through the level for
    // every access. Level vertex i is global vertex i: Vert(i); level face i
    // is faces[i], and the face whose id is global face g is level face
    // g - firstFace. The same elements GetVert, GetFace, GlobalToLevelVert
    // and GlobalToLevelFace answer.
    struct LevelArrays {
        const KPoint3* baseVerts = nullptr;
        int baseVertCount = 0;
        const KPoint3* levelVerts = nullptr;  // global vertex baseVertCount on
        int vertCount = 0;
        const KMeshFace* faces = nullptr;
        int faceCount = 0;
        int firstFace = 0;
        const KPoint3& Vert(int i) const { return i < baseVertCount ? baseVerts[i] : levelVerts[i - baseVertCount]; }
    };
    // False when the current level's faces are not one run of one array.
    bool GetCurrentLevelArrays(LevelArrays& out) const;
    // The same for a level mesh that may be any kind: false unless it is a
    // subdivided mesh (not a composite) whose level is in arrays.
    static bool GetCurrentLevelArrays(const KSubdivMeshI* mesh, LevelArrays& out);
    // The vertices of a level mesh's current level, straight from its level
    // arrays when it has them, else through GetVert: the same elements
    // either way, to read or to add to in place.
    class LevelVerts {
    public:
        LevelVerts() = default;
        explicit LevelVerts(const KSubdivMeshI* mesh) : m_mesh(mesh)
        {
            m_direct = GetCurrentLevelArrays(mesh, m_arrays);
        }
        // Vertex v, 0 <= v < the level's vertex count.
        KPoint3& operator[](int v) const
        {
            return m_direct && v < m_arrays.vertCount ? const_cast<KPoint3&>(m_arrays.Vert(v)) : *m_mesh->GetVert(v);
        }

    private:
        const KSubdivMeshI* m_mesh = nullptr;
        LevelArrays m_arrays;
        bool m_direct = false;
    };

    // Global face i (a shared empty face out of range).
    const KMeshFace* GetGlobalFace(int i) const;
    // The child record of global face i; a record without children when the
    // face has none stored.
    const KChildRecord& GetFaceChildren(int i) const;
    // Unchecked access for the level builders.
    KMeshFace* GetLevelFaceRecord(int j) const { return m_levelFaces + j; }
    KChildRecord& GetLevelChildRecord(int j) const { return m_levelChildren[j]; }

    // Appends to out the level-local indices of the descendants of a face on
    // the layer's level, depth first, children in record order. Start with a
    // base face, its base child record and depth 1.
    void CollectLevelFaces(const KMeshFace* face, const KChildRecord& children,
                           const ISubdivLayer* layer, std::vector<int>& out, int depth) const;
    void GetLevelFacesOf(const std::vector<int>& baseFaces, std::vector<int>& out, int level) const;
    void GetLevelFacesOfFace(int baseFace, std::vector<int>& out, const ISubdivLayer* layer) const;

    bool HasBarycentricFlag() const { return m_hasBary; }

    // --- triangle levels
    // Splits every face of the finest level one to four and appends the
    // result as the new finest and current level; with smooth, moves every
    // vertex of the new level by one Loop pass, holding the vertices of open
    // (border) edges when keepOpenEdges. False when nothing was added.
    bool Subdivide(bool smooth, bool keepOpenEdges);
    // The same with a split topology computed once on a mesh whose faces are
    // those of this mesh's finest level (in level numbering); that mesh must
    // still exist. Several meshes of one shape share one topology this way.
    bool SubdivideFromTopo(const KSubdivLevelTopo& topo, bool smooth, bool keepOpenEdges);
    // A triangle level for a region: every face of the finest level is split
    // (Subdivide without smoothing), then, with smooth, one Loop pass of the
    // new level whose result is kept only at the corners of the new faces
    // that descend from the region's base faces; every other vertex keeps
    // its unsmoothed position. False when nothing was added.
    bool SubdivideRegion(const KSubdivRegion& region, bool smooth, bool keepOpenEdges);

    // --- quad levels
    // Pairs the finest level's triangles (a finest quad level as it was
    // built) and appends a level of quads, each stored as two triangles; with
    // smooth, one smoothing pass over the new level, which also moves the
    // vertices the coarser levels share. keepOpenEdges is accepted and not
    // read. False when nothing was added (the mesh is then unchanged).
    bool SubdivideQuads(bool smooth, bool keepOpenEdges, KEdgeListFlagged* edges);
    // The same, keeping what the step computed from topology in the cache
    // (its pairing, the smoothing adjacency, the new vertices' barycentric
    // coordinates) so that ResubdivideQuads can rebuild the level.
    bool SubdivideQuadsCached(bool smooth, bool keepOpenEdges, KQuadLevelTopoCache* cache);
    // Appends the cached level again from the current positions of the
    // finest level, without pairing; smooths as the cache says unless
    // noSmooth. Without a cached level, a plain SubdivideQuads with
    // smoothing. False for a cache made for a finest level of another shape.
    // sameLevels, when given, is a mesh that already holds the level from the
    // same cache over the same levels (the object whose levels this one
    // follows): an unsmoothed level then shares its faces, with the faces of
    // the levels below, instead of writing its own (when the levels below are
    // the same bytes; else the faces are written as without it).
    bool ResubdivideQuads(KQuadLevelTopoCache* cache, bool noSmooth, const KSubdivMesh* sameLevels = nullptr);
    // The faces of levels 1 and up, shared with a store that follows this
    // mesh's levels face for face and is adding the finest of them: null
    // unless this mesh has the base face count, the level count (the store's
    // and the one it adds) and faces level faces in all, of which the first
    // kept are the bytes the store holds (held).
    std::shared_ptr<KMeshFace> LendLevelFaces(int baseFaces, int levels, const KMeshFace* held, int kept,
                                              int faces) const;

    // --- barycentric coordinates: per vertex of every level, its weights
    // inside the base face it descends from.
    bool HasBarycentric() const { return m_hasBary && m_baseBary; }
    // Global vertex i; a shared zero point without coordinates or past the
    // last vertex.
    const KPoint3& GetGlobalBary(int i) const;
    void SetGlobalBary(int i, const KPoint3& p);
    // Switches the coordinates on and computes them for every level.
    void InitBarycentric();
    // The same under the names the engine uses for the coordinates: they
    // are the position cache that tangent-space work and the quad topology
    // caches rely on.
    void BuildPositionCache() { InitBarycentric(); }
    bool HasPositionCache() const { return HasBarycentric(); }
    // Recomputes them from the current levels (sizing both arrays to them).
    void FillBarycentric();
    // Appends the faces below face P (child record R) on the target layer's
    // level, level-local, with the coordinates of their corners, P's own
    // corners having B0, B1, B2. Start with a base face and depth 1.
    void CollectBarycentricFaces(const KMeshFace& P, const KChildRecord& R, const ISubdivLayer* target,
                                 std::vector<int>& faces, std::vector<KBaryCorners>& coords,
                                 const KPoint3& B0, const KPoint3& B1, const KPoint3& B2, int depth) const;
    // The same for one base face with the identity coordinates, down to the
    // finest level; nothing without a level.
    void GetFaceBarycentrics(int baseFace, std::vector<int>& faces, std::vector<KBaryCorners>& coords) const;
    // Takes the other mesh's coordinates (the level array only with levels).
    void CopyBarycentricFrom(const KSubdivMesh& other);
    // Takes the other mesh's base and level vertices (as many as both hold)
    // and switches the coordinates' flag on.
    void CopyVertsFrom(const KSubdivMesh& other);
    // Takes the other mesh's base and level face records.
    void CopyFacesFrom(const KSubdivMesh& other);
    // Makes the level faces this mesh's own malloc'd array before they are
    // written, grown, shrunk or freed in place (a shared array is copied):
    // with OwnFaces, what a holder calls before writing faces through a
    // pointer handed out (GetFace, GetLevelFace).
    bool OwnLevelFaces()
    {
        return !m_levelFaceShare || CopySharedLevelFaces();
    }
    // A new mesh with every vertex and face of every level in global
    // numbering; the caller deletes it.
    KMesh* GetAllLevelsMesh() const;
    // Subtracts from every vertex of the finest level above the base the
    // blend of its base face's corners by its coordinates (from the other
    // mesh when it has them, else walked here). True.
    bool SubtractBarycentricBase(const KSubdivMesh* other = nullptr);
    // One transform per base face, applied whole (rotation and translation)
    // in place to every vertex of every level, each vertex once, by the
    // frame of the base face that reaches it first (base corners first, then
    // each base face's finest descendants). With keepBase the base vertices
    // are left where they are.
    void TransformPointsPerFace(const KXform* perBaseFace, bool keepBase);
    // The same order, each vertex set to its frame's transform of its
    // position before the call.
    void TransformPointsPerFaceFromRest(const KXform* perBaseFace);

    // Debug OBJ writers (1-based, level-local indices); -1 is the finest level.
    bool writeObj(const char* path, int level = -1) const;
    // Each vertex of the other mesh and its position displaced by this mesh's
    // vertex, joined by a degenerate face.
    bool writeDeltaObj(const char* path, const KSubdivMesh& other, int level = -1) const;

protected:
    // The quad step installs the level arrays it built.
    friend class KQuadSubdivision;

    const ISubdivLayer* CurrentLayer() const;
    const ISubdivLayer* FinestLayer() const;
    const ISubdivLayer* LayerOf(int level) const;
    KPoint3* GlobalVertPtr(int global) const;
    // Vertices over all levels: the finest level's count, or the base count.
    int GlobalVertTotal() const;
    KMeshFace* GlobalFacePtr(int global) const;
    KMesh* CopyLevel(const ISubdivLayer* layer) const;
    // Number of records in the level child table that describe faces with a
    // finer level above them.
    int LevelChildCount() const;
    // With tables false, the child records and the coordinates are left out.
    void CopyLevelsFrom(const KSubdivMesh& other, bool tables = true);
    void ReleaseLevels();
    // ReleaseLevels, and the coordinates, flags and caches that go with the
    // levels.
    void DropLevels();
    void CollectFaces(const KChildRecord& children, const ISubdivLayer* layer, std::vector<int>& out,
                      int depth, int levelFaceLimit, int childLimit) const;
    // Calls visit(vertex, base face) once per global vertex of the finest
    // level: first the corners of the base faces in order, then the corners
    // of each base face's finest descendants.
    void VisitFirstReached(const std::function<void(int, int)>& visit) const;
    // Positions of the finest level's vertices, gathered into one array.
    void GatherFinestPositions(std::vector<KPoint3>& out) const;
    // The first count global positions into out.
    void GatherFinestPositions(KPoint3* out, int count) const;
    // One Loop pass over the finest level (after a level was added).
    // splitAdjacency and splitEdges, when given, are the lists of the level
    // below that a split of every face made this level from: they give the
    // new level's lists without another walk over the faces.
    // sourcePositions, when given, is a copy of that level's positions, all
    // the split pass reads (else the positions are gathered).
    void SmoothFinestLevel(bool keepOpenEdges, const KFlatVertAdjacency* splitAdjacency, const KEdgeList* splitEdges,
                           const KPoint3* sourcePositions);
    // Appends a built level: fillFaces(out, firstId) writes its
    // newFaceCount faces (ids from firstId on), fillVerts(out) its
    // newVertCount new positions; then pushes its layer and calls
    // smoothLevel() (which smooths it or not).
    template <class FillFaces, class FillVerts, class SmoothLevel>
    bool AppendTriangleLevel(int newFaceCount, int newVertCount, FillFaces fillFaces, FillVerts fillVerts,
                             SmoothLevel smoothLevel);
    // Subdivide for a finest level whose lists are known (links of a plain
    // level); keeps them for the next call.
    bool SubdivideLinked(std::unique_ptr<KTriLevelLinks> links, bool smooth, bool keepOpenEdges);
    // The Loop pass of the new finest level when it is the split of a plain
    // level: that level's lists, faces and positions (a copy).
    void SmoothPlainSplit(const KTriLevelLinks& links, const KMeshFace* faces, const KPoint3* positions,
                          bool keepOpenEdges);
    // After a triangle level: the level barycentric array (when present)
    // grows to the new vertex count, the new entries zero.
    void GrowLevelBarycentric(int oldSubVerts);
    // Checks what a read adopted against the collection; drops child tables
    // that no level needs.
    bool ValidateLevels();
    bool CopySharedLevelFaces();
    int ResubdivideQuadsPlain(KQuadLevelTopoCache* cache, const KSubdivMesh* sameLevels);
    // Lets go of the level faces: frees them, or leaves a shared array to its other holders.
    void ReleaseLevelFaces();

    int m_cacheLevel;
    std::vector<int> m_vertFaceCache;
    std::vector<int> m_faceAncestorCache;
    KMeshFace* m_levelFaces;
    // Holds m_levelFaces while it is shared with copies (as the base faces
    // are, see KMesh); null while the array is this mesh's alone.
    mutable std::shared_ptr<KMeshFace> m_levelFaceShare;
    KPoint3* m_levelVerts;
    KSubdivCollection* m_collection;
    KChildRecord* m_baseChildren;
    KChildRecord* m_levelChildren;
    bool m_dirty;
    bool m_hasBary;
    KPoint3* m_baseBary;
    KPoint3* m_levelBary;
    // The lists of the level below the finest when a triangle split of a
    // plain level made the finest: the next split makes the finest level's
    // lists from them (after checking that the finest level is still that
    // split) instead of walking its faces.
    std::unique_ptr<KTriLevelLinks> m_splitLinks;
};

}  // namespace DorvantaSDK
