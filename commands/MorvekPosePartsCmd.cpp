/*
 * Carries out one pose-parts request by writing an operation code, its arguments and a trigger
 * value into plugs of the sculpt node it finds. The entry point looks up the node and its plugs,
 * then hands them to the query or the edit path. Arguments go in before the trigger, and a query
 * reads its answer back from the param plugs afterwards. The joint tree and the parts highlight
 * setting need no code: one comes from a walk up the scene graph, the other is a plain attribute.
 * Edits that can be undone keep the earlier state before they write.
 */
#include "commands/MorvekPosePartsCmd.h"

#include <string>
#include <reze/M3dView.h>
#include <reze/MFnDagNode.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include "commands/CommandFlags.h"
#include "commands/NodeProtocol.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/SkinJoints.h"

namespace {

const char* const kMissing[4] = {
    "MorvekPosePartsCmd: can not find commnad plug\n",
    "MorvekPosePartsCmd: can not find execute plug\n",
    "MorvekPosePartsCmd: can not find execute0 plug\n",
    "MorvekPosePartsCmd: can not find param0 plug\n",
};
const char* const kNoHighlightActive = "MorvekPosePartsCmd: can not find 'hiActiveParts' plug.";

// The argument types must agree with the variables the flags are read into below, such as
// kUnsigned with unsigned int and kLong with int. The code looks flags up by their short names,
// while scripts must type the long names exactly as spelled here.
const CommandFlag kFlags[] = {
    {"-a", "-addpart", MSyntax::kString},
    {"-d", "-delpart", MSyntax::kUnsigned},
    {"-n", "-name", MSyntax::kLong},
    {"-t", "-total"},
    {"-aj", "-alljoints"},
    {"-hi", "-highlight", MSyntax::kBoolean, MSyntax::kString},
    {"-ien", "-isenabled", MSyntax::kUnsigned},
    {"-en", "-enable", MSyntax::kUnsigned, MSyntax::kBoolean},
    {"-in", "-info", MSyntax::kUnsigned},
    {"-hia", "-higlihtactive", MSyntax::kBoolean},
    {"-uhi", "-updatehiglight"},
    {"-p2s", "-part2sten"},
    {"-s2p", "-sten2part"},
    {"-na", "-normagainst"},
};

// One argument of a flag; a failed read shows `failure` as an error.
template <class T>
MStatus argument(const MArgDatabase& db, const char* flag, unsigned int index, T& value, const char* failure) {
    MStatus st = db.getFlagArgument(flag, index, value);
    if (!st) MGlobal::displayError(failure);
    return st;
}

// Two blanks for each step from the joint up through its parents, the last step being the one
// into the scene's root: a joint at the top of the scene gets two.
std::string indentOf(const MObject& joint) {
    std::string indent;
    MObject at = joint;
    // For a scene group|hip|knee, knee adds two blanks for itself, two for hip and two for group,
    // then the world ends the walk: six blanks in all.
    while (!at.isNull() && !at.hasFn(MFn::kWorld)) {
        indent += "  ";
        MFnDagNode dag(at);
        const unsigned int parents = dag.parentCount();
        // An instanced joint has more than one parent. The walk goes on through the first one
        // after the warning, so the indent shows the depth along that path alone.
        if (parents > 1) {
            MString warning("Morvek: joint parent lookup, number of parents ");
            warning += static_cast<int>(parents);
            MGlobal::displayWarning(warning);
        }
        // Leaves before parent(0) is asked of an object that has no parent.
        if (parents == 0) break;
        at = dag.parent(0);
    }
    return indent;
}

// The skin joints of the node as one comma-separated string, each name after its indent; empty
// without a skin cluster before the node or without joints.
MString jointTree(const MObject& node) {
    MObject skin;
    MObjectArray joints;
    if (!FindSkinCluster(node, skin) || EnumJoints(skin, joints) == 0) return MString("");
    // With hip at the top of the scene and knee below it, listed in that order, the result is "
    // hip,    knee". The blanks alone carry the depth, so a reader of the list must not trim them
    // before counting.
    std::string list;
    for (unsigned int i = 0; i < joints.length(); ++i) {
        if (i) list += ",";
        list += indentOf(joints[i]);
        list += MFnDependencyNode(joints[i]).name().asChar();
    }
    return MString(list.c_str());
}

}  // namespace

void* MorvekPosePartsCmd::creator() { return new MorvekPosePartsCmd; }

MSyntax MorvekPosePartsCmd::newSyntax() {
    MSyntax s;
    AddFlags(s, kFlags);
    // In query mode a flag takes no arguments unless told otherwise. These two need the part's
    // index there too, and false means that it can't be left out.
    s.makeFlagQueryWithFullArgs("-n", false);
    s.makeFlagQueryWithFullArgs("-ien", false);
    s.enableQuery();
    return s;
}

MStatus MorvekPosePartsCmd::doIt(const MArgList& args) {
    // Without a node the panel has nothing to show: nothing is said.
    MObject node;
    if (!FindCommandNode(node)) return MStatus::kSuccess;
    MFnDependencyNode fn(node);
    ProtocolPlugs p;
    MStatus st = p.find(fn, kMissing);
    if (!st) return st;
    MPlug param1 = FindNodePlug(fn, "param1", "MorvekPosePartsCmd: can not find param1 plug\n", st);
    if (!st) return st;
    MPlug param2 = FindNodePlug(fn, "param2", "MorvekPosePartsCmd: can not find param2 plug\n", st);
    if (!st) return st;
    MArgDatabase db;
    if (!ParseFlags(syntax(), args, "MorvekPosePartsCmd: can not parse arguments\n", db, st)) return st;
    // Queries and joint highlights leave this false and so take no undo step; the edits that
    // change kept state set it afterwards.
    m_undoable = false;
    return db.isQuery() ? query(db, fn, p, param2) : edit(db, fn, p, param1, param2);
}

MStatus MorvekPosePartsCmd::query(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p,
                                  MPlug& param2) {
    MStatus st;
    // The first flag set in this chain is the one answered, so a call gets one result even when
    // several flags are given.
    if (db.isFlagSet("-t")) {
        p.send(202, p.execute0, 9);   // eGetNumPoseParts
        setResult(p.param0.asInt());
    } else if (db.isFlagSet("-n")) {
        int index = 0;
        st = db.getFlagArgument("-n", 0, index);
        if (!st) return st;
        p.param0.setValue(index);
        p.send(201, p.execute0, 99);   // eFindPosePart
        setResult(param2.asString());
    } else if (db.isFlagSet("-ien")) {
        unsigned int index = 0;
        st = db.getFlagArgument("-ien", 0, index);
        if (!st) return st;
        // param0 carries the index in and the on/off answer out, so it has to be read after the
        // send.
        p.param0.setValue(static_cast<int>(index));
        p.send(205, p.execute0, 399);   // eGetPosePart
        setResult(p.param0.asInt() != 0);
    } else if (db.isFlagSet("-hia")) {
        MPlug on = FindNodePlug(fn, "hiActiveParts", kNoHighlightActive, st);
        if (!st) return st;
        setResult(on.asBool());
    } else if (db.isFlagSet("-aj")) {
        setResult(jointTree(fn.object()));
    }
    return st;
}

MStatus MorvekPosePartsCmd::edit(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p,
                                 MPlug& param1, MPlug& param2) {
    // A failed argument read of adding or deleting does not stop the flags after them; the
    // command answers it unless one of those flags acts.
    MStatus failed;
    // A successful add or delete returns at once and ignores the other flags. When both are given,
    // the delete is not looked at, even if reading the add's argument fails.
    if (db.isFlagSet("-a")) {
        MString list;
        failed = argument(db, "-a", 0, list, "MorvekPosePartsCmd: can not get 'addpart' flag argument.");
        // Despite its name, the status is true here when the argument was read.
        if (failed) {
            // The content is kept before the operation runs, so the undo holds the parts as they
            // were.
            m_undoable = keepContent(fn.object());
            p.commnad.setValue(198);   // eAddPosePart
            param2.setValue(list);
            p.execute.setValue(119);
            M3dView::active3dView().refresh(true, true);
            return MStatus::kSuccess;
        }
    } else if (db.isFlagSet("-d")) {
        unsigned int index = 0;
        failed = argument(db, "-d", 0, index, "MorvekPosePartsCmd: can not get 'delpart' flag argument.");
        if (failed) {
            m_undoable = keepContent(fn.object());
            p.commnad.setValue(199);   // eDeletePosePart
            p.param0.setValue(static_cast<int>(index));
            p.execute.setValue(120);
            return MStatus::kSuccess;
        }
    }
    if (db.isFlagSet("-uhi")) {
        p.send(200, p.execute, 1340);   // eRefreshPartsHighlight
        return MStatus::kSuccess;
    }

    MStatus st;
    if (db.isFlagSet("-hi")) {
        bool on = false;
        st = argument(db, "-hi", 0, on, "MorvekPosePartsCmd: can not get 'highlight' flag argument 0.");
        if (!st) return st;
        // Switching off needs no joints, so the second argument is not read.
        if (!on) {
            p.send(210, p.execute, 125);   // eHideJointHighlight
            return st;
        }
        MString joints;
        st = argument(db, "-hi", 1, joints, "MorvekPosePartsCmd: can not get 'highlight' flag argument 1.");
        if (!st) return st;
        if (joints.length() == 0) {
            MGlobal::displayError("MorvekPosePartsCmd: no joints specified to highlight.");
            return st;
        }
        p.commnad.setValue(209);   // eShowJointHighlight
        param2.setValue(joints);
        p.execute.setValue(124);
        return st;
    }
    if (db.isFlagSet("-in")) {
        unsigned int index = 0;
        st = argument(db, "-in", 0, index, "MorvekPosePartsCmd: can not get 'info' flag argument 0.");
        if (!st) return st;
        p.param0.setValue(static_cast<int>(index));
        p.send(203, p.execute0, 399);   // eReportPosePart
        return st;
    }
    if (db.isFlagSet("-en")) {
        unsigned int index = 0;
        bool on = false;
        st = argument(db, "-en", 0, index, "MorvekPosePartsCmd: can not get 'enable' flag argument 0.");
        if (!st) return st;
        st = argument(db, "-en", 1, on, "MorvekPosePartsCmd: can not get 'enable' flag argument 1.");
        if (!st) return st;
        m_undoable = keepContent(fn.object());
        p.param0.setValue(static_cast<int>(index));
        // The index travels in param0 and the switch in param1 as a number: "-en 2 true" writes 2
        // and 1.0 before code 204 is sent.
        param1.setValue(on ? 1.0f : 0.0f);
        p.send(204, p.execute0, 399);   // eSetPosePartOn
        return st;
    }
    if (db.isFlagSet("-hia")) {
        bool on = false;
        st = argument(db, "-hia", 0, on, "MorvekPosePartsCmd: can not get 'highlightactive' flag argument 0.");
        if (!st) return st;
        // The lookup has its own status, so the command still answers with that of the argument
        // read when the plug is not found.
        MStatus found;
        MPlug plug = FindNodePlug(fn, "hiActiveParts", kNoHighlightActive, found);
        if (found) {
            // The plug's old value must be kept before the new one is written.
            keepPlug(plug);
            m_undoable = true;
            plug.setValue(on);
        }
        return st;
    }
    const struct {
        const char* flag;
        int code;
        bool onExecute0;
        int value;
    } kMaskFlags[] = {
        {"-s2p", 207, false, 409},   // eStencilToPoseParts
        {"-p2s", 206, false, 410},   // ePosePartsToStencil
        {"-na", 208, true, 411},     // eNormPosePartMasks
    };
    // One mask operation runs per call; with several flags the table's order decides, not the
    // order typed.
    for (const auto& m : kMaskFlags) {
        if (!db.isFlagSet(m.flag)) continue;
        m_undoable = keepContent(fn.object());
        p.send(m.code, m.onExecute0 ? p.execute0 : p.execute, m.value);
        return st;
    }
    // Reached when no later flag acted: success if nothing was asked, otherwise the failed read of
    // the add or delete argument.
    return failed;
}
