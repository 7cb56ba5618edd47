#pragma once
// The base of the commands whose only state is one DG modifier: undo runs the modifier's undo,
// redo runs it again, and the command goes on the host's undo queue. A command that records
// nothing in it still has an entry, which undoes and redoes nothing.
#include <reze/MDGModifier.h>
#include <reze/MPxCommand.h>

class MorvekModifierCommand : public MPxCommand {
public:
    MStatus undoIt() override { return m_modifier.undoIt(); }
    MStatus redoIt() override { return m_modifier.doIt(); }
    bool isUndoable() const override { return true; }

protected:
    MDGModifier m_modifier;
};
