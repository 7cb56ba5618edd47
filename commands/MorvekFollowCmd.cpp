/*
 * Makes one sculpt node follow another by connecting the leader's "followers" plug to the
 * follower's "lead" plug, and also breaks that link, sets "multiSculpt" and answers queries about
 * them. doIt finds the node and its lead plug, then either answers a query and returns or prepares
 * one edit and commits it through redoIt. Connecting first compares the two nodes through their
 * operation codes and evens out their counts. Plug edits are queued in m_modifier, while the added
 * items go straight to the nodes, so their content is kept beforehand.
 */
#include "commands/MorvekFollowCmd.h"

#include <reze/MArgDatabase.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include <reze/MPlugArray.h>
#include <reze/MSelectionList.h>
#include <reze/MStringArray.h>
#include "commands/NodeProtocolPlugs.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/util/MorvekTypeIds.h"
#include "reze/util/NodeFinders.h"
#include "reze/util/NodeQueries.h"

namespace {

// One count that both nodes must share: asked with the count code, then matched by sending the
// node with fewer the add code once per missing item, with the item's index as change value.
struct CountMatch {
    int countCode;
    int addCode;
};
const CountMatch kCountMatches[] = {
    {MorvekCode::eGetNumTargets, MorvekCode::eAddExtraTarget},
    {MorvekCode::eGetNumMixTargets, MorvekCode::eCreateMixTarget},
    {MorvekCode::eGetNumGroups, MorvekCode::eAddGroup},
};
const int kCountChange = 100;
const int kLevelCountChange = 1234;
const int kActiveLevelChange = 11;

// A look-up that reports success but gives a null plug is turned into a failure, so callers need
// to test only the status.
MPlug findPlug(const MObject& node, const char* name, MStatus& st) {
    MPlug p = MFnDependencyNode(node).findPlug(name, &st);
    if (st && p.isNull()) st = MStatus::kFailure;
    return p;
}

// The node the command works on: named by the command argument, else found from the selection.
// Null (after the warning) when none is found or the name gives a node of another type.
MObject commandNode(const MArgDatabase& db, MStatus& st) {
    MString name;
    MSelectionList named;
    // A name that is absent, can't be added or matches several nodes falls through to the
    // selection search. A name that gives exactly one node of another type does not: it ends in
    // the last warning, so the command never turns to a different node than the one named.
    if (db.getCommandArgument(0, name) && named.add(name) && named.length() == 1) {
        MObject item;
        named.getDependNode(0, item);
        if (IsSculptNode(item)) {
            MGlobal::displayInfo(MString("MorvekFollowCmd ") + MFnDependencyNode(item).name());
            return item;
        }
    } else {
        MObject node, mesh;
        if (FindNodeAndMesh(node, mesh) || FindNodeAndMeshFromAE(node, mesh) ||
            FindNodeAndMeshFromComponents(node, mesh))
            return node;
        MGlobal::displayWarning("MorvekFollowCmd: can not find Morvek node.");
        st = MStatus::kFailure;
        return MObject();
    }
    MGlobal::displayWarning("MorvekFollowCmd: Morvek node not found or not specified.");
    st = MStatus::kFailure;
    return MObject();
}

}  // namespace

void* MorvekFollowCmd::creator() { return new MorvekFollowCmd; }

MSyntax MorvekFollowCmd::newSyntax() {
    MSyntax s;
    s.addArg(MSyntax::kString);
    s.addFlag("-c", "-connect", MSyntax::kString);
    s.addFlag("-d", "-disconnect");
    s.addFlag("-ca", "-candidates");
    s.addFlag("-p", "-parent");
    s.addFlag("-m", "-multiSculpt", MSyntax::kBoolean);
    s.addFlag("-nf", "-numfollowers");
    s.enableQuery(true);
    return s;
}

MStatus MorvekFollowCmd::doIt(const MArgList& args) {
    MStatus st;
    MArgDatabase db(syntax(), args, &st);
    if (!st) {
        MGlobal::displayError("MorvekFollowCmd: can not parse arguments.");
        return st;
    }
    m_undoable = !db.isQuery();
    const MObject node = commandNode(db, st);
    if (node.isNull()) return st;
    MPlug lead = findPlug(node, "lead", st);
    if (!st) {
        MGlobal::displayError("MorvekFollowCmd: can not find laed plug.");
        return st;
    }

    // Queries leave here, before any content is kept or any edit is queued.
    if (db.isQuery()) return query(db, node, lead);

    // One edit is made per call, tested in this order: with both -c and -d given, only the
    // connection is made.
    if (db.isFlagSet("-c")) {
        // A refused link returns success with nothing recorded: the commit below then does nothing.
        st = connectTo(db, node, lead);
        if (!st) return st;
    } else if (db.isFlagSet("-d")) {
        keepContent(node);
        disconnect(lead);
    } else if (db.isFlagSet("-m")) {
        bool on = false;
        MStatus found;
        MPlug multi = findPlug(node, "multiSculpt", found);
        if (db.getFlagArgument("-m", 0, on) && found) m_modifier.newPlugValueBool(multi, on);
    }
    return redoIt();
}

MStatus MorvekFollowCmd::connectTo(const MArgDatabase& db, const MObject& node, MPlug& lead) {
    MString name;
    if (!db.getFlagArgument("-c", 0, name)) {
        MGlobal::displayError("MorvekFollowCmd: can not get name of the node to connect.");
        return MStatus::kInvalidParameter;
    }
    MObject leader;
    if (!FindNodeByName(name, leader)) {
        MGlobal::displayError(MString("MorvekFollowCmd: can not find specified node: ") + name);
        return MStatus::kFailure;
    }
    // Naming the node itself is a quiet success with nothing queued.
    if (leader == node) return MStatus::kSuccess;
    if (!IsSculptNode(leader)) {
        MGlobal::displayError(MString("MorvekFollowCmd: can not find specified node: ") + name);
        return MStatus::kFailure;
    }
    MStatus st;
    MPlug followers = findPlug(leader, "followers", st);
    if (!st) {
        MGlobal::displayError("MorvekFollowCmd: can not find followers plug.");
        return st;
    }
    // A leader that already follows the node would close a ring, around which every operation a
    // leader repeats on its followers would travel without end.
    if (IsInLeadChain(leader, node)) {
        // Say B follows A and the command is run on A with -connect B. Then B is the leader and A
        // the node, A is found in B's lead chain, and the link is refused.
        MGlobal::displayError(MString("MorvekFollowCmd: ") + name + " already follows " +
                              MFnDependencyNode(node).name() + ".");
        return MStatus::kFailure;
    }

    NodeProtocolPlugs ask[2];   // the leader first, then the node
    if (!ask[0].find(leader, "execute0") || !ask[1].find(node, "execute0")) return MStatus::kFailure;
    // The node with fewer targets, mix targets or groups gets more; undo takes them back.
    keepContent(leader);
    // Both contents must be kept before the add codes below are sent, because those do not pass
    // through m_modifier and its undo would not cover them.
    keepContent(node);

    // Level counts and active levels are compared, not evened out, so both tests come before
    // anything is added. A mismatch leaves the targets, mix targets and groups of both nodes as
    // they were.
    if (ask[0].ask(MorvekCode::eGetNumLevels, kLevelCountChange) !=
        ask[1].ask(MorvekCode::eGetNumLevels, kLevelCountChange)) {
        MGlobal::displayWarning("Morvek: can't follow, numbers of sudivsion levels do not match.");
        return MStatus::kSuccess;
    }
    if (ask[0].ask(MorvekCode::eGetActiveLevel, kActiveLevelChange) !=
        ask[1].ask(MorvekCode::eGetActiveLevel, kActiveLevelChange)) {
        MGlobal::displayWarning("Morvek: can't follow, different subdivion levels are selected.");
        return MStatus::kSuccess;
    }
    for (const CountMatch& m : kCountMatches) {
        const int leaderCount = ask[0].ask(m.countCode, kCountChange);
        const int nodeCount = ask[1].ask(m.countCode, kCountChange);
        // Either side may be the one that grows. With 5 targets on the leader and 3 on the node,
        // the node is sent the add code with 3 and then 4; with 2 and 4, the leader is sent it
        // with 2 and 3. Equal counts send nothing.
        NodeProtocolPlugs& fewer = leaderCount < nodeCount ? ask[0] : ask[1];
        const int from = leaderCount < nodeCount ? leaderCount : nodeCount;
        const int to = leaderCount < nodeCount ? nodeCount : leaderCount;
        for (int i = from; i < to; ++i) fewer.send(m.addCode, i);
    }

    // The link is queued last, after the counts have been matched; the leader's plug is the source
    // and the node's the destination.
    st = m_modifier.connect(followers, lead);
    if (!st) {
        MGlobal::displayError("MorvekFollowCmd: can not connect lead.");
        return st;
    }
    return MStatus::kSuccess;
}

void MorvekFollowCmd::disconnect(MPlug& lead) {
    if (!lead.isConnected()) return;
    MPlugArray sources;
    // The flags ask for the plugs feeding lead, not those it feeds. The break is only queued here
    // and is carried out by redoIt in doIt.
    if (lead.connectedTo(sources, true, false) && sources.length() == 1) m_modifier.disconnect(sources[0], lead);
}

MStatus MorvekFollowCmd::query(const MArgDatabase& db, const MObject& node, MPlug& lead) {
    // The first flag that matches gives the answer, in the order -p, -ca, -m, -nf. Without a
    // leader, -p answers an empty string.
    if (db.isFlagSet("-p")) {
        MString parent;
        MPlug source;
        if (lead.isConnected() && GetSingleSource(lead, source)) parent = MFnDependencyNode(source.node()).name();
        setResult(parent);
    } else if (db.isFlagSet("-ca")) {
        MObjectArray nodes;
        EnumNodesOfType(MorvekTypeIds::kSculptNode, nodes);
        for (unsigned int i = 0; i < nodes.length(); ++i)
            if (nodes[i] == node) {
                // The node can't follow itself, so it is taken out of its own candidates; leaving
                // the loop at once avoids indexing on after the removal.
                nodes.remove(i);
                break;
            }
        // Nodes that already follow this one are dropped, by the same ring test as connectTo.
        // Going backwards keeps the untested indices valid: removing entry 2 of 5 shifts only
        // entries 3 and 4, which were already tested. Levels are not compared here, so connectTo
        // can still refuse a listed name.
        for (int i = static_cast<int>(nodes.length()) - 1; i >= 0; --i)
            if (IsInLeadChain(nodes[i], node)) nodes.remove(static_cast<unsigned int>(i));
        MStringArray names;
        for (unsigned int i = 0; i < nodes.length(); ++i) names.append(MFnDependencyNode(nodes[i]).name());
        setResult(names);
    } else if (db.isFlagSet("-m")) {
        bool on = false;
        MStatus st;
        MPlug multi = findPlug(node, "multiSculpt", st);
        // Without the plug the answer stays false.
        if (st) multi.getValue(on);
        setResult(on);
    } else if (db.isFlagSet("-nf")) {
        MStatus st;
        MPlug followers = findPlug(node, "followers", st);
        MPlugArray fed;
        // The flags ask for the plugs fed by followers, so direct followers are counted but not
        // the followers of those. An unconnected plug leaves the array empty and the answer 0.
        if (st && followers.isConnected()) followers.connectedTo(fed, false, true);
        setResult(static_cast<int>(fed.length()));
    }
    return MStatus::kSuccess;
}
