#pragma once
// MorvekSubdivs: lists, adds, removes and activates the subdivision levels of the current sculpt
// node through its command protocol, and sets or reads the node's level-related render and
// smoothing switches. One flag acts per call; the modifier stays empty, so undo and redo change
// nothing (a level added or deleted stays so).
#include <reze/MArgList.h>
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MorvekSubdivsCmd : public MorvekModifierCmd {
public:
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();
};
