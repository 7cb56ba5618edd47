#pragma once
// The sculpt work area's relation to the keyed tracks: what it holds, and every change of that.
// Whatever the user sculpted is kept, or stored as a shape, or replaced by the tracks through an
// undo entry that brings it back, with a warning; never replaced silently. Every path that
// changes the work area or the tracks tells the state its event (the table in KWorkArea.cpp) and
// does what the answer says; no path sets the state on its own.
#include <cstdint>

namespace DorvantaSDK {

class KWorkArea {
public:
    enum class State : uint8_t {
        // What an operation put there: the tracks' evaluation at a time, a loaded or a blended
        // shape, a clear, or strokes a shape now holds.
        Filled,
        // Strokes no shape holds.
        Unstored,
        // What a load, a clear or a negate the user asked for left where keyed tracks drive the
        // work area: the tracks do not give it, so the save keeps it and the tracks' evaluation
        // leaves it, but a shape holds it or the user makes it again at once, so a time change
        // has the tracks replace it as a fill, with no word and no undo entry (which would take
        // the redo queue away).
        Loaded,
        // The tracks' evaluation, where they replaced strokes no shape held: an undo entry keeps
        // those strokes.
        Replaced,
    };
    enum class Event : uint8_t {
        // Strokes moved vertices: a stroke, a multi-mesh hand-back that changed the piece.
        Stroke,
        // An edit that leaves what the work area holds as it was: a negate, a stroke taken back.
        Edit,
        // A shape (target, pose, corrective, mix target, group member) took the work area.
        Store,
        // An operation filled the work area: a load, a clear, a blend, a group or pose shown.
        Fill,
        // The tracks would evaluate over the work area without a time change the undo queue
        // keeps: a key or a key edit, a level, a session's start or end, a reopened scene's
        // first evaluation, a time change run without undo.
        Tracks,
        // A time change that the undo queue keeps: its entry can hold the strokes it replaces.
        TimeChange,
        // The undo of a replacement puts the strokes back; its redo replaces them again.
        PutBack,
        Replace,
        // The undo of the first stroke made on what an operation or the tracks put there: the
        // work area holds that again, and no strokes of its own.
        FirstStrokeUndone,
        // A stroke was taken back at another time than it was made at: what the work area holds
        // again was shown at that other time.
        ShownAtAnotherTime,
        // Content came from a file (a saved scene, a node file): it holds the frame shown last
        // before the save, evaluated at no time of this scene.
        Reopen,
        // A key of a track's or a group's curve was set, moved, cut or pasted, or such an edit was
        // undone or redone, or a pose whose correction the evaluation adds was deleted: the tracks
        // give another shape at the time the node stands at.
        KeysEdited,
        // A load, a clear or a negate the user asked for changed the work area, where keyed tracks
        // drive it.
        Loaded,
    };
    enum class Action : uint8_t {
        // The work area stays as it is.
        Keep,
        // The tracks may evaluate over it.
        Evaluate,
        // The node's next evaluation evaluates the tracks at the time it stands at, even where it
        // evaluated that time last (and that evaluation's Tracks event still keeps strokes no
        // shape holds).
        EvaluateAnew,
        // The strokes go into an undo entry, a warning says so, and the tracks (or the operation)
        // replace them.
        ReplaceWithWarning,
    };

    State Get() const { return state; }
    bool HoldsUnstored() const { return state == State::Unstored; }
    // The answer to `event` in the state as it is, and the state it leaves.
    Action Next(Event event) const;
    State After(Event event) const;
    // Takes the event: the state changes as the table says, and the answer is returned.
    Action On(Event event);
    // The fill of the tracks' evaluation: On(Fill), not counted among the changes.
    Action OnTracksFill();
    // How many times what the work area holds was changed by anything but the tracks' evaluation
    // (fills, edits, strokes, put backs): an operation that compares it before and after itself
    // knows whether it changed the work area.
    uint32_t Changes() const { return changes; }
    // The state a saved scene or a kept content gives back: Unstored, Loaded or Filled (a
    // replacement's entry does not outlive the session).
    void Restore(State kept) { state = kept == State::Replaced ? State::Filled : kept; }

private:
    State state = State::Filled;
    uint32_t changes = 0;
};

}  // namespace DorvantaSDK
