/*
 * Turns the flags of one call into operations on a sculpt node, each an operation code and a
 * trigger value written to the node's plugs, with any argument put in a parameter plug first.
 * Outside query mode the node's content is kept before the first write, since these plug writes do
 * not go through the command's modifier and undo has to restore that content. The edit flags are
 * tried in a fixed order and one is carried out per call; the query flags are read only in query
 * mode.
 */
#include "commands/MorvekNeutralCmd.h"

#include <reze/MGlobal.h>
#include "commands/CommandFlags.h"
#include "commands/NodeProtocol.h"
#include "nodes/common/MorvekWorkArea.h"

namespace {

const CommandTexts kTexts = {
    "MorvekNeutralCmd: select Morvek to display AE correctly.",
    {
        "MorvekNeutralCmd: can not find commnad plug.",
        "MorvekNeutralCmd: can not find execute plug.",
        "MorvekNeutralCmd: can not find execute0 plug.",
        "MorvekNeutralCmd: can not find param0 plug\n",
    },
    "MorvekNeutralCmd: can not parse arguments\n",
};

// The flag's integer; 0, with the error shown, when it cannot be read.
int valueOf(const MArgDatabase& db, const char* flag) {
    unsigned int value = 0;
    if (!db.getFlagArgument(flag, 0, value)) {
        MGlobal::displayError("MorvekNeutralCmd: can not get parameter.");
        return 0;
    }
    return static_cast<int>(value);
}

}  // namespace

void* MorvekNeutralCmd::creator() { return new MorvekNeutralCmd; }

MSyntax MorvekNeutralCmd::newSyntax() {
    MSyntax s;
    s.addFlag("-l", "-load", MSyntax::kUnsigned);
    s.addFlag("-d", "-delta");
    s.addFlag("-k", "-keyframe", MSyntax::kDouble);
    s.addFlag("-i", "-image");
    s.addFlag("-iv", "-invalidate");
    s.addFlag("-nn", "-nodename");
    s.addFlag("-z", "-iszero");
    s.addFlag("-cl", "-clear", MSyntax::kUnsigned);
    s.addFlag("-ex", "-export");
    s.addFlag("-nj", "-nojoints");
    s.enableQuery();
    return s;
}

MStatus MorvekNeutralCmd::doIt(const MArgList& args) {
    MObject node;
    ProtocolPlugs p;
    MArgDatabase db;
    MStatus st;
    if (!StartCommand(kTexts, syntax(), args, node, p, db, st)) return st;
    // A query clears this first, so the next line keeps nothing and the command takes no undo
    // step.
    m_undoable = !db.isQuery();
    const bool kept = m_undoable && keepContent(node);
    if (!FiniteArg(db, "MorvekNeutralCmd", "-k", 0)) return MStatus::kInvalidParameter;
    MFnDependencyNode fn(node);

    if (!db.isQuery()) {
        if (db.isFlagSet("-l")) {
            p.send(132, p.execute, 80);     // eExportVertLists
            p.send(134, p.execute0, 333);   // eReevalPoses
            // With 0 the node re-expresses its targets over the new neutral.
            const int value = valueOf(db, "-l");
            p.param0.setValue(value);
            p.send(182, p.execute0, 1);   // eRebuildNeutralJoints
            // Written again so that the second operation does not depend on what the first left in
            // param0.
            p.param0.setValue(value);
            p.send(184, p.execute0, 2);   // eRebuildNeutralJointsPreDef
            return redoIt();
        }
        if (db.isFlagSet("-d")) {
            p.param0.setValue(db.isFlagSet("-nj") ? 0 : 1);
            // Has to live across the send below; with `kept` false, the entry for the replaced
            // strokes becomes the one undo step.
            const MorvekFillSent sent = sendingFill(kept);
            p.send(186, p.execute, 23);   // eCreateDeltaFromNeutral
            return st;
        }
        if (db.isFlagSet("-k")) {
            double time = 0.0;
            db.getFlagArgument("-k", 0, time);
            MPlug param1 = FindNodePlug(fn, "param1", "MorvekNeutralCmd: can not find param1 plug.", st);
            if (!st) return st;
            // Must come before the writes below: it ends a sculpt session so that the content can
            // still be kept as it was before the key.
            if (!kept) keepContentEndingSession(node);
            p.commnad.setValue(188);
            param1.setValue(time);
            // Written last, when the code and the time are already in place.
            p.execute.setValue(24);   // eAddNeutralKey
            MGlobal::executeCommand("MorvekMixKeysUpdate", false, false);
        } else if (db.isFlagSet("-iv")) {
            p.send(189, p.execute0, 1200);   // eResetNeutral
        } else if (db.isFlagSet("-cl")) {
            // With 0 the node first updates its targets against the NEUTRAL.
            p.param0.setValue(valueOf(db, "-cl"));
            p.send(190, p.execute0, 1001);   // eClearNeutral
        } else if (db.isFlagSet("-ex")) {
            // The mesh the extraction makes is deleted by undo and made again by redo.
            noteNodes();
            p.send(195, p.execute0, 1004);   // eExtractNeutral
            keepMadeNodes();
        }
        // Nothing has been undone yet, so this replays no kept content; it ends the command's own
        // sending and runs the modifier.
        return redoIt();
    }

    if (db.isFlagSet("-i")) {
        p.send(192, p.execute0, 11);   // eRetransformNeutral
        return st;
    }
    if (db.isFlagSet("-nn")) setResult(fn.name());
    if (db.isFlagSet("-z")) {
        p.send(196, p.execute0, 222);   // eGetNeutralState
        // The node hands its answer back in param0, so it is read only after the send.
        setResult(p.param0.asInt());
    }
    return redoIt();
}
