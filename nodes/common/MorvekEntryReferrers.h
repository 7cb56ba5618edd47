#pragma once
// What refers to an entry of a node's lists, carried along when the list changes. The lists are
// kept by the engine (targets, mix targets, the NEUTRAL, ...); what points into them lives
// elsewhere: the keys of the phoneme tracks name a target by its index, and so do the host curves
// that mirror the tracks on the node's "subTracks" elements; element i of "mixTracks" weighs mix
// target i, and element i of "groupTracks" mirrors the keys of group i; the tracks lay the
// NEUTRAL's shape under what they play; the joints' pose driver samples the poses, and the
// evaluation lays their corrections into the work area; the keys of a corrective-sculpt track name
// a flexor by its id, also while the flexor is set aside with its cut key. Every delete, replace
// and import of both node classes reports here, and this class alone mends what refers to the
// entry: a keyed frame goes on playing the shape it was keyed on, and what referred to an entry
// that is gone goes with it. Main thread only.
#include <memory>
#include <vector>

class MDGModifier;
class MKNode;
namespace DorvantaSDK {
class KFlexorTarget;
class KMorphControl2;
class KMorphKey;
}

class MorvekEntryReferrers {
public:
    explicit MorvekEntryReferrers(MKNode& node);

    // Target `index` (one index space over the standard and extra lists) has left its list: the
    // keys that played it go, and those that played a later target name it by its new index, in
    // the phoneme tracks and on their curves.
    void targetDeleted(int index);
    // A target took another shape (an import over it): the keys that play it play the new one.
    void targetReplaced();
    // Mix target `index` of `count` has left its set: the curve that weighed it goes, and each
    // later element's curve (or, without one, its weight) moves down one element with its target,
    // as does the weight the node remembers for it.
    void mixTargetDeleted(int index, int count);
    // Performance group `index` of `count` has left the node's table with its control and keys:
    // the curve that mirrored its keys on "groupTracks" goes, and each later group's curve moves
    // down one element with its group.
    void groupDeleted(int index, int count);
    // The members of a performance group were cleared: the keys on its track play nothing from
    // now on, and the frame shown plays without them.
    void groupMembersCleared();
    // The NEUTRAL was replaced, emptied or folded into the targets: the shape the tracks lay
    // under what they play is made again from it.
    void neutralChanged();
    // The same for a NEUTRAL made again from the node's input, which the evaluation that reads the
    // input then shows.
    void neutralRebuiltFromInput();
    // Pose `index` is about to leave its list: the joints' driver stops sampling it (true when it
    // did), and a correction of the pose that the evaluation laid into the work area goes with it:
    // the next evaluation evaluates anew at the time the node stands at, even with no pose left to
    // drive.
    bool poseDeleting(int index);
    // A corrective sculpt joins the flexor list: it takes an id no key can name already, neither
    // another flexor's nor that of a sculpt set aside with its cut key (whose key an undo or a
    // paste puts back, to play that sculpt again).
    void flexorAdded(DorvantaSDK::KFlexorTarget& flexor);
    // True when no key can name `id` already (see flexorAdded).
    bool flexorIdFree(int id) const;
    // A corrective key of `track` is keyed again with corrective sculpt `id`, stored over the one
    // it named: that one leaves the flexor list and the key names the new one.
    void correctiveRekeyed(DorvantaSDK::KMorphControl2& track, DorvantaSDK::KMorphKey& key, int id);
    // A key at tick `ticks` naming corrective sculpt `id` joins `track`.
    void correctiveKeyAdded(DorvantaSDK::KMorphControl2& track, int ticks, int id);
    // The corrective-sculpt track was made for a key, at place `index`, with its curve, and made
    // the active track.
    void correctiveTrackAdded(int index);
    // (While a stroke's release or a command keys a corrective sculpt, the four above and a NEUTRAL
    // made again from the input are noted for the undo entry: see MorvekStrokeKeying.)
    // The node's lists were read back whole over the ones it held (an undo or redo putting back
    // what a command kept): the joints' driver, read with them, samples the poses read and follows
    // the skin's joints, as after a scene opens.
    void contentRead();

    // While one lives, the graph edits made here (made at once, each in a modifier of its own) are
    // appended to `graph`, for the command that holds it to undo and redo in its own step. The
    // keys edited on curves need no keeping: a command's undo puts the curves that drove the node
    // back to their keys with its content.
    class EditsKept {
    public:
        explicit EditsKept(std::vector<std::unique_ptr<MDGModifier>>& graph);
        ~EditsKept();
        EditsKept(const EditsKept&) = delete;
        EditsKept& operator=(const EditsKept&) = delete;

    private:
        std::vector<std::unique_ptr<MDGModifier>>* m_graph;
    };

private:
    // The frame shown is played again at the next evaluation, over the lists as they now are,
    // where the work area holds what the tracks or an operation left (never over strokes).
    void playAnew();

    MKNode& m_node;
};
