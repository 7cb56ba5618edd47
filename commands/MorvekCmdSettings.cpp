// The main node command's UV-set, settings, material, colour-display and proxy operations: the
// node's UV sets listed and the active one switched, its UVs re-read, its smoothing iterations
// changed, its work area or joints reset, whether its materials carry their textures, colour
// display on everything downstream, and a proxy shape that shows the node's "outputProxy".
#include <reze/MDGModifier.h>
#include <reze/MDagModifier.h>
#include <reze/MDagPath.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MItDependencyGraph.h>
#include <reze/MMatrix.h>
#include <reze/MPlugArray.h>
#include <reze/MStringArray.h>
#include "commands/MorvekCmd.h"
#include "commands/MorvekCmdPlugs.h"
#include "commands/MorvekCommandSteps.h"
#include "commands/NodeProtocol.h"
#include "commands/NodeState.h"
#include "maps/reze/ChannelTextures.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/NodeQueries.h"
#include "reze/util/SkinJoints.h"
#include "reze/binding/MelQuoted.h"

using morvekcodes::runMel;

namespace {

// The sculpt node keeps this code without an operation; the command still sends it.
const int kRecalcTMs = 133;

// The trigger values this command writes with each operation.
enum TriggerValue {
    kNumUVSetsValue = 10023,
    kUVSetNameValue = 10044,
    kSetUVChannelValue = 88,
    kSetObjSmItValue = 99999,
    kImportMeshDataValue = 1099,
    kRecalcTMsValue = 11102,
    kResetValue = 999,
    kHasMtlSetValue = 1000000,
};

// "<command> <plug> <plug>;" with both plug names as MEL strings.
MString plugMel(const char* command, const MString& from, const MString& to) {
    return MString(command) + " " + MelQuoted(from) + " " + MelQuoted(to) + ";";
}

}  // namespace

// ---------------------------------------------------------------- UV sets

MStatus MorvekCmd::numUVSets(const MArgDatabase&) {
    MObject node;
    if (!FindCommandNode(node)) return MStatus::kInvalidParameter;
    MorvekCmdPlugs p;
    MStatus st = p.find(node, PlugReport::kPeriod, {"commnad", "execute0", "param0"});
    if (!st) return st;
    p.send(MorvekCode::eGetNumUVSets, p.execute0, kNumUVSetsValue);
    int count = 0;
    p.param0.getValue(count);
    setResult(count);
    return MStatus::kSuccess;
}

MStatus MorvekCmd::uvSetName(const MArgDatabase& db) {
    int index = 0;
    if (!db.getFlagArgument("-uvn", 0, index)) return MStatus::kInvalidParameter;
    MObject node;
    if (!FindCommandNode(node)) return MStatus::kInvalidParameter;
    MorvekCmdPlugs p;
    MStatus st = p.find(node, PlugReport::kPeriod, {"commnad", "execute0", "param0", "param2"});
    if (!st) return st;
    p.param0.setValue(index);
    p.send(MorvekCode::eGetUVSetName, p.execute0, kUVSetNameValue);
    MString name;
    p.param2.getValue(name);
    setResult(name);
    return MStatus::kSuccess;
}

MStatus MorvekCmd::activeUVSet(const MArgDatabase& db) {
    MObject node;
    if (!FindCommandNode(node)) return MStatus::kInvalidParameter;
    MPlug channel;
    MStatus st = FindCmdPlug(node, "UVchannel", PlugReport::kPeriod, channel);
    if (!st) return st;
    if (db.isQuery()) {
        setResult(channel.asInt());
        return MStatus::kSuccess;
    }
    int index = 0;
    db.getFlagArgument("-auv", 0, index);
    MorvekCmdPlugs p;
    st = p.find(node, PlugReport::kPeriod, {"commnad", "execute", "param0"});
    if (!st) return st;
    // The node compares the index with its own and changes nothing when they are equal. Another set
    // re-expresses the targets over it: undo puts the content and the index back.
    if (index != channel.asInt()) {
        keepForUndo(node);
        if (m_recorded) keepPlug(channel);
    }
    p.param0.setValue(index);
    p.send(MorvekCode::eSetUVChannel, p.execute, kSetUVChannelValue);
    return MStatus::kSuccess;
}

MStatus MorvekCmd::updateUVSets(const MArgDatabase&) {
    MObject node;
    if (!FindCommandNode(node)) return MStatus::kInvalidParameter;
    MorvekCmdPlugs p;
    MStatus st = p.find(node, PlugReport::kPeriod, {"commnad", "execute"});
    if (!st) return st;
    // The node's UV sets are read again from its input, which its content holds: undo puts them back.
    keepForUndo(node);
    p.send(MorvekCode::eImportMeshData, p.execute, kImportMeshDataValue);
    return MStatus::kSuccess;
}

MStatus MorvekCmd::wrapUVs(const MArgDatabase& db) {
    MObject node;
    if (!FindCommandNode(node)) return MStatus::kInvalidParameter;
    MPlug wrap = NodePlug(node, "wrapUVs");
    if (wrap.isNull()) return MStatus::kInvalidParameter;
    if (db.isQuery()) {
        setResult(wrap.asBool());
        return MStatus::kSuccess;
    }
    bool value = false;
    db.getFlagArgument("-wrp", 0, value);
    MorvekCmdPlugs p;
    MStatus st = p.find(node, PlugReport::kPeriod, {"commnad", "execute"});
    if (!st) return st;
    // The node reads its UVs again with the new wrapping: undo puts the content and the switch back.
    keepForUndo(node);
    if (m_recorded) keepPlug(wrap);
    wrap.setValue(value);
    p.send(MorvekCode::eImportMeshData, p.execute, kImportMeshDataValue);
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------- settings and resets

MStatus MorvekCmd::objSmIt(const MArgDatabase& db) {
    MObject node;
    if (!FindCommandNode(node)) return MStatus::kInvalidParameter;
    MPlug iterations;
    MStatus st = FindCmdPlug(node, "objSmIt", PlugReport::kPeriod, iterations);
    if (!st) return st;
    if (db.isQuery()) {
        setResult(iterations.asInt());
        return MStatus::kSuccess;
    }
    int count = 0;
    db.getFlagArgument("-os", 0, count);
    MorvekCmdPlugs p;
    p.find(node, PlugReport::kSilent, {"commnad", "execute", "param0"});
    // The change re-expresses the NEUTRAL and the poses and empties the work area: undo puts the
    // content and the count back.
    keepForUndo(node);
    if (m_recorded) keepPlug(iterations);
    // More than the work area changes: in a sculpt session the entry that keeps the strokes the
    // change replaces is not the whole undo, and the command says that it can not be undone.
    const MorvekFillSent sent(m_recorded);
    p.param0.setValue(count);
    p.send(MorvekCode::eSetObjSmIt, p.execute, kSetObjSmItValue);
    return MStatus::kSuccess;
}

MStatus MorvekCmd::recalcTMs(const MArgDatabase&) {
    MObject node;
    if (!FindCommandNode(node)) return MStatus::kInvalidParameter;
    MorvekCmdPlugs p;
    MStatus st = p.find(node, PlugReport::kNewline, {"commnad", "execute"});
    if (!st) return st;
    p.send(kRecalcTMs, p.execute, kRecalcTMsValue);
    return MStatus::kSuccess;
}

MStatus MorvekCmd::sendReset(int code) {
    MObject node;
    if (!FindCommandNode(node)) return MStatus::kInvalidParameter;
    MorvekCmdPlugs p;
    p.find(node, PlugReport::kSilent, {"commnad", "execute"});
    if (code == MorvekCode::eZeroWork) {
        keepForUndo(node);
        keepWorkBeforeFill(node, "the clear", m_recorded);
    }
    if (code == MorvekCode::eZeroJoints) keepJointChannels(node);
    p.send(code, p.execute, kResetValue);
    return MStatus::kSuccess;
}

void MorvekCmd::keepJointChannels(const MObject& node) {
    // The node writes the NEUTRAL's joint records over the channels of the scene joints that drive
    // it, in a sculpt session too, and keys those a curve drives: undo puts each channel and its
    // keys back.
    // Outside a session the nodes of the link are kept too: the skins posed give them new input,
    // which they take up as the pose left it (their undo puts back what they held).
    const MKNode* engine = NodeState::engineOf(node);
    const std::vector<MPlug> channels = RecordedJointChannels(node, engine ? engine->GetNeutralTarget() : nullptr);
    if (channels.empty()) return;
    if (!engine->IsSculpting()) keepContent(node);
    keepJoints(channels);
    m_recorded = true;
}

MStatus MorvekCmd::zeroWork(const MArgDatabase&) { return sendReset(MorvekCode::eZeroWork); }

MStatus MorvekCmd::zeroJoints(const MArgDatabase&) { return sendReset(MorvekCode::eZeroJoints); }

// ---------------------------------------------------------------- material queries

MStatus MorvekCmd::hasAllMaps(const MArgDatabase&) {
    MObject node;
    if (!FindCommandNode(node)) {
        setResult(0);
        return MStatus::kSuccess;
    }
    int channel = 0;
    MPlug texChannel = NodePlug(node, "texChannel");
    if (texChannel.isNull()) MGlobal::displayError("MorvekCmd: can't find texChannel plug");
    else channel = texChannel.asInt();
    setResult(HasAllChannelTextures(channel, node) ? 1 : 0);
    return MStatus::kSuccess;
}

MStatus MorvekCmd::hasMtlSet(const MArgDatabase&) {
    MObject node;
    if (!FindCommandNode(node)) {
        setResult(0);
        return MStatus::kSuccess;
    }
    MorvekCmdPlugs p;
    p.find(node, PlugReport::kSilent, {"commnad", "execute0", "param0"});
    p.send(MorvekCode::eHasMtlSet, p.execute0, kHasMtlSetValue);
    int answer = 0;
    p.param0.getValue(answer);
    setResult(answer != 0 ? 1 : 0);
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------- colour display

MStatus MorvekCmd::showColors(const MArgDatabase& db) {
    bool on = false;
    db.getFlagArgument("-sc", 0, on);
    MObject node;
    if (FindCommandNode(node)) {
        for (MItDependencyGraph it(node, MFn::kInvalid, MItDependencyGraph::kDownstream,
                                   MItDependencyGraph::kBreadthFirst, MItDependencyGraph::kNodeLevel);
             !it.isDone(); it.next()) {
            MPlug display = NodePlug(it.thisNode(), "displayColors");
            if (!display.isNull()) display.setValue(on);
        }
    }
    return redoIt();
}

// ---------------------------------------------------------------- the proxy shape

MStatus MorvekCmd::proxy(const MArgDatabase& db) {
    MObject node;
    if (!FindCommandNode(node)) return MStatus::kInvalidParameter;
    if (db.isQuery()) {
        MPlug out = NodePlug(node, "outputProxy");
        if (out.isNull()) return MStatus::kFailure;
        setResult(out.isConnected());
        return MStatus::kSuccess;
    }
    bool on = false;
    if (!db.getFlagArgument("-x", 0, on)) return MStatus::kInvalidParameter;
    // The proxy made (its shape, transform and history) is deleted by undo and brought back by
    // redo; a proxy removed comes back at undo.
    if (on) {
        noteNodes();
        createProxy(node);
        keepMadeNodes();
        m_recorded = true;
        return MStatus::kSuccess;
    }
    removeProxy(node);
    return commit();
}

void MorvekCmd::createProxy(const MObject& node) {
    MPlug out = NodePlug(node, "outputProxy");
    if (out.isNull() || out.isConnected()) return;
    MStringArray made;
    MGlobal::executeCommand("polyPrimitive", made, false, false);
    MObject transform;
    if (made.length() == 0 || !FindNodeByName(made[0], transform)) return;
    MDagPath path;
    if (!MDagPath::getAPathTo(transform, path) || !path.extendToShape()) return;
    MObject shape = path.node();
    MPlug input = NodePlug(shape, "inMesh");
    // The proxy's own history (up through its group parts) gives way to the node's output.
    MPlug source;
    bool fed = GetSingleSource(input, source);
    while (fed && source.node().apiType() == MFn::kGroupParts) {
        input = NodePlug(source.node(), "inputGeometry");
        fed = GetSingleSource(input, source);
    }
    if (fed) runMel(plugMel("disconnectAttr", source.name(), input.name()));
    const MString nodeName = NodeName(node);
    runMel(plugMel("connectAttr", nodeName + ".outputProxy", input.name()));
    MFnDependencyNode(shape).setName(nodeName + "proxyShape");

    // Beside the driven mesh, when the node drives exactly one.
    MPlugArray driven = DestinationsOf(NodePlug(node, "outputGeom"));
    MObject firstChild;
    if (driven.length() == 1) {
        MMatrix matrix;
        MObject parent;
        if (GetWorldTranform(driven[0].node(), matrix, parent)) {
            MFnDagNode parentFn(parent);
            firstChild = parentFn.child(0);
            if (!parentFn.addChild(transform, MFnDagNode::kNextPos, false)) MGlobal::displayError("can't connect child");
            MFnDependencyNode(transform).setName(nodeName + "proxy");
        }
    }
    if (!firstChild.isNull()) runMel(MString("select -r ") + MelQuoted(NodeName(firstChild)));
}

void MorvekCmd::removeProxy(const MObject& node) {
    MPlug out = NodePlug(node, "outputProxy");
    if (out.isNull() || !out.isConnected()) return;
    MPlugArray fed = DestinationsOf(out);
    for (unsigned int i = 0; i < fed.length(); ++i) {
        runStep(plugMel("disconnectAttr", out.name(), fed[i].name()));
        MObject shown = fed[i].node();
        if (!shown.isNull()) runStep(MString("delete ") + MelQuoted(NodeName(shown)));
    }
}

MStatus MorvekCmd::shape(const MArgDatabase& db) {
    MString name;
    db.getFlagArgument("-sh", 0, name);
    MObject node;
    if (!FindNodeByName(name, node)) return MStatus::kInvalidParameter;
    MPlugArray fed = DestinationsOf(NodePlug(node, "outputGeom"));
    MObject shown;
    if (fed.length() == 0 || !FindShapeNode(fed[0].node(), shown)) return MStatus::kInvalidParameter;
    MString shapeName = NodeName(shown);
    MGlobal::displayInfo(shapeName);
    setResult(shapeName);
    return MStatus::kSuccess;
}
