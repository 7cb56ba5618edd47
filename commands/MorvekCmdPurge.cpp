// The main node command's replacement of nodes by their tweaks: a node's base-level sculpt delta
// is added to the per-vertex offsets of the tweak node upstream of it (one is put into the history
// where there is none), and the node is bypassed, its input joined straight to what its output
// fed, so that the mesh keeps its sculpted shape without the node. A legacy deformer is deleted as
// well; a sculpt node only with -purgethis. Every graph edit and offset goes through the modifier,
// so undo brings the node, its wiring and the offsets back and redo purges again; a node that
// cannot be replaced without losing its shape is refused and nothing changes.
#include <reze/MFnDependencyNode.h>
#include <reze/MFnPointArrayData.h>
#include <reze/MGlobal.h>
#include <reze/MIntArray.h>
#include <reze/MPxNode.h>
#include <reze/MPlugArray.h>
#include <reze/MPointArray.h>
#include "commands/MorvekCmd.h"
#include "commands/MorvekCmdPlugs.h"
#include "commands/MorvekCommandSteps.h"
#include "commands/MorvekToolContextLink.h"
#include "commands/SceneNodeProtocol.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/binding/MKNode.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/MorvekTypeIds.h"
#include "reze/util/NodeFinders.h"
#include "reze/util/NodeQueries.h"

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

// Asks the node for its base-level delta (code, then 90011 into "execute0"); false when the node
// leaves no point array in "param2".
bool readBaseDelta(const MObject& node, int code, MPointArray& points) {
    MorvekCmdPlugs p;
    p.find(node, PlugReport::kSilent, {"commnad", "execute0", "param2"});
    p.send(code, p.execute0, kBaseDeltaValue);
    MObject data;
    if (p.param2.isNull() || !p.param2.getValue(data) || data.apiType() != MFn::kPointArrayData) return false;
    points = MFnPointArrayData(data).array();
    return true;
}

// A node in a sculpt session shows its sculpt through its own surface shape, its mesh hidden: the
// session ends first, while the node is still wired to the mesh, so that the mesh is shown again
// (a bypassed node finds no mesh to show) and the session's last strokes are in the delta read.
// The sculpt tool ends it as a tool change does; a session without the tool gets the finish code.
void endSession(const MObject& node) {
    auto* engine = dynamic_cast<MKNode*>(MFnDependencyNode(node).userNode());
    if (!engine || !engine->IsSculpting()) return;
    if (GetCurrentToolContext()) MGlobal::executeCommand("setToolTo selectSuperContext", false, false);
    if (!engine->IsSculpting()) return;
    const int kFinishSculpt = 1;   // the same code on both node kinds
    MorvekCmdPlugs p;
    p.find(node, PlugReport::kSilent, {"commnad", "execute"});
    p.send(kFinishSculpt, p.execute, 201);
}

void refuse(const MObject& node, const char* why) {
    MGlobal::displayError(MString("Morvek: can not purge ") + NodeName(node) + ": " + why +
                          "; nothing was changed.");
}

}  // namespace

// ---------------------------------------------------------------- the flags

MStatus MorvekCmd::purgeAll(const MArgDatabase& db) {
    const bool keepTweak = db.isFlagSet("-zt");
    // Collected first: legacy nodes are deleted as they are replaced.
    MObjectArray nodes = SceneNodesWhere(isReplaceable);
    for (unsigned int i = 0; i < nodes.length(); ++i) replaceByType(nodes[i], keepTweak, false);
    return MStatus::kSuccess;
}

MStatus MorvekCmd::purgeThis(const MArgDatabase& db) {
    MObject node, mesh;
    if (FindCurrentNode(node, mesh) && !replaceByType(node, db.isFlagSet("-zt"), true))
        return MStatus::kFailure;
    return redoIt();
}

MStatus MorvekCmd::purge(const MArgDatabase& db) {
    MString name;
    db.getFlagArgument("-pu", 0, name);
    MObject node;
    if (FindNodeByName(name, node) && isReplaceable(node) && !replaceByType(node, db.isFlagSet("-zt"), false))
        return MStatus::kFailure;
    return redoIt();
}

// Each replacement is done at once, so the graph is as it says before the next node is looked at.
bool MorvekCmd::replaceByType(const MObject& node, bool keepTweak, bool deleteNode) {
    unsigned int id = typeIdOf(node);
    if (id == MorvekTypeIds::kLegacyNode || id == MorvekTypeIds::kSculptNode) endSession(node);
    // A node the replacement deletes has its connections broken and made again by the undo, which
    // its reactions take for new weights and a new input: the content it held, evaluated where it
    // was, is put back after them.
    if (id == MorvekTypeIds::kLegacyNode || (id == MorvekTypeIds::kSculptNode && deleteNode)) keepForUndo(node);
    bool replaced = false;
    if (id == MorvekTypeIds::kLegacyNode) replaced = replaceLegacyByTweak(node);
    else if (id == MorvekTypeIds::kSculptNode) replaced = replaceByTweak(node, keepTweak, deleteNode);
    if (replaced) commit();
    return replaced;
}

// ---------------------------------------------------------------- the two node kinds

bool MorvekCmd::replaceLegacyByTweak(const MObject& node) {
    if (typeIdOf(node) != MorvekTypeIds::kLegacyNode) {
        MGlobal::displayError("MorvekCmd: can't replace by tweak, expected MorvekNode");
        return false;
    }
    MStatus st;
    MPlug outputs = NodePlug(node, "outputGeometry");
    if (outputs.isNull()) {
        MGlobal::displayError("Morvek: can not find 'outputGeometry' plug.");
        return false;
    }
    MPlug output = outputs.elementByLogicalIndex(0, &st);
    if (!st || output.isNull()) {
        MGlobal::displayError("Morvek: can not find 'outputGeometry[0]' plug.");
        return false;
    }
    MObject groupParts;
    if (!FindFeedingGroupParts(node, groupParts)) {
        MGlobal::displayError("Morvek: can not find inpug groupParts node.");
        return false;
    }
    MPlug partsInput = NodePlug(groupParts, "inputGeometry");
    if (partsInput.isNull()) {
        MGlobal::displayError("Morvek: can not find 'inputGeometry' plug.");
        return false;
    }
    return bypassIntoTweak(node, kLegacyGetBaseDeltaPoints, partsInput, output, false, true);
}

bool MorvekCmd::replaceByTweak(const MObject& node, bool keepTweak, bool deleteNode) {
    if (typeIdOf(node) != MorvekTypeIds::kSculptNode) {
        MGlobal::displayError("MorvekCmd: can't replace by tweak, expected MorvekNode2");
        return false;
    }
    MPlug output = NodePlug(node, "outputGeom");
    if (output.isNull()) {
        MGlobal::displayError("Morvek: can not find 'outputGeometry' plug.");
        return false;
    }
    MPlug input = NodePlug(node, "inputGeom");
    if (input.isNull()) {
        MGlobal::displayError("Morvek: can not find 'inputGeom' plug.");
        return false;
    }
    return bypassIntoTweak(node, MorvekCode::eGetBaseDeltaPoints, input, output, keepTweak, deleteNode);
}

// The node's input (what feeds `input`) joined to everything `output` fed, through the tweak node
// upstream of the node or, where there is none, a new one put at the join. The base delta is
// added to the tweak's offsets (unless keepTweak), so that offsets the node has not taken in yet
// stay; the node is deleted when asked.
bool MorvekCmd::bypassIntoTweak(const MObject& node, int deltaCode, const MPlug& input, const MPlug& output,
                                bool keepTweak, bool deleteNode) {
    MPlugArray sources = SourcesOf(input);
    MPlugArray fed = DestinationsOf(output);
    if (sources.length() != 1 || fed.length() == 0) {
        refuse(node, "its input or its output is not connected");
        return false;
    }
    MPointArray delta;
    if (!keepTweak && !readBaseDelta(node, deltaCode, delta)) {
        refuse(node, "it does not give its sculpt delta");
        return false;
    }
    // With -zerotweak the sculpt is given up on purpose: no offsets, no tweak node to hold them.
    MObject tweak;
    const bool made = !keepTweak && !FindTweak(node, tweak);
    if (made) {
        tweak = m_modifier.createNode("tweak");
        if (tweak.isNull() || !m_modifier.doIt()) {
            MGlobal::displayError("Morvek: can not create tweak node.");
            return false;
        }
    }
    MStatus st;
    MFnDependencyNode tweakFn(tweak, &st);
    if (!keepTweak) {
        MPlug vlist = st ? tweakFn.findPlug("vlist") : MPlug();
        if (vlist.isNull()) {
            MGlobal::displayError("Morvek: can not attach dependency node function set to tweak node.");
            // The node made a moment ago goes again; what earlier replacements did stays.
            if (made) {
                m_modifier.deleteNode(tweak);
                m_modifier.doIt();
            }
            return false;
        }
        MPlug vertices = vlist.elementByLogicalIndex(0).child(tweakFn.attribute("vertex"));
        MIntArray had;
        vertices.getExistingArrayAttributeIndices(had);
        for (unsigned int i = 0; i < delta.length(); ++i) {
            // A vertex the sculpt did not move keeps its offset, and gets no entry it did not have.
            if (delta[i].x == 0.0 && delta[i].y == 0.0 && delta[i].z == 0.0) continue;
            bool existed = false;
            for (unsigned int k = 0; k < had.length() && !existed; ++k) existed = had[k] == static_cast<int>(i);
            MPlug vertex = vertices.elementByLogicalIndex(i);
            if (vertex.isNull() || vertex.numChildren() < 3) continue;
            // An entry made for the offset goes again with the undo.
            if (!existed && !made) m_newElements.removeMultiInstance(vertex, true);
            const double d[3] = {delta[i].x, delta[i].y, delta[i].z};
            for (unsigned int c = 0; c < 3; ++c) {
                MPlug component = vertex.child(c);
                m_modifier.newPlugValueDouble(component, component.asDouble() + d[c]);
            }
        }
    }
    m_modifier.disconnect(sources[0], input);
    MPlug joined = sources[0];
    if (made) {
        m_modifier.connect(sources[0], tweakFn.findPlug("input").elementByLogicalIndex(0).child(
                                            tweakFn.attribute("inputGeometry")));
        joined = tweakFn.findPlug("outputGeometry").elementByLogicalIndex(0);
    }
    for (unsigned int k = 0; k < fed.length(); ++k) {
        m_modifier.disconnect(output, fed[k]);
        m_modifier.connect(joined, fed[k]);
    }
    if (deleteNode) m_modifier.deleteNode(node);
    return true;
}
