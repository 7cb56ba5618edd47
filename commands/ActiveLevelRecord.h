#pragma once
// What a change of a sculpt node's active level changes, kept as the change finds it and as it
// leaves it, so that the change's undo and redo put it back without running the change again:
//   - the level made current, and the levels and base points of the sculpt object's mesh (an
//     evaluation leaves it the levels up to the one it shows, smoothed from the input; the change
//     subdivides it up to the sculpt delta's levels again from the points it rests at);
//   - the detail the sculpt delta keeps for the levels above it (for the node's own mesh and, in a
//     lead's multi-mesh session, for each follower's share), and whether it still has to be
//     carried across levels, with the delta's edited mark;
//   - the subdivision records of the sculpt object and of each follower's (a save writes them, and
//     they hold the points of whichever mesh was last subdivided again through them);
//   - where the change carries the detail up the levels, the delta's points (of every share).
// Nothing else is kept: a change that carries no detail keeps no points.
//
//     const bool carries = ActiveLevelRecord::carriesDetail(node);
//     ActiveLevelRecord before = ActiveLevelRecord::capture(node, carries);
//     ... the level change ...
//     ActiveLevelRecord after = ActiveLevelRecord::capture(node, carries);
//     before.putBack();   // the undo
#include <memory>
#include <vector>
#include <reze/MObject.h>
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {
class KSubdivMesh;
}

class ActiveLevelRecord {
public:
    // Whether a level change about to run on the node carries the detail up the levels, which
    // moves the delta's points.
    static bool carriesDetail(const MObject& node);

    // The node's record now, with the delta's points where `withPoints`; not valid for a node that
    // is no sculpt node or holds no levels.
    static ActiveLevelRecord capture(const MObject& node, bool withPoints);
    bool valid() const { return m_level >= 0; }

    // Puts the node back to the record: the level made current again with what the record holds,
    // shown as the change showed it (in a sculpt session the level's tree and display cache made
    // over it). False, changing nothing, where the node's levels, meshes or multi-mesh shares are
    // no longer those recorded.
    bool putBack() const;

    ActiveLevelRecord() = default;
    ActiveLevelRecord(ActiveLevelRecord&&) noexcept = default;
    ActiveLevelRecord& operator=(ActiveLevelRecord&&) noexcept = default;

private:
    using Points = std::vector<DorvantaSDK::KPoint3>;
    bool fits() const;

    MObject m_node;
    int m_level = -1;
    int m_levelCount = 0;
    // The levels of the sculpt object's own mesh, and its base points.
    int m_objectLevels = 0;
    Points m_objectBase;
    // 0 for the node's own delta mesh, else the pieces of the lead's multi-mesh composite.
    int m_pieces = 0;
    bool m_refresh = false;
    bool m_dirty = false;
    std::unique_ptr<DorvantaSDK::KSubdivMesh> m_leaderDetail;
    std::vector<std::unique_ptr<DorvantaSDK::KSubdivMesh>> m_followerDetails;
    // The sculpt object's records, then each follower's object's: the points of each record.
    std::vector<std::vector<Points>> m_records;
    // The delta's points, of each piece; empty where the change carries none.
    std::vector<Points> m_points;
};
