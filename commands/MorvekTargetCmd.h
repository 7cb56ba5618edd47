#pragma once
// MorvekTarget: the target panel's command. Stores the sculpt into a target, loads one back, keys,
// renames, adds, deletes and clears targets, refreshes their swatches and answers counts, names
// and flags, each through the sculpt node's operation codes. Targets are addressed by one index
// over the standard list followed by the extra list.
#include <reze/MDGModifier.h>
#include <reze/MPxCommand.h>
#include <reze/MSyntax.h>

class MorvekTargetCmd : public MPxCommand {
public:
    ~MorvekTargetCmd() override {}
    MStatus doIt(const MArgList& args) override;
    MStatus undoIt() override { return m_modifier.undoIt(); }
    MStatus redoIt() override { return m_modifier.doIt(); }
    bool isUndoable() const override { return true; }

    static void* creator();
    static MSyntax newSyntax();

private:
    // Stays empty: the node's operations are not undone.
    MDGModifier m_modifier;
};
