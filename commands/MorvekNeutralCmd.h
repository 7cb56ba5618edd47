#pragma once
// MorvekNeutral: works on the sculpt node's NEUTRAL, the target against which the others can be
// neutralised: loads it from the node's inputs, makes a delta from it, keys, clears and extracts
// it, renders and invalidates its swatch, and answers whether it is empty, each through the
// node's operation codes.
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MorvekNeutralCmd : public MorvekModifierCmd {
public:
    ~MorvekNeutralCmd() override {}
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();

    // Undo puts the node's content back as it was kept before the operation, and deletes the mesh
    // an extraction made; redo brings both back.
};
