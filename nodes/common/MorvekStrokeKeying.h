#pragma once
// The corrective sculpts and keys a stroke adds as it is released (the node's automatic keying of
// a corrective-sculpt track), for the stroke's undo entry. In a sculpt session a node's whole
// content can not be kept for an entry (the session's caches are built on it), so the entry keeps
// only what the keying changed: the corrective sculpt added to the flexor list, the key added to
// the track, or the key made to name the new sculpt in place of the one it named (which leaves
// the list). Undo takes these back, newest first, and redo puts the same objects back where they
// were, oldest first; no code runs again. Each node the keying reached (a lead passes it on to its
// followers) is noted on its own. Main thread only.
//
// The stroke's entry opens its keying as the stroke begins; the tool closes it as the release is
// done, so that nothing sent later is taken for the stroke's. The nodes report through
// MorvekEntryReferrers, which asks Noting() whether anyone notes.
#include <memory>
#include <vector>
#include <reze/MObject.h>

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

    // From now until Close() (or this one's end), what the nodes add is noted here.
    void open();
    // The release is done: nothing more is noted.
    static void Close();
    // The keying open, when one is.
    static MorvekStrokeKeying* Noting();

    bool empty() const { return m_notes.empty(); }
    void undo();
    void redo();

    // What the nodes report while this one is open (see MorvekEntryReferrers).
    void flexorAdded(MKNode& node, DorvantaSDK::KFlexorTarget& flexor);
    void keyAdded(MKNode& node, DorvantaSDK::KMorphControl2& track, DorvantaSDK::KMorphKey& key);
    // `key` names corrective sculpt `id` from now on, in place of the one it named, which leaves
    // the node's list into this note.
    void rekeyed(MKNode& node, DorvantaSDK::KMorphControl2& track, DorvantaSDK::KMorphKey& key, int id);

private:
    struct Note;
    // The nodes the notes name, each once, after a change: their curves follow their key lists
    // again and the frame shown plays the tracks as they are.
    void settle(bool undone);
    std::vector<std::unique_ptr<Note>> m_notes;
};
