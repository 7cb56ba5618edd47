#pragma once
// The undo of the operation codes written to a node's trigger plugs ("execute", "execute0"), for
// both node kinds.
//
// A script (or the MEL interface) that writes a code by setAttr records one undo entry for the
// write; the host undoes it by writing the plug's old value back, and redoes it by writing the new
// value again. Those writes run no code: a code that changes the node runs inside an undo entry of
// its own ("MorvekStroke -content NODE", which keeps the node's state, see NodeState), made within
// the write's entry, so that the one undo of the write puts the node back as it was and its redo
// as the code left it. Codes that leave the node as it is (queries, pictures, display upkeep) need
// no entry.
//
// The plug-in's own code sends codes too, and owns their undo: a command (which keeps the node's
// state for its own undo), a tool, or the node itself (a lead passing a code to its followers).
// Such a code runs alone. The few sends an undo or redo makes on purpose (a stroke's undo, a level
// change sent again) say so with ReplaySend.
//
// In a sculpt session the node's state can not be kept (the session's caches are built on it):
// a code written there runs alone, with no entry of its own, as the tool's own codes do. One that
// changes what the user has says so as it runs (the undo of its write leaves it in place); the
// upkeep of what the scene shows (materials, masks, patterns, the faces' selection), which the
// panels write there all the time, runs without a word. Main thread only.
#include <functional>
#include <reze/MObject.h>

class MKNode;
struct MorvekUnreadStateCodes;

namespace MorvekCodeUndo {

// Whether a write of a trigger plug runs its code now: not while the host undoes or redoes, unless
// a ReplaySend is held.
bool RunsNow();

// Held around a code that an undo or redo sends on purpose.
class ReplaySend {
public:
    ReplaySend();
    ~ReplaySend();
    ReplaySend(const ReplaySend&) = delete;
    ReplaySend& operator=(const ReplaySend&) = delete;
};

// Held by the plug-in's own commands (from their making until their doIt ends) and tools around
// the codes they send: those codes run alone, their undo being the sender's.
class OwnSend {
public:
    OwnSend();
    ~OwnSend();
    // Lets go before the end of its life (a command kept on the undo queue after its doIt).
    void release();
    OwnSend(const OwnSend&) = delete;
    OwnSend& operator=(const OwnSend&) = delete;

private:
    bool m_held = true;
};

// Runs `operation`, code `code` of the node, which `codes` say changes the node or not: inside
// its own undo entry when a script wrote it outside a sculpt session; alone otherwise. `nested`
// tells that another operation of a node runs further up the call (a lead's code passed on to its
// followers).
void Run(MKNode& node, const MorvekUnreadStateCodes& codes, int code, bool nested,
         const std::function<void()>& operation);
// For the entry: runs the operation in hand, once; false when none waits.
bool RunOperationInHand();

}  // namespace MorvekCodeUndo
