#include "commands/NodeContentUndo.h"

#include <algorithm>
#include <vector>

#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include <reze/MPxNode.h>
#include "core/foundation/KChunkStream.h"
#include "nodes/common/MorvekEntryReferrers.h"
#include "nodes/common/MorvekNodeServices.h"

using DorvantaSDK::KChunkStream;

namespace {

// The engine of a sculpt node of either kind.
MKNode* engineOf(const MObject& node) {
    if (node.isNull()) return nullptr;
    MStatus st;
    MFnDependencyNode fn(node, &st);
    return st ? dynamic_cast<MKNode*>(fn.userNode()) : nullptr;
}

std::unique_ptr<KChunkStream> contentOf(MKNode& n) {
    auto s = std::make_unique<KChunkStream>();
    if (s->BeginWrite() != 0 || n.WriteTo(*s) != 0 || s->EndWrite() != 0) return nullptr;
    return s;
}

// The animation curves that drive the node.
MObjectArray curvesOf(const MObject& node) {
    MObjectArray curves;
    MPlugArray plugs;
    MFnDependencyNode(node).getConnections(plugs);
    for (unsigned int i = 0; i < plugs.length(); ++i) {
        MPlugArray from;
        plugs[i].connectedTo(from, true, false);
        for (unsigned int k = 0; k < from.length(); ++k)
            if (from[k].node().hasFn(MFn::kAnimCurve)) curves.append(from[k].node());
    }
    return curves;
}

using Key = NodeContentUndo::Key;
using CurveKeys = NodeContentUndo::CurveKeys;

std::vector<Key> keysOf(const MObject& curve) {
    MFnAnimCurve fn(curve);
    std::vector<Key> keys(fn.numKeys());
    for (unsigned int i = 0; i < keys.size(); ++i) {
        Key& k = keys[i];
        k.time = fn.time(i);
        k.value = fn.value(i);
        k.inType = fn.inTangentType(i);
        k.outType = fn.outTangentType(i);
        fn.getTangent(i, k.inX, k.inY, true);
        fn.getTangent(i, k.outX, k.outY, false);
        k.breakdown = fn.isBreakdown(i);
    }
    return keys;
}

std::vector<CurveKeys> keysOf(const MObjectArray& curves) {
    std::vector<CurveKeys> out;
    for (unsigned int c = 0; c < curves.length(); ++c) out.push_back({curves[c], keysOf(curves[c])});
    return out;
}

// Puts each curve that is still there back to its keys. The node's content is put back whole
// right after, so the track lists are left alone (as the node's own writes into its curves are).
void putKeysBack(const MObject& node, const std::vector<CurveKeys>& curves) {
    MorvekNodeOperation writing(node);
    for (const CurveKeys& c : curves) {
        MFnAnimCurve fn;
        if (!fn.setObject(c.curve) || keysOf(c.curve) == c.keys) continue;
        for (unsigned int i = fn.numKeys(); i > 0; --i) fn.remove(i - 1);
        for (const Key& k : c.keys) {
            const unsigned int i = fn.addKey(k.time, k.value, MFnAnimCurve::TangentType(k.inType),
                                             MFnAnimCurve::TangentType(k.outType));
            if (k.inType == MFnAnimCurve::kTangentFixed) fn.setTangent(i, k.inX, k.inY, true);
            if (k.outType == MFnAnimCurve::kTangentFixed) fn.setTangent(i, k.outX, k.outY, false);
            if (k.breakdown) fn.setIsBreakdown(i, true);
        }
    }
}

// The new tracks and groups put back take the key edits of the curves on their plugs.
void attachKeyEdits(const MObject& node) {
    if (MKNode* n = engineOf(node)) n->AttachKeyEditsAgain();
}

bool holds(const MObjectArray& nodes, const MObject& node) {
    for (unsigned int i = 0; i < nodes.length(); ++i)
        if (nodes[i] == node) return true;
    return false;
}

// The content read back as an opened scene's is: the node sets itself up from its input again at
// its next evaluation, which the write of "param3" (an input of the output) asks for. With it goes
// the time it was evaluated at, so that it shows as the command found or left it: the redo of a
// load over keyed tracks shows the load again, not the tracks evaluated anew.
void putBack(const MObject& node, KChunkStream& content, const MKNode::Members& members, const MTime& evaluatedAt) {
    MKNode* n = engineOf(node);
    if (!n || n->IsSculpting() || n->ReadFromKeeping(content) != 0) return;
    MorvekEntryReferrers(*n).contentRead();
    n->DropMembersNotIn(members);
    n->ClearDisplayCaches();
    n->ClearOctTrees();
    n->TakeUpContentReadBack(evaluatedAt);
    MPlug p3 = MFnDependencyNode(node).findPlug("param3");
    p3.setValue(p3.asFloat());
}

}  // namespace

bool NodeContentUndo::Key::operator==(const Key& o) const {
    return time == o.time && value == o.value && inType == o.inType && outType == o.outType && inX == o.inX &&
           inY == o.inY && outX == o.outX && outY == o.outY && breakdown == o.breakdown;
}

NodeContentUndo::NodeContentUndo() = default;
NodeContentUndo::~NodeContentUndo() = default;

bool NodeContentUndo::keep(const MObject& node) {
    MKNode* n = engineOf(node);
    if (!n || n->IsSculpting()) return false;
    std::vector<MObject> nodes{node};
    MPlugArray followers;
    MFnDependencyNode(node).findPlug("followers").connectedTo(followers, false, true);
    for (unsigned int i = 0; i < followers.length(); ++i) nodes.push_back(followers[i].node());
    for (const MObject& each : nodes) {
        MKNode* k = engineOf(each);
        if (!k || k->IsSculpting() || kept(each)) continue;
        Kept kept{each, contentOf(*k), nullptr, k->HeldMembers(), {}, curvesOf(each), {}, {}, k->LastSculptTimeRef(),
                  MTime()};
        if (!kept.before) return false;
        kept.keysBefore = keysOf(kept.curves);
        m_kept.push_back(std::move(kept));
    }
    return true;
}

bool NodeContentUndo::kept(const MObject& node) const {
    for (const Kept& k : m_kept)
        if (k.node == node) return true;
    return false;
}

void NodeContentUndo::undo() {
    for (Kept& k : m_kept) {
        MKNode* n = engineOf(k.node);
        if (!n || !k.before) continue;
        k.after = contentOf(*n);
        k.membersAfter = n->HeldMembers();
        k.evaluatedAfter = n->LastSculptTimeRef();
        const MObjectArray now = curvesOf(k.node);
        k.keysAfter = keysOf(now);
        putKeysBack(k.node, k.keysBefore);
        putBack(k.node, *k.before, k.membersBefore, k.evaluatedBefore);
        if (m_curvesFound) continue;
        for (unsigned int i = 0; i < now.length(); ++i)
            if (!holds(k.curves, now[i])) m_curves.deleteNode(now[i]);
    }
    m_curvesFound = true;
    m_curves.doIt();
    for (Kept& k : m_kept) attachKeyEdits(k.node);
}

void NodeContentUndo::redo() {
    m_curves.undoIt();
    for (Kept& k : m_kept) {
        if (!k.after) continue;
        putKeysBack(k.node, k.keysAfter);
        putBack(k.node, *k.after, k.membersAfter, k.evaluatedAfter);
    }
    for (Kept& k : m_kept) attachKeyEdits(k.node);
}
