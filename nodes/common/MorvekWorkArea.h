#pragma once
// Strokes in a node's work area that no target holds, as both node classes keep them: the time
// change that has the keyed tracks replace them says so and puts a copy on the undo queue
// ("MorvekStroke -replaced NODE"), whose undo puts the copy back and whose redo has the tracks
// replace it again. Main thread only.
#include <memory>
#include <reze/MObject.h>
#include <reze/MTime.h>

namespace DorvantaSDK {
class KMorphDelta;
class KSubdivMesh;
}
class MKNode;

// True when strokes moved the work area since it was last filled (tracks, a load, a clear) or
// stored as a target.
bool MorvekHoldsUnstoredWork(MKNode& engine);

// At a time change to `time` outside a sculpt session, where the keyed tracks are about to replace
// unstored work: the undo entry that copies the work area before the evaluation at the new time
// replaces it, and the warning (the node's name after `who`). Where the undo queue does not record
// (MEL run without undo), no entry could bring the work back: the work stays, and the evaluation
// at `time` keeps it. Nothing otherwise.
void MorvekKeepWorkReplacedAtTime(MKNode& engine, const MObject& node, const MTime& time, const char* who);

// Before an operation that the undo queue does not keep (a code of the legacy protocol) fills the
// work area of `node` (`what` names it: "the load", "the clear"), where that replaces strokes no
// target holds: the undo entry that copies them and the warning, as at a time change. Where the
// undo queue does not record, the warning says only that the strokes are replaced.
void MorvekKeepWorkReplacedByFill(MKNode& engine, const MObject& node, const char* who, const char* what);

// Before an undoable operation fills the work area of `node` (a load: `what` names it), outside a
// sculpt session: the warning that it replaces strokes no target holds, when it does (the node's
// name after `who`).
void MorvekWarnFillReplacesWork(const MObject& node, const char* who, const char* what);

// A copy of the work area with every level, for the entry that keeps it; null without one.
std::shared_ptr<DorvantaSDK::KSubdivMesh> MorvekCopyWorkArea(MKNode& engine);
// Puts a copy back as unstored work, shown at the node's input time; false, with nothing changed,
// in a sculpt session or when the node's levels or vertices no longer match the copy.
bool MorvekPutBackWorkArea(MKNode& engine, const MObject& node, const DorvantaSDK::KSubdivMesh& kept);
// Has the keyed tracks replace the work area again at the node's next evaluation.
void MorvekReplaceWorkAreaByTracks(MKNode& engine, const MObject& node);

// Sets to zero every vertex of the work area's finest level (and below) that has a component
// beyond `threshold` in magnitude. The work area is the delta's current mesh: in a lead's
// multi-mesh session the session's composite, so that every mesh of the link is cleared. Nothing
// without a delta.
void MorvekClearShots(DorvantaSDK::KMorphDelta* delta, double threshold);

// After an edit of a keyed track's or group's keys (the artist's on its curve, or the undo or redo
// of one): the node evaluates the tracks again at its next evaluation, at the time it stands at,
// and its outputs evaluate again, so that every frame plays as the curves say. Work no target
// holds stays as it is: the next time change has the tracks replace it, as any time change does.
void MorvekEvaluateEditedTracks(MKNode& engine, const MObject& node);
