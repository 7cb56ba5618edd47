#pragma once
// MorvekTracks: counts, names, types, adds, deletes, enables and activates the sculpt node's
// animation tracks, recreates a track's anim curve and puts the node first in the selection. The
// node does the track work; adding, deleting, enabling and activating go to the top of the
// node's lead chain, which repeats them on its followers. Index -1 is the master track. Only the
// anim curve that -reconnect makes is undone and redone.
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MArgDatabase;
class MFnDependencyNode;
struct ProtocolPlugs;

class MorvekTracksCmd : public MorvekModifierCmd {
public:
    ~MorvekTracksCmd() override {}
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();

private:
    MStatus query(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p);
    MStatus reconnect(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p);
};
