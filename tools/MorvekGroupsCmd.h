#pragma once
// MorvekGroups: lists, adds, clones, names and deletes the performance groups of the sculpt
// node, stores the work area into a group member or loads one, writes and invalidates member
// swatches, sets group colours, blur and joint delay, keeps the groups' curves on "groupTracks"
// connected, and starts the group tool in blend or record mode. Each flag is one request of the
// node's protocol; queries read the answer right after the trigger. The undo takes back the graph
// edits (curves made by -reconnect and by the query -anim2show, connections moved by -delete, the
// tool commands of -blend and -record) and the content of the node, kept before the request: of
// every node of its link where the group table changes (-newgroup, -clone, -delete), which the
// top of the link passes on. A query that makes no curve takes no undo entry.
#include <optional>
#include <reze/MSyntax.h>
#include <reze/MTime.h>
#include "commands/MorvekModifierCmd.h"
#include "nodes/common/MorvekWorkArea.h"

class MArgDatabase;
class MFnDependencyNode;
struct ProtocolPlugs;

class MorvekGroupsCmd : public MorvekModifierCmd {
public:
    ~MorvekGroupsCmd() override;
    MStatus doIt(const MArgList& args) override;
    // A recording's undo ends it where it still runs, and puts the time back where it was; its
    // redo gives back what the recording left at that undo (the time with it) and records nothing
    // again.
    MStatus undoIt() override;
    MStatus redoIt() override;

    static void* creator();
    static MSyntax newSyntax();

private:
    // The state every request of one invocation uses.
    struct Call;
    MStatus query(Call& c);
    MStatus action(Call& c);
    MStatus curvesToShow(Call& c);
    MStatus reconnect(Call& c, int group);
    MStatus deleteGroup(Call& c, int group);
    // Keeps the content of every node of the link the node belongs to.
    void toolCommand(const char* edit, int group);
    // Held from a request whose tool command fills work areas until the command has run.
    std::optional<MorvekFillSent> m_fillSent;
    // A recording this command started: the time before it, and the time it left at the undo.
    bool m_records = false, m_recordUndone = false;
    MTime m_timeBefore, m_timeLeft;
};
