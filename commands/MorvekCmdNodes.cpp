// The main node command's node operations: putting a sculpt node on meshes, taking it off, the
// UV check, the Attribute Editor, the history query and the sculpt node's place relative to a
// skin cluster.
#include <reze/MDagPath.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MItDependencyGraph.h>
#include <reze/MItSelectionList.h>
#include <reze/MObjectArray.h>
#include <reze/MPlugArray.h>
#include <reze/MSelectionList.h>
#include <reze/MStringArray.h>
#include <reze/MTypeId.h>
#include "commands/MorvekCmd.h"
#include "commands/MorvekCmdPlugs.h"
#include "commands/MorvekCommandSteps.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/MorvekTypeIds.h"
#include "reze/util/NodeFinders.h"
#include "reze/util/NodeQueries.h"

using morvekcodes::runMel;

namespace {

MSelectionList activeSelection() {
    MSelectionList list;
    MGlobal::getActiveSelectionList(list);
    return list;
}

// The one selected mesh: the selection must hold exactly one item, and that a mesh.
MObject singleSelectedMesh() {
    MSelectionList list = activeSelection();
    if (list.length() != 1) return MObject();
    MItSelectionList it(list, MFn::kMesh);
    MDagPath path;
    if (it.isDone() || !it.getDagPath(path)) return MObject();
    return path.node();
}

// The sculpt nodes of the scene.
MObjectArray sculptNodes() {
    MObjectArray nodes;
    EnumNodesOfType(MorvekTypeIds::kSculptNode, nodes);
    return nodes;
}

bool contains(const MObjectArray& nodes, const MObject& node) {
    for (unsigned int i = 0; i < nodes.length(); ++i)
        if (nodes[i] == node) return true;
    return false;
}

// What deleting a display shape takes away: the transform made with it, when the shape is all that
// transform holds, else the shape alone.
MString displayShapeOwner(const MObject& shape) {
    MDagPath path;
    if (!MDagPath::getAPathTo(shape, path)) return NodeName(shape);
    if (path.pop() && path.length() > 0 && path.childCount() == 1) return NodeName(path.node());
    return NodeName(shape);
}

const char* const kSelectSingleMesh = "MorvekCmd: please select single mesh node\n";
const char* const kAlreadyConnected = "MorvekCmd: node has Morvek already connected\n";
const char* const kNoUVsDialog =
    "confirmDialog -title \"Dorvanta\" -message \"Can not create Morvek Node - no UV set is present\" "
    "-button \"Continue\" -defaultButton \"Continue\"";

}  // namespace

// ---------------------------------------------------------------- UV check

MStatus MorvekCmd::checkUVs(const MArgDatabase& db) {
    MObject mesh;
    if (db.isFlagSet("-no")) {
        MString name;
        if (!db.getFlagArgument("-no", 0, name) || !FindNodeByName(name, mesh)) return MStatus::kFailure;
    } else {
        mesh = singleSelectedMesh();
    }
    setResult(!mesh.isNull() && MeshHasUVs(mesh, true));
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------- creation

MStatus MorvekCmd::addMulti(const MArgDatabase&) {
    MSelectionList list = activeSelection();
    MObjectArray meshes;
    for (MItSelectionList it(list, MFn::kMesh); !it.isDone(); it.next()) {
        MDagPath path;
        if (it.getDagPath(path)) meshes.append(path.node());
    }
    for (MItSelectionList it(list, MFn::kMeshComponent); !it.isDone(); it.next()) {
        MDagPath path;
        MObject component;
        if (it.getDagPath(path, component)) meshes.append(path.node());
    }
    if (meshes.length() == 0) {
        MGlobal::displayWarning("Morvek: please select mesh to select.");
        return MStatus::kSuccess;
    }
    for (unsigned int i = 0; i < meshes.length(); ++i) {
        if (HasMorvekNode(meshes[i])) continue;
        MString name = NodeName(meshes[i]);
        int hasUVs = 0;   // a check that fails leaves no UVs
        MGlobal::executeCommand(MelWithName("Morvek -checkuvs -node", name), hasUVs);
        if (hasUVs == 0) {
            // The meshes after this one are left as they are.
            runMel(kNoUVsDialog);
            return MStatus::kSuccess;
        }
        m_modifier.commandToExecute(MelWithName("Morvek -create -node", name));
        commit();
    }
    return MStatus::kSuccess;
}

MStatus MorvekCmd::create(const MArgDatabase& db) {
    MGlobal::displayInfo("Creating Morvek node...");
    bool makeTweak = !db.isFlagSet("-nt");
    MObject mesh;
    if (db.isFlagSet("-no")) {
        MString name;
        if (!db.getFlagArgument("-no", 0, name)) return MStatus::kFailure;
        MObject node;
        if (!FindNodeByName(name, node)) {
            MGlobal::displayError(MString("MorvekCmd: there is no node named ") + name + ".");
            return MStatus::kFailure;
        }
        mesh = MeshOf(node);
        if (mesh.isNull()) {
            MGlobal::displayError(MString("MorvekCmd: ") + name + " is not a mesh.");
            return MStatus::kInvalidParameter;
        }
    } else {
        mesh = singleSelectedMesh();
        if (!mesh.isNull() && HasMorvekNode(mesh)) {
            MGlobal::displayWarning(kAlreadyConnected);
            return MStatus::kInvalidParameter;
        }
    }
    if (mesh.isNull()) {
        MGlobal::displayWarning(kSelectSingleMesh);
        return MStatus::kInvalidParameter;
    }
    MString meshName = NodeName(mesh);
    if (RefuseMeshWithoutUVs(mesh)) return MStatus::kInvalidParameter;

    // The chain runs through the modifier, so that undo takes back everything it made.
    MObjectArray before = sculptNodes();
    MString creation = MelWithName("MorvekNew -geometry", meshName);
    if (makeTweak) creation += " -maketweak";
    m_modifier.commandToExecute(creation);
    MStatus st = commit();
    MObject node;
    MObjectArray after = sculptNodes();
    for (unsigned int i = 0; i < after.length() && node.isNull(); ++i)
        if (!contains(before, after[i])) node = after[i];
    if (!st || node.isNull()) {
        MGlobal::displayError(MString("MorvekCmd: can not create a sculpt node on ") + meshName + ".");
        return st ? MStatus(MStatus::kFailure) : st;
    }
    MString name = NodeName(node);
    m_modifier.commandToExecute(MelWithName("MorvekTime -morvek", name));
    m_modifier.commandToExecute(MelWithName("MorvekSetVer -morvek", name));
    setResult(name);
    return commit();
}

// ---------------------------------------------------------------- deletion and the editor

MStatus MorvekCmd::deleteNode(const MArgDatabase&) {
    MObject node, mesh;
    if (!FindCurrentNode(node, mesh)) return MStatus::kInvalidParameter;
    runMel("setToolTo selectSuperContext");
    // What fed the node feeds what the node fed, so the mesh shows its own shape again.
    MPlugArray sources = SourcesOf(NodePlug(node, "inputGeom"));
    MPlugArray fed = DestinationsOf(NodePlug(node, "outputGeom"));
    // The display shape the node made for its sessions draws nothing without it: it goes first, so
    // that undo brings the node back before the shape and its connection.
    const MPlugArray shown = DestinationsOf(NodePlug(node, "displayCbk"));
    for (unsigned int i = 0; i < shown.length(); ++i)
        if (MFnDependencyNode(shown[i].node()).typeId() == MTypeId(MorvekTypeIds::kSurfaceShape))
            m_modifier.commandToExecute(MelWithName("delete", displayShapeOwner(shown[i].node())));
    m_modifier.deleteNode(node);
    if (sources.length() > 0)
        for (unsigned int i = 0; i < fed.length(); ++i) m_modifier.connect(sources[0], fed[i]);
    return commit();
}

MStatus MorvekCmd::showAE(const MArgDatabase&) {
    MObject node, mesh;
    if (!FindCurrentNode(node, mesh)) return MStatus::kInvalidParameter;
    runMel("ToggleAttributeEditor");
    runMel(MelWithName("updateAE", NodeName(node)));
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------- graph queries

MStatus MorvekCmd::input(const MArgDatabase&) {
    MObject node, mesh;
    if (!FindCurrentNode(node, mesh)) return MStatus::kInvalidParameter;
    MPlugArray sources = SourcesOf(NodePlug(node, "inputGeom"));
    if (sources.length() == 0) return MStatus::kInvalidParameter;
    MObject start = sources[0].node();
    MStringArray names;
    for (MItDependencyGraph it(start, MFn::kInvalid, MItDependencyGraph::kUpstream, MItDependencyGraph::kBreadthFirst,
                               MItDependencyGraph::kNodeLevel);
         !it.isDone(); it.next())
        names.append(NodeName(it.thisNode()));
    setResult(names);
    return MStatus::kSuccess;
}

MStatus MorvekCmd::hasPreSkin(const MArgDatabase&) { return hasSkin(true); }

MStatus MorvekCmd::hasPostSkin(const MArgDatabase&) { return hasSkin(false); }

MStatus MorvekCmd::hasSkin(bool upstream) {
    MObject node, mesh, skin;
    if (!FindCurrentNode(node, mesh)) {
        setResult(false);
        return MStatus::kInvalidParameter;
    }
    setResult(upstream ? FindSkinCluster(node, skin) : FindSkinClusterDownstream(node, skin));
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------- skin-cluster order

MStatus MorvekCmd::skinBefore(const MArgDatabase&) { return moveSkin(true); }

MStatus MorvekCmd::skinAfter(const MArgDatabase&) { return moveSkin(false); }

namespace {

// A plug looked up for the rewiring; the error is shown when it is missing.
bool rewirePlug(const MObject& node, const char* name, const char* error, MPlug& plug) {
    plug = NodePlug(node, name);
    if (plug.isNull()) MGlobal::displayError(error);
    return !plug.isNull();
}

bool firstOutput(const MObject& node, const char* arrayError, const char* elementError, MPlug& plug) {
    MPlug array;
    if (!rewirePlug(node, "outputGeometry", arrayError, array)) return false;
    MStatus st;
    plug = array.elementByLogicalIndex(0, &st);
    if (!st || plug.isNull()) {
        MGlobal::displayError(elementError);
        return false;
    }
    return true;
}

}  // namespace

// Moves the skin cluster found after the node to before it (before), or the one found before the
// node to after it. The skin cluster's stage (its groupParts and itself) leaves its place, whose
// two sides are joined, and goes in front of or behind the node's own stage: the node's
// groupParts when it has one, else its own geometry plugs. Next to each other the two stages
// simply swap; nodes between them stay where they were. A sculpt node's pre-deformation input
// then follows the new order.
MStatus MorvekCmd::moveSkin(bool before) {
    MObject node, mesh, skin;
    if (!FindCurrentNode(node, mesh)) return MStatus::kInvalidParameter;
    if (before ? !FindSkinClusterDownstream(node, skin) : !FindSkinCluster(node, skin)) {
        MGlobal::displayWarning(before ? "MorvekCmd: there is not Skin after Morvek."
                                       : "MorvekCmd: there is not Skin before Morvek.");
        return MStatus::kInvalidParameter;
    }
    MObject nodeParts, skinParts;
    bool sculpt = IsSculptNode(node);
    if (!FindFeedingGroupParts(node, nodeParts) && !sculpt) {
        MGlobal::displayWarning("MorvekCmd: no Morvek group parts.");
        return MStatus::kInvalidParameter;
    }
    if (!FindFeedingGroupParts(skin, skinParts)) {
        MGlobal::displayWarning("MorvekCmd: no skinCluster group parts.");
        return MStatus::kInvalidParameter;
    }
    MPlug nodeIn, skinPartsIn, nodeOut, skinOut;
    const MStatus refused = MStatus::kInvalidParameter;
    if (nodeParts.isNull()) {
        // A sculpt node fed straight: its own geometry plugs.
        nodeIn = NodePlug(node, "inputGeom");
        nodeOut = NodePlug(node, "outputGeom");
        if (nodeIn.isNull() || nodeOut.isNull()) return refused;
    } else if (!rewirePlug(nodeParts, "inputGeometry", "MorvekCmd: null 'inputGeometry' plug of Morvek group parts.",
                           nodeIn)) {
        return refused;
    }
    if (!rewirePlug(skinParts, "inputGeometry", "MorvekCmd: null 'inputGeometry' plug of skinCluster group parts.",
                    skinPartsIn))
        return refused;
    if (!nodeParts.isNull() && !firstOutput(node, "MorvekCmd: null 'outputGeometry' plug of Morvek node.",
                                            "MorvekCmd: null 'outputGeometry[0]' plug of Morvek node.", nodeOut))
        return refused;
    if (!firstOutput(skin, "MorvekCmd: null 'outputGeometry' plug of skinCluster node.",
                     "MorvekCmd: null 'outputGeometry[0]' plug of skinCluster node.", skinOut))
        return refused;
    MPlugArray a = SourcesOf(nodeIn), b = SourcesOf(skinPartsIn);
    MPlugArray c = DestinationsOf(nodeOut), d = DestinationsOf(skinOut);
    if (b.length() == 0 || d.length() == 0 || (before ? a.length() : c.length()) == 0) {
        MGlobal::displayWarning("MorvekCmd: the skinCluster and the Morvek node are not in one chain.");
        return refused;
    }

    // The pre-deformation input goes first, so that no step closes a loop through it.
    MPlug preDef = sculpt ? NodePlug(node, "inputGeomPreDef") : MPlug();
    MPlugArray preDefSource = SourcesOf(preDef);
    if (preDefSource.length() > 0) m_modifier.disconnect(preDefSource[0], preDef);
    // The skin cluster's stage leaves its place...
    m_modifier.disconnect(b[0], skinPartsIn);
    m_modifier.disconnect(skinOut, d[0]);
    if (before) m_modifier.disconnect(a[0], nodeIn);
    else m_modifier.disconnect(nodeOut, c[0]);
    m_modifier.connect(b[0], d[0]);
    // ...and goes in front of the node's stage or behind it.
    if (before) {
        m_modifier.connect(a[0], skinPartsIn);
        m_modifier.connect(skinOut, nodeIn);
    } else {
        m_modifier.connect(nodeOut, skinPartsIn);
        m_modifier.connect(skinOut, c[0]);
    }
    MStatus st = commit();
    if (!st || preDef.isNull()) return st;
    MPlugArray fed = SourcesOf(nodeIn);
    if (fed.length() > 0) RecordPreDeformationInput(m_modifier, fed[0], preDef);
    return commit();
}
