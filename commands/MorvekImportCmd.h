#pragma once
// MorvekImport: hands a sculpt node the mesh of a named shape to store into one of its targets or
// poses, for the import box of the UI scripts or for a script that names the node. Undo puts the
// node's content back as it was.
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MorvekImportCmd : public MorvekModifierCmd {
public:
    ~MorvekImportCmd() override {}
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();

    // The text -help prints.
    static const char* const kHelp;

    // The modifier stays empty: the node's operations are not undone.
};
