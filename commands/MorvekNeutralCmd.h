#pragma once
// MorvekNeutral: works on the sculpt node's NEUTRAL, the target against which the others can be
// neutralised: loads it from the node's inputs, makes a delta from it, keys, clears and extracts
// it, renders and invalidates its swatch, and answers whether it is empty, each through the
// node's operation codes.
#include <reze/MDGModifier.h>
#include <reze/MPxCommand.h>
#include <reze/MSyntax.h>

class MorvekNeutralCmd : public MPxCommand {
public:
    ~MorvekNeutralCmd() override {}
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
