// The time connection command.
#include "commands/MorvekTimeCmd.h"

#include <string>
#include <reze/MArgDatabase.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MPlug.h>
#include <reze/MSelectionList.h>
#include "commands/CommandFlags.h"
#include "core/foundation/KLog.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "commands/MorvekCommandSteps.h"
#include "reze/util/NodeQueries.h"

using DorvantaSDK::LogStepIfOpen;

namespace {

const CommandFlag kFlags[] = {
    {"-mv", "-morvek", MSyntax::kString},
};

// The value written into "execute" to ask for the group count; the node does not read it.
const int kGroupCountTrigger = 7;

MPlug plugOf(MFnDependencyNode& fn, const char* name) {
    MStatus st;
    MPlug p = fn.findPlug(name, &st);
    return st ? p : MPlug();
}

const char* const kCurveFailed = "MorvekTimeCmd: can not create an animation curve for a group track\n";

// The named node (any type), else the current sculpt node.
bool findNode(const MArgDatabase& db, MObject& node) {
    MString name;
    if (db.isFlagSet("-mv") && db.getFlagArgument("-mv", 0, name) && FindNodeByName(name, node)) return true;
    MObject mesh;
    return FindCurrentNode(node, mesh);
}

}  // namespace

void* MorvekTimeCmd::creator() { return new MorvekTimeCmd; }

MSyntax MorvekTimeCmd::newSyntax() {
    MSyntax syntax;
    AddFlags(syntax, kFlags);
    return syntax;
}

// A failure before the modifier's do: the curves made so far go again and the time connection is
// never made.
MStatus MorvekTimeCmd::abandon(MStatus status) {
    // The curves were made at once behind the recorded connection: finishing and then undoing
    // the whole record leaves the scene as it was.
    m_modifier.doIt();
    m_modifier.undoIt();
    return status ? MStatus(MStatus::kFailure) : status;
}

MStatus MorvekTimeCmd::doIt(const MArgList& args) {
    // Flags that cannot be read end the command: it would otherwise wire whatever is selected.
    MStatus parsed;
    MArgDatabase db;
    if (!ParseFlags(syntax(), args, "MorvekTimeCmd: can not parse arguments.", db, parsed)) return parsed;
    MObject node;
    if (!findNode(db, node)) {
        MGlobal::displayError("MorvekTimeCmd: can not find morvek node.");
        return MStatus::kFailure;
    }
    MFnDependencyNode fn(node);

    MPlug inTime = plugOf(fn, "inTime");
    LogStepIfOpen("GONNA CREATE TIME CONNECTION\n");
    if (!inTime.isNull()) {
        MSelectionList list;
        MObject time;
        if (list.add("time1") && list.getDependNode(0, time)) {
            MFnDependencyNode timeFn(time);
            MPlug outTime = plugOf(timeFn, "outTime");
            if (inTime.isConnected()) {
                // Wired before: the connection stays as it is.
            } else if (outTime.isNull()) MGlobal::displayError("MorvekTimeCmd: outTime plug is null\n");
            else if (!m_modifier.connect(outTime, inTime))
                MGlobal::displayError("MorvekTimeCmd: can not connect time\n");
        }
    }
    LogStepIfOpen("TIME CONNECTED\n");

    MPlug command = plugOf(fn, "commnad");
    if (command.isNull()) MGlobal::displayError("MorvekTimeCmd: can not find commnad plug\n");
    MPlug execute = plugOf(fn, "execute");
    if (execute.isNull()) MGlobal::displayError("MorvekTimeCmd: can not find execute plug\n");
    MPlug param0 = plugOf(fn, "param0");
    if (param0.isNull()) MGlobal::displayError("MorvekTimeCmd: can not find param0 plug\n");
    command.setValue((int)MorvekCode::eGetNumGroups);
    execute.setValue(kGroupCountTrigger);
    int groups = 1;   // a count that cannot be read leaves one group
    if (!param0.isNull()) param0.getValue(groups);
    LogStepIfOpen(("GONNA CREATE GROUPS ANIM CURVES " + std::to_string(groups) + "\n").c_str());

    MStatus st;
    MPlug tracks = fn.findPlug("groupTracks", &st);
    if (!st || tracks.isNull()) {
        MGlobal::displayError("MorvekTimeCmd: can not find group tracks plug\n");
        return abandon(st);
    }
    for (int i = 0; i < groups; ++i) {
        MPlug element = tracks.elementByLogicalIndex((unsigned int)i, &st);
        if (!st || element.isNull()) {
            MGlobal::displayError("MorvekTimeCmd: can not find specified group track plug\n");
            return abandon(st);
        }
        if (element.isConnected()) continue;   // wired before: its driver stays
        MFnAnimCurve().create(element, &m_modifier, &st);
        if (!st) {
            MGlobal::displayError(kCurveFailed);
            return abandon(st);
        }
    }
    LogStepIfOpen("GROUP GEOM CURVES CREATED\n");
    return redoIt();
}
