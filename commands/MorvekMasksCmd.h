#pragma once
// MorvekMasks: switches the sculpt node's dynamic masks (the view-dependent masks that limit where
// a brush acts) on and off, picks the active one, sets their parameters and answers their number,
// names and settings. Settings are written to the node's attributes directly; after a change the
// node is asked to bring the active mask up to date. Nothing it does is undone.
#include <reze/MPlug.h>
#include <reze/MPxCommand.h>
#include <reze/MSyntax.h>

class MArgDatabase;
class MFnDependencyNode;
struct ProtocolPlugs;

class MorvekMasksCmd : public MPxCommand {
public:
    ~MorvekMasksCmd() override {}
    MStatus doIt(const MArgList& args) override;
    bool isUndoable() const override { return false; }

    static void* creator();
    static MSyntax newSyntax();

private:
    void edit(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p);
    void query(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p, MPlug& param2);
};
