#pragma once
// Steps that the sculpt node's operations share: repeating an operation on the follower nodes,
// the anim curves that mirror the key lists of the tracks and groups, and running the editor's
// MEL. Main thread only.
#include <functional>
#include <reze/MDGModifier.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MString.h>
#include <reze/MTime.h>

class MorvekNode2;

namespace morvekcodes {

// Repeats an operation on every node that "followers" drives (the node as source): the operands
// (written by `operands` on the follower), then `code` into "commnad", then `value` into the
// trigger plug named `trigger`. Each follower runs the operation inside that write, so the
// followers are done when this returns.
void sendToFollowers(MorvekNode2& node, int code, const char* trigger, int value,
                     const std::function<void(MFnDependencyNode& follower)>& operands = {});

// A new anim curve driving `element`, created through a modifier (the caller's, to undo it later,
// or one of its own) and shown in cyan when the curve node has the colour plugs; null with
// `status` set when the host refuses it.
MObject createTrackCurve(const MPlug& element, MStatus* status = nullptr, MDGModifier* modifier = nullptr);

// Removes every key of the curves that drive the existing elements of an array plug (last key
// first); elements without a curve are skipped.
void clearArrayCurves(const MPlug& arrayPlug);

// Makes every "subTracks" curve hold exactly its track's keys (see MorvekRewriteTrackCurves): -1
// when no track is active, else 0.
int rewriteTrackCurves(MorvekNode2& node);
// The same, and every "groupTracks" curve its group's keys.
void rewriteCurves(MorvekNode2& node);

// Writes the keys of group control `group` onto the curve of "groupTracks"[group]: each key's
// value is the pad point's two floats packed into one double. An index outside the groups in use
// is refused with the controller error.
void rekeyGroupTrack(MorvekNode2& node, int group);

// The packing of a pad point into a key value: x in the low four bytes, y in the high four.
double packPadPoint(float x, float y);

// Keys the active track at `time` with `keyValue` (a key already at that time takes the value)
// and adds the same value to the track's "subTracks" curve, made when missing; a phoneme track is
// made and activated first when the collection has none. Runs "setToolTo selectSuperContext"
// first and puts the node first in the selection afterwards. False, after the error, when no
// track is active, when with `phonemesOnly` the active track is not a phoneme track, or when the
// track's "subTracks" element cannot be had. Needs the node's track collection.
bool keyPhonemeTrack(MorvekNode2& node, const MTime& time, int keyValue, bool phonemesOnly);

// Runs MEL without echo and without undo.
MStatus runMel(const MString& command);

// Moves the node's stored evaluation time so that the next evaluation recomputes.
void moveEvalTime(MorvekNode2& node, double amount);

}  // namespace morvekcodes
