#pragma once
// The tangent frames of blocks of corners, kept by the content of everything they were made from.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/KContentHash.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

// Every caller that turns a level by tangent frames builds its own bases (a copy of the mesh it
// turns over) and used to compute every frame again, although most turns read the same points,
// faces and UVs as a turn before them: a keyed node's every frame, the undo and redo of a
// conversion, the shapes a file read builds. This keeps the frames of recent blocks of corners,
// process-wide, under a key made from the content of the inputs at the time of the turn (the
// level's points, faces, vertex-to-face list, UV triples and UVs, the mode, and the block's
// corners): a change of any input gives another key, so a kept block cannot be served after its
// inputs changed, whoever changed them and however. Entries are read-only once kept and shared
// with the threads that read them; the store is guarded by a mutex.
class KFrameCache {
public:
    // One corner's frame as its bases record it: the normal, tangent and bitangent, and whether a
    // frame was made (false: the null frame, nothing recorded).
    struct Corner {
        KPoint3 n, r, b;
        bool made = false;
    };
    // The frame of a made corner is put together again from its normal, tangent and bitangent
    // and the corner's point: what a block keeps is its corners alone.
    struct Frames {
        std::vector<Corner> corners;
        size_t Bytes() const { return corners.size() * sizeof(Corner); }
    };
    struct Key {
        KContentKey level;    // the level's inputs
        KContentKey block;    // the block's faces and corners
        int levelId = 0, count = 0, mode = 0;
        bool operator==(const Key& o) const
        {
            return level == o.level && block == o.block && levelId == o.levelId && count == o.count &&
                   mode == o.mode;
        }
    };

    // The frames kept under key, or null.
    static std::shared_ptr<const Frames> Find(const Key& key);
    // Keeps frames under key when they fit (at most a quarter of the room), dropping the least
    // recently used blocks beyond the room.
    static void Keep(const Key& key, std::shared_ptr<const Frames> frames);
    // Whether Keep would keep frames of this many corners.
    static bool Fits(int corners);
    // Bytes the store may hold; 0 turns it off (and drops every block). 256 MB by default.
    static void SetRoom(size_t bytes);
    static size_t Room();
    static void Clear();
    // Blocks served since the process began.
    static uint64_t Served();
};

}  // namespace DorvantaSDK
