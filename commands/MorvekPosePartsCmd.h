#pragma once
// MorvekPoseParts: the pose-parts panel's command. Pose parts divide the mesh into regions, each
// tied to a set of joints, so that the pose weights act per region. The command adds, deletes,
// switches and reports parts, lists the skin joints for the panel as an indented tree, highlights
// joints, moves masks between the selected parts and the stencil and sets the parts highlight,
// each through the sculpt node's operation codes. An edit of the parts, their switches or the
// masks keeps the node's content for its undo, and the parts highlight setting its value; the
// highlight of joints and the reports take no undo step.
#include <reze/MPlug.h>
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MArgDatabase;
class MFnDependencyNode;
struct ProtocolPlugs;

class MorvekPosePartsCmd : public MorvekModifierCmd {
public:
    ~MorvekPosePartsCmd() override {}
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();

private:
    MStatus edit(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p, MPlug& param1, MPlug& param2);
    MStatus query(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p, MPlug& param2);
};
