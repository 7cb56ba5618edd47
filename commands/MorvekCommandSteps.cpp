// Steps shared by the node-creation commands.
#include "commands/MorvekCommandSteps.h"

#include <reze/MDagPath.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include "nodes/common/MorvekMeshUVs.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/NodeFinders.h"
#include "reze/binding/MelQuoted.h"

bool FindCurrentNode(MObject& node, MObject& mesh) {
    return FindNodeAndMesh(node, mesh) || FindNodeAndMeshFromAE(node, mesh) ||
           FindNodeAndMeshFromComponents(node, mesh);
}

MPlug NodePlug(const MObject& node, const char* name) {
    // A null node is answered here, before a function set is built on it, so callers can pass an
    // unchecked object and test only the plug.
    if (node.isNull()) return MPlug();
    MStatus st;
    MPlug p = MFnDependencyNode(node).findPlug(name, &st);
    return st ? p : MPlug();
}

MString NodeName(const MObject& node) { return MFnDependencyNode(node).name(); }

MObject MeshOf(const MObject& node) {
    if (node.hasFn(MFn::kMesh)) return node;
    if (!node.hasFn(MFn::kTransform)) return MObject();
    MDagPath path;
    unsigned int shapes = 0;
    if (!MDagPath::getAPathTo(node, path) || !path.numberOfShapesDirectlyBelow(shapes)) return MObject();
    for (unsigned int i = 0; i < shapes; ++i) {
        // Extending changes the path it is called on, so each turn starts from a fresh copy of the
        // transform's path.
        MDagPath shape = path;
        if (!shape.extendToShapeDirectlyBelow(i) || !shape.node().hasFn(MFn::kMesh)) continue;
        MPlug hidden = NodePlug(shape.node(), "intermediateObject");
        // A shape without the plug counts as visible. With an intermediate mesh, a curve and a
        // plain mesh below the transform, index 0 fails here, index 1 fails the kMesh test and
        // index 2 is returned.
        if (hidden.isNull() || !hidden.asBool()) return shape.node();
    }
    return MObject();
}

bool MeshHasUVs(const MObject& mesh, bool announce) {
    if (!mesh.hasFn(MFn::kMesh)) return false;
    if (announce) MGlobal::displayInfo(MFnMesh(mesh).name());
    return MorvekMeshHasUVs(mesh);
}

bool RefuseMeshWithoutUVs(const MObject& node) {
    const MObject mesh = MeshOf(node);
    // The null test has to come first: MeshHasUVs also answers false for a null object, which
    // would bring up the no-UVs message for something that has no mesh.
    if (mesh.isNull() || MeshHasUVs(mesh)) return false;
    MorvekShowNoUVs(NodeName(mesh));
    return true;
}

MString MelWithName(const char* command, const MString& name) {
    return MString((std::string(command) + " " + MelQuoted(std::string(name.asChar()))).c_str());
}

void RecordPreDeformationInput(MDGModifier& modifier, const MPlug& source, const MPlug& preDef) {
    MObject from = source.node();
    MObject upstream;
    const char* plugName = nullptr;
    // The mesh search runs only when no skin cluster is found. If both fail, plugName stays null
    // and nothing is recorded or shown.
    if (FindSkinCluster(from, upstream)) plugName = "outputGeometry";
    else if (FindUpstreamMesh(from, upstream)) plugName = "worldMesh";
    if (!plugName) return;
    MPlug out = NodePlug(upstream, plugName);
    if (out.isNull()) {
        MGlobal::displayInfo("Morvek: can't find skinCluster's ouputGeometry");
        return;
    }
    // Both outputs are array plugs, so element 0 is linked. This only queues the connection; it is
    // made when the caller runs the modifier.
    if (!modifier.connect(out.elementByLogicalIndex(0), preDef)) MGlobal::displayError("MorvekNewCmd: can't connect igp");
}
