// MorvekGroups: the flag table, the queries, the actions, and the graph edits (-reconnect, -delete,
// the tool commands, the curves the query of the curves to show makes) that go through the
// command's modifier.
#include "commands/CommandFlags.h"
#include "tools/MorvekGroupsCmd.h"

#include <cstdio>
#include <vector>
#include <reze/M3dView.h>
#include <reze/MAnimControl.h>
#include <reze/MArgDatabase.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include <reze/MStringArray.h>
#include "commands/NodeProtocol.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "nodes/sculpt/MorvekGroupRecorder.h"
#include "reze/util/NodeQueries.h"

using namespace MorvekCode;

namespace {

// The node's group table holds at most this many groups.
const int kMaxGroups = 40;
const int kMemberSlots = 4;
// -reconnect's group that means every group.
const int kAllGroups = -1;

const char* const kMissingPlug[4] = {
    "MorvekGroupsCmd: can not find commnad plug\n",
    "MorvekGroupsCmd: can not find execute plug\n",
    "MorvekGroupsCmd: can not find execute0 plug\n",
    "MorvekGroupsCmd: can not find param0 plug\n",
};
const char* const kMissingParam2 = "MorvekGroupsCmd: can not find param2 plug\n";

struct Flag {
    const char* shortName;
    const char* longName;
    MSyntax::MArgType args[4];
};
const MSyntax::MArgType U = MSyntax::kUnsigned, L = MSyntax::kLong, S = MSyntax::kString, D = MSyntax::kDouble,
                        N = MSyntax::kNoArg;
const Flag kFlags[] = {
    {"-to", "-total", {N, N, N, N}},         {"-ng", "-newgroup", {N, N, N, N}},
    {"-cn", "-clone", {U, N, N, N}},         {"-dg", "-delete", {U, N, N, N}},
    {"-lo", "-load", {U, U, N, N}},          {"-da", "-delta", {U, U, N, N}},
    {"-nm", "-name", {U, S, N, N}},          {"-img", "-image", {U, U, N, N}},
    {"-mim", "-markedImage", {U, U, N, N}},  {"-iv", "-invalidate", {U, U, N, N}},
    {"-imn", "-imgname", {U, U, N, N}},      {"-bd", "-blend", {U, N, N, N}},
    {"-rec", "-record", {U, N, N, N}},       {"-dk", "-delkeys", {U, N, N, N}},
    {"-hk", "-haskeys", {U, N, N, N}},       {"-fe", "-fulleval", {U, N, N, N}},
    {"-rc", "-reconnect", {L, N, N, N}},     {"-nn", "-nodename", {N, N, N, N}},
    {"-z", "-iszero", {U, U, N, N}},         {"-bk", "-backrgb", {U, D, D, D}},
    {"-br", "-backr", {U, N, N, N}},         {"-bg", "-backg", {U, N, N, N}},
    {"-bb", "-backb", {U, N, N, N}},         {"-cl", "-clear", {U, N, N, N}},
    {"-ao", "-animOn", {U, N, N, N}},        {"-as", "-anim2show", {N, N, N, N}},
    {"-bl", "-blur", {U, U, N, N}},          {"-jd", "-jointDelay", {U, U, N, N}},
    {"-jo", "-jointsOn", {U, N, N, N}},      {"-je", "-jointsEn", {N, N, N, N}},
};
static_assert(sizeof kFlags / sizeof kFlags[0] == 30, "one row per flag");

void runMel(const char* mel) { MGlobal::executeCommand(mel, false, false); }

}  // namespace

struct MorvekGroupsCmd::Call {
    // The node's content is kept for the command's undo.
    bool kept = false;
    MArgDatabase db;
    MObject node;
    MFnDependencyNode fn;
    ProtocolPlugs p;
    MPlug param1;

    // Argument i of the flag as an integer (unsigned arguments are read as 32-bit integers).
    int arg(const char* flag, unsigned int i = 0) const {
        int v = 0;
        db.getFlagArgument(flag, i, v);
        return v;
    }
    // "param0" = the flag's first argument; with `member`, "param1" = its second, as a float.
    void operands(const char* flag, bool member = false) {
        p.param0.setValue(arg(flag));
        if (member) param1.setValue(static_cast<float>(arg(flag, 1)));
    }
    int ask(int code, MPlug& trigger, int value) {
        p.send(code, trigger, value);
        return p.param0.asInt();
    }
    MPlug param2(MStatus& st, const char* missing = kMissingParam2) {
        return FindNodePlug(fn, "param2", missing, st);
    }
    // The protocol plugs of the top of the node's lead chain, the node's own without a lead. The
    // group table of a link changes there and the top passes the change on to its followers, so
    // that every node of the link holds the same groups at the same indices. False when a lead's
    // plugs cannot be found.
    bool top(ProtocolPlugs& out) const {
        MObject lead;
        if (!FindLeadNode(node, lead)) {
            out = p;
            return true;
        }
        return out.find(lead);
    }
};

MorvekGroupsCmd::~MorvekGroupsCmd() {}

void* MorvekGroupsCmd::creator() { return new MorvekGroupsCmd; }

MSyntax MorvekGroupsCmd::newSyntax() {
    MSyntax s;
    for (const Flag& f : kFlags) {
        s.addFlag(f.shortName, f.longName, f.args[0], f.args[1], f.args[2], f.args[3]);
        // A query reads what it is given of the arguments (the group only, or nothing).
        if (f.args[0] != N) s.makeFlagQueryWithFullArgs(f.shortName, true);
    }
    s.enableQuery();
    return s;
}

MStatus MorvekGroupsCmd::doIt(const MArgList& args) {
    Call c;
    if (!FindCommandNode(c.node)) {
        MGlobal::displayWarning("MorvekGroupsCmd: select Morvek to display AE correctly.");
        return MStatus::kFailure;
    }
    c.fn.setObject(c.node);
    MStatus st = c.p.find(c.fn, kMissingPlug);
    if (!st) return st;
    c.param1 = FindNodePlug(c.fn, "param1", "MorvekGroupsCmd: can not find param1 plug\n", st);
    if (!st) return st;
    c.db = MArgDatabase(syntax(), args, &st);
    if (!st) {
        MGlobal::displayError("MorvekGroupsCmd: can not parse arguments\n");
        return st;
    }
    for (const Flag& f : kFlags) {
        unsigned int fit = 0;
        while (fit < 4 && f.args[fit] == U) ++fit;
        if (!IntArgsFit(c.db, "MorvekGroupsCmd", f.shortName, fit)) return MStatus::kInvalidParameter;
        for (unsigned int k = 0; k < 4; ++k)
            if (f.args[k] == D && !FiniteArg(c.db, "MorvekGroupsCmd", f.shortName, k)) return MStatus::kInvalidParameter;
    }
    m_undoable = !c.db.isQuery();
    c.kept = m_undoable && keepContent(c.node);
    if (c.db.isQuery()) return query(c);
    st = action(c);
    if (!st) return st;
    st = m_modifier.doIt();
    m_fillSent.reset();
    return st;
}

MStatus MorvekGroupsCmd::undoIt() {
    if (m_records) {
        // A recording left running would go on keying, and its first tick moves the time.
        MorvekGroupRecorder& recorder = GetGroupRecorder();
        if (recorder.recording) MorvekGroupTimerStop(&recorder);
        m_timeLeft = MAnimControl::currentTime();
    }
    const MStatus st = MorvekModifierCmd::undoIt();
    if (m_records) {
        MAnimControl::setCurrentTime(m_timeBefore);
        m_recordUndone = true;
    }
    return st;
}

MStatus MorvekGroupsCmd::redoIt() {
    const MStatus st = MorvekModifierCmd::redoIt();
    if (m_records && m_recordUndone) {
        MAnimControl::setCurrentTime(m_timeLeft);
        m_recordUndone = false;
    }
    return st;
}

MStatus MorvekGroupsCmd::query(Call& c) {
    const MArgDatabase& db = c.db;
    ProtocolPlugs& p = c.p;
    MStatus st;
    if (db.isFlagSet("-nn")) {
        setResult(c.fn.name());
    } else if (db.isFlagSet("-z")) {
        // The one request that writes its code before its operands.
        p.commnad.setValue(static_cast<int>(eIsGroupTargetEmpty));
        c.operands("-z", true);
        // A group or member outside the table fails the trigger write after the node's message.
        st = p.execute0.setValue(222);
        if (!st) return st;
        setResult(p.param0.asInt());
    } else if (db.isFlagSet("-ao")) {
        MPlug on = c.fn.findPlug("groupAnimOn", true, &st);
        if (!st || on.isNull()) {
            MGlobal::displayError("MorvekPoseCmd: can not find groupAnimOn plug.");
            return MStatus::kFailure;
        }
        setResult(on.asInt());
    } else if (db.isFlagSet("-to")) {
        setResult(c.ask(eGetNumGroups, p.execute0, 9));
    } else if (db.isFlagSet("-nm")) {
        MPlug param2 = c.param2(st, "MorvekGroupssCmd: can not find param2 plug\n");
        if (!st) return st;
        c.operands("-nm");
        p.send(eGetGroupName, p.execute0, 3);
        setResult(param2.asString());
    } else if (db.isFlagSet("-imn")) {
        MPlug param2 = c.param2(st);
        if (!st) return st;
        c.operands("-imn", true);
        p.send(eGetGroupTargetName, p.execute0, 8);
        setResult(param2.asString());
    } else if (db.isFlagSet("-hk")) {
        c.operands("-hk");
        setResult(c.ask(eGroupHasKeys, p.execute0, 85));
    } else if (db.isFlagSet("-fe")) {
        setResult(c.ask(eGetFullRecEval, p.execute0, 86) != 0);
    } else if (db.isFlagSet("-br") || db.isFlagSet("-bg") || db.isFlagSet("-bb")) {
        const bool r = db.isFlagSet("-br"), g = db.isFlagSet("-bg");
        c.operands(r ? "-br" : g ? "-bg" : "-bb");
        p.send(r ? eGetGroupColorR : g ? eGetGroupColorG : eGetGroupColorB, p.execute0, r ? 70 : g ? 71 : 72);
        setResult(c.param1.asDouble());
    } else if (db.isFlagSet("-as")) {
        return curvesToShow(c);
    } else if (db.isFlagSet("-bl")) {
        c.operands("-bl");
        setResult(c.ask(eGetGroupBlur, p.execute0, 9999));
    } else if (db.isFlagSet("-jd")) {
        c.operands("-jd");
        setResult(c.ask(eGetGroupJointDelay, p.execute0, 99999));
    } else if (db.isFlagSet("-jo")) {
        MPlug on = c.fn.findPlug("groupsJointsOn", true, &st);
        if (!st || on.isNull()) {
            MGlobal::displayError("MorvekPoseCmd: can not find GroupsJointsOn plug.");
            return MStatus::kFailure;
        }
        setResult(on.asInt() != 0 ? 1 : 0);
    } else if (db.isFlagSet("-je")) {
        setResult(c.ask(eGetGroupsActive, p.execute0, 1004));
    }
    return MStatus::kSuccess;
}

MStatus MorvekGroupsCmd::curvesToShow(Call& c) {
    MStringArray names;
    if (!c.fn.findPlug("groupsActive").asBool()) {
        setResult(names);
        return MStatus::kSuccess;
    }
    const int n = c.ask(eGetNumGroups, c.p.execute0, 99);
    MStatus st;
    MPlug tracks = c.fn.findPlug("groupTracks", true, &st);
    if (!st || tracks.isNull()) {
        MGlobal::displayError("MorvekGroupCmd: can not find groupTracks plug.");
        return MStatus::kFailure;
    }
    // Element i belongs to group i, whatever other elements the array holds. A group whose element
    // is missing gets its curve, holding the keys the group plays, through the command's modifier:
    // the query then takes an undo entry, whose undo deletes exactly the curves it made.
    for (int i = 0; i < n; ++i) {
        MPlug element = MorvekExistingElement(tracks, i);
        if (element.isNull()) {
            element = tracks.elementByLogicalIndex(static_cast<unsigned int>(i), &st);
            if (!st || element.isNull()) {
                MGlobal::displayError("MorvekGroupsCmd: can not find specified group track plug.");
                return MStatus::kFailure;
            }
            if (!MorvekReconnectCurve(c.node, element, true, &m_modifier, "MorvekGroupsCmd: ")) {
                MGlobal::displayError("MorvekGroupsCmd: can not create animation node for group track\n");
                continue;
            }
            m_undoable = true;
        }
        MPlugArray sources;
        element.connectedTo(sources, true, false);
        if (sources.length() > 0 && !sources[0].isNull()) names.append(MFnDependencyNode(sources[0].node()).name());
    }
    // The curves are made and connected already: the step marks them done, for its undo to find.
    if (m_undoable) m_modifier.doIt();
    setResult(names);
    return MStatus::kSuccess;
}

MStatus MorvekGroupsCmd::action(Call& c) {
    const MArgDatabase& db = c.db;
    ProtocolPlugs& p = c.p;
    MStatus st;
    if (db.isFlagSet("-nm")) {
        MPlug param2 = c.param2(st);
        if (!st) return st;
        MString name;
        db.getFlagArgument("-nm", 1, name);
        c.operands("-nm");
        param2.setValue(name);
        p.send(eSetGroupName, p.execute0, 4);
    } else if (db.isFlagSet("-ao")) {
        unsigned int on = 0;
        if (!db.getFlagArgument("-ao", 0, on)) {
            MGlobal::displayError("MorvekPoseCmd: can not get  animOn argument.");
            return MStatus::kFailure;
        }
        MPlug animOn = c.fn.findPlug("groupAnimOn", true, &st);
        if (!st || animOn.isNull()) {
            MGlobal::displayError("MorvekPoseCmd: can not find groupAnimOn plug.");
            return MStatus::kFailure;
        }
        animOn.setValue(static_cast<int>(on));
        p.send(eApplyAnimState, p.execute0, 235);
        M3dView::active3dView().refresh(true, true);
    } else if (db.isFlagSet("-ng")) {
        if (c.ask(eGetNumGroups, p.execute0, 7) >= kMaxGroups) {
            MGlobal::displayError("MorvekGroupsCmd: can not add any more groups\n");
        } else {
            ProtocolPlugs top;
            keepLink(c.node);
            if (c.top(top)) top.send(eAddGroup, top.execute0, 343);
            runMel("UpdateCurrentAE");
        }
    } else if (db.isFlagSet("-cn")) {
        ProtocolPlugs top;
        keepLink(c.node);
        if (c.top(top)) {
            top.param0.setValue(c.arg("-cn"));
            top.send(eCloneGroup, top.execute0, 343);
        }
        runMel("UpdateCurrentAE");
    } else if (db.isFlagSet("-rc")) {
        return reconnect(c, c.arg("-rc"));
    } else if (db.isFlagSet("-dg")) {
        return deleteGroup(c, c.arg("-dg"));
    } else if (db.isFlagSet("-lo")) {
        c.operands("-lo", true);
        sayNoUndoInSession(c.node, c.kept, "MorvekGroups -lo: the group member stored from the work area");
        p.send(eCreateGroupTarget, p.execute0, 11);
    } else if (db.isFlagSet("-da")) {
        c.operands("-da", true);
        // The member replaces the work area.
        keepWorkBeforeFill(c.node, "the load", c.kept);
        p.send(eLoadGroupTarget, p.execute, 12);
    } else if (db.isFlagSet("-img")) {
        c.operands("-img", true);
        p.send(eUpdateGroupSwatch, p.execute0, 13);
    } else if (db.isFlagSet("-mim")) {
        c.operands("-mim", true);
        p.send(eWriteGroupSwatch, p.execute0, 14);
    } else if (db.isFlagSet("-iv")) {
        c.operands("-iv", true);
        p.send(eClearGroupTargetFlag, p.execute0, 14);
    } else if (db.isFlagSet("-bd")) {
        toolCommand(" MorvekGroupContext -edit -groupblend ", c.arg("-bd"));
    } else if (db.isFlagSet("-rec")) {
        // The recording blends into the work area of the node and of every follower: the content
        // of each is kept, so that this command's undo brings back the strokes it replaces on all.
        // The tool command runs with the command's graph edits, at its end.
        MObjectArray reached;
        MorvekNodeAndFollowers(c.node, reached);
        bool kept = c.kept;
        for (unsigned int i = 1; i < reached.length(); ++i) kept = keepContent(reached[i]) && kept;
        m_fillSent.emplace(kept);
        fillKeptInEdits(kept);
        m_records = true;
        m_timeBefore = MAnimControl::currentTime();
        toolCommand(" MorvekGroupContext -edit -groupanim ", c.arg("-rec"));
    } else if (db.isFlagSet("-fe")) {
        c.operands("-fe");
        p.send(eSetFullRecEval, p.execute, 13);
    } else if (db.isFlagSet("-dk")) {
        c.operands("-dk");
        p.send(eClearGroupKeys, p.execute, 14);
        runMel("MorvekUpdateGrpButtons");
    } else if (db.isFlagSet("-bk")) {
        c.operands("-bk");
        const int codes[3] = {eSetGroupColorR, eSetGroupColorG, eSetGroupColorB};
        for (unsigned int i = 0; i < 3; ++i) {
            double channel = 0.0;
            db.getFlagArgument("-bk", i + 1, channel);
            c.param1.setValue(static_cast<float>(channel));
            p.send(codes[i], p.execute0, static_cast<int>(i) + 1);
        }
        for (int m = 0; m < kMemberSlots; ++m) {
            c.param1.setValue(static_cast<float>(m));
            p.send(eUpdateGroupSwatch, p.execute0, 4 + m);
        }
        runMel("MorvekUpdateGrpSwatches");
    } else if (db.isFlagSet("-cl")) {
        c.operands("-cl");
        p.send(eClearGroup, p.execute0, 1001);
    } else if (db.isFlagSet("-bl")) {
        c.operands("-bl");
        c.param1.setValue(c.arg("-bl", 1));
        p.send(eSetGroupBlur, p.execute, 88888);
    } else if (db.isFlagSet("-jd")) {
        c.operands("-jd");
        c.param1.setValue(c.arg("-jd", 1));
        p.send(eSetGroupJointDelay, p.execute, 888888);
        p.send(ePreRenderFrame, p.execute, 100);
    } else if (db.isFlagSet("-jo")) {
        bool on = false;
        if (!db.getFlagArgument("-jo", 0, on)) {
            MGlobal::displayError("MorvekPoseCmd: can not get jointsOn argument.");
            return MStatus::kFailure;
        }
        MPlug jointsOn = c.fn.findPlug("groupsJointsOn", true, &st);
        if (!st || jointsOn.isNull()) {
            MGlobal::displayError("MorvekPoseCmd: can not find GroupsJointsOn plug.");
            return MStatus::kFailure;
        }
        jointsOn.setValue(on);
    }
    return MStatus::kSuccess;
}

MStatus MorvekGroupsCmd::reconnect(Call& c, int group) {
    MStatus st;
    MPlug tracks = c.fn.findPlug("groupTracks", true, &st);
    if (!st || tracks.isNull()) {
        MGlobal::displayError("MorvekGroupCmd: can not find group tracks plug\n");
        return MStatus::kFailure;
    }
    // Element j belongs to group j: past the node's own groups a curve would drive no group, so
    // there is no element to give one.
    const int groups = c.ask(eGetNumGroups, c.p.execute, 7);
    int first = group, last = group;
    if (group == kAllGroups) {
        first = 0;
        last = groups - 1;
    }
    for (int j = first; j <= last; ++j) {
        MPlug element = j >= 0 && j < groups ? tracks.elementByLogicalIndex(static_cast<unsigned int>(j), &st) : MPlug();
        if (!st || element.isNull()) {
            MGlobal::displayError("MorvekGroupsCmd: can not find specified group track plug\n");
            return MStatus::kFailure;
        }
        // A curve that drives the element already is the group's: nothing to do, nothing to say.
        if (!MorvekReconnectCurve(c.node, element, true, &m_modifier, "MorvekGroupsCmd: "))
            MGlobal::displayError("MorvekGroupsCmd: can not create animation node for group track\n");
    }
    return MStatus::kSuccess;
}

MStatus MorvekGroupsCmd::deleteGroup(Call& c, int group) {
    // The group goes from every node of the link: the top removes it and passes the removal on,
    // and each node's later curves move down one element with their groups, in edits kept for
    // this command's undo.
    ProtocolPlugs top;
    keepLink(c.node);
    if (c.top(top)) {
        const MorvekEntryReferrers::EditsKept edits = keepReferrerEdits();
        top.param0.setValue(group);
        top.send(eRemoveGroup, top.execute, 3);
    }
    runMel("UpdateCurrentAE");
    return MStatus::kSuccess;
}

void MorvekGroupsCmd::toolCommand(const char* edit, int group) {
    int exists = 0;
    MGlobal::executeCommand("MorvekGroupContext -exists MorvekGroupContext1", exists, false, false);
    MString command = exists ? "setToolTo MorvekGroupContext1;\t\t\t\t\t\t\t\t"
                             : "MorvekGroupContext MorvekGroupContext1;\t\t\t\t\t\t\t\t\t"
                               "setToolTo MorvekGroupContext1;\t\t\t\t\t\t\t\t";
    char number[16];
    std::snprintf(number, sizeof number, "%i", group);
    command += edit;
    command += number;
    command += " MorvekGroupContext1;";
    m_modifier.commandToExecute(command);
}
