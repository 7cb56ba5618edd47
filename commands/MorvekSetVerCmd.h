#pragma once
// "MorvekSetVer": stamps the running plug-in's version into the "versionInt" and "versionStr"
// plugs of one node (-morvek name), of every sculpt node that drives a mesh (-allNodes), or of the
// current sculpt node. Plain plug writes: undo leaves the stamps in place.
#include <reze/MObject.h>
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MorvekSetVerCmd : public MorvekModifierCmd {
public:
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();

    // Writes the version number and text into whichever of the two plugs the node has.
    static void StampVersion(const MObject& node);
};
