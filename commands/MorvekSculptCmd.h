#pragma once
// MorvekSculpt: puts the artist into the sculpt tool in one of six modes. With the sculpt tool
// current it only switches the tool's mode; otherwise it gives every selected mesh a sculpt node,
// links the nodes for a multi-mesh sculpt when several meshes are selected, selects the mesh and
// makes the tool instance "MorvekToolContext1" current through a MEL batch kept in the modifier,
// so that undo and redo take back and repeat the batch. The node creations and the links are
// undo steps of the command too. A texture mode that finds nothing to paint on the node's mesh
// says what is missing.
#include <reze/MArgList.h>
#include <reze/MObjectArray.h>
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MorvekSculptCmd : public MorvekModifierCmd {
public:
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();

    // The batch that sets the tool instance up for a mode: the six context lines of modes 0 to 5
    // (none for other modes, or without the tool instance), then the tool's property window.
    static MString toolBatch(unsigned int mode, bool withContextLines);

    MStatus undoIt() override;
    MStatus redoIt() override;

private:
    static MStatus switchMode(unsigned int mode);
    MStatus setUp(unsigned int mode);
    // Whether the set-up made the tool current (and undo has a session to end).
    bool m_toolSet = false;
    // Set by the first undo: the set-up's own redo of the batch starts nothing.
    bool m_undoneOnce = false;
};
