#pragma once
// "MorvekVersion": answers the plug-in's version text (-q -version) or number (-q -versionInt) to
// the UI scripts. Not undoable.
#include <reze/MPxCommand.h>
#include <reze/MSyntax.h>

class MorvekVersionCmd : public MPxCommand {
public:
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();
};
