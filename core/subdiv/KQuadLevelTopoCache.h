#pragma once

#include <cstdint>

#include "core/foundation/KPoint3.h"
#include "core/subdiv/IKTopoCache.h"

namespace DorvantaSDK {

class KAdjQuadList;
class KQuadTriSubdivLevel;

// What a quad subdivision step computed from topology alone, kept so that the
// level can be rebuilt after the coarser positions changed without pairing
// again: the step's pairing (its quad level), the new level's quad adjacency
// (only when the step smoothed) and every new vertex's barycentric
// coordinates in its base face. The setters take ownership and do not delete
// what they replace.
class KQuadLevelTopoCache : public IKTopoCache {
public:
    enum : uint16_t {
        kTag = 1680,
        kTagLevel = 1681,
        kTagAdjacency = 1682,
        kTagLevelIndex = 1683,
        kTagSmooth = 1684,
        kTagKeepOpenEdges = 1685,
        kTagOwnsCoords = 1686,
        kTagCoordCount = 1687,
        kTagCoords = 1688,
    };

    // Empty, before Read: level index 0, both flags true.
    KQuadLevelTopoCache();
    KQuadLevelTopoCache(int levelIndex, bool smooth, bool keepOpenEdges);
    KQuadLevelTopoCache(KQuadTriSubdivLevel* level, int levelIndex, bool smooth, bool keepOpenEdges);
    ~KQuadLevelTopoCache() override;

    int Write(KChunkStream& stream) const override;
    // Reads chunk 1680. A coordinate block that does not hold coordCount
    // entries is a stored-block error (8).
    int Read(KChunkStream& stream) override;

    virtual int GetLevelIndex() const { return levelIndex; }
    virtual bool GetSmooth() const { return smooth; }
    virtual bool GetKeepOpenEdges() const { return keepOpenEdges; }
    virtual KQuadTriSubdivLevel* GetLevel() const { return level; }
    virtual KAdjQuadList* GetAdjacency() const { return adjacency; }
    virtual KPoint3* GetCoords() const { return coords; }
    virtual void SetLevel(KQuadTriSubdivLevel* l) { level = l; }
    virtual void SetAdjacency(KAdjQuadList* a) { adjacency = a; }
    // Stored; owned when not null; coordCount is not changed.
    virtual void SetCoords(KPoint3* c);
    // Reallocates the coordinates to count entries; false (no coordinates,
    // count 0) when that fails.
    virtual bool AllocCoords(int count);
    // Unchecked: callers stay below GetCoordCount().
    virtual void SetCoord(int i, const KPoint3& p) { coords[i] = p; }
    virtual KPoint3* GetCoord(int i) const { return coords + i; }

    int GetCoordCount() const { return coordCount; }
    bool GetOwnsCoords() const { return ownsCoords; }

private:
    KQuadLevelTopoCache(const KQuadLevelTopoCache&) = delete;
    KQuadLevelTopoCache& operator=(const KQuadLevelTopoCache&) = delete;

    int levelIndex;
    KQuadTriSubdivLevel* level;
    bool smooth;
    bool keepOpenEdges;
    KAdjQuadList* adjacency;
    bool ownsCoords;
    int coordCount;
    KPoint3* coords;
    // Coordinates a read adopted are freed whatever the stored owner flag says.
    bool coordsFromStream;
};

}  // namespace DorvantaSDK
