#pragma once
// "MorvekSel": switches the host to the face selection tool in face-component mode on the sculpt
// node the user means, making the tool instance "MorvekSelectContext1" the first time. With no
// node but one mesh selected, it creates the node first, when the mesh has UVs; without UVs it
// tells the user and leaves the tool as it is. Undoable (an empty modifier).
#include <reze/MDGModifier.h>
#include <reze/MPxCommand.h>

class MorvekSelCmd : public MPxCommand {
public:
    MStatus doIt(const MArgList& args) override;
    MStatus undoIt() override;
    MStatus redoIt() override;
    bool isUndoable() const override { return true; }

    static void* creator();

private:
    MDGModifier m_modifier;
};
