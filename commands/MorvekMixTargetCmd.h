#pragma once
// MorvekMixTarget: the mix-target panel's command. Creates, deletes, names, clears, loads, stores
// and toggles the sculpt node's mix targets, sets and keys their weights (the elements of
// "mixTracks"), reports their keys and names, and lists the mix-track curves to show and to hide.
// Almost everything goes to the node through its operation codes; three settings are plain plug
// writes. Only the re-wiring of the curves after a delete goes through the command's modifier,
// so undo takes back that re-wiring and nothing else.
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MorvekMixTargetCmd : public MorvekModifierCmd {
public:
    ~MorvekMixTargetCmd() override {}
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();
};
