#pragma once
// The undo of the operation codes written to a node's trigger plugs ("execute", "execute0"), and of
// the settings whose written value has the node make what it holds again, for both node kinds.
//
// A script (or the MEL interface) that writes a code by setAttr records one undo entry for the
// write; the host undoes it by writing the plug's old value back, and redoes it by writing the new
// value again. Those writes run no code: a code that changes the node runs inside an undo entry of
// its own ("MorvekStroke -content NODE", which keeps the node's state, see NodeState), made within
// the write's entry, so that the one undo of the write puts the node back as it was and its redo
// as the code left it. Codes that leave the node as it is (queries, pictures, display upkeep) need
// no entry.
//
// A setting whose new value has the node build its content again (the output level the node reads
// its input at) is kept the same way: the node's reaction to a write by a script runs inside that
// entry, so that the write's one undo puts back the node as it was, content and all, and its redo
// the node as the write left it, rather than the node building its content again from the value
// written back. The value itself is the write's own: the entry leaves the plug as the host's undo
// or redo of the write leaves it. A node not set up yet (not evaluated, or content read and not
// taken up) holds nothing such a write changes.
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
#include <reze/MPlug.h>

class MKNode;
struct MorvekUnreadStateCodes;

namespace MorvekCodeUndo {

// Whether a write of a trigger plug runs its code (or of such a setting its reaction) now: not while
// the host undoes or redoes, unless a ReplaySend is held.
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
// Runs `reaction`, the node's reaction to the setting `written`, which has it make its content again:
// inside its own undo entry when a script wrote the setting on a node that `holdsContent` (set up)
// outside a sculpt session; alone otherwise. In a session the node shows its current level, so
// that the setting's undo, the host putting the value back, gives back what it shows.
void RunSetting(MKNode& node, const MPlug& written, bool holdsContent, bool nested,
                const std::function<void()>& reaction);
// For the entry: runs the operation in hand, once; false when none waits.
bool RunOperationInHand();

}  // namespace MorvekCodeUndo
