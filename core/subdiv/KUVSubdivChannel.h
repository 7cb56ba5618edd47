#pragma once

#include <cstdint>

#include "core/subdiv/KUVChannel.h"

namespace DorvantaSDK {

class KSubdivCollection;
class KSubdivMesh;
class ISubdivLayer;
class KMesh;
class KQuadLevelTopoCache;
class KQuadSubdivision;

// A UV set with its own subdivision levels, which follow the mesh's levels
// face for face. UVs are numbered over the levels as positions are: the base
// UVs, then the new UVs of level 1, of level 2 and so on (the store index);
// a level's own UV index is its store index. Faces: the base triples, then
// each level's own faces. Every KUVChannel operation answers for the current
// level of the collection.
class KUVSubdivChannel : public KUVChannel {
public:
    enum : uint16_t {
        kTag = 1552,
        kTagChannel = 1553,
        kTagCollection = 1554,
        kTagLevelFaceUVs = 1555,
        kTagLevelUVs = 1556,
    };

    // No levels until MakeLevels or a read.
    KUVSubdivChannel();
    KUVSubdivChannel(const KUVSubdivChannel& other);
    // No UVs yet, and an empty level stack for these base counts; the
    // counts must be those of the base filled in afterwards.
    KUVSubdivChannel(int uvCount, int faceCount);
    ~KUVSubdivChannel() override;

    // An empty level stack for the base counts, after the base was filled.
    void MakeLevels();
    KSubdivCollection* GetSubdivCollection() const { return levels; }

    // --- current level
    unsigned GetFaceCount() const override;
    unsigned GetUVCount() const override;
    void GetFaceUVs(int i, KPoint2& out0, KPoint2& out1, KPoint2& out2) const override;
    const int32_t* GetFaceUVIndices(int i) const override;
    const KPoint2& GetUV(int i) const override;
    void SetUV(int i, const KPoint2& uv) override;
    void SetFaceUVIndices(int i, const int32_t* triple) override;

    // --- a given level (a level without a layer means the base)
    int GetLevelUVCount(int level) const;
    int GetLevelFaceCount(int level) const;
    const KPoint2& GetLevelUV(int i, int level) const;
    const int32_t* GetLevelFaceUVIndices(int i, int level) const;
    int GetLevelCount() const;

    // --- store index; past the finest level's total: a zero UV, not written
    const KPoint2& GetGlobalUV(int u) const;
    void SetGlobalUV(int u, const KPoint2& uv);

    // New plain sets (the caller deletes them): the finest level, or level L,
    // in level numbering; a copy of the base without such a level.
    KUVChannel* ExtractTopLevel() const;
    KUVChannel* ExtractLevel(int level) const;

    // Appends a triangle level (each face of the finest level split in four,
    // one new UV per UV edge); with smooth, one smoothing pass over the new
    // level. False without levels or when nothing could be added.
    bool Subdivide(bool smooth);
    // Appends a quad level paired by the mesh (whose faces are this set's
    // finest level's), or by the cache's level; with smooth, one smoothing
    // pass over the new level. False without levels or a cached level.
    bool SubdivideQuads(KMesh* mesh, bool smooth);
    bool SubdivideQuadsCached(KQuadLevelTopoCache* cache, bool smooth);
    // The cache's level re-exported with every new UV blended from its base
    // face's UVs by the mesh's barycentric coordinates; the mesh must
    // already hold that level, with coordinates. False otherwise.
    bool SubdivideQuadsCached(KQuadLevelTopoCache* cache, KSubdivMesh* mesh, bool smooth);
    bool RemoveTopLevel();

    int WriteTo(KChunkStream& stream) const override;
    // Reads chunk 1552. Level blocks that do not fit the level stack, a level
    // stack that does not fit the base, or a UV index out of range are a
    // stored-block error (8) and leave the set empty.
    int ReadFrom(KChunkStream& stream) override;

    int32_t* GetLevelFaceUVArray() const { return levelFaceUVs; }
    KPoint2* GetLevelUVArray() const { return levelUVs; }

private:
    // The quad step installs the level arrays it built.
    friend class KQuadSubdivision;

    KUVSubdivChannel& operator=(const KUVSubdivChannel&) = delete;

    const ISubdivLayer* LayerOf(int level) const;
    int LevelUVTotal() const;
    int LevelFaceTotal() const;
    KPoint2* StoreUV(int u) const;
    int32_t* StoreTriple(int f) const;
    KUVChannel* Extract(const ISubdivLayer* layer) const;
    void ResetLevels();
    int AddCachedQuadLevel(KQuadLevelTopoCache* cache);

    KSubdivCollection* levels;
    int32_t* levelFaceUVs;  // three per face of levels 1 and up
    KPoint2* levelUVs;
};

}  // namespace DorvantaSDK
