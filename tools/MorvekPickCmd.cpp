/*
 * Counts the sculpt nodes in the history of the selected meshes and branches on the result:
 * exactly one makes the pick tool current, none or several only print an instruction. The count is
 * taken afresh on every call and nothing is kept between calls. The tool is looked up, made and
 * switched to through MEL, so the context object itself is not touched here.
 */
#include "tools/MorvekPickCmd.h"

#include <reze/MDagPath.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MItDependencyGraph.h>
#include <reze/MItSelectionList.h>
#include <reze/MSelectionList.h>
#include "reze/util/NodeFinders.h"

namespace {

// Every sculpt node upstream of each selected mesh's "inMesh", counted once per mesh it drives.
int countSelectedNodes() {
    MSelectionList list;
    MGlobal::getActiveSelectionList(list);
    int count = 0;
    for (MItSelectionList it(list, MFn::kMesh); !it.isDone(); it.next()) {
        MDagPath mesh;
        MObject component;
        if (!it.getDagPath(mesh, component)) continue;
        MPlug inMesh = MFnDependencyNode(mesh.node()).findPlug("inMesh");
        if (inMesh.isNull()) continue;
        MStatus st;
        // The walk starts at the plug rather than at the node, so only what feeds "inMesh" is
        // visited. One sculpt node driving two selected meshes gives 2, which doIt treats as
        // several.
        MItDependencyGraph walk(inMesh, MFn::kInvalid, MItDependencyGraph::kUpstream,
                                MItDependencyGraph::kBreadthFirst, MItDependencyGraph::kPlugLevel, &st);
        if (!st) continue;
        for (; !walk.isDone(); walk.next())
            if (IsSculptNode(walk.thisNode())) ++count;
    }
    return count;
}

}  // namespace

MorvekPickCmd::~MorvekPickCmd() {}

void* MorvekPickCmd::creator() { return new MorvekPickCmd; }

MStatus MorvekPickCmd::doIt(const MArgList&) {
    const int count = countSelectedNodes();
    if (count == 1) {
        int exists = 0;
        MGlobal::executeCommand("MorvekPickContext -exists MorvekPickContext1", exists, false, false);
        if (exists)
            MGlobal::executeCommand("setToolTo MorvekPickContext1;", false, false);
        else
            MGlobal::executeCommand("MorvekPickContext MorvekPickContext1;setToolTo MorvekPickContext1;", false, false);
    } else if (count == 0) {
        MGlobal::displayInfo("Select the Morvek deformer first");
    } else {
        MGlobal::displayInfo("Select one Morvek deformer only");
    }
    return MStatus::kSuccess;
}
