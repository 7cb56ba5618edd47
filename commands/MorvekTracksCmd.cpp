/*
 * Maps the track flags to numbered operations of the sculpt node, with integers passing through
 * param0, numbers through param1 and names through param2. Queries and -reconnect talk to the node
 * itself, while adding, deleting, activating and enabling go to the top of its lead chain, which
 * the Top helper resolves. After a track is added or deleted, the node's own curves are cleared
 * and written again. Most flags end in redoIt, which serves the modifier that reconnect fills.
 */
#include "commands/MorvekTracksCmd.h"

#include <reze/M3dView.h>
#include <reze/MGlobal.h>
#include <reze/MSelectionList.h>
#include "commands/NodeProtocol.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "reze/util/NodeQueries.h"
#include "reze/binding/MelQuoted.h"

namespace {

const CommandTexts kTexts = {
    "MorvekTracksCmd: select Morvek to display AE correctly.",
    {
        "MorvekTracksCmd: can not find commnad plug\n",
        "MorvekTracksCmd: can not find execute plug\n",
        "MorvekTracksCmd: can not find execute0 plug\n",
        "MorvekTracksCmd: can not find param0 plug\n",
    },
    "MorvekTracksCmd: can not parse arguments\n",
};

// Refused by -deltrack and by renaming, but passed on to the node by -activate and -enable.
const int kMasterTrack = -1;
// -reconnect's index that means the track whose index "param0" holds.
const int kTrackInParam0 = -2;

// Codes of the sculpt node.
enum {
    // These numbers are the node's side of the protocol and must match the operations it runs.
    eGetNumTracks = 35,
    eGetTrack = 36,
    eGetTrackType = 37,
    eRenameTrack = 38,
    eAddTracks = 39,
    eDeleteTrack = 40,
    eSetActiveTrack = 41,
    eGetTrackSwitches = 42,
    eEnableTrack = 43,
    eIsTrackEnabled = 44,
    eClearTrackKeys = 211,
    eCreateTrackCurves = 212,
    eApplyAnimState = 246,
};

// The top of the node's lead chain, or the node itself.
struct Top {
    // Starts as the node's own plugs and is pointed at the lead's when there is one. found turns
    // false only when a lead exists but its plugs can't be had; callers then skip the send, so the
    // change is not applied to a follower alone.
    ProtocolPlugs plugs;
    bool isLead = false;
    bool found = true;
    Top(const MObject& node, const ProtocolPlugs& own) : plugs(own) {
        MObject lead;
        if (FindLeadNode(node, lead)) {
            isLead = true;
            found = plugs.find(lead);
        }
    }
    // The node runs some codes from "execute", a lead from "execute0".
    MPlug& trigger() { return isLead ? plugs.execute0 : plugs.execute; }
};

// The key lists written into the curves again after the tracks changed.
void rewriteTrackCurves(ProtocolPlugs& p) {
    // Clearing comes first: in the other order it would wipe the keys just written. Both go to the
    // node's own execute plug, also when the track change itself went to a lead.
    p.send(eClearTrackKeys, p.execute, 1003);
    p.send(eCreateTrackCurves, p.execute, 1004);
}

}  // namespace

void* MorvekTracksCmd::creator() { return new MorvekTracksCmd; }

MSyntax MorvekTracksCmd::newSyntax() {
    MSyntax s;
    s.addFlag("-nt", "-newtrack", MSyntax::kUnsigned);
    // Signed so that -2, the request to take the index from param0, can be passed.
    s.addFlag("-rc", "-reconnect", MSyntax::kLong);
    // Signed, so that the master track's -1 reaches the command and is refused there.
    s.addFlag("-dt", "-deltrack", MSyntax::kLong);
    s.addFlag("-ac", "-activate", MSyntax::kLong);
    s.addFlag("-en", "-enable", MSyntax::kLong, MSyntax::kBoolean);
    s.addFlag("-nm", "-name", MSyntax::kLong, MSyntax::kString);
    s.addFlag("-tl", "-total");
    s.addFlag("-ti", "-timeline");
    s.addFlag("-tp", "-type", MSyntax::kUnsigned);
    // The track index of these queries is their first argument.
    for (const char* flag : {"-en", "-nm", "-tp"}) s.makeFlagQueryWithFullArgs(flag, true);
    s.enableQuery();
    return s;
}

// Answers one flag per call, the first match in the order below. Each branch sends its code and
// then reads the plug that carries the answer: param0 for counts, types and the active track,
// param2 for names, param1 for the enabled state.
MStatus MorvekTracksCmd::query(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p) {
    MStatus st;
    int index = 0;
    if (db.isFlagSet("-tl")) {
        p.send(eGetNumTracks, p.execute0, 9);
        setResult(p.param0.asInt());
    } else if (db.isFlagSet("-tp")) {
        unsigned int track = 0;
        db.getFlagArgument("-tp", 0, track);
        p.param0.setValue(static_cast<int>(track));
        p.send(eGetTrackType, p.execute0, 333);
        setResult(p.param0.asInt());
    } else if (db.isFlagSet("-nm")) {
        db.getFlagArgument("-nm", 0, index);
        p.param0.setValue(index);
        p.send(eGetTrack, p.execute0, 3);
        MPlug param2 = FindNodePlug(fn, "param2", "MorvekTracksCmd: can not find param2 plug\n", st);
        if (!st) return st;
        setResult(param2.asString());
    } else if (db.isFlagSet("-ac")) {
        // Here the constant is an operand for the node, not the marker that reconnect resolves;
        // the answer is read from the same plug after the send.
        p.param0.setValue(kTrackInParam0);
        p.send(eGetTrackSwitches, p.execute0, 8);
        setResult(p.param0.asInt());
    } else if (db.isFlagSet("-en")) {
        db.getFlagArgument("-en", 0, index);
        p.param0.setValue(index);
        p.send(eIsTrackEnabled, p.execute0, 40);
        MPlug param1 = FindNodePlug(fn, "param1", "MorvekTracksCmd: can not find param1 plug\n", st);
        if (!st) return st;
        // The state is held as a number, matching the 1.0 or 0.0 that the edit form writes;
        // anything but zero counts as enabled.
        setResult(param1.asDouble() != 0.0);
    }
    return MStatus::kSuccess;
}

MStatus MorvekTracksCmd::reconnect(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p) {
    int index = 0;
    db.getFlagArgument("-rc", 0, index);
    // Must be read before the track count is asked for below, since that answer lands in the same
    // plug. If param0 holds 3, -2 becomes 3; when the count then puts 5 there, 3 is still the
    // index and passes the range test.
    if (index == kTrackInParam0) index = p.param0.asInt();
    MStatus st;
    MPlug tracks = FindNodePlug(fn, "subTracks", "MorvekTracksCmd: can not find tracks plug.", st);
    if (!st) return st;
    // Element i belongs to track i: past the node's own tracks (a follower holds fewer than its
    // lead) a curve would drive no track, so there is no element to give one.
    p.send(eGetNumTracks, p.execute0, 9);
    // With 4 tracks, indices 0 to 3 pass. The lower bound also keeps a negative index from
    // becoming a huge unsigned one in the cast below.
    const bool held = index >= 0 && index < p.param0.asInt();
    MPlug element = held ? tracks.elementByLogicalIndex(static_cast<unsigned int>(index), &st) : MPlug();
    if (!st || element.isNull()) {
        MGlobal::displayError("MorvekTracksCmd: can not find specified sub track plug.");
        // An index out of range leaves st at success from the plug lookup, so it is turned into a
        // failure here; a real lookup error is returned as it is.
        return st ? MStatus(MStatus::kFailure) : st;
    }
    // A curve that drives the element already is the track's: nothing to do, nothing to say.
    if (!MorvekReconnectCurve(fn.object(), element, false, &m_modifier, "MorvekTracksCmd: "))
        MGlobal::displayError("MorvekTracksCmd: can not create animation node for sub track.");
    return MStatus::kSuccess;
}

MStatus MorvekTracksCmd::doIt(const MArgList& args) {
    MObject node;
    ProtocolPlugs p;
    MArgDatabase db;
    MStatus st;
    if (!StartCommand(kTexts, syntax(), args, node, p, db, st)) return st;
    m_undoable = !db.isQuery();
    // The track list changes at the top of the node's lead chain, which hands the change on.
    if (m_undoable) {
        const bool throughLink = db.isFlagSet("-nt") || db.isFlagSet("-dt") || db.isFlagSet("-ac") || db.isFlagSet("-en");
        // Flags that act through the lead chain keep the link, the others keep this node's
        // content; either happens before the first send, while the old state is still there.
        if (throughLink) keepLink(node);
        else keepContent(node);
    }
    MFnDependencyNode fn(node);
    if (db.isQuery()) return query(db, fn, p);

    int index = 0;
    if (db.isFlagSet("-nm")) {
        db.getFlagArgument("-nm", 0, index);
        if (index == kMasterTrack) {
            MGlobal::displayWarning("MorvekTracksCmd: you can not change name of master track\n");
            // The refusal is a warning with a success status, so a calling script goes on.
            return MStatus::kSuccess;
        }
        MString name;
        db.getFlagArgument("-nm", 1, name);
        MPlug param2 = FindNodePlug(fn, "param2", "MorvekTracksCmd: can not find param2 plug\n", st);
        if (!st) return st;
        p.param0.setValue(index);
        param2.setValue(name);
        p.send(eRenameTrack, p.execute0, 23);
        return MStatus::kSuccess;
    }
    if (db.isFlagSet("-nt")) {
        unsigned int type = 0;
        db.getFlagArgument("-nt", 0, type);
        Top top(node, p);
        if (top.found) {
            top.plugs.param0.setValue(static_cast<int>(type));
            top.plugs.send(eAddTracks, top.plugs.execute0, 110);
        }
        // Runs even when the lead's plugs were not found, as it rewrites this node's curves from
        // the lists the node holds.
        rewriteTrackCurves(p);
    } else if (db.isFlagSet("-rc")) {
        st = reconnect(db, fn, p);
        if (!st) return st;
    } else if (db.isFlagSet("-dt")) {
        int track = 0;
        db.getFlagArgument("-dt", 0, track);
        if (track == kMasterTrack) {
            MGlobal::displayWarning("MorvekTracksCmd: you can not delete master track\n");
            return MStatus::kSuccess;
        }
        Top top(node, p);
        if (top.found) {
            top.plugs.param0.setValue(track);
            // Deleting and enabling need the trigger that fits the kind of node; adding and
            // activating use execute0 on both.
            top.plugs.send(eDeleteTrack, top.trigger(), 333);
        }
        rewriteTrackCurves(p);
    } else if (db.isFlagSet("-ac")) {
        db.getFlagArgument("-ac", 0, index);
        Top top(node, p);
        if (top.found) {
            top.plugs.param0.setValue(index);
            top.plugs.send(eSetActiveTrack, top.plugs.execute0, 220);
        }
        MGlobal::executeCommand("MorvekMixKeysUpdate", false, false);
    } else if (db.isFlagSet("-ti")) {
        MSelectionList active;
        MGlobal::getActiveSelectionList(active);
        // A node that is already selected keeps its place; otherwise it is added at the front,
        // with its name quoted for MEL.
        if (!active.hasItem(node))
            MGlobal::executeCommand(MString("select -addFirst ") + MelQuoted(fn.name()), false, false);
    } else if (db.isFlagSet("-en")) {
        bool on = false;
        db.getFlagArgument("-en", 0, index);
        db.getFlagArgument("-en", 1, on);
        MPlug param1 = FindNodePlug(fn, "param1", "MorvekTracksCmd: can not find param1 plug\n", st);
        if (!st) return st;
        Top top(node, p);
        if (top.found) {
            top.plugs.param0.setValue(index);
            // The value must go into param1 of the node that receives the code. The node's own
            // param1, found above, is the wrong plug when a lead takes the change, so it is looked
            // up again through the owner of the resolved param0.
            MFnDependencyNode(top.plugs.param0.node()).findPlug("param1").setValue(on ? 1.0f : 0.0f);
            top.plugs.send(eEnableTrack, top.trigger(), 454);
        }
        // Without a lead the change was made on this node, so its animation state is applied and
        // the view redrawn here; with a lead neither is done from this command.
        if (!top.isLead) {
            p.send(eApplyAnimState, p.execute0, 235);
            M3dView::active3dView().refresh(true, true);
        }
    }
    return redoIt();
}
