#include "commands/MorvekFlexorCmd.h"

#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include "commands/CommandFlags.h"
#include "commands/MorvekCommandSteps.h"
#include "commands/NodeProtocol.h"
#include "commands/NodeState.h"
#include "core/morph/KFlexorTarget.h"
#include "reze/binding/MKNode.h"
#include "reze/util/SkinJoints.h"

namespace {

const CommandTexts kTexts = {
    "Morvek CS Command: select Morvek to display AE correctly.",
    {
        "Morvek CS Command: can not find commnad plug\n",
        "Morvek CS Command: can not find execute plug\n",
        "Morvek CS Command: can not find execute0 plug\n",
        "Morvek CS Command: can not find param0 plug\n",
    },
    "Morvek CS Command: can not parse arguments\n",
};
const char* const kNoSpace = "Morvek CS Command: can not find CS space plug.";
const char* const kNoAutokey = "Morvek CS Command: can not find CS autokey plug.";

const CommandFlag kFlags[] = {
    {"-z", "-iszero", MSyntax::kUnsigned},
    {"-tn", "-total"},
    {"-s", "-space", MSyntax::kUnsigned},
    {"-ak", "-autokey", MSyntax::kBoolean},
    {"-j", "-joints", MSyntax::kUnsigned},
    {"-gs", "-getskin", MSyntax::kUnsigned},
    {"-d", "-delta", MSyntax::kUnsigned},
    {"-kf", "-keyflexor"},
};

// The flag's index; the status of the read is not looked at (0 when it failed).
int indexOf(const MArgDatabase& db, const char* flag) {
    unsigned int index = 0;
    db.getFlagArgument(flag, 0, index);
    return static_cast<int>(index);
}

// The channels of the scene joints that corrective sculpt `index` of the node holds records for.
std::vector<MPlug> recordedJointChannels(const MObject& node, int index) {
    const MKNode* engine = NodeState::engineOf(node);
    if (!engine || index < 0 || index >= engine->GetNumFlexors()) return {};
    return RecordedJointChannels(node, engine->GetFlexor(index));
}

}  // namespace

void* MorvekFlexorCmd::creator() { return new MorvekFlexorCmd; }

MSyntax MorvekFlexorCmd::newSyntax() {
    MSyntax s;
    AddFlags(s, kFlags);
    s.makeFlagQueryWithFullArgs("-z", false);
    s.enableQuery();
    return s;
}

MStatus MorvekFlexorCmd::doIt(const MArgList& args) {
    MObject node;
    ProtocolPlugs p;
    MArgDatabase db;
    MStatus st;
    // Without a node the command has warned and answers its (empty) redo.
    if (!StartCommand(kTexts, syntax(), args, node, p, db, st)) return st ? redoIt() : st;
    m_undoable = !db.isQuery();
    const bool kept = m_undoable && keepContent(node);
    MFnDependencyNode fn(node);
    const bool query = db.isQuery();

    // The space combines with one other flag; automatic keying excludes the operations.
    if (db.isFlagSet("-s")) {
        MPlug space = FindNodePlug(fn, "csSpace", kNoSpace, st);
        if (!st) return st;
        if (query) setResult(space.asInt());
        else {
            // Through the modifier (at once: an operation of the same call works in the space),
            // so that undo puts the old space back.
            m_modifier.newPlugValueInt(space, indexOf(db, "-s"));
            m_modifier.doIt();
            m_contentAfterFirst = true;
        }
    }
    if (db.isFlagSet("-ak")) {
        MPlug autokey = FindNodePlug(fn, "csAutokey", kNoAutokey, st);
        if (!st) return st;
        if (query) {
            setResult(autokey.asBool());
        } else {
            bool on = false;
            db.getFlagArgument("-ak", 0, on);
            m_modifier.newPlugValueBool(autokey, on);
        }
        return redoIt();
    }
    if (query) {
        if (db.isFlagSet("-tn")) {
            p.send(175, p.execute0, 2);   // eGetNumFlexors
            setResult(p.param0.asInt());
            return st;
        }
        if (db.isFlagSet("-z")) {
            p.commnad.setValue(176);   // eIsFlexorEmpty
            p.param0.setValue(indexOf(db, "-z"));
            p.execute0.setValue(222);
            setResult(p.param0.asInt());
            return st;
        }
        return redoIt();
    }
    const struct {
        const char* flag;
        int code;   // eSetFlexorJoints, eGetFlexorSkin, eCreateFlexorDelta
        int value;
    } kIndexed[] = {{"-j", 178, 25}, {"-gs", 179, 33}, {"-d", 180, 23}};
    for (const auto& f : kIndexed) {
        if (!db.isFlagSet(f.flag)) continue;
        auto send = [&] {
            p.commnad.setValue(f.code);
            p.param0.setValue(indexOf(db, f.flag));
            p.execute.setValue(f.value);
        };
        // Posing the joints from the corrective sculpt (-j, and -d with the corrective's joints on)
        // writes the scene joints' channels, which the undo puts back as they were and the redo as
        // the pose left them.
        if (f.code != 179) keepJoints(recordedJointChannels(node, indexOf(db, f.flag)));
        if (f.code == 180) {
            // A load over the work area: where the content could not be kept, the entry that keeps
            // the strokes it replaces is the one undo step.
            const MorvekFillSent sent = sendingFill(kept);
            send();
        } else {
            if (f.code == 179) sayNoUndoInSession(node, kept, "MorvekFlexor -gs: the skin taken into the corrective sculpt");
            send();
        }
        return redoIt();
    }
    if (db.isFlagSet("-kf")) {
        auto send = [&p] { p.send(177, p.execute, 23); };   // eCreateCSKeys
        // In a sculpt session the undo takes back what the keying noted.
        if (kept) send();
        else keyNoted(send, "MorvekFlexor -kf");
    }
    return redoIt();
}
