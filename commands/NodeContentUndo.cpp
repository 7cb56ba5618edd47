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
    if (node.isNull() || sculptingOrNone(node)) return false;
    std::vector<MObject> nodes{node};
    MPlugArray followers;
    MFnDependencyNode(node).findPlug("followers").connectedTo(followers, false, true);
    for (unsigned int i = 0; i < followers.length(); ++i) nodes.push_back(followers[i].node());
    for (const MObject& each : nodes) {
        if (sculptingOrNone(each) || kept(each)) continue;
        Kept k{NodeState::capture(each), NodeState()};
        if (!k.before.valid()) return false;
        m_kept.push_back(std::move(k));
    }
    return true;
}

bool NodeContentUndo::kept(const MObject& node) const {
    for (const Kept& k : m_kept)
        if (k.before.node() == node) return true;
    return false;
}

void NodeContentUndo::undo() {
    for (Kept& k : m_kept) {
        k.after = NodeState::capture(k.before.node());
        if (!k.after.valid()) continue;
        k.before.restore();
        if (m_curvesFound) continue;
        for (const NodeState::Curve& c : k.after.curves())
            if (!holds(k.before.curves(), c.curve)) m_curves.deleteNode(c.curve);
    }
    m_curvesFound = true;
    m_curves.doIt();
    for (Kept& k : m_kept) attachKeyEdits(k.before.node());
}

void NodeContentUndo::redo() {
    m_curves.undoIt();
    for (Kept& k : m_kept) k.after.restore();
    for (Kept& k : m_kept) attachKeyEdits(k.before.node());
}
