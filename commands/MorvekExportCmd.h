#pragma once
// MorvekExport: asks a sculpt node to build a new mesh of the scene from one of its targets or
// poses, for the export box of the UI scripts or for a script that names the node. Undo deletes
// the mesh; redo brings it back.
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MorvekExportCmd : public MorvekModifierCmd {
public:
    ~MorvekExportCmd() override {}
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();

    // The text -help prints.
    static const char* const kHelp;

    // The modifier stays empty: the node's operations are not undone.
};
