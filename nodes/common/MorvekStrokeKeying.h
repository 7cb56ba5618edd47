#pragma once
// What a corrective keying adds to the nodes it reaches, for the undo entry that holds it: a
// stroke's release (the node's automatic keying of a corrective-sculpt track), and a command that
// keys a corrective sculpt during a sculpt session. In a sculpt session a node's whole content can
// not be kept for an entry (the session's caches are built on it), so the entry keeps only what
// the keying changed: the corrective sculpt added to the flexor list, the corrective-sculpt track
// made for it (with its curve, made the active track), the key added to the track, or the key made
// to name the new sculpt in place of the one it named (which leaves the list), and the work area's
// relation to the tracks (a stored sculpt holds the strokes). Undo takes these back, newest first,
// and redo puts the same objects back where they were, oldest first; no code runs again. Each node
// the keying reached (a lead passes it on to its followers) is noted on its own.
//
// A NEUTRAL made again from the input as the keying runs (an empty one) is more than the entry
// can keep: the keying is then not whole, and whoever holds it says so. Main thread only.
//
// A stroke's entry opens its keying as the stroke begins; the tool closes it as the release is
// done, so that nothing sent later is taken for the stroke's. A command opens its own around the
// code it sends and closes it after. The nodes report through MorvekEntryReferrers, which asks
// Noting() whether anyone notes.
#include <memory>
#include <vector>
#include <reze/MObject.h>
#include <reze/MString.h>

class MKNode;
namespace DorvantaSDK {
class KFlexorTarget;
class KMorphControl2;
class KMorphKey;
}  // namespace DorvantaSDK

class MorvekStrokeKeying {
public:
    MorvekStrokeKeying();
    ~MorvekStrokeKeying();
    MorvekStrokeKeying(const MorvekStrokeKeying&) = delete;
    MorvekStrokeKeying& operator=(const MorvekStrokeKeying&) = delete;

    // From now until it is closed (or this one's end), what the nodes add is noted here.
    void open();
    // Nothing more is noted: each node reached is as the keying left it. The keying open before
    // this one was opened is open again. False when the keying is not whole.
    bool close();
    // The release is done: the keying open is closed; one that is not whole says so.
    static void Close();
    // The keying open, when one is.
    static MorvekStrokeKeying* Noting();

    bool empty() const { return m_notes.empty(); }
    // False when the keying changed more than its notes can take back (see above).
    bool whole() const { return m_lost.length() == 0; }
    // The name of the node whose NEUTRAL was made again ("" while whole).
    const MString& lostOn() const { return m_lost; }
    void undo();
    void redo();

    // What the nodes report while this one is open (see MorvekEntryReferrers).
    void flexorAdded(MKNode& node, DorvantaSDK::KFlexorTarget& flexor);
    void keyAdded(MKNode& node, DorvantaSDK::KMorphControl2& track, DorvantaSDK::KMorphKey& key);
    // `key` names corrective sculpt `id` from now on, in place of the one it named, which leaves
    // the node's list into this note.
    void rekeyed(MKNode& node, DorvantaSDK::KMorphControl2& track, DorvantaSDK::KMorphKey& key, int id);
    // Track `index` was made (the last of the node's list) with its curve, and made active.
    void trackAdded(MKNode& node, int index);
    // The NEUTRAL was made again from the input.
    void neutralRebuilt(MKNode& node);

private:
    struct Note;
    struct Reached;
    // The node's record, made as the keying first reaches it: what it was before.
    Reached& reach(MKNode& node);
    // The nodes the notes name, each once, after a change: the active track and the work area's
    // relation to the tracks go back (or forward) where nothing changed them since, their curves
    // follow their key lists again and the frame shown plays the tracks as they are.
    void settle(bool undone);
    std::vector<std::unique_ptr<Note>> m_notes;
    std::vector<std::unique_ptr<Reached>> m_reached;
    MString m_lost;
    void unlink();
    // What was open before this one opened.
    MorvekStrokeKeying* m_before = nullptr;
    bool m_open = false;
};
