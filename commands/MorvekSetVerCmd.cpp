// The version stamp command.
#include "commands/MorvekSetVerCmd.h"

#include <string>
#include <reze/MArgDatabase.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MItDag.h>
#include <reze/MItDependencyGraph.h>
#include <reze/MPlug.h>
#include "commands/CommandFlags.h"
#include "core/foundation/KLog.h"
#include "reze/util/MorvekVersion.h"
#include "reze/util/NodeFinders.h"
#include "reze/util/NodeQueries.h"

using DorvantaSDK::LogStepIfOpen;

namespace {

// When both flags are given, -mv wins: doIt tests it first and never looks at -all. With neither,
// the command falls back to the current sculpt node.
const CommandFlag kFlags[] = {
    {"-mv", "-morvek", MSyntax::kString},
    {"-all", "-allNodes"},
};

void logLine(const std::string& text) { LogStepIfOpen((text + "\n").c_str()); }

// Every sculpt node above a mesh's input, met plug by plug; a node met on several paths is
// stamped each time.
void stampNodesAbove(const MObject& mesh) {
    MStatus st;
    MPlug inMesh = MFnDependencyNode(mesh).findPlug("inMesh", &st);
    if (!st || inMesh.isNull()) return;
    // The kInvalid filter lets nodes of every type through, so IsSculptNode does the choosing.
    // Stamping a node twice is harmless, since both writes carry the same values.
    for (MItDependencyGraph it(inMesh, MFn::kInvalid, MItDependencyGraph::kUpstream, MItDependencyGraph::kBreadthFirst,
                               MItDependencyGraph::kPlugLevel);
         !it.isDone(); it.next()) {
        MObject node = it.thisNode();
        if (IsSculptNode(node)) MorvekSetVerCmd::StampVersion(node);
    }
}

}  // namespace

void* MorvekSetVerCmd::creator() { return new MorvekSetVerCmd; }

MSyntax MorvekSetVerCmd::newSyntax() {
    MSyntax syntax;
    AddFlags(syntax, kFlags);
    return syntax;
}

void MorvekSetVerCmd::StampVersion(const MObject& node) {
    MFnDependencyNode fn(node);
    MStatus st;
    // Each plug is looked up and tested by itself, so a node that has just one of the two still
    // gets that one.
    MPlug number = fn.findPlug("versionInt", &st);
    if (st && !number.isNull()) number.setValue(GetVersionInt());
    MPlug text = fn.findPlug("versionStr", &st);
    if (st && !text.isNull()) text.setValue(MString(GetVersionStr()));
}

MStatus MorvekSetVerCmd::doIt(const MArgList& args) {
    MStatus st;
    MArgDatabase db;
    if (!ParseFlags(syntax(), args, "MorvekSetVerCmd: can not parse arguments\n", db, st)) return st;
    if (db.isFlagSet("-mv")) {
        MString name;
        if (db.getFlagArgument("-mv", 0, name)) {
            logLine(std::string("GONNA UPDATE VERSION INFO FOR NODE ") + name.asChar());
            MObject node;
            // The named node is not tested with IsSculptNode: whatever node is found gets the
            // stamp if it has the plugs. A name that finds nothing stamps nothing, and the command
            // still runs on to its end.
            if (FindNodeByName(name, node)) StampVersion(node);
        }
    } else if (db.isFlagSet("-all")) {
        logLine("GONNA UPDATE VERSION FOR ALL MV NODES");
        // The walk starts from the scene's meshes, so a sculpt node upstream of none of them keeps
        // its old stamp.
        for (MItDag it(MItDag::kDepthFirst, MFn::kMesh); !it.isDone(); it.next()) stampNodesAbove(it.currentItem());
    } else {
        logLine("GONNA UPDATE VERSION FOR CURRENT MV NODE");
        // The finder leaves a selected node in its output even when it drives no mesh.
        MObject node, mesh;
        FindNodeAndMesh(node, mesh);
        if (!node.isNull()) StampVersion(node);
    }
    logLine("VERSION UPDATED");
    // The stamps are already written by now and nothing was queued in the modifier; this runs the
    // inherited redoIt for its status.
    return redoIt();
}
