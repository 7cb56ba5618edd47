#pragma once
// Strokes in a node's work area that no target holds, as both node classes keep them: the time
// change that has the keyed tracks replace them says so and puts a copy on the undo queue
// ("MorvekStroke -replaced NODE"), whose undo puts the copy back and whose redo has the tracks
// replace it again. An operation that fills the work area over them (a load, a clear) says so as
// well, and its undo entry (the command's kept content, or "MorvekStroke -filled NODE") puts them
// back; its redo puts back what the operation left. Main thread only.
#include <cstdint>
#include <memory>
#include <reze/MObject.h>
#include <reze/MObjectArray.h>
#include <reze/MTime.h>

namespace DorvantaSDK {
class KMorphDelta;
class KSubdivMesh;
}
class MKNode;

// True when strokes moved the work area since it was last filled (tracks, a load, a clear) or
// stored as a target.
bool MorvekHoldsUnstoredWork(MKNode& engine);

// The node's time input set to `time` outside a sculpt session, where that is another time than
// the one the node's content stands at (`contentPending`: content read and not yet taken up).
// Where the keyed tracks are about to replace unstored work: the undo entry that copies the work
// area before the evaluation at the new time replaces it, and the warning (the node's name after
// `who`); where the undo queue does not record (MEL run without undo), no entry could bring the
// work back, and the work stays, shown at `time`. Otherwise the node evaluates the tracks at its
// next evaluation, whatever time that comes at: the time set, or the one it left when the time
// comes back before anything pulled the output.
void MorvekTimeChanged(MKNode& engine, const MObject& node, const MTime& time, bool contentPending, const char* who);

// Before an operation fills the work area of `node` (`what` names it: "the load", "the clear"),
// where that replaces strokes no target holds, as the owner of the work area answers: the warning
// (the node's name after `who`) and, unless the command that runs the operation keeps the node's
// content for its undo (`contentKept`), the undo entry that copies the strokes, in a sculpt
// session too; in a lead's multi-mesh session, for the share of every node of its link. Where the
// undo queue does not record, the warning says only that the strokes are replaced.
// A lead's fill in its multi-mesh session fills the whole composite, its followers' shares too (a
// clear, a target load that the followers repeat), unless it writes the lead's own delta alone
// (a NEUTRAL or pose load: kOwnShare). Such a fill of the whole link, where the command keeps no
// content of its own, has its entry keep every node's share whether or not it held strokes, so
// that one undo takes the fill back on every node.
enum class MorvekFillReach { kWholeLink, kOwnShare };
void MorvekKeepWorkBeforeFill(const MObject& node, const char* who, const char* what, bool contentKept,
                              MorvekFillReach reach = MorvekFillReach::kWholeLink);
// Before a clear of the work area of `node`: as a fill of the whole link, and the undo entry is
// made whatever the work area holds (a loaded target as well as strokes), so that one undo always
// gives back what the clear took.
void MorvekKeepWorkBeforeClear(const MObject& node, const char* who);
// Before an operation edits the work area of `node` in place (its strokes negated): the undo
// entry that copies it, whatever it holds, so that one undo takes the edit back and one redo
// makes it again, in a sculpt session too; the entry's number is the node's stroke entry, so that
// the painted channels the same edit changes are kept in it too. Nothing where the command that
// sends the edit keeps the node's content, or where the undo queue does not record.
void MorvekKeepWorkBeforeEdit(const MObject& node);
// The same before an operation that fills the work areas of several nodes at once (a lead's blend,
// which every follower repeats on its own): each node whose strokes it replaces warns, and one undo
// entry keeps the strokes of them all, so that one undo brings every node's back.
void MorvekKeepWorkBeforeFill(const MObjectArray& nodes, const char* who, const char* what);
// Before blends that the nodes' own evaluations make over their work areas (the group recorder's,
// at each frame it records): asks as above, then tells the owner of each node's work area the
// fill, so that those evaluations may replace it.
void MorvekFillBeforeBlends(const MObjectArray& nodes, const char* who, const char* what);
// `node` and every node its "followers" plug feeds, and theirs, each once: the nodes an operation
// that a lead passes on to its followers reaches. With `followerType`, only followers of that node
// type are taken (and walked on from); without, those of each lead's own type.
void MorvekNodeAndFollowers(const MObject& node, MObjectArray& out, const char* followerType = nullptr);

// While one lives, the fill in hand is sent by a command that has its own say over it: a command
// that keeps the node's content for its undo (`contentKept`: the node's warning then points to
// that undo, and no entry of its own is made), or a lead that has asked for the shares it hands
// its followers (`alreadyAsked`: nothing more is said). The node's code path asks once, whoever
// sends the code.
class MorvekFillSent {
public:
    explicit MorvekFillSent(bool contentKept, bool alreadyAsked = false);
    ~MorvekFillSent();
    MorvekFillSent(const MorvekFillSent&) = delete;
    MorvekFillSent& operator=(const MorvekFillSent&) = delete;

private:
    int m_was;
};

// Around an operation that loads into, clears or negates the work area as the user asks it: where
// the operation changed the work area and keyed tracks drive it (the tracks give another shape at
// this frame), what it left is a load's work: the save keeps it and the tracks' evaluation leaves
// it, and the next time change has the tracks replace it as a fill, without a warning or an undo
// entry (a target holds it, or the operation makes it again). Strokes no target holds that it
// negates stay strokes. Where the tracks drive nothing, it stays what it is: the evaluation leaves
// it alone. A refused operation, which changes nothing, leaves the work area's relation to the
// tracks as it was.
class MorvekLoadIsWork {
public:
    MorvekLoadIsWork(MKNode& engine, bool loads);
    ~MorvekLoadIsWork();
    MorvekLoadIsWork(const MorvekLoadIsWork&) = delete;
    MorvekLoadIsWork& operator=(const MorvekLoadIsWork&) = delete;

private:
    MKNode* m_engine;
    uint32_t m_changes = 0;
};

// A copy of the work area with every level (in a multi-mesh session, the node's own share), for
// the entry that keeps it; null without one. `unstored`, when given, tells whether it holds strokes
// no target holds, and `loaded` whether it holds a load's work.
std::shared_ptr<DorvantaSDK::KSubdivMesh> MorvekCopyWorkArea(MKNode& engine, bool* unstored = nullptr,
                                                             bool* loaded = nullptr);
// Puts a copy back as unstored work (or, `unstored` false, as what a fill left), shown at the
// node's input time (in a sculpt session the session goes on over it; in a multi-mesh session it
// is the node's share, which the composites take up), handing the work area it replaces to `was`
// when given; false, with nothing changed, when the node's levels or vertices no longer match the
// copy. With `loaded`, the copy is a load's work again; `wasLoaded` tells whether the work area
// replaced held one.
bool MorvekPutBackWorkArea(MKNode& engine, const MObject& node, const DorvantaSDK::KSubdivMesh& kept,
                           std::shared_ptr<DorvantaSDK::KSubdivMesh>* was = nullptr, bool unstored = true,
                           bool loaded = false, bool* wasLoaded = nullptr);
// Puts back what a fill left (its redo), as a filled work area (a load's work with `loaded`);
// false as above.
bool MorvekPutFilledWorkArea(MKNode& engine, const MObject& node, const DorvantaSDK::KSubdivMesh& filled,
                             bool loaded = false);
// Has the keyed tracks replace the work area again at the node's next evaluation, at whatever
// time the node then stands.
void MorvekReplaceWorkAreaByTracks(MKNode& engine, const MObject& node);

// After the undo of a stroke made at `strokeTime` outside a sculpt session: where the work area
// holds no strokes of its own any more, and the node stands at another time, what it holds was
// shown at the stroke's time, and the next evaluation has the keyed tracks evaluate at the node's.
void MorvekShowStrokeUndone(MKNode& engine, const MObject& node, const MTime& strokeTime);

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
