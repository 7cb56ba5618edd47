#pragma once
// MorvekTarget: the target panel's command. Stores the sculpt into a target, loads one back, keys,
// renames, adds, deletes and clears targets, refreshes their swatches and answers counts, names
// and flags, each through the sculpt node's operation codes. Targets are addressed by one index
// over the standard list followed by the extra list.
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MorvekTargetCmd : public MorvekModifierCmd {
public:
    ~MorvekTargetCmd() override {}
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();

    // The modifier stays empty: the node's operations are not undone.
};
