#pragma once
// "MorvekTime": finishes the wiring of a new sculpt node: the scene time into its "inTime" and
// one anim curve on each element of its "groupTracks", so that performance groups can be keyed.
// The node is named with -morvek or found from the selection. Undo takes the connection and the
// curves away; redo puts them back.
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MorvekTimeCmd : public MorvekModifierCmd {
public:
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();

private:
    MStatus abandon(MStatus status);
};
