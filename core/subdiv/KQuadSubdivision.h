#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/KPoint3.h"
#include "core/subdiv/KChildRecord.h"
#include "core/subdiv/KQuadMesh.h"

namespace DorvantaSDK {

class ISubdivLayer;
class KColorDelta;
class KEdgeListFlagged;
class KMesh;
class KQuadLevelTopoCache;
class KQuadScratch;
class KQuadTriSubdivLevel;
class KSubdivMesh;
class KUVSubdivChannel;

// One quad subdivision step. Built from a quad level (the pairing of a
// triangle level), it holds the new level as a quad mesh: every vertex with
// its value and flags, every quad, and per source face the faces that
// replace it. An export then appends the level to the store that asked for
// it (a subdivided mesh, a UV set or a colour delta), each quad as two
// triangles, pushes a quad layer and, when asked, smooths the new level.
//
// Vertices are numbered globally: the source level's vertices first (which
// include every coarser level's), then the edge midpoints and the centroids
// of lone triangles. The UV forms keep (u, v, 1) in positions; the colour
// forms keep four channels instead of positions.
//
// A step lives on the stack for one export. Every array is malloc'd and
// owned. An export grows the store's level arrays in place (their old
// entries stay) and allocates every other array it installs before it
// changes the store, so a failed export leaves the store's levels as they
// were.
class KQuadSubdivision : public KQuadMesh {
public:
    // Flags of the new vertices (those of the quad level).
    enum : uint8_t {
        kSourceVertex = 0x01,
        kQuadCentre = 0x02,
        kEdgeMidpoint = 0x04,
    };

    KQuadSubdivision();
    // A triangle mesh paired afresh (no child records).
    KQuadSubdivision(KMesh* mesh, KEdgeListFlagged* edges);
    // The finest level of a subdivided mesh (a finest quad level is paired
    // again as it was built).
    KQuadSubdivision(KSubdivMesh* mesh, KEdgeListFlagged* edges);
    // The same, with the pairing handed to the cache, which owns it.
    KQuadSubdivision(KSubdivMesh* mesh, KQuadLevelTopoCache* cache);
    // The cache's pairing, without pairing again.
    explicit KQuadSubdivision(KQuadLevelTopoCache* cache);
    // A UV set's finest level, paired by the mesh (whose faces are that
    // level's), or by the cache's pairing. No child records.
    KQuadSubdivision(KUVSubdivChannel* uvSet, KMesh* mesh);
    KQuadSubdivision(KUVSubdivChannel* uvSet, KQuadLevelTopoCache* cache);
    // The cache's pairing for a UV set whose values come later from the
    // mesh's barycentric coordinates (ReExport); positions start at zero and
    // there are no vertex flags.
    KQuadSubdivision(KUVSubdivChannel* uvSet, KSubdivMesh* mesh, KQuadLevelTopoCache* cache);
    // A colour delta's finest level: over a mesh with its faces (edge list
    // given or built), over the cache's level, or over its own faces. A
    // finest quad level is paired again as it was built.
    KQuadSubdivision(KColorDelta* colors, KMesh* mesh, KEdgeListFlagged* edges);
    KQuadSubdivision(KColorDelta* colors, KQuadLevelTopoCache* cache);
    explicit KQuadSubdivision(KColorDelta* colors);
    ~KQuadSubdivision() override;

    // Appends the level to a subdivided mesh (Export(1)).
    bool Export(KSubdivMesh* mesh, bool smooth, bool keepOpenEdges, bool keepBarycentric);
    // The same; with smooth, the new level's quad adjacency goes to the cache.
    bool Export(KSubdivMesh* mesh, KQuadLevelTopoCache* cache, bool smooth, bool keepOpenEdges,
                bool keepBarycentric);
    // Rebuilds a level from a cache made by an earlier step: smooths when the
    // cache says so and noSmooth is false, with the cache's adjacency.
    bool ReExport(KSubdivMesh* mesh, KQuadLevelTopoCache* cache, bool noSmooth);

    // Appends the level to a colour delta; with smooth, the four channels
    // are smoothed.
    bool Export(KColorDelta* colors, bool smooth);
    // Appends the level to a UV set; with smooth, every UV with three or
    // more quads around it is smoothed. The cache is not read.
    bool Export(KUVSubdivChannel* uvSet, bool smooth);
    bool Export(KUVSubdivChannel* uvSet, KQuadLevelTopoCache* cache, bool smooth);
    // Appends the UV level with every UV blended from the base face's UVs by
    // the mesh's barycentric coordinates (the mesh already holds the new
    // level, with coordinates); with smooth, one smoothing pass after.
    bool ReExport(KUVSubdivChannel* uvSet, KSubdivMesh* mesh, bool smooth);

    // A new triangle mesh of the quads (quad q as faces 2q, 2q + 1, ids their
    // own indices); null when the level is empty.
    KMesh* ToMesh() const;

    // Vertex count of the source level and its face count.
    int sourceVertCount;
    int sourceFaceCount;
    // Edge midpoints and lone centroids.
    int addedVertCount;
    uint8_t* vertFlags;
    // One per source face when the form has child records.
    KChildRecord* childFaces;
    // Colour forms.
    KPoint3* baseColors;
    KPoint3* colors;
    float* alphas;
    float* stencil;

private:
    // The block the position forms take their temporary arrays from (the
    // values, flags, quads, child records and the smoothing's vertex-quad
    // lists); null for the other forms.
    std::unique_ptr<KQuadScratch> scratch;
    // The cache's level, which outlives the step: the export writes its child
    // records straight into the store (childFaces stays null).
    KQuadTriSubdivLevel* childLevel = nullptr;
    bool HasChildRecords() const { return childFaces || childLevel; }
    // n entries from the block, or malloc'd when it has none left.
    template <class T>
    T* TakeTemporary(int n);
    void FreeTemporary(void* p);

    struct FaceTables;

    template <bool withChildren, class Level>
    void BuildPositions(Level& level);
    template <class Level>
    void BuildColors(Level& level);
    template <bool withChildren, class Level>
    bool BuildQuadsAndChildren(Level& level);
    void MakeEmpty();
    bool ExportMesh(KSubdivMesh* mesh, KQuadLevelTopoCache* cache, bool smooth, bool keepBarycentric,
                    int mode);
    bool ExportUVs(KUVSubdivChannel* uvSet, KSubdivMesh* blendFrom, bool smooth, int mode);
    // Whether this step was built from a store level with the finest
    // level's counts (finest null: the base).
    bool CheckSource(const ISubdivLayer* finest, int baseVerts, int baseFaces) const;
    // Grows the store's face and child tables in place (the store takes each
    // grown block at once, with its old entries) and fills the new level's
    // entries and layer pairs.
    bool PrepareFaces(const ISubdivLayer* finest, int baseFaces, KMeshFace*& storeFaces,
                      KChildRecord*& storeBaseChildren, KChildRecord*& storeLevelChildren, FaceTables& out) const;
};

}  // namespace DorvantaSDK
