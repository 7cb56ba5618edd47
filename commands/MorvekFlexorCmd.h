#pragma once
// MorvekFlexor: the corrective-sculpt panel's command. Corrective sculpts (flexor targets) are
// morph targets tied to joint positions and keyed on corrective-sculpt tracks. The command keys
// the current sculpt as a new corrective sculpt, loads one into the work area, takes the skin
// joints or the current joint transforms into one and answers how many there are and whether one
// is empty, through the sculpt node's operation codes; the corrective-sculpt space and automatic
// keying are attribute writes (through the modifier, for undo) and reads. Its undo puts back the
// node's content as it was, and the channels of the scene joints that posing them from a corrective
// sculpt wrote; in a sculpt session, where the content can not be kept, the undo of a
// keying takes back what it noted (see MorvekStrokeKeying).
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MorvekFlexorCmd : public MorvekModifierCmd {
public:
    ~MorvekFlexorCmd() override {}
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();
};
