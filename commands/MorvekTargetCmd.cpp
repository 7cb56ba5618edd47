/*
 * Turns each flag into one or more numbered operations on the sculpt node. doIt resolves the node
 * and its plugs, then takes either the edit branch or the query branch. Operands go into param0,
 * param1 or param2 before send, and answers are read back from param0 or param2 after it, so no
 * other send may come between a question and its answer. Within a branch the order of the tests
 * decides which flag wins when several are set. A new target is sent to the lead node instead of
 * the node itself.
 */
#include "commands/MorvekTargetCmd.h"

#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include <reze/MStringArray.h>
#include "commands/CommandFlags.h"
#include "commands/NodeProtocol.h"
#include "nodes/common/MorvekWorkArea.h"
#include "reze/util/NodeQueries.h"

namespace {

const CommandTexts kTexts = {
    "MorvekTargetCmd: select Morvek to display AE correctly.",
    {
        "MorvekTargetCmd: can not find commnad plug\n",
        "MorvekTargetCmd: can not find execute plug\n",
        "MorvekTargetCmd: can not find execute0 plug\n",
        "MorvekTargetCmd: can not find param0 plug\n",
    },
    "MorvekTargetCmd: can not parse arguments\n",
};
const char* const kNoParameter = "MorvekTargetCmd: can not get parameter\n";

// The value of `mode` that makes the neutral rebuilds re-express the targets over the new neutral.
const int kKeepTargetShapes = 0;

// The first argument of a flag; a failed read leaves `value` as it was and, with a text, shows it.
template <class T>
MStatus argument(const MArgDatabase& db, const char* flag, unsigned int index, T& value,
                 const char* failure = nullptr) {
    // The caller's initial value doubles as the default: an index that starts at 0 is still 0
    // after a failed read. Without a failure text the failure shows in the returned status alone.
    MStatus st = db.getFlagArgument(flag, index, value);
    if (!st && failure) MGlobal::displayError(failure);
    return st;
}

// param0 carries the operand in and the answer out, so this must run after the send it belongs to
// and before param0 is written again.
int answer(const ProtocolPlugs& p) { return p.param0.asInt(); }

// The anim curves that drive the node's tracks, by the tracks' element order; none while
// performance groups, poses or mix targets are what the animation view shows.
MStatus tracksToShow(const MFnDependencyNode& fn) {
    // Still empty when a mode below is on, so the caller gets an empty list and not the result of
    // an earlier call.
    MStringArray curves;
    for (const char* active : {"groupsActive", "posesActive", "mixActive"}) {
        if (fn.findPlug(active).asBool()) {
            MPxCommand::setResult(curves);
            return MStatus::kSuccess;
        }
    }
    MStatus st;
    MPlug tracks = FindNodePlug(fn, "subTracks", "MorvekTargetCmd: can not find subTracks plug\n", st);
    if (!st) return st;
    // Physical indices run over the elements that exist, so gaps in the logical numbering do no
    // harm. A track without a curve adds no entry: with curves on the first and third of three
    // elements the result has two names, and the position of a name is not a track index.
    for (unsigned int i = 0; i < tracks.numElements(); ++i) {
        MPlug element = tracks.elementByPhysicalIndex(i, &st);
        if (!st) {
            MGlobal::displayError("MorvekTargetCmd: can not get plug by phisical index.");
            // One unreadable element is reported and passed over; the names of the others are
            // still returned.
            continue;
        }
        MPlugArray sources;
        // True, false asks for the plugs that feed the element, not for those it feeds.
        element.connectedTo(sources, true, false);
        if (sources.length() && !sources[0].isNull())
            curves.append(MFnDependencyNode(sources[0].node()).name());
    }
    MPxCommand::setResult(curves);
    return MStatus::kSuccess;
}

}  // namespace

void* MorvekTargetCmd::creator() { return new MorvekTargetCmd; }

MSyntax MorvekTargetCmd::newSyntax() {
    MSyntax s;
    s.addFlag("-l", "-load", MSyntax::kUnsigned);
    s.addFlag("-d", "-delta", MSyntax::kUnsigned);
    s.addFlag("-k", "-keyframe", MSyntax::kUnsigned, MSyntax::kDouble);
    s.addFlag("-n", "-name", MSyntax::kUnsigned, MSyntax::kString);
    s.addFlag("-i", "-image", MSyntax::kUnsigned);
    s.addFlag("-iv", "-invalidate", MSyntax::kUnsigned);
    s.addFlag("-tn", "-totalnum");
    s.addFlag("-sn", "-stdnum");
    s.addFlag("-en", "-extnum");
    s.addFlag("-nt", "-newtarg");
    s.addFlag("-dt", "-deltarg", MSyntax::kUnsigned);
    s.addFlag("-ln", "-loadNEUTRAL");
    s.addFlag("-nn", "-nodename");
    s.addFlag("-z", "-iszero", MSyntax::kUnsigned);
    s.addFlag("-m", "-ismarked", MSyntax::kUnsigned);
    // Signed, unlike the target indices of the other flags, so a negative value reaches the node
    // as it was typed.
    s.addFlag("-cl", "-clear", MSyntax::kLong);
    s.addFlag("-as", "-anim2show");
    s.addFlag("-jo", "-jointsOn", MSyntax::kUnsigned);
    s.addFlag("-je", "-jointsEn", MSyntax::kUnsigned);
    // The index queries take their index in query mode too.
    for (const char* flag : {"-n", "-i", "-z", "-m", "-je"}) s.makeFlagQueryWithFullArgs(flag, true);
    // -jo is missing from the list above because its query takes no argument, while its edit form
    // needs one.
    s.enableQuery();
    return s;
}

// In edit mode -l, -ln and -d are tested first and each returns at once; the flags from -k to -jo
// form one chain, of which the first match acts. With -d and -n both set, the target is loaded and
// nothing is renamed.
MStatus MorvekTargetCmd::doIt(const MArgList& args) {
    MObject node;
    ProtocolPlugs p;
    MArgDatabase db;
    MStatus st;
    if (!StartCommand(kTexts, syntax(), args, node, p, db, st)) return st;
    m_undoable = !db.isQuery();
    const bool kept = m_undoable && keepContent(node);
    // Checked before the first send, so a refused key time leaves no operation half done.
    if (!FiniteArg(db, "MorvekTargetCmd", "-k", 1)) return MStatus::kInvalidParameter;
    MFnDependencyNode fn(node);
    unsigned int index = 0;

    if (!db.isQuery()) {
        if (db.isFlagSet("-l")) {
            argument(db, "-l", 0, index);
            sayNoUndoInSession(node, kept, "MorvekTarget -l: the target stored from the work area");
            p.param0.setValue(static_cast<int>(index));
            p.send(9, p.execute0, 1);   // eCreateTargetFromDelta
            return redoIt();
        }
        if (db.isFlagSet("-ln")) {
            // Four operations run in a fixed order: the vertex lists, the poses, then the two
            // neutral joint rebuilds. The mode is written again before the second rebuild because
            // param0 is also where operations leave answers, so its content can't be relied on
            // after a send.
            p.send(132, p.execute, 80);    // eExportVertLists
            p.send(134, p.execute0, 333);  // eReevalPoses
            p.param0.setValue(kKeepTargetShapes);
            p.send(182, p.execute0, 11);   // eRebuildNeutralJoints
            p.param0.setValue(kKeepTargetShapes);
            p.send(184, p.execute0, 12);   // eRebuildNeutralJointsPreDef
            return MStatus::kSuccess;
        }
        if (db.isFlagSet("-d")) {
            argument(db, "-d", 0, index);
            // Held in a named local so that it lives until the return, past the send below; as an
            // unnamed temporary it would be gone before the send.
            const MorvekFillSent sent = sendingFill(kept);
            p.param0.setValue(static_cast<int>(index));
            p.send(10, p.execute, 23);   // eLoadTargetToWorkArea
            return MStatus::kSuccess;
        }
        if (db.isFlagSet("-k")) {
            double time = 0.0;
            argument(db, "-k", 0, index);
            argument(db, "-k", 1, time);
            // Looked up before the content is kept or any plug is written, so a node without
            // param1 is left as it was and its session is not ended for nothing.
            MPlug param1 = FindNodePlug(fn, "param1", "MorvekTargetCmd: can not find param1 plug\n", st);
            if (!st) return st;
            if (!kept) keepContentEndingSession(node);
            p.param0.setValue(static_cast<int>(index));
            param1.setValue(time);
            p.send(11, p.execute, 24);   // eAddTargetKey
        } else if (db.isFlagSet("-nt")) {
            // A new target goes to the top of the lead chain, which hands it on to its followers.
            MObject lead;
            // A copy, so that find can point it at the lead's plugs while p stays on this node.
            // Without a lead the test below stops at FindLeadNode, and top still holds the node's
            // own plugs.
            ProtocolPlugs top = p;
            if (FindLeadNode(node, lead) && !top.find(lead)) return MStatus::kSuccess;
            if (m_undoable) keepLink(node);
            top.send(22, top.execute0, 222);   // eAddExtraTarget
            MGlobal::executeCommand("UpdateCurrentAE", false, false);
            return MStatus::kSuccess;
        } else if (db.isFlagSet("-dt")) {
            st = argument(db, "-dt", 0, index, kNoParameter);
            p.param0.setValue(static_cast<int>(index));
            {
                // The inner block ends the life of this object right after the deletion, before
                // the MEL commands below run.
                const MorvekEntryReferrers::EditsKept edits = keepReferrerEdits();
                p.send(23, p.execute, 0);   // eDeletePhonemeTarget
            }
            MGlobal::executeCommand("UpdateCurrentAE", false, false);
            MGlobal::executeCommand("release_morvekDeleteTargetBox", false, false);
            return st;
        } else if (db.isFlagSet("-iv")) {
            argument(db, "-iv", 0, index, kNoParameter);
            p.param0.setValue(static_cast<int>(index));
            p.send(12, p.execute0, 0);   // eClearTargetFlag
        } else if (db.isFlagSet("-n")) {
            MString name;
            argument(db, "-n", 0, index, kNoParameter);
            argument(db, "-n", 1, name, kNoParameter);
            // The string plug is fetched before param0 is written; a missing one ends the command
            // with nothing sent.
            MPlug param2 = FindNodePlug(fn, "param2", "MorvekTargetCmd: can not find param2 plug\n", st);
            if (!st) return st;
            p.param0.setValue(static_cast<int>(index));
            param2.setValue(name);
            p.send(8, p.execute0, 777);   // eSetPhonemeTargetName
        } else if (db.isFlagSet("-cl")) {
            int target = 0;
            argument(db, "-cl", 0, target);
            p.param0.setValue(target);
            p.send(157, p.execute0, 1001);   // eClearTargetDeltas
        } else if (db.isFlagSet("-jo")) {
            unsigned int on = 0;
            // The switch is sent only when its argument was read, so a failed read does not turn
            // it off through the initial 0.
            if (argument(db, "-jo", 0, on, "MorvekTargetCmd: can not get jointsOn parameter\n")) {
                p.param0.setValue(static_cast<int>(on));
                p.send(26, p.execute0, 1002);   // eSetControlFlag
            }
        }
        return redoIt();
    }

    // Queries: the first of these answers alone.
    if (db.isFlagSet("-n")) {
        argument(db, "-n", 0, index);
        p.param0.setValue(static_cast<int>(index));
        p.send(7, p.execute0, 888);   // eGetPhonemeTargetName
        MPlug param2 = FindNodePlug(fn, "param2", "MorvekTargetCmd: can not find param2 plug\n", st);
        // The name comes back through param2, as param0 holds integers; the send above must come
        // first, or the name of an earlier request would be read.
        if (!st) return st;
        setResult(param2.asString());
        return MStatus::kSuccess;
    }
    if (db.isFlagSet("-i")) {
        argument(db, "-i", 0, index);
        p.param0.setValue(static_cast<int>(index));
        p.send(13, p.execute0, 11);   // eRetransformTarget
        return MStatus::kSuccess;
    }
    const struct {
        const char* flag;
        int code;
    } kCounts[] = {{"-tn", 19}, {"-sn", 20}, {"-en", 21}};   // eGetNumTargets, A, B
    for (const auto& c : kCounts) {
        // The table order sets the precedence: with -sn and -en both set, code 20 is sent, its
        // count returned, and 21 never sent.
        if (!db.isFlagSet(c.flag)) continue;
        p.send(c.code, p.execute0, 2);
        setResult(answer(p));
        return MStatus::kSuccess;
    }
    // These follow one another, each answer replacing the one before.
    if (db.isFlagSet("-nn")) setResult(fn.name());
    // No return here, so this answer replaces the node name that -nn may have set, and a following
    // -m replaces this one in turn. With -nn, -z and -m together the caller receives the -m
    // answer.
    if (db.isFlagSet("-z")) {
        argument(db, "-z", 0, index);
        p.param0.setValue(static_cast<int>(index));
        p.send(24, p.execute0, 222);   // eIsTargetEmpty
        setResult(answer(p));
    }
    if (db.isFlagSet("-m")) {
        argument(db, "-m", 0, index);
        p.param0.setValue(static_cast<int>(index));
        p.send(15, p.execute0, 228);   // eGetTargetFlag
        setResult(answer(p));
        return redoIt();
    }
    if (db.isFlagSet("-as")) return tracksToShow(fn);
    if (db.isFlagSet("-jo")) {
        p.send(25, p.execute0, 1004);   // eGetControlFlag
        setResult(answer(p));
        return MStatus::kSuccess;
    }
    if (db.isFlagSet("-je")) {
        p.send(27, p.execute0, 1004);   // eQueryActiveControl
        setResult(answer(p));
        return MStatus::kSuccess;
    }
    return redoIt();
}
