// The main node command's replacement of nodes by their tweaks: a node's base-level sculpt delta
// is written as per-vertex offsets into the tweak node upstream of it, and the node is bypassed,
// its input joined straight to what its output fed, so that the mesh keeps its sculpted shape
// without the node. A legacy deformer is deleted as well; a sculpt node only with -purgethis.
#include <reze/MFnDependencyNode.h>
#include <reze/MFnPointArrayData.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include <reze/MPointArray.h>
#include "commands/MorvekCmd.h"
#include "commands/MorvekCmdPlugs.h"
#include "commands/MorvekCommandSteps.h"
#include "commands/SceneNodeProtocol.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/MorvekTypeIds.h"
#include "reze/util/NodeFinders.h"
#include "reze/util/NodeQueries.h"
#include "reze/binding/MelQuoted.h"

using morvekcodes::runMel;

namespace {

// The legacy deformer's code for its base delta; the sculpt node's is eGetBaseDeltaPoints.
const int kLegacyGetBaseDeltaPoints = 100;
const int kBaseDeltaValue = 90011;

unsigned int typeIdOf(const MObject& node) {
    MStatus st;
    MFnDependencyNode fn(node, &st);
    return st ? fn.typeId().id() : 0u;
}

bool isReplaceable(const MObject& node) {
    unsigned int id = typeIdOf(node);
    return id == MorvekTypeIds::kLegacyNode || id == MorvekTypeIds::kSculptNode;
}

// Asks the node for its base-level delta (code, then 90011 into "execute0") and writes it into
// the tweak's first vertex list, vertex i from point i, unless `write` is off. A node that leaves
// no point array in "param2" changes nothing.
void copyBaseDelta(const MObject& node, int code, const MObject& tweak, bool write) {
    MorvekCmdPlugs p;
    p.find(node, PlugReport::kSilent, {"commnad", "execute0", "param2"});
    p.send(code, p.execute0, kBaseDeltaValue);
    MObject data;
    if (p.param2.isNull() || !p.param2.getValue(data) || data.apiType() != MFn::kPointArrayData) return;
    MPointArray points = MFnPointArrayData(data).array();
    MFnDependencyNode tweakFn(tweak);
    MPlug vlist = tweakFn.findPlug("vlist");
    if (vlist.isNull()) return;
    MPlug vertices = vlist.elementByLogicalIndex(0).child(tweakFn.attribute("vertex"));
    for (unsigned int i = 0; i < points.length(); ++i) {
        MPlug vertex = vertices.elementByLogicalIndex(i);
        if (vertex.isNull()) {
            MGlobal::displayInfo("NULL");
            continue;
        }
        MPlug x = vertex.child(0), y = vertex.child(1), z = vertex.child(2);
        if (!write || x.isNull() || y.isNull() || z.isNull()) continue;
        x.setValue(points[i].x);
        y.setValue(points[i].y);
        z.setValue(points[i].z);
    }
}

}  // namespace

// ---------------------------------------------------------------- the flags

MStatus MorvekCmd::purgeAll(const MArgDatabase& db) {
    const bool keepTweak = db.isFlagSet("-zt");
    // Collected first: legacy nodes are deleted as they are replaced.
    MObjectArray nodes = SceneNodesWhere(isReplaceable);
    for (unsigned int i = 0; i < nodes.length(); ++i) replaceByType(nodes[i], keepTweak);
    return MStatus::kSuccess;
}

MStatus MorvekCmd::purgeThis(const MArgDatabase& db) {
    MObject node, mesh;
    if (FindCurrentNode(node, mesh)) {
        MString name = NodeName(node);
        replaceByType(node, db.isFlagSet("-zt"));
        runMel(MString("delete ") + MelQuoted(name));
    }
    return redoIt();
}

MStatus MorvekCmd::purge(const MArgDatabase& db) {
    MString name;
    db.getFlagArgument("-pu", 0, name);
    MObject node;
    if (FindNodeByName(name, node)) replaceByType(node, db.isFlagSet("-zt"));
    return redoIt();
}

// Each replacement is done at once, so the graph is as it says before the next node is looked at.
void MorvekCmd::replaceByType(const MObject& node, bool keepTweak) {
    unsigned int id = typeIdOf(node);
    if (id == MorvekTypeIds::kLegacyNode) replaceLegacyByTweak(node);
    else if (id == MorvekTypeIds::kSculptNode) replaceByTweak(node, keepTweak);
    else return;
    commit();
}

// ---------------------------------------------------------------- the two node kinds

void MorvekCmd::replaceLegacyByTweak(const MObject& node) {
    if (typeIdOf(node) != MorvekTypeIds::kLegacyNode) {
        MGlobal::displayError("MorvekCmd: can't replace by tweak, expected MorvekNode");
        return;
    }
    MObject tweak;
    if (!FindTweak(node, tweak)) tweak = m_modifier.createNode("tweak");
    if (tweak.isNull()) {
        MGlobal::displayError("Morvek: can not create tweak node.");
        return;
    }
    MStatus st;
    MFnDependencyNode tweakFn(tweak, &st);
    if (!st) {
        MGlobal::displayError("Morvek: can not attach dependency node function set to tweak node.");
        return;
    }
    MPlug outputs = NodePlug(node, "outputGeometry");
    if (outputs.isNull()) {
        MGlobal::displayError("Morvek: can not find 'outputGeometry' plug.");
        return;
    }
    MPlug output = outputs.elementByLogicalIndex(0, &st);
    if (!st || output.isNull()) {
        MGlobal::displayError("Morvek: can not find 'outputGeometry[0]' plug.");
        return;
    }
    MPlugArray fed = DestinationsOf(output);
    MObject groupParts;
    if (!FindFeedingGroupParts(node, groupParts)) {
        MGlobal::displayError("Morvek: can not find inpug groupParts node.");
        return;
    }
    MPlug partsInput = NodePlug(groupParts, "inputGeometry");
    if (partsInput.isNull()) {
        MGlobal::displayError("Morvek: can not find 'inputGeometry' plug.");
        return;
    }
    MPlugArray sources = SourcesOf(partsInput);
    copyBaseDelta(node, kLegacyGetBaseDeltaPoints, tweak, true);
    // Without a source or a destination there is nothing to join: the node stays, so that the mesh
    // does not lose its input.
    if (sources.length() == 0 || fed.length() == 0) return;
    m_modifier.disconnect(sources[0], partsInput);
    m_modifier.disconnect(output, fed[0]);
    m_modifier.connect(sources[0], fed[0]);
    m_modifier.deleteNode(node);
}

void MorvekCmd::replaceByTweak(const MObject& node, bool keepTweak) {
    if (typeIdOf(node) != MorvekTypeIds::kSculptNode) {
        MGlobal::displayError("MorvekCmd: can't replace by tweak, expected MorvekNode2");
        return;
    }
    MObject tweak;
    const bool hasTweak = FindTweak(node, tweak);
    MPlug output = NodePlug(node, "outputGeom");
    MPlug input = NodePlug(node, "inputGeom");
    if (hasTweak) {
        MStatus st;
        MFnDependencyNode tweakFn(tweak, &st);
        if (!st) {
            MGlobal::displayError("Morvek: can not attach dependency node function set to tweak node.");
            return;
        }
        if (output.isNull()) {
            MGlobal::displayError("Morvek: can not find 'outputGeometry' plug.");
            return;
        }
        if (input.isNull()) {
            MGlobal::displayError("Morvek: can not find 'inputGeom' plug.");
            return;
        }
    } else if (output.isNull() || input.isNull()) {
        return;
    }
    MPlugArray fed = DestinationsOf(output);
    MPlugArray sources = SourcesOf(input);
    if (sources.length() != 1 || fed.length() == 0) return;
    // Without a tweak node upstream the node is bypassed and its sculpt is not kept.
    if (hasTweak) copyBaseDelta(node, MorvekCode::eGetBaseDeltaPoints, tweak, !keepTweak);
    m_modifier.disconnect(sources[0], input);
    m_modifier.disconnect(output, fed[0]);
    m_modifier.connect(sources[0], fed[0]);
}
