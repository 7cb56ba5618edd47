#include "commands/MorvekMixTargetCmd.h"

#include <cmath>
#include <reze/M3dView.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include <reze/MStringArray.h>
#include "commands/CommandFlags.h"
#include "commands/NodeProtocol.h"
#include "core/foundation/KLog.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/util/NodeQueries.h"
#include "reze/util/SkinJoints.h"

using namespace MorvekCode;

namespace {

const CommandTexts kTexts = {
    "MorvekMixTargetCmd: select Morvek to display AE correctly.",
    {
        "MorvekMixTargetCmd: can not find commnad plug.",
        "MorvekMixTargetCmd: can not find execute plug.",
        "MorvekMixTargetCmd: can not find execute0 plug.",
        "MorvekMixTargetCmd: can not find param0 plug.",
    },
    "MorvekMixTargetCmd: can not parse arguments.",
};
const char* const kNoParameter = "MorvekMixTargetCmd: can not get parameter.";
const char* const kNoNameParameter = "MorvekMixTargetCmd: can not get parameter\n";
const char* const kNoMixTracks = "MorvekMixTargetCmd: can not find mixTracks plug.";
const char* const kNoElement = "MorvekMixTargetCmd: can not get plug by phisical index.";
const char* const kNoAutokey = "Morvek CS Command: can not find mix autokey plug.";

const CommandFlag kFlags[] = {
    {"-l", "-load", MSyntax::kUnsigned},
    {"-d", "-delta", MSyntax::kUnsigned},
    {"-cl", "-clear", MSyntax::kUnsigned},
    {"-k", "-keyframe", MSyntax::kUnsigned},
    {"-hk", "-haskey", MSyntax::kUnsigned},
    {"-nk", "-numkeys", MSyntax::kUnsigned},
    {"-ck", "-clearkeys", MSyntax::kUnsigned},
    {"-b", "-blend", MSyntax::kUnsigned, MSyntax::kDouble},
    {"-f", "-fallback"},
    {"-n", "-name", MSyntax::kUnsigned, MSyntax::kString},
    {"-tn", "-total"},
    {"-nt", "-newtarget"},
    {"-dt", "-deltarg", MSyntax::kUnsigned},
    {"-nn", "-nodename"},
    {"-ta", "-toggleAll"},
    {"-t", "-toggle", MSyntax::kUnsigned},
    {"-sh", "-showkeys", MSyntax::kUnsigned},
    {"-s", "-space", MSyntax::kString},
    {"-ak", "-autokey", MSyntax::kBoolean},
    {"-co", "-compensate", MSyntax::kUnsigned},
    {"-as", "-anim2show"},
    {"-ah", "-anim2hide"},
    {"-jo", "-jointsOn", MSyntax::kUnsigned},
};

// The spaces "-space" names, as "mixTargSpace" holds them.
const int kTangentSpace = 2;
const int kObjectSpace = 1;
// What eGetActiveTrack answers while the mix targets are the active animation source, and what
// eSetActiveTrack takes to make them so.
const int kMixSwitch = 1001;
// A weight change of at most this much is not applied during a slider drag.
const float kDragStep = 0.009f;
// A slider drag applies every fifth call.
const int kDragStride = 5;

// Consecutive -blend calls made with -fallback (a slider drag); any other -blend sets it back to 0.
// Process-wide, touched on the main thread only.
int g_fallbackCalls = 0;

void runMel(const char* procedure) { MGlobal::executeCommand(procedure, false, false); }

// The node's protocol plugs and what the command needs besides them.
struct MixPlugs {
    MFnDependencyNode fn;
    ProtocolPlugs p;
    MPlug param1, param2;

    // Writes param0 = operand, then the code, then the trigger value.
    void sendAt(int operand, int code, MPlug& trigger, int value) {
        p.param0.setValue(operand);
        p.send(code, trigger, value);
    }
    // Writes the code, then param0 = operand, then the trigger value.
    void sendWith(int code, int operand, MPlug& trigger, int value) {
        p.commnad.setValue(code);
        p.param0.setValue(operand);
        trigger.setValue(value);
    }
    int answer() const { return p.param0.asInt(); }
    int count() {
        p.send(eGetNumMixTargets, p.execute0, 2);
        return answer();
    }
    // A setting plug; null when the node has none.
    MPlug setting(const char* name) const { return fn.findPlug(name); }
};

// The first argument of a flag as an index; a failed read leaves `value` as it was.
MStatus indexOf(const MArgDatabase& db, const char* flag, unsigned int& value) {
    return db.getFlagArgument(flag, 0, value);
}

// The name of the curve that drives the mix-track element, or "" when none does.
MString curveOf(const MPlug& element) {
    MPlugArray sources;
    element.connectedTo(sources, true, false);
    return sources.length() && !sources[0].isNull() ? MFnDependencyNode(sources[0].node()).name() : MString();
}

// Sets a target's weight. A curve-driven element takes its value from the curve whenever it is
// read, so the weight is written into the curve's output, where it holds until the curve is
// evaluated again (at another time), as a value set on a keyed attribute does.
void setWeight(const MPlug& tracks, const MPlug& element, float w) {
    MPlug driver = MorvekElementDriver(tracks, static_cast<int>(element.logicalIndex()));
    MPlug target = driver.isNull() ? element : driver;
    target.setValue(w);
}

// The mix-track curves of the targets that `wanted` picks from their show-keys answer.
template <class Wanted>
MStatus curvesWhere(MixPlugs& m, Wanted wanted) {
    MStringArray curves;
    const int n = m.count();
    MStatus st;
    MPlug tracks = FindNodePlug(m.fn, "mixTracks", kNoMixTracks, st);
    if (!st) return st;
    for (int j = 0; j < n; ++j) {
        m.sendAt(j, eGetMixShowKeys, m.p.execute0, 99);
        if (!wanted(m.answer())) continue;
        // Target j's own element: with an earlier curve deleted, the one at place j is a later
        // target's. A target whose element is gone has no curve to list.
        const MPlug element = MorvekExistingElement(tracks, j);
        const MString curve = element.isNull() ? MString() : curveOf(element);
        if (curve.length()) curves.append(curve);
    }
    MPxCommand::setResult(curves);
    return MStatus::kSuccess;
}

bool mixActive(const MixPlugs& m) {
    MPlug active = m.setting("mixActive");
    return !active.isNull() && active.asBool();
}

// -blend i w. A slider drag sends it with -fallback: then only every fifth call applies, and only
// when the weight moved by more than the drag step, in the light evaluation and without a key.
// The final call without -fallback always applies and keys the weight when automatic keying is on
// and the mix targets are the active animation source. False in `goOn` when the command ends here.
MStatus blend(MixPlugs& m, const MArgDatabase& db, bool& goOn) {
    using DorvantaSDK::LogStepIfOpen;
    goOn = false;
    LogStepIfOpen("gonna update BS blend \n");
    const bool fallback = db.isFlagSet("-f");
    g_fallbackCalls = fallback ? g_fallbackCalls + 1 : 0;
    unsigned int i = 0;
    double w = 0.0;
    db.getFlagArgument("-b", 0, i);
    db.getFlagArgument("-b", 1, w);
    MStatus st;
    MPlug tracks = FindNodePlug(m.fn, "mixTracks", kNoMixTracks, st);
    if (!st) return st;
    // Target i's own element: after an earlier element or curve was deleted, the one at place i
    // weighs a later target.
    const MPlug element = MorvekExistingElement(tracks, static_cast<int>(i));
    if (element.isNull()) {
        MGlobal::displayError(kNoElement);
        return MStatus::kFailure;
    }
    const float current = element.asFloat();
    const int target = static_cast<int>(i);
    ProtocolPlugs& p = m.p;
    if (!(fallback && std::fabs(current - w) <= static_cast<double>(kDragStep))) {
        if (fallback && g_fallbackCalls % kDragStride != 0) return MStatus::kSuccess;
        setWeight(tracks, element, static_cast<float>(w));
        m.sendAt(target, eStoreMixWeight, p.execute0, 100);
        MPlug autokey = m.setting("mixAutokey");
        if (!fallback && !autokey.isNull() && autokey.asBool()) {
            p.send(eGetActiveTrack, p.execute0, 245);
            if (m.answer() == kMixSwitch) {
                m.sendWith(eAddMixKey, target, p.execute, 245);
                runMel("MorvekUpdateTrackList");
                runMel("MorvekMixKeysUpdate");
            }
        }
        m.sendWith(eSyncMixFollowers, target, p.execute0, 237);
        m.sendAt(target, eApplyMixJoints, p.execute0, 1001);
        p.send(fallback ? eApplyAnimState2 : eApplyAnimState, p.execute0, 235);
    }
    LogStepIfOpen("BS blend updated\n");
    goOn = true;
    return MStatus::kSuccess;
}

// -deltarg i: the node deletes the target, and with it what referred to it: the curve that weighed
// it goes, and every later mix-track curve moves down one element (MorvekEntryReferrers), in edits
// the caller keeps for its undo. The target's curve is the one on its own element, never the one
// at its place among the connections, which after an earlier curve was deleted is a later
// target's. A target whose curve the user deleted goes like any other; an index that names no
// target and no curve changes nothing and fails.
MStatus deleteTarget(MixPlugs& m, const MArgDatabase& db) {
    unsigned int i = 0;
    if (!db.getFlagArgument("-dt", 0, i)) MGlobal::displayError(kNoParameter);
    const int target = static_cast<int>(i);
    const bool exists = target >= 0 && target < m.count();
    MStatus st;
    MPlug tracks = FindNodePlug(m.fn, "mixTracks", kNoMixTracks, st);
    const MPlug element = st ? MorvekExistingElement(tracks, target) : MPlug();
    const bool curved = !element.isNull() && !element.source().isNull();
    m.sendAt(target, eDeleteMixTarget, m.p.execute, 100);
    if (!st) return st;
    if (!exists && !curved) {
        MGlobal::displayError("MorvekMixTargetCmd: can not get connected plug.");
        return MStatus::kFailure;
    }
    runMel("UpdateCurrentAE");
    return MStatus::kSuccess;
}

}  // namespace

void* MorvekMixTargetCmd::creator() { return new MorvekMixTargetCmd; }

MSyntax MorvekMixTargetCmd::newSyntax() {
    MSyntax s;
    AddFlags(s, kFlags);
    // The queries read their target argument, and the settings take none, in query mode.
    for (const char* flag : {"-hk", "-nk", "-b", "-n", "-t", "-sh", "-s", "-ak", "-co", "-jo"})
        s.makeFlagQueryWithFullArgs(flag, true);
    s.enableQuery();
    return s;
}

MStatus MorvekMixTargetCmd::doIt(const MArgList& args) {
    MObject node;
    MixPlugs m;
    MArgDatabase db;
    MStatus st;
    if (!StartCommand(kTexts, syntax(), args, node, m.p, db, st)) return st;
    m_undoable = !db.isQuery();
    const bool kept = m_undoable && keepContent(node);
    if (!FiniteFlagArgs(db, "MorvekMixTargetCmd", kFlags)) return MStatus::kInvalidParameter;
    m.fn.setObject(node);
    m.param1 = FindNodePlug(m.fn, "param1", "MorvekMixTargetCmd: can not find param1 plug.", st);
    if (!st) return st;
    m.param2 = FindNodePlug(m.fn, "param2", "MorvekMixTargetCmd: can not find param2 plug.", st);
    if (!st) return st;
    ProtocolPlugs& p = m.p;
    unsigned int i = 0;

    if (!db.isQuery()) {
        // The three settings, each when given; then the first operation flag.
        if (db.isFlagSet("-s")) {
            MString space;
            db.getFlagArgument("-s", 0, space);
            // Any other word would send whatever "param0" last held as the space, and the node
            // would convert every mix target into it.
            if (space != "Tangent" && space != "Object") {
                MGlobal::displayError("MorvekMixTargetCmd: unknown space \"" + space +
                                      "\", use \"Tangent\" or \"Object\".");
                return MStatus::kInvalidParameter;
            }
            m.sendWith(eMixTargetSpace, space == "Tangent" ? kTangentSpace : kObjectSpace, p.execute, 22);
        }
        if (db.isFlagSet("-ak")) {
            bool on = false;
            db.getFlagArgument("-ak", 0, on);
            MPlug autokey = FindNodePlug(m.fn, "mixAutokey", kNoAutokey, st);
            if (!st) return st;
            autokey.setValue(on);
        }
        if (db.isFlagSet("-co")) {
            unsigned int on = 0;
            db.getFlagArgument("-co", 0, on);
            MPlug comp = m.setting("mixTargComp");
            if (!comp.isNull()) comp.setValue(on != 0);
        }

        // A weight or a load with the targets' joints on poses the scene joints from the target's
        // records; the undo puts their channels back.
        if (db.isFlagSet("-b") || db.isFlagSet("-d")) keepJoints(JointChannels(node));
        if (db.isFlagSet("-b")) {
            bool goOn = false;
            st = blend(m, db, goOn);
            return goOn ? redoIt() : st;
        }
        if (db.isFlagSet("-l")) {
            indexOf(db, "-l", i);
            sayNoUndoInSession(node, kept, "MorvekMixTarget -l: the mix target stored from the work area");
            m.sendWith(eStoreMixTarget, static_cast<int>(i), p.execute0, 12);
        } else if (db.isFlagSet("-d")) {
            indexOf(db, "-d", i);
            // Compensated or not, the mix target replaces the work area.
            keepWorkBeforeFill(node, "the load", kept);
            m.sendWith(eLoadMixTarget, static_cast<int>(i), p.execute, 23);
        } else if (db.isFlagSet("-cl")) {
            indexOf(db, "-cl", i);
            m.sendWith(eClearMixTarget, static_cast<int>(i), p.execute, 444);
        } else if (db.isFlagSet("-k")) {
            indexOf(db, "-k", i);
            m.sendWith(eAddMixKey, static_cast<int>(i), p.execute, 245);
            m.sendWith(eSetActiveTrack, kMixSwitch, p.execute0, 220);
            runMel("MorvekUpdateTrackList");
            runMel("MorvekMixKeysUpdate");
            runMel("MorvekUpdateMixTargSliders");
        } else if (db.isFlagSet("-ck")) {
            indexOf(db, "-ck", i);
            m.sendWith(eClearMixKeys, static_cast<int>(i), p.execute, 246);
            runMel("MorvekUpdateMixTargSliders");
        } else if (db.isFlagSet("-nt")) {
            // A new mix target goes to the top of the lead chain, which hands it on to its followers.
            MObject lead;
            ProtocolPlugs top = p;
            if (m_undoable) keepLink(node);
            if (!FindLeadNode(node, lead) || top.find(lead)) top.send(eCreateMixTarget, top.execute0, 232);
            runMel("UpdateCurrentAE");
        } else if (db.isFlagSet("-dt")) {
            const MorvekEntryReferrers::EditsKept edits = keepReferrerEdits();
            st = deleteTarget(m, db);
            if (!st) return st;
        } else if (db.isFlagSet("-ta")) {
            p.param0.setValue(0);
            p.send(eToggleMixTracks, p.execute0, 7777);
            p.send(eApplyAnimState, p.execute0, 235);
            M3dView::active3dView().refresh(true, true);
        } else if (db.isFlagSet("-t")) {
            if (!(st = indexOf(db, "-t", i))) {
                MGlobal::displayError(kNoParameter);
                return st;
            }
            m.sendAt(static_cast<int>(i), eToggleMixShowKeys, p.execute0, 77777);
            m.sendAt(static_cast<int>(i), eToggleMixTarget, p.execute0, 7777);
            p.send(eApplyAnimState, p.execute0, 235);
            M3dView::active3dView().refresh();
            runMel("MorvekMixKeysUpdate");
        } else if (db.isFlagSet("-sh")) {
            if (!(st = indexOf(db, "-sh", i))) {
                MGlobal::displayError(kNoParameter);
                return st;
            }
            m.sendAt(static_cast<int>(i), eToggleMixShowKeys, p.execute0, 77777);
            m.sendAt(static_cast<int>(i), eApplyAnimState, p.execute0, 235);
            runMel("MorvekMixKeysUpdate");
        } else if (db.isFlagSet("-n")) {
            MString name;
            if (!db.getFlagArgument("-n", 0, i)) MGlobal::displayError(kNoNameParameter);
            if (!db.getFlagArgument("-n", 1, name)) MGlobal::displayError(kNoNameParameter);
            p.param0.setValue(static_cast<int>(i));
            m.param2.setValue(name);
            p.send(eRenameMixTarget, p.execute0, 777);
        } else if (db.isFlagSet("-jo")) {
            unsigned int on = 0;
            db.getFlagArgument("-jo", 0, on);
            MPlug joints = m.setting("mixJointsOn");
            if (!joints.isNull()) joints.setValue(on == 1);
        }
        return redoIt();
    }

    // Queries. Those that answer alone return; -space, -compensate, -blend, -toggle and -showkeys
    // go on down the order, so that a later flag replaces their answer.
    if (db.isFlagSet("-s")) {
        MPlug space = m.setting("mixTargSpace");
        setResult(space.isNull() ? 0 : space.asInt());
    }
    if (db.isFlagSet("-ak")) {
        MPlug autokey = FindNodePlug(m.fn, "mixAutokey", kNoAutokey, st);
        if (!st) return st;
        setResult(autokey.asBool());
        return MStatus::kSuccess;
    }
    if (db.isFlagSet("-ta")) {
        MPlug on = m.setting("mixTracksOn");
        setResult(!on.isNull() && on.asBool());
        return MStatus::kSuccess;
    }
    if (db.isFlagSet("-nk")) {
        indexOf(db, "-nk", i);
        m.sendAt(static_cast<int>(i), eGetNumMixKeys, p.execute0, 777);
        setResult(m.answer());
        return MStatus::kSuccess;
    }
    if (db.isFlagSet("-hk")) {
        indexOf(db, "-hk", i);
        m.sendAt(static_cast<int>(i), eHasMixKey, p.execute0, 888);
        setResult(m.answer());
        return MStatus::kSuccess;
    }
    if (db.isFlagSet("-co")) {
        MPlug comp = m.setting("mixTargComp");
        setResult(comp.isNull() ? 0 : comp.asInt());
    }
    const bool blendGiven = db.isFlagSet("-b");
    if (blendGiven) {
        indexOf(db, "-b", i);
        m.sendAt(static_cast<int>(i), eGetMixTrackValue, p.execute0, 444);
        setResult(m.param1.asDouble());
    }
    const bool toggleGiven = db.isFlagSet("-t");
    if (!blendGiven) {
        if (db.isFlagSet("-n")) {
            indexOf(db, "-n", i);
            m.sendAt(static_cast<int>(i), eGetMixTargetName, p.execute0, 888);
            setResult(m.param2.asString());
            return MStatus::kSuccess;
        }
        if (db.isFlagSet("-tn")) {
            setResult(m.count());
            return MStatus::kSuccess;
        }
        if (toggleGiven) {
            if (!(st = indexOf(db, "-t", i))) {
                MGlobal::displayError(kNoParameter);
                return st;
            }
            m.sendAt(static_cast<int>(i), eIsMixTargetOn, p.execute0, 99);
            setResult(m.answer());
        }
    }
    const bool showKeysGiven = db.isFlagSet("-sh");
    if (!toggleGiven && showKeysGiven) {
        if (!(st = indexOf(db, "-sh", i))) {
            MGlobal::displayError(kNoParameter);
            return st;
        }
        m.sendAt(static_cast<int>(i), eGetMixShowKeys, p.execute0, 99);
        setResult(m.answer());
    }
    if (!toggleGiven && !showKeysGiven) {
        if (db.isFlagSet("-nn")) {
            setResult(m.fn.name());
            return MStatus::kSuccess;
        }
        if (db.isFlagSet("-as")) {
            if (!mixActive(m)) {
                setResult(MStringArray());
                return MStatus::kSuccess;
            }
            return curvesWhere(m, [](int showKeys) { return showKeys != 0; });
        }
        if (db.isFlagSet("-ah")) {
            const bool active = mixActive(m);
            return curvesWhere(m, [active](int showKeys) { return !active || showKeys != 1; });
        }
        if (db.isFlagSet("-jo")) {
            MPlug joints = m.fn.findPlug("mixJointsOn", true, &st);
            if (!st) return st;
            if (joints.isNull()) return MStatus::kFailure;
            setResult(joints.asBool() ? 1 : 0);
            return MStatus::kSuccess;
        }
    }
    return redoIt();
}
