#pragma once
// "MorvekRender": the command the render globals' MEL hooks call. -preRender (-prr),
// -preRenderFrame (-prf) and -postRender (-por) run the matching render hook; several flags run
// their hooks in that fixed order, whatever the order given. Not undoable.
#include <reze/MDGModifier.h>
#include <reze/MPxCommand.h>

class MorvekRenderCmd : public MPxCommand {
public:
    MStatus doIt(const MArgList& args) override;
    bool isUndoable() const override { return false; }

    static void* creator();
    static MSyntax newSyntax();

private:
    MDGModifier m_modifier;   // kept with the command, never used
};
