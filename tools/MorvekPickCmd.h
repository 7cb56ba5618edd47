#pragma once
// MorvekPick: when exactly one sculpt node lies in the history of the selected meshes, makes the
// pick tool current ("MorvekPickContext1", made on first use); otherwise tells the user what to
// select. Not undoable.
#include <reze/MPxCommand.h>

class MorvekPickCmd : public MPxCommand {
public:
    ~MorvekPickCmd() override;
    MStatus doIt(const MArgList& args) override;

    static void* creator();
};
