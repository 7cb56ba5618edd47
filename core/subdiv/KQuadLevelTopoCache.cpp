/*
 * Keeps the results of one quad subdivision step and moves them to and from a chunk stream. The
 * cache owns its level and adjacency, but the coordinates only when ownsCoords or coordsFromStream
 * is set, and each place that frees them tests both flags. Write leaves out the parts that are
 * absent, and Read accepts the members in whatever order they come, checking the coordinates
 * against their count once the whole object has been read.
 */
#include "core/subdiv/KQuadLevelTopoCache.h"

#include <cstdlib>

#include "core/foundation/KAdjQuadList.h"
#include "core/foundation/KFreshPages.h"
#include "core/foundation/KChunkStream.h"
#include "core/subdiv/KQuadTriSubdivLevel.h"

namespace DorvantaSDK {

KQuadLevelTopoCache::KQuadLevelTopoCache() : KQuadLevelTopoCache(nullptr, 0, true, true) {}

KQuadLevelTopoCache::KQuadLevelTopoCache(int index, bool sm, bool keep) : KQuadLevelTopoCache(nullptr, index, sm, keep)
{
}

// The other two constructors end here. The level passed in belongs to the cache from now on and is
// deleted with it.
KQuadLevelTopoCache::KQuadLevelTopoCache(KQuadTriSubdivLevel* l, int index, bool sm, bool keep)
    : levelIndex(index),
      level(l),
      smooth(sm),
      keepOpenEdges(keep),
      adjacency(nullptr),
      ownsCoords(false),
      coordCount(0),
      coords(nullptr),
      coordsFromStream(false)
{
}

KQuadLevelTopoCache::~KQuadLevelTopoCache()
{
    delete level;
    delete adjacency;
    if (coords && (ownsCoords || coordsFromStream)) std::free(coords);
}

// Only the pointer and its ownership change: the former block is not freed and coordCount keeps
// its value. An owned block must come from malloc, since std::free releases it.
void KQuadLevelTopoCache::SetCoords(KPoint3* c)
{
    coords = c;
    ownsCoords = c != nullptr;
    coordsFromStream = false;
}

// Coordinates the cache already owns keep their values up to the smaller of the two sizes;
// otherwise the new block starts with undefined contents. A count of 0 or less drops the
// coordinates and returns false.
bool KQuadLevelTopoCache::AllocCoords(int count)
{
    KPoint3* p = nullptr;
    if (count > 0) {
        // Coordinates the cache does not own are left to their owner.
        void* old = (ownsCoords || coordsFromStream) ? coords : nullptr;
        p = static_cast<KPoint3*>(std::realloc(old, (size_t)count * sizeof(KPoint3)));
        // A failed realloc leaves the old block allocated, and coords is about to become null, so
        // it has to be freed here or it would leak.
        if (!p && old) std::free(old);
        // A level's coordinates are megabytes, all written next.
        if (p) KPrefault(p, (size_t)count * sizeof(KPoint3));
    } else if (coords && (ownsCoords || coordsFromStream)) {
        std::free(coords);
    }
    coords = p;
    ownsCoords = p != nullptr;
    coordsFromStream = false;
    coordCount = p ? count : 0;
    return p != nullptr;
}

// Any nonzero code from the stream stops the writing at once and is returned, which leaves the
// outer chunk open.
int KQuadLevelTopoCache::Write(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    if (level) {
        if ((rc = s.BeginChunk(kTagLevel))) return rc;
        if ((rc = level->Write(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    if (adjacency) {
        if ((rc = s.BeginChunk(kTagAdjacency))) return rc;
        if ((rc = adjacency->Write(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    if ((rc = s.WriteMemberInt(kTagLevelIndex, levelIndex))) return rc;
    if ((rc = s.WriteMemberInt(kTagSmooth, smooth ? 1 : 0))) return rc;
    if ((rc = s.WriteMemberInt(kTagKeepOpenEdges, keepOpenEdges ? 1 : 0))) return rc;
    if ((rc = s.WriteMemberInt(kTagOwnsCoords, ownsCoords ? 1 : 0))) return rc;
    if ((rc = s.WriteMemberInt(kTagCoordCount, coordCount))) return rc;
    // Each point takes 12 bytes, three 4-byte values, so 100 coordinates are written as 1200
    // bytes.
    if (coords && coordCount > 0)
        if ((rc = s.WriteMemberData(kTagCoords, coords, (uint32_t)coordCount * 12, 4))) return rc;
    return s.EndChunk();
}

int KQuadLevelTopoCache::Read(KChunkStream& s)
{
    uint32_t coordBytes = 0;
    auto readFlag = [&s](bool& out) -> int {
        int32_t v = 0;
        int r = s.ReadInt(v);
        // Only a stored 1 reads as true; any other number gives false.
        out = v == 1;
        return r;
    };
    int rc = s.ReadObject(kTag, [&](uint16_t tag) -> int {
        switch (tag) {
        case kTagLevel: {
            // A level already held is deleted first, so reading into a used cache, or meeting the
            // chunk twice, does not leak it.
            delete level;
            level = new KQuadTriSubdivLevel();
            int r = level->Read(s);
            if (r) {
                // A level that was read only in part is dropped and the pointer cleared, so
                // neither GetLevel nor the destructor meets it.
                delete level;
                level = nullptr;
            }
            return r;
        }
        case kTagAdjacency: {
            delete adjacency;
            adjacency = new KAdjQuadList();
            int r = adjacency->Read(s);
            if (r) {
                delete adjacency;
                adjacency = nullptr;
            }
            return r;
        }
        case kTagLevelIndex: return s.ReadInt(levelIndex);
        case kTagSmooth: return readFlag(smooth);
        case kTagKeepOpenEdges: return readFlag(keepOpenEdges);
        case kTagOwnsCoords: return readFlag(ownsCoords);
        case kTagCoordCount: return s.ReadInt(coordCount);
        case kTagCoords: {
            void* block = nullptr;
            uint32_t bytes = 0;
            int r = s.ReadData(block, bytes, 4);
            if (r) return r;
            if (!block) return 0;
            if (coords && (ownsCoords || coordsFromStream)) std::free(coords);
            coords = static_cast<KPoint3*>(block);
            // Ownership is noted apart from ownsCoords, because the stored flag may be 0 and may
            // be read before or after this block.
            coordsFromStream = true;
            coordBytes = bytes;
            return 0;
        }
        default: return KChunkStream::kUnknownMember;
        }
    });
    // Coordinates must fit their count, also after a read that failed later.
    if (coordCount < 0 || (coordsFromStream && (uint64_t)coordBytes != (uint64_t)coordCount * 12)) {
        if (coordsFromStream) std::free(coords);
        coords = nullptr;
        coordsFromStream = false;
        ownsCoords = false;
        coordCount = 0;
        // An error the stream reported earlier is kept; the value error is set only when the read
        // had succeeded until now.
        if (!rc) rc = KChunkStream::kErrValue;
    }
    return rc;
}

}  // namespace DorvantaSDK
