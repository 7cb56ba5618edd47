#pragma once
// What a change of a sculpt node's active level changes, kept as the change finds it and as it
// leaves it, so that the change's undo and redo put it back without running the change again:
//   - the level made current, and the levels and base points of the sculpt object's mesh (an
//     evaluation leaves it the levels up to the one it shows, smoothed from the input; the change
//     subdivides it up to the sculpt delta's levels again from the points it rests at);
//   - the detail the sculpt delta keeps for the levels above it (for the node's own mesh and, in a
//     lead's multi-mesh session, for each follower's share), and whether it still has to be
//     carried across levels, with the delta's edited mark;
//   - where the change carries the detail up the levels, the delta's points (of every share);
//   - the colour delta's mark of paint not yet pushed to the finer levels and, where the change
//     pushes that paint, the painted values it alters with the level's snapshot the paint is
//     measured against.
// Nothing else is kept: a change that carries no detail keeps no points, one that pushes no paint
// keeps no colours. The subdivision records' points are scratch every rebuild writes before it
// reads them (and a save writes the object's own points there), so they are not kept.
//
//     const ActiveLevelRecord::Carries carries = ActiveLevelRecord::carriesAcross(node);
//     ActiveLevelRecord before = ActiveLevelRecord::capture(node, carries);
//     ... the level change ...
//     ActiveLevelRecord after = ActiveLevelRecord::capture(node, carries);
//     ActiveLevelRecord::keepAltered(before, after);
//     before.putBack();   // the undo
#include <memory>
#include <vector>
#include <reze/MObject.h>
#include "core/foundation/KPoint3.h"
#include "core/subdiv/KColorDelta.h"

namespace DorvantaSDK {
class KSubdivMesh;
}

class ActiveLevelRecord {
public:
    // What a level change about to run on the node moves across levels: the detail carried up
    // the levels, which moves the delta's points, and the paint pushed to the finer levels.
    struct Carries {
        bool detail = false;
        bool colours = false;
    };
    static Carries carriesAcross(const MObject& node);

    // The node's record now, with the delta's points and the painted values where `carries` says
    // the change moves them; not valid for a node that is no sculpt node or holds no levels.
    static ActiveLevelRecord capture(const MObject& node, Carries carries);
    // Keeps, in a change's records, only the painted values the change altered.
    static void keepAltered(ActiveLevelRecord& before, ActiveLevelRecord& after);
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
    // The delta's points, of each piece; empty where the change carries none.
    std::vector<Points> m_points;
    // The colour delta's part; none in a lead's multi-mesh session, whose level change leaves
    // the colours' level as it is.
    bool m_colourLevel = false;
    DorvantaSDK::KColorDelta::LevelRecord m_colours;
};
