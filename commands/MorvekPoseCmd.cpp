/*
 * Edits and queries the poses of a sculpt node, partly through operation codes sent to the node
 * and partly by reading and writing its attributes directly. doIt finds the node and its protocol
 * plugs, deals with the space flag on its own, and passes the rest to edit or query. An operation
 * is sent by placing its code and parameters in plugs and then writing a trigger plug; an answer
 * comes back through param0 or param2, so it has to be read after the send. Plain settings skip
 * the protocol: one table ties each flag to its attribute, and both modes use it.
 */
#include "commands/MorvekPoseCmd.h"

#include <string>
#include <reze/M3dView.h>
#include <reze/MGlobal.h>
#include "commands/CommandFlags.h"
#include "commands/NodeProtocol.h"
#include "nodes/common/MorvekWorkArea.h"

namespace {

// StartCommand gets these texts and the plugs it fills in, so the four plug messages cover
// commnad, execute, execute0 and param0. The param2 plug is not among them and is looked up where
// a name is needed, with its own message.
const CommandTexts kTexts = {
    "MorvekPoseCmd: select Morvek to display AE correctly.",
    {
        "MorvekPoseCmd: can not find commnad plug\n",
        "MorvekPoseCmd: can not find execute plug\n",
        "MorvekPoseCmd: can not find execute0 plug\n",
        "MorvekPoseCmd: can not find param0 plug\n",
    },
    "MorvekPoseCmd: can not parse arguments\n",
};
const char* const kNoParameter = "MorvekPoseCmd: can not get parameter\n";
const char* const kNoParam2 = "MorvekPoseCmd: can not find param2 plug\n";
const char* const kNoSpace = "Can not find PSD space plug.";

// Serves both the syntax and the FiniteFlagArgs check. A row without an argument kind is a bare
// flag, and -n is the one row with two arguments, the pose index and then the name.
const CommandFlag kFlags[] = {
    {"-l", "-load", MSyntax::kUnsigned},
    {"-d", "-delta", MSyntax::kUnsigned},
    {"-j", "-joints", MSyntax::kUnsigned},
    {"-gs", "-getskin", MSyntax::kUnsigned},
    {"-n", "-name", MSyntax::kUnsigned, MSyntax::kString},
    {"-i", "-image", MSyntax::kUnsigned},
    {"-iv", "-invalidate", MSyntax::kUnsigned},
    {"-tn", "-total"},
    {"-np", "-newpose"},
    {"-dp", "-delpose", MSyntax::kUnsigned},
    {"-nn", "-nodename"},
    {"-z", "-iszero", MSyntax::kUnsigned},
    {"-t", "-toggle", MSyntax::kUnsigned},
    {"-jo", "-jointsOn", MSyntax::kUnsigned},
    {"-ao", "-animOn", MSyntax::kUnsigned},
    {"-lv", "-live", MSyntax::kUnsigned},
    {"-uw", "-udpateweighs", MSyntax::kUnsigned},
    {"-bi", "-blurIters"},
    {"-s", "-space", MSyntax::kUnsigned},
    {"-ex", "-exponent", MSyntax::kDouble},
    {"-sc", "-rbfscale", MSyntax::kDouble},
    {"-co", "-cachedOn", MSyntax::kBoolean},
    {"-cm", "-cacheMissing"},
};

// How a pose setting is given, stored and answered.
enum class Kind {
    kSwitch,   // an unsigned argument stored as a boolean, answered as 0 or 1
    kBool,     // a boolean argument and attribute
    kInt,      // an unsigned argument stored as an integer
    kFloat,    // a double argument stored as a float, answered as a double
};

// writeSetting and answerSetting choose the conversion from kind alone, so both directions stay in
// step as long as they share the row.
struct Setting {
    const char* flag;
    const char* attribute;
    Kind kind;
    const char* noArgument;   // null for a flag that only answers
    const char* noPlug;
};

// A new row also needs its flag in kFlags and in the flag lists that edit and query loop over. The
// -bi row has no argument text because its flag takes no argument: edit leaves it out of its list,
// and the value is written through -uw instead.
const Setting kSettings[] = {
    {"-jo", "poseJointsOn", Kind::kSwitch, "MorvekPoseCmd: can not get jointsOn argument.",
     "MorvekPoseCmd: can not find PoseJointsOn plug."},
    {"-co", "poseUseCache", Kind::kBool, "MorvekPoseCmd: can not get cachedOn argument.",
     "MorvekPoseCmd: can not find poseUseCache plug."},
    {"-ao", "poseAnimOn", Kind::kInt, "MorvekPoseCmd: can not get  animOn argument.",
     "MorvekPoseCmd: can not find poseAnimOn plug."},
    {"-lv", "liveRbfUpdate", Kind::kInt, "MorvekPoseCmd: can not get 'live' argument.",
     "MorvekPoseCmd: can not find 'liveRbfAnim' plug."},
    {"-bi", "poseWeightsBlurIter", Kind::kInt, nullptr, "MorvekPoseCmd: can not find 'poseWeightsBlurIter' plug."},
    {"-ex", "rbfExponent", Kind::kFloat, "MorvekPoseCmd: can not get 'expoent' argument.",
     "MorvekPoseCmd: can not find 'rbfExponent' plug."},
    {"-sc", "rbfScale", Kind::kFloat, "MorvekPoseCmd: can not get 'scale' argument.",
     "MorvekPoseCmd: can not find 'rbfScale' plug."},
};

// Compares as std::string because two equal literals need not share an address.
const Setting& settingOf(const char* flag) {
    for (const Setting& s : kSettings)
        if (std::string(s.flag) == flag) return s;
    // Reached only for a flag without a row; the callers here pass flags that have one.
    return kSettings[0];
}

// The flag's index, or 0; a failed read shows `failure` when one is given.
unsigned int indexOf(const MArgDatabase& db, const char* flag, const char* failure = nullptr, MStatus* read = nullptr) {
    unsigned int index = 0;
    MStatus st = db.getFlagArgument(flag, 0, index);
    if (!st && failure) MGlobal::displayError(failure);
    if (read) *read = st;
    return index;
}

// Same protocol as send, for operations that take a pose index. The trigger is written last, so
// that the code and the index are already in place when it changes.
void sendIndexed(ProtocolPlugs& p, int code, unsigned int index, MPlug& trigger, int value) {
    p.commnad.setValue(code);
    p.param0.setValue(static_cast<int>(index));
    trigger.setValue(value);
}

// The animated state brought up to the new setting, then every view drawn again.
void applyAnimState(ProtocolPlugs& p) {
    p.send(246, p.execute0, 235);   // eApplyAnimState
    M3dView::active3dView().refresh(true, true);
}

// Writes the setting from the flag's argument; false when the argument or the plug is missing
// (each shown as an error, nothing written). `argumentRead` tells the two apart.
bool writeSetting(const MArgDatabase& db, const MFnDependencyNode& fn, const Setting& s, bool& argumentRead) {
    // One variable for each argument type, since the overload of getFlagArgument follows the type;
    // only the one matching kind is filled.
    bool on = false;
    unsigned int count = 0;
    double value = 0.0;
    MStatus st = s.kind == Kind::kBool    ? db.getFlagArgument(s.flag, 0, on)
                 : s.kind == Kind::kFloat ? db.getFlagArgument(s.flag, 0, value)
                                          : db.getFlagArgument(s.flag, 0, count);
    // Set before the plug lookup, so a false return with argumentRead true means that the node
    // lacks the attribute.
    argumentRead = static_cast<bool>(st);
    if (!st) {
        MGlobal::displayError(s.noArgument);
        return false;
    }
    MPlug plug = FindNodePlug(fn, s.attribute, s.noPlug, st);
    if (!st) return false;
    switch (s.kind) {
    // Any nonzero argument counts as on: -jo 3 stores true and is later answered as 1, while -ao
    // 3, a kInt, stores 3 and is answered as 3.
    case Kind::kSwitch: plug.setValue(count != 0); break;
    case Kind::kBool: plug.setValue(on); break;
    case Kind::kInt: plug.setValue(static_cast<int>(count)); break;
    case Kind::kFloat: plug.setValue(static_cast<float>(value)); break;
    }
    return true;
}

// The query half of writeSetting. A missing plug shows the row's noPlug text and returns the
// failed status with no result set.
MStatus answerSetting(const MFnDependencyNode& fn, const Setting& s) {
    MStatus st;
    MPlug plug = FindNodePlug(fn, s.attribute, s.noPlug, st);
    if (!st) return st;
    switch (s.kind) {
    case Kind::kSwitch: MPxCommand::setResult(plug.asBool() ? 1 : 0); break;
    case Kind::kBool: MPxCommand::setResult(plug.asBool()); break;
    case Kind::kInt: MPxCommand::setResult(plug.asInt()); break;
    case Kind::kFloat: MPxCommand::setResult(static_cast<double>(plug.asFloat())); break;
    }
    return st;
}

}  // namespace

void* MorvekPoseCmd::creator() { return new MorvekPoseCmd; }

MSyntax MorvekPoseCmd::newSyntax() {
    MSyntax s;
    AddFlags(s, kFlags);
    // The index queries take their index in query mode too (the name query its index only).
    s.makeFlagQueryWithFullArgs("-n", true);
    s.makeFlagQueryWithFullArgs("-i", false);
    s.makeFlagQueryWithFullArgs("-z", false);
    s.enableQuery();
    return s;
}

MStatus MorvekPoseCmd::doIt(const MArgList& args) {
    MObject node;
    ProtocolPlugs p;
    MArgDatabase db;
    MStatus st;
    // Without a node the command has warned and answers its (empty) redo.
    if (!StartCommand(kTexts, syntax(), args, node, p, db, st)) return st ? redoIt() : st;
    m_undoable = !db.isQuery();
    // Content is kept only for edits; the short circuit leaves kept false in query mode. It has to
    // happen here, before edit sends anything that changes the node.
    const bool kept = m_undoable && keepContent(node);
    // Checked ahead of the space flag, edit and query, so a refused argument reaches none of their
    // plug writes.
    if (!FiniteFlagArgs(db, "MorvekPoseCmd", kFlags)) return MStatus::kInvalidParameter;
    MFnDependencyNode fn(node);
    // Any other flag given along with -s is ignored: -s 1 -l 0 sets psdSpace to 1 and stores no
    // pose.
    if (db.isFlagSet("-s")) {
        // The space comes first in either mode, and alone.
        MPlug space = FindNodePlug(fn, "psdSpace", kNoSpace, st);
        if (!st) return st;
        if (db.isQuery()) {
            setResult(space.asInt());
        } else {
            unsigned int value = 0;
            db.getFlagArgument("-s", 0, value);
            space.setValue(static_cast<int>(value));
        }
        return redoIt();
    }
    return db.isQuery() ? query(db, fn, p) : edit(db, fn, p, kept);
}

// Carries out one action per call: the first flag set, in the order of this chain, wins. With -l 0
// -d 0 only the pose is stored, and the plain settings are reached only when no operation flag is
// given.
MStatus MorvekPoseCmd::edit(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p, bool kept) {
    MStatus st;
    if (db.isFlagSet("-l")) {
        // The pose from the mesh before deformation, then from the deformed input.
        const unsigned int index = indexOf(db, "-l");
        sayNoUndoInSession(fn.object(), kept, "MorvekPose -l: the pose stored from the work area");
        sendIndexed(p, 139, index, p.execute0, 2);   // eCreatePosePreDef
        sendIndexed(p, 138, index, p.execute0, 1);   // eCreatePose
    } else if (db.isFlagSet("-d")) {
        // Held in a named local so that it lives until the end of this branch, past the send
        // below.
        const MorvekFillSent sent = sendingFill(kept);
        sendIndexed(p, 140, indexOf(db, "-d"), p.execute, 23);   // eCreateDeltaFromPose
    } else if (db.isFlagSet("-j")) {
        sendIndexed(p, 142, indexOf(db, "-j"), p.execute, 25);   // eRefreshPose
    } else if (db.isFlagSet("-gs")) {
        sendIndexed(p, 141, indexOf(db, "-gs"), p.execute, 33);   // eCheckJointNames
    } else if (db.isFlagSet("-np")) {
        p.send(146, p.execute0, 222);   // eAddPose
        MGlobal::executeCommand("UpdateCurrentAE", false, false);
    } else if (db.isFlagSet("-dp")) {
        p.param0.setValue(static_cast<int>(indexOf(db, "-dp", kNoParameter)));
        p.send(147, p.execute, 0);   // eDeletePose
        MGlobal::executeCommand("UpdateCurrentAE", false, false);
        MGlobal::executeCommand("release_morvekDeletePoseBox", false, false);
    } else if (db.isFlagSet("-uw")) {
        const unsigned int iterations = indexOf(db, "-uw", kNoParameter);
        // Looked up before anything is written, so a node without the attribute gets neither a new
        // value nor the update operation.
        MPlug blur = FindNodePlug(fn, "poseWeightsBlurIter", settingOf("-bi").noPlug, st);
        if (!st) return st;
        // Not a stored setting, so not part of the content the command keeps: kept on its own.
        keepPlug(blur);
        // Must come after keepPlug, which needs the old value, and before the send, so that the
        // update finds the new iteration count.
        blur.setValue(static_cast<int>(iterations));
        p.send(150, p.execute, 0);   // eUpdatePoseDeltas
    } else if (db.isFlagSet("-iv")) {
        p.param0.setValue(static_cast<int>(indexOf(db, "-iv", kNoParameter)));
        p.send(143, p.execute0, 0);   // ePoseOp
    } else if (db.isFlagSet("-t")) {
        MStatus read;
        const unsigned int index = indexOf(db, "-t", "MorvekPoseCmd: can not get parameter.", &read);
        // Stops here because index would still be 0 after a failed read, and pose 0 would be
        // applied unasked.
        if (!read) return read;
        p.param0.setValue(static_cast<int>(index));
        p.send(137, p.execute0, 7777);   // eApplyPose
        applyAnimState(p);
    } else if (db.isFlagSet("-n")) {
        unsigned int index = 0;
        MString name;
        if (!db.getFlagArgument("-n", 0, index) || !db.getFlagArgument("-n", 1, name))
            MGlobal::displayError(kNoParameter);
        // Found before param0 is touched, so a missing param2 ends the command with no operation
        // half set up.
        MPlug param2 = FindNodePlug(fn, "param2", kNoParam2, st);
        if (!st) return st;
        p.param0.setValue(static_cast<int>(index));
        param2.setValue(name);
        p.send(136, p.execute0, 777);   // eSetPoseName
    } else {
        // Only the first flag set in this order is written: -lv 1 -jo 1 changes poseJointsOn and
        // leaves liveRbfUpdate alone.
        for (const char* flag : {"-jo", "-co", "-ao", "-lv", "-ex", "-sc"}) {
            if (!db.isFlagSet(flag)) continue;
            bool read = false;
            const bool written = writeSetting(db, fn, settingOf(flag), read);
            // A new cache switch is applied even when the node lacks it; animation only when set.
            const std::string f(flag);
            if ((f == "-co" && read) || (f == "-ao" && written)) applyAnimState(p);
            break;
        }
    }
    return redoIt();
}

// Queries that use the protocol still write commnad, param0 and a trigger on the node. As in edit,
// the first flag that matches is answered and the others are ignored.
MStatus MorvekPoseCmd::query(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p) {
    MStatus st;
    if (db.isFlagSet("-n")) {
        p.param0.setValue(static_cast<int>(indexOf(db, "-n")));
        p.send(135, p.execute0, 888);   // eGetPoseName
        // The index went in through param0, but the name comes back through param2, so it is read
        // only after the send.
        MPlug param2 = FindNodePlug(fn, "param2", kNoParam2, st);
        if (!st) return st;
        setResult(param2.asString());
        return st;
    }
    if (db.isFlagSet("-i")) {
        sendIndexed(p, 144, indexOf(db, "-i"), p.execute0, 11);   // eRetransformPose
        return st;
    }
    if (db.isFlagSet("-tn")) {
        p.send(145, p.execute0, 2);   // eGetNumPoses
        setResult(p.param0.asInt());
        return st;
    }
    if (db.isFlagSet("-nn")) {
        setResult(fn.name());
        return st;
    }
    if (db.isFlagSet("-z")) {
        // param0 carries the pose index in and the answer out, so reading it before the trigger is
        // written would return the index.
        sendIndexed(p, 151, indexOf(db, "-z"), p.execute0, 222);   // eIsPoseEmpty
        setResult(p.param0.asInt());
        return st;
    }
    for (const char* flag : {"-jo", "-co", "-cm", "-ao", "-lv", "-bi", "-ex", "-sc"}) {
        if (!db.isFlagSet(flag)) continue;
        // -cm has no row in kSettings, as it is no stored value: the node is asked through an
        // operation instead. The other flags are answered straight from their attribute.
        if (std::string(flag) != "-cm") return answerSetting(fn, settingOf(flag));
        p.send(252, p.execute0, 222);   // eGetPoseCacheMissing
        setResult(p.param0.asInt());
        return st;
    }
    return redoIt();
}
