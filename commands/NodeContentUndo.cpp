/*
 * Brackets a command's changes to sculpt nodes with captured states: keep() takes the state before
 * the change, and undo() takes the one after it unless keepAfterNow() already has. Nodes in a
 * sculpt session go to a second list that is compared but not restored. Curves found after the
 * change but not before it are deleted through one modifier, whose own undo brings them back, so
 * undo() has to come first and the two then alternate.
 */
#include "commands/NodeContentUndo.h"

#include <algorithm>

#include <reze/MFnDependencyNode.h>
#include <reze/MPlugArray.h>
#include "reze/binding/MKNode.h"

namespace {

bool sculptingOrNone(const MObject& node) {
    MKNode* n = NodeState::engineOf(node);
    return !n || n->IsSculpting();
}

// The new tracks and groups put back take the key edits of the curves on their plugs.
void attachKeyEdits(const MObject& node) {
    if (MKNode* n = NodeState::engineOf(node)) n->AttachKeyEditsAgain();
}

bool holds(const std::vector<NodeState::Curve>& curves, const MObject& curve) {
    return std::any_of(curves.begin(), curves.end(), [&](const NodeState::Curve& c) { return c.curve == curve; });
}

}  // namespace

NodeContentUndo::NodeContentUndo() = default;
NodeContentUndo::~NodeContentUndo() = default;

bool NodeContentUndo::keep(const MObject& node) {
    if (node.isNull() || !NodeState::engineOf(node)) return false;
    std::vector<MObject> nodes{node};
    MPlugArray followers;
    // Asks for destinations only: the plugs this one feeds, whose nodes join the list behind the
    // node itself.
    MFnDependencyNode(node).findPlug("followers").connectedTo(followers, false, true);
    for (unsigned int i = 0; i < followers.length(); ++i) nodes.push_back(followers[i].node());
    // Nothing is kept for a node in a session: what the command changes on its followers is noted
    // with it, so that none of it passes for undone.
    if (sculptingOrNone(node)) {
        for (const MObject& each : nodes) note(each);
        return false;
    }
    for (const MObject& each : nodes) {
        if (kept(each)) continue;
        // The node itself passed this test above, so only a follower can be in a session here; it
        // is noted and the remaining nodes are still kept.
        if (sculptingOrNone(each)) {
            note(each);
            continue;
        }
        Kept k{NodeState::capture(each), NodeState()};
        if (!k.before.valid()) return false;
        m_kept.push_back(std::move(k));
        m_noted.erase(std::remove_if(m_noted.begin(), m_noted.end(),
                                     [&each](const Noted& n) { return n.before.node() == each; }),
                      m_noted.end());
    }
    keepJoints(JointPose::channelsOfLink(node));
    return true;
}

void NodeContentUndo::keepJoints(const std::vector<MPlug>& channels) { m_jointsBefore.keep(channels); }

void NodeContentUndo::noteUnchangedJoints() { m_jointsBefore.noteLeftAlone(m_jointsBefore.now()); }

void NodeContentUndo::note(const MObject& node) {
    if (kept(node)) return;
    // The first note stands, since a later one would replace the starting state that
    // changedInSession() compares with.
    for (const Noted& n : m_noted)
        if (n.before.node() == node) return;
    Noted n{NodeState::capture(node), MFnDependencyNode(node).name().asChar()};
    if (n.before.valid()) m_noted.push_back(std::move(n));
}

std::string NodeContentUndo::changedInSession() const {
    std::string names;
    for (const Noted& n : m_noted) {
        const NodeState now = NodeState::capture(n.before.node());
        if (!now.valid() || NodeState::difference(n.before, now).empty()) continue;
        names += (names.empty() ? "" : ", ") + n.name;
    }
    return names;
}

bool NodeContentUndo::kept(const MObject& node) const {
    for (const Kept& k : m_kept)
        if (k.before.node() == node) return true;
    return false;
}

void NodeContentUndo::keepAfterNow() {
    for (Kept& k : m_kept) k.after = NodeState::capture(k.before.node());
    m_jointsAfter = m_jointsBefore.now();
    m_afterKept = true;
}

void NodeContentUndo::undo() {
    const bool afterKept = m_afterKept;
    // An early capture serves one undo: after a redo, the next undo captures the after state anew.
    m_afterKept = false;
    if (!afterKept) m_jointsAfter = m_jointsBefore.now();
    for (Kept& k : m_kept) {
        if (!afterKept) k.after = NodeState::capture(k.before.node());
        // With no after state to give a redo, the node is left as the command made it.
        if (!k.after.valid()) continue;
        k.before.restore();
        // The curves to delete are collected in the first undo only, and later undos run the same
        // modifier again. With curves A and B before and A, B and C after, only C is queued.
        if (m_curvesFound) continue;
        for (const NodeState::Curve& c : k.after.curves())
            if (!holds(k.before.curves(), c.curve)) m_curves.deleteNode(c.curve);
    }
    m_curvesFound = true;
    m_curves.doIt();
    for (Kept& k : m_kept) attachKeyEdits(k.before.node());
    m_jointsBefore.restore();
}

void NodeContentUndo::redo() {
    // The deleted curves have to exist again before the restore, which reconnects and rekeys only
    // curves it still finds.
    m_curves.undoIt();
    for (Kept& k : m_kept) k.after.restore();
    for (Kept& k : m_kept) attachKeyEdits(k.before.node());
    m_jointsAfter.restore();
}
