#pragma once
// The base of the commands whose graph edits go through one host modifier: undo takes the
// recorded edits back, redo replays them. Plug writes and operations sent to a node outside the
// modifier are not part of it.
#include <reze/MDGModifier.h>
#include <reze/MPxCommand.h>

class MorvekModifierCmd : public MPxCommand {
public:
    ~MorvekModifierCmd() override;

    MStatus undoIt() override;
    MStatus redoIt() override;
    bool isUndoable() const override;

protected:
    MDGModifier m_modifier;
};
