#pragma once
// The undo of what a command's operations change inside a sculpt node of either kind: the node's
// state (see NodeState: its content as a save writes it, its settings, the keys of its curves,
// the weights it remembers, the time it was evaluated at), and that of the nodes following it,
// kept before the command changes it; undo puts it back, redo puts back the state the command
// left. The animation curves the node made for new tracks go with the undo and come back with the
// redo. The tracks put back are new ones: their key edits are attached to their curves again, as
// an opened scene's are. Outside a sculpt session only: a session's caches are built on the
// content as it is. A node in a session is noted instead, so that the command can tell whether it
// changed what it could not keep.
//
// The joints that drive the nodes kept (every node of the lead chain down from each) are kept with
// them (see JointPose): an operation that poses them from a node's records, or keys them, has them
// back as they were at its undo. The channels the operation left as they were are noted as it ends:
// they come back only at the time the operation ran (see JointPose).
#include <string>
#include <vector>
#include <reze/MDGModifier.h>
#include <reze/MObject.h>
#include "commands/JointPose.h"
#include "commands/NodeState.h"

class NodeContentUndo {
public:
    NodeContentUndo();
    ~NodeContentUndo();
    // False (nothing kept) for a node that is no sculpt node of either kind or that is in a sculpt
    // session. The state of a node in a session (and, where the node is in one, of its followers
    // too) is noted, and a node kept later (its session ended) is no longer noted.
    // Called again for another node, keeps that one too.
    bool keep(const MObject& node);
    // The names of the nodes noted whose state changed since ("" when none), a comma between two.
    // A node gone since is left out.
    std::string changedInSession() const;
    // Whether a node or a joint channel the operation changed was kept, and whether a node is noted
    // (in a sculpt session).
    bool keepsAny() const { return !m_kept.empty() || m_jointsBefore.changedAny(); }
    bool notesAny() const { return !m_noted.empty(); }
    void letGoOfNotes() { m_noted.clear(); }
    // Takes the state the undo gives back to a redo now, ahead of undo steps that change the node
    // before undo() runs (a space setting written back converts the content it keeps).
    void keepAfterNow();
    // Keeps the channels of joints an operation is about to pose, in a sculpt session too (the
    // joints are no part of the session's caches).
    void keepJoints(const std::vector<MPlug>& channels);
    // As the operation ends: notes the joint channels it left as they were, so that its undo and
    // redo write none of their keys, and their values only at the time the operation ran.
    void noteUnchangedJoints();
    void undo();
    void redo();

private:
    bool kept(const MObject& node) const;
    void note(const MObject& node);
    struct Kept {
        NodeState before, after;
    };
    std::vector<Kept> m_kept;
    struct Noted {
        NodeState before;
        std::string name;
    };
    std::vector<Noted> m_noted;
    // Deletes the curves made since; its undo brings them back.
    MDGModifier m_curves;
    bool m_curvesFound = false;
    bool m_afterKept = false;
    JointPose m_jointsBefore, m_jointsAfter;
};
