#pragma once
// MorvekMasks: switches the sculpt node's dynamic masks (the view-dependent masks that limit where
// a brush acts) on and off, picks the active one, sets their parameters and answers their number,
// names and settings. Settings are written to the node's attributes directly; after a change the
// node is asked to bring the active mask up to date. A setting's undo puts the attribute back and
// brings the mask up to date again; its redo sets it again.
#include <reze/MPlug.h>
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MArgDatabase;
class MFnDependencyNode;
struct ProtocolPlugs;

class MorvekMasksCmd : public MorvekModifierCmd {
public:
    ~MorvekMasksCmd() override {}
    MStatus doIt(const MArgList& args) override;
    MStatus undoIt() override;
    MStatus redoIt() override;

    static void* creator();
    static MSyntax newSyntax();

private:
    void edit(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p);
    void query(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p, MPlug& param2);
    // Asks the node to bring the active mask up to date, after a setting changed.
    void refreshMask();
    MObject m_node;
    // The trigger value of the update the setting asked for.
    int m_update = 0;
};
