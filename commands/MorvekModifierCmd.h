#pragma once
// The base of the commands whose graph edits go through one host modifier: undo takes the
// recorded edits back, redo replays them. Plug writes and operations sent to a node outside the
// modifier are not part of it, except the content of a sculpt node the command keeps before it
// changes it (see NodeContentUndo). A command run in query mode changes nothing and takes no undo
// step.
#include <memory>
#include <reze/MDGModifier.h>
#include <reze/MPxCommand.h>

class NodeContentUndo;

class MorvekModifierCmd : public MPxCommand {
public:
    MorvekModifierCmd();
    ~MorvekModifierCmd() override;

    MStatus undoIt() override;
    MStatus redoIt() override;
    bool isUndoable() const override;

protected:
    MDGModifier m_modifier;
    // Cleared by a command that finds itself in query mode (or otherwise takes no undo step).
    bool m_undoable = true;
    // Keeps the content of the sculpt node the command is about to change, for its undo; false
    // when it cannot be kept (not a sculpt node, or one in a sculpt session).
    bool keepContent(const MObject& node);

private:
    std::unique_ptr<NodeContentUndo> m_content;
};
