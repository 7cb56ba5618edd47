#pragma once
// MorvekPose: the pose panel's command. Stores the sculpt into a pose, loads a pose into the work
// area, takes the skin joints or the current joint transforms into one, adds, deletes, renames and
// switches poses, refreshes their swatches and answers counts and names, each through the sculpt
// node's operation codes; the pose settings (space, joints, cache, animation, live update, blur,
// RBF exponent and scale) are plain attribute writes and reads, to which the node reacts itself.
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MArgDatabase;
class MFnDependencyNode;
struct ProtocolPlugs;

class MorvekPoseCmd : public MorvekModifierCmd {
public:
    ~MorvekPoseCmd() override {}
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();

    // The modifier stays empty: the node's operations and the settings are not undone.

private:
    MStatus edit(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p, bool kept);
    MStatus query(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p);
};
