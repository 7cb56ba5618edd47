#pragma once
// The host anim curves that mirror the key lists of both node classes: a track's curve on its
// "subTracks" element and a performance group's curve on its "groupTracks" element. Keys go from
// the core lists onto the curves (at MKKeyTime::HostTime, global tangents); the reverse direction
// belongs to the tracks' key-edit callbacks. Messages begin with the caller's `who` ("MorvekNode: "
// or "MorvekNode2: "). Main thread only.
#include <reze/MDGModifier.h>
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MTime.h>
#include <reze/MStatus.h>

namespace DorvantaSDK {
class KControlCollection;
class KMorphControl2;
class KNode;
}  // namespace DorvantaSDK

// The element of `array` with logical index `logical` when it exists, else null (asking the array
// for it would make it). Element i of "subTracks", "groupTracks" and "mixTracks" belongs to track,
// group or mix target i, whatever other elements the array holds.
MPlug MorvekExistingElement(const MPlug& array, int logical);
// That element when something drives it (a curve, on a mix track), else null.
MPlug MorvekDrivenElement(const MPlug& array, int logical);
// What drives that element (the curve's output), else null: a weight written here holds until the
// curve is evaluated again, as a value set on a keyed attribute does.
MPlug MorvekElementDriver(const MPlug& array, int logical);

// The track whose keys the curve on "subTracks" element `index` carries: track `index`; null for
// an element past the last track, whose curve carries no track's keys (were it given to the active
// track, the active track's own curve would no longer reach it, and keys set on a plug that
// drives nothing would play).
DorvantaSDK::KMorphControl2* MorvekTrackOfElement(const DorvantaSDK::KControlCollection* tracks, int index);

// Whether anim curve `curve` drives, on `node` (a host node of either class), an element of
// "subTracks" that carries `track`'s keys. A curve taken off the node, or moved to another track's
// element, does not: its key edits are no longer the track's.
bool MorvekCurveDrivesTrack(const MObject& curve, const DorvantaSDK::KNode& node,
                            const DorvantaSDK::KMorphControl2& track);
// The same for group `group` and its element of "groupTracks".
bool MorvekCurveDrivesGroup(const MObject& curve, const DorvantaSDK::KNode& node, int group);

// A new anim curve driving `element`, created through a modifier (the caller's, to undo it later,
// or one of its own) and shown in cyan when the curve node has the colour plugs; null with
// `status` set when the host refuses it.
MObject MorvekCreateTrackCurve(const MPlug& element, MStatus* status = nullptr, MDGModifier* modifier = nullptr);

// Gives `element`, the element of a track on "subTracks" or of a group on "groupTracks" (with
// `group`) of sculpt node `node`, its curve back, as a user asks once the curve was deleted or
// taken off: a curve that drives the element already is left as it is, keys and all; where none
// does, one is made through `modifier` as MorvekCreateTrackCurve makes it (the caller's, to undo
// it later), and it holds the keys the node plays for that track or group. False when no curve
// can be made: something other than an anim curve drives the element, or the host refused.
bool MorvekReconnectCurve(const MObject& node, const MPlug& element, bool group, MDGModifier* modifier,
                          const char* who);

// Removes every key of the curves that drive the existing elements of an array plug (last key
// first); elements without a curve are skipped silently.
void MorvekClearArrayCurves(const MPlug& arrayPlug);

// After track `index` of `count` left its collection: in one modifier, the curve of element
// `index` (the track's) is detached and every later curve moves down one element, following its
// track. Elements are taken by logical index, element i being track i's: an element without a
// curve (never made, or its curve deleted) moves no other track's curve in its place. Failures are
// reported and the loop goes on or stops as each says. False when the track's element had no curve.
bool MorvekShiftTrackCurves(const MPlug& subTracks, int index, int count, const char* who);

// After the node's tracks and groups were replaced by read ones (a node file): element i of
// "subTracks" belongs to track i and of "groupTracks" to group i, so the curve of every element
// past the read lists goes with the track or group it mirrored (detached, as a deleted track's
// curve is, in one modifier), and the curves of the tracks and groups read are made to hold
// their keys, a keyed one without a curve getting one.
void MorvekFitCurvesToReadLists(const DorvantaSDK::KNode& node, const MPlug& subTracks, const MPlug& groupTracks,
                                const char* who);

// Makes the curve of each track of `tracks` on its element of `subTracks` hold exactly the
// track's keys, as every track plays whether active or not: a curve that already does is left
// alone (tangents and all), any other is emptied and keyed again; a track with keys, or the active
// one, whose element has no curve gets one (the array grows to the track count), and a curve on an
// element past the last track is emptied. -1 when no track is active, else 0.
int MorvekRewriteTrackCurves(DorvantaSDK::KControlCollection* tracks, const MPlug& subTracks, const char* who);

// Writes the keys of group control `group` onto the curve of `groupTracks`[group] (made first when
// the element has none), each key's value the pad point packed into one double. An index outside
// the groups in use names no controller and is refused with the controller error before anything
// runs.
void MorvekRekeyGroupTrack(const DorvantaSDK::KNode& node, const MPlug& groupTracks, int group, const char* who);

// The same for the group controls in use: each group curve holds exactly its control's keys; a
// control with keys whose element has no curve gets one.
void MorvekRewriteGroupCurves(const DorvantaSDK::KNode& node, const MPlug& groupTracks, const char* who);

// Empties the curve of `groupTracks`[group] once its controller was cleared: an unconnected element
// gets its curve first (after the warning); key 0 goes while keys remain, `removalError` shown
// when a removal fails; then `node` is put first in the selection. False, after the error, when
// the element cannot be had.
bool MorvekEmptyGroupCurve(const MObject& node, const MPlug& groupTracks, int group, const char* who,
                           const char* removalError);

// Keys the active track of `tracks` at `time` with `keyValue` (a key already within one tick of
// that time takes the value) and adds the same value to the track's element of `subTracks`, whose
// curve is made when missing; a phoneme track is made and activated first when the collection has
// none. Runs "setToolTo selectSuperContext" first and puts `node` first in the selection
// afterwards. False, after the error (its text begins with `who`), when no track is active, when
// with `phonemesOnly` the active track is not a phoneme track, or when the track's element cannot
// be had.
bool MorvekKeyActiveTrack(DorvantaSDK::KControlCollection& tracks, const MPlug& subTracks, const MObject& node,
                          const MTime& time, int keyValue, bool phonemesOnly, const char* who);

// Puts `node` first in the active selection unless it is selected already. The name enters the
// command as a quoted string, so a scene name can never extend the command.
void MorvekSelectNodeFirst(const MObject& node);

// The packing of a pad point into a key value: the bytes of x in the low four bytes, those of y in
// the high four (a reinterpretation, not a conversion).
double MorvekPackPadPoint(float x, float y);
// Its reverse.
void MorvekUnpackPadPoint(double value, float& x, float& y);
