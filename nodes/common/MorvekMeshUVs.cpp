// Whether a mesh has UVs, and the refusal of a node whose input mesh has none.
#include "nodes/common/MorvekMeshUVs.h"

#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include <reze/MItDependencyGraph.h>
#include <reze/MItMeshPolygon.h>
#include <reze/MPlug.h>
#include <reze/MPxDeformerNode.h>
#include <reze/MStringArray.h>
#include "reze/util/GraphWalks.h"

namespace {

// The mesh data the node takes in: the sculpt node's "inputGeom", else a deformer's first input.
MObject inputMeshOf(const MObject& node) {
    MFnDependencyNode fn(node);
    MStatus st;
    MPlug in = fn.findPlug("inputGeom", &st);
    if (st && !in.isNull() && !in.isArray() && !in.isChild()) {
        MObject data;
        in.getValue(data);
        return data;
    }
    MPlug inputs(node, MPxDeformerNode::input);
    if (inputs.isNull() || inputs.numElements() == 0) return MObject();
    MPlug first = inputs.elementByLogicalIndex(0, &st);
    MObject data;
    if (st && !first.isNull()) first.child(MPxDeformerNode::inputGeom).getValue(data);
    return data;
}

bool isIntermediate(const MObject& mesh) {
    MStatus st;
    MPlug hidden = MFnDependencyNode(mesh).findPlug("intermediateObject", &st);
    return st && !hidden.isNull() && hidden.asBool();
}

// The mesh the user knows the node by: the one feeding it, or, when that is the hidden original
// of a deformer chain, the first mesh the node feeds.
MString meshNameOf(const MObject& node) {
    MObject mesh;
    if (FindUpstreamMesh(node, mesh) && !isIntermediate(mesh)) return MFnDependencyNode(mesh).name();
    for (MItDependencyGraph it(const_cast<MObject&>(node), MFn::kMesh, MItDependencyGraph::kDownstream,
                               MItDependencyGraph::kBreadthFirst, MItDependencyGraph::kNodeLevel);
         !it.isDone(); it.next()) {
        MObject found = it.thisNode();
        if (!found.isNull() && found != node) return MFnDependencyNode(found).name();
    }
    return MFnDependencyNode(mesh.isNull() ? node : mesh).name();
}

}  // namespace

bool MorvekMeshHasUVs(const MObject& mesh) {
    if (!mesh.hasFn(MFn::kMesh) && !mesh.hasFn(MFn::kMeshData)) return false;
    MFnMesh fn(mesh);
    MStringArray sets;
    if (fn.numUVSets() == 0 || !fn.getUVSetNames(sets) || sets.length() == 0) return false;
    for (MItMeshPolygon face(mesh); !face.isDone(); face.next())
        if (face.hasUVs(sets[0])) return true;
    return false;
}

void MorvekShowNoUVs(const MString& meshName) {
    MGlobal::displayError("Morvek: " + meshName + " has no UVs: give it a UV set first.");
}

bool MorvekRefuseNodeWithoutUVs(const MObject& node) {
    const MObject mesh = inputMeshOf(node);
    if (mesh.isNull() || MorvekMeshHasUVs(mesh)) return false;
    MorvekShowNoUVs(meshNameOf(node));
    return true;
}
