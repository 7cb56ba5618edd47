#pragma once
// MorvekFollow: links a sculpt node to a leader in a multi-mesh sculpt (a connection from the
// leader's "followers" into the node's "lead"), unlinks it, switches "multiSculpt", and answers
// the node's leader, the nodes it may follow, multiSculpt and its number of followers. Before a
// link both nodes must agree on their subdivision levels, and the one with fewer targets, mix
// targets or groups is given new ones. The link and multiSculpt go through the modifier, and the
// content of both nodes is kept before a link or an unlink, so undo takes back the link and the
// items given, and redo makes them again.
#include <reze/MArgList.h>
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MArgDatabase;
class MPlug;

class MorvekFollowCmd : public MorvekModifierCmd {
public:
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();

private:
    MStatus connectTo(const MArgDatabase& db, const MObject& node, MPlug& lead);
    void disconnect(MPlug& lead);
    static MStatus query(const MArgDatabase& db, const MObject& node, MPlug& lead);
};
