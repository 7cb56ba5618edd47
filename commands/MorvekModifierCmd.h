#pragma once
// The base of the commands whose graph edits go through one host modifier: undo takes the
// recorded edits back, redo replays them. Plug writes and operations sent to a node outside the
// modifier are not part of it, except what the command keeps before it changes it: the content
// of a sculpt node (see NodeContentUndo), the values of plugs the node writes itself, and the
// nodes made by MEL or by the node between noteNodes() and keepMadeNodes(). A command run in
// query mode changes nothing and takes no undo step. What a command changes in a node it could not
// keep, in a sculpt session, it can not undo: as its doIt ends, it says so and takes no undo step,
// unless it has said so already or an entry of its own takes it back (see below). One that changed
// nothing there at all (a target given the name it has) takes no undo step either, and says nothing:
// the next undo is that of what came before it.
#include <functional>
#include <memory>
#include <vector>
#include <reze/MDagModifier.h>
#include <reze/MDGModifier.h>
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MPxCommand.h>
#include "nodes/common/MorvekCodeUndo.h"
#include "nodes/common/MorvekEntryReferrers.h"
#include "nodes/common/MorvekStrokeKeying.h"
#include "nodes/common/MorvekWorkArea.h"

class NodeContentUndo;

// The host modifier, which can tell whether it holds an edit.
class MorvekCmdModifier : public MDGModifier {
public:
    bool holdsEdits() const { return !ops_.empty(); }
};

class MorvekModifierCmd : public MPxCommand {
public:
    MorvekModifierCmd();
    ~MorvekModifierCmd() override;

    MStatus undoIt() override;
    MStatus redoIt() override;
    bool isUndoable() const override;

protected:
    MorvekCmdModifier m_modifier;
    // Cleared by a command that finds itself in query mode (or otherwise takes no undo step); also
    // as its doIt ends, where it changed a node in a sculpt session.
    mutable bool m_undoable = true;
    // Set by a command whose modifier writes a setting that reworks the kept content (a space):
    // its undo keeps the content for the redo before the modifier's undo converts it back.
    bool m_contentAfterFirst = false;
    // Keeps the content of the sculpt node the command is about to change, for its undo; false
    // when it cannot be kept (not a sculpt node, or one in a sculpt session). Each call keeps one
    // more node. A node in a sculpt session is noted instead: where the command changes it, it
    // says as its doIt ends "<command> -<flag>: the change to <node> during a sculpt session can
    // not be undone; undo leaves it in place." and takes no undo step.
    bool keepContent(const MObject& node);
    // The same for an operation that goes to the top of the node's lead chain, which hands it on to
    // each follower down from there: keeps the node and every node of that link, so that one undo
    // gives each of them back. What keepContent says of the node itself.
    bool keepLink(const MObject& node);
    // Held while a load sent to a node fills its work area (see MorvekFillSent), `kept` telling
    // whether keepContent kept the node. Where it could not (in a sculpt session), the entry that
    // keeps the strokes the load replaces is the one undo step, and the command takes none of its
    // own: one undo then brings the strokes back, and one redo loads again.
    MorvekFillSent sendingFill(bool kept);
    // The same for a fill the command asks about itself (a load or a clear, the whole of what it
    // changes): the strokes it replaces are kept as MorvekKeepWorkBeforeFill keeps them, and where
    // keepContent could not keep the node, that entry is the one undo step.
    void keepWorkBeforeFill(const MObject& node, const char* what, bool kept);
    // Where keepContent could not keep the node (`kept` false): a fill made by the command's own
    // graph edits (a tool command run with them) has the entry that keeps the strokes it replaces
    // among them, and that entry's undo is the command's.
    void fillKeptInEdits(bool kept);
    // While the answer lives, the graph edits a node makes as it carries what refers to a changed
    // list (see MorvekEntryReferrers) are part of this command's undo step, among the steps.
    MorvekEntryReferrers::EditsKept keepReferrerEdits();
    // Where keepContent could not keep a node (in a sculpt session): `send` keys a corrective sculpt
    // with what the nodes it reaches note of it (see MorvekStrokeKeying) as this command's undo
    // step. False, with no undo step taken and the operation left in place, where the keying
    // changed more than the notes can take back (`what` then says it can not be undone).
    bool keyNoted(const std::function<void()>& send, const char* what);
    // Where keepContent could not keep a node (in a sculpt session): an operation that ends the
    // session as it starts (setting a key puts the tool down) has it end first, so that the
    // content can be kept. False where it still can not be kept.
    bool keepContentEndingSession(const MObject& node);
    // Where the content of `node` could not be kept (`kept` false, in a sculpt session): the operation
    // (`what`, the command's name first) says that it can not be undone, and the command takes no
    // undo step, so that no undo drops it silently.
    void sayNoUndoInSession(const MObject& node, bool kept, const char* what);
    // Says `warning`: the operation can not be undone, and the command takes no undo step.
    void sayNoUndo(const MString& warning);
    // Keeps the value of a numeric plug that an operation sent to the node is about to write.
    void keepPlug(const MPlug& plug);
    // Keeps the joint channels an operation sent to a node is about to pose (in a sculpt session
    // too), their curves' keys with them; those it leaves as they were are let go as doIt ends.
    void keepJoints(const std::vector<MPlug>& channels);
    // The scene's nodes now; keepMadeNodes() takes those made since (but those of the type
    // given) for undo to delete and redo to bring back.
    void noteNodes();
    void keepMadeNodes(const char* exceptType = nullptr);
    // Runs MEL at once in a modifier of its own, done before the command's modifier: undo takes
    // back the undoable commands it ran, redo runs them again. A step that fails is not kept.
    MStatus runStep(const MString& mel);
    // Writes a plug at once in a step of its own.
    MStatus setInStep(const MPlug& plug, bool value);

private:
    // Where a node in a sculpt session changed and nothing said so or takes it back: says that it
    // can not be undone, and takes no undo step; where the command changed nothing at all, takes
    // none without a word. Once, as doIt ends.
    void sayIfChangedInSession() const;
    // Whether the command holds anything for its undo but the nodes noted in a sculpt session: a
    // node kept, a graph edit, a step, a node made, a plug written.
    bool holdsChangesBesideNoted() const;
    // Where keepContent could not keep the node (`kept` false): the entry that keeps the strokes a
    // fill replaces is the one undo step.
    void fillEntryIsTheStep(bool kept);

    std::unique_ptr<NodeContentUndo> m_content;
    std::unique_ptr<MorvekStrokeKeying> m_keying;
    // The command has said that it can not be undone, or an entry of its own takes back what it
    // changes in a sculpt session (the strokes a fill replaces, the keying noted).
    mutable bool m_sessionAnswered = false;
    // The codes the command sends while it runs are its own (see MorvekCodeUndo): their undo is
    // the command's. Made with the command, which the host runs at once; let go as its doIt ends.
    mutable MorvekCodeUndo::OwnSend m_sending;
    struct KeptPlug {
        MPlug plug;
        double before = 0.0, after = 0.0;
    };
    std::vector<KeptPlug> m_plugs;
    std::vector<MObject> m_nodesBefore;
    std::vector<std::unique_ptr<MDGModifier>> m_steps;
    // Deletes the nodes made outside the modifier; its undo brings them back.
    MDagModifier m_made;
    bool m_madeAny = false;
    bool m_undone = false;
};
