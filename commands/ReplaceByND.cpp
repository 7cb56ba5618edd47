#include "commands/ReplaceByND.h"

#include <cstdio>
#include <unistd.h>
#include <reze/MDGModifier.h>
#include <reze/MDagModifier.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnAttribute.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MGlobal.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include <reze/MSelectionList.h>
#include "commands/MorvekCommandSteps.h"
#include "commands/SceneNodeProtocol.h"
#include "nodes/common/MorvekNodeServices.h"
#include "nodes/common/MorvekSessionDisplay.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/KeysAndMatrices.h"
#include "reze/util/MorvekVersion.h"
#include "reze/binding/MelQuoted.h"

namespace {

// The legacy node's export code and the change values the conversion writes.
const int kLegacyExportNodeFile = 29;
const int kFileTrigger = 888;
const int kRebuildTrigger = 8888;

bool fail(const char* message) {
    MGlobal::displayError(message);
    return false;
}

// The geometry around the legacy node: what feeds input[0].inputGeometry and what
// outputGeometry[0] feeds, each through exactly one connection.
struct LegacyWiring {
    MPlug inputGeometry, source;
    MPlug outputGeometry, destination;
};

bool readWiring(const MObject& legacy, LegacyWiring& w) {
    MStatus st;
    MFnDependencyNode fn(legacy, &st);
    if (!st) return fail("ReplaceByND: can not attach dependency node function set.");
    MPlug input = fn.findPlug("input", &st);
    if (!st || input.isNull()) return fail("ReplaceByND: can not find Morvek input plug.");
    if (!input.isArray()) return fail("ReplaceByND: Morvek input array plug is expected.");
    MObject inputGeometry = fn.attribute("inputGeometry", &st);
    if (!st || inputGeometry.isNull()) return fail("ReplaceByND: can not find inputGeometry attribute.");
    MPlug input0 = input.elementByLogicalIndex(0, &st);
    if (!st || input0.isNull()) return fail("ReplaceByND: can not find input[0] plug.");
    w.inputGeometry = input0.child(inputGeometry, &st);
    if (!st || w.inputGeometry.isNull()) return fail("ReplaceByND: can not find inputGeometry[0] plug.");
    MPlugArray sources;
    if (!w.inputGeometry.connectedTo(sources, true, false) || sources.length() != 1)
        return fail("ReplaceByND: can not get input connections.");
    w.source = sources[0];

    MPlug output = fn.findPlug("outputGeometry", &st);
    if (!st || output.isNull()) return fail("ReplaceByND: can not find outputGeometry plug.");
    if (!output.isArray()) return fail("ReplaceByND: outputGeometry array plug is expected.");
    w.outputGeometry = output.elementByLogicalIndex(0, &st);
    if (!st || w.outputGeometry.isNull()) return fail("ReplaceByND: can not find outputGeometry[0] plug.");
    MPlugArray destinations;
    if (!w.outputGeometry.connectedTo(destinations, false, true) || destinations.length() != 1)
        return fail("ReplaceByND: can not get out connections.");
    w.destination = destinations[0];
    return true;
}

// Writes the node-file path into "param2", then the code and its trigger. A mesh an import left
// connected to "param2" would keep the path out, so that connection is broken first.
void sendFileCode(const MObject& node, const MString& path, int code) {
    MPlug param2 = MFnDependencyNode(node).findPlug("param2");
    if (!param2.isNull()) {
        MPlugArray sources;
        if (param2.connectedTo(sources, true, false) && sources.length()) {
            MDGModifier unplug;
            for (unsigned int i = 0; i < sources.length(); ++i) unplug.disconnect(sources[i], param2);
            unplug.doIt();
        }
        param2.setValue(path);
    }
    SendNodeCode(node, code, "execute", kFileTrigger, nullptr, nullptr);
}

bool fileWritten(const MString& path) {
    FILE* f = std::fopen(path.asChar(), "rb");
    if (!f) return false;
    const bool some = std::fgetc(f) != EOF;
    std::fclose(f);
    return some;
}

// The time connection goes into the conversion's modifier and is made when it runs.
void queueTimeConnection(MDGModifier& modifier, const MPlug& inTime) {
    MSelectionList list;
    MObject time;
    if (!list.add("time1") || !list.getDependNode(0, time)) return;
    MStatus st;
    MFnDependencyNode fn(time, &st);
    if (!st) return;
    MPlug outTime = fn.findPlug("outTime", &st);
    if (!st || outTime.isNull()) return;
    if (!modifier.connect(outTime, inTime)) MGlobal::displayError("ReplaceByND: can not connect time.");
}

// Every mix track of the legacy node gets a new curve on the new node's element of the same
// logical index, named after the new node, with the keys of the curve that drove the old one.
void takeOverMixTracks(const MObject& legacy, const MObject& node) {
    MPlug oldTracks = MFnDependencyNode(legacy).findPlug("mixTracks");
    MFnDependencyNode fn(node);
    MPlug newTracks = fn.findPlug("mixTracks");
    if (oldTracks.isNull() || newTracks.isNull()) return;
    const unsigned int n = oldTracks.numElements();
    for (unsigned int i = 0; i < n; ++i) {
        MPlug element = newTracks.elementByLogicalIndex(i);
        MStatus st;
        MObject curve = morvekcodes::createTrackCurve(element, &st);
        element.setValue(1.0f);
        if (curve.isNull()) continue;
        char name[512];
        std::snprintf(name, sizeof name, "%s_BlendShape_%i", fn.name().asChar(), static_cast<int>(i));
        MFnDependencyNode(curve).setName(name);
        MFnAnimCurve source(oldTracks.elementByLogicalIndex(i), &st);
        if (st) CopyKeys(source.object(), curve, "ReplaceByND: CopyKeys, can not add key.");
    }
}

// One-value numeric or string settings that both kinds store under one name: the kind of value
// both share, or kNone.
enum class SettingKind { kNone, kBool, kInt, kFloat, kDouble, kString };

SettingKind settingKindOf(const MObject& attribute) {
    MFnAttribute fa(attribute);
    if (!fa.isStorable() || fa.isArray() || !fa.parent().isNull()) return SettingKind::kNone;
    MStatus st;
    MFnNumericAttribute numeric(attribute, &st);
    if (st) {
        switch (numeric.unitType()) {
        case MFnNumericData::kBoolean: return SettingKind::kBool;
        case MFnNumericData::kByte:
        case MFnNumericData::kChar:
        case MFnNumericData::kShort:
        case MFnNumericData::kInt: return SettingKind::kInt;
        case MFnNumericData::kFloat: return SettingKind::kFloat;
        case MFnNumericData::kDouble: return SettingKind::kDouble;
        default: return SettingKind::kNone;
        }
    }
    MFnTypedAttribute typed(attribute, &st);
    return st && typed.attrType() == MFnData::kString ? SettingKind::kString : SettingKind::kNone;
}

// Every setting the legacy node stores that the sculpt node stores under the same name, as the
// legacy node holds it: the converted scene plays and draws with the switches the saved one had
// (its mix targets' and groups' switches among them), and shows the level it showed. The saved
// state itself, the version stamp and the per-mode and track arrays are the conversion's own.
void carrySettings(const MObject& legacy, const MObject& node) {
    MFnDependencyNode from(legacy), to(node);
    for (unsigned int i = 0; i < from.attributeCount(); ++i) {
        const MObject attribute = from.attribute(i);
        const MFnAttribute fa(attribute);
        const MString name = fa.name();
        if (name == "versionInt" || name == "versionStr") continue;
        const SettingKind kind = settingKindOf(attribute);
        MStatus st;
        const MObject same = to.attribute(name, &st);
        if (kind == SettingKind::kNone || !st || same.isNull() || settingKindOf(same) != kind) continue;
        const MPlug source = from.findPlug(attribute);
        MPlug target = to.findPlug(same);
        switch (kind) {
        case SettingKind::kBool: target.setValue(source.asBool()); break;
        case SettingKind::kInt: target.setValue(source.asInt()); break;
        case SettingKind::kFloat: target.setValue(source.asFloat()); break;
        case SettingKind::kDouble: target.setValue(source.asDouble()); break;
        case SettingKind::kString: target.setValue(source.asString()); break;
        case SettingKind::kNone: break;
        }
    }
}

// The surface shape a legacy node draws its sculpt session through goes with the node: the new node
// makes its own when a session opens. A scene saved in such a session opens as one saved after it:
// the mesh the shape stood in for is shown again.
void dropSessionShape(const MObject& legacy, const MObject& mesh) {
    MPlugArray fed;
    MFnDependencyNode(legacy).findPlug("displayCbk").connectedTo(fed, false, true);
    bool shown = false;
    for (unsigned int i = 0; i < fed.length(); ++i) {
        const MObject shape = fed[i].node();
        MFnDagNode dag(shape);
        const MPlug visibility = dag.findPlug("visibility");
        shown = shown || (!visibility.isNull() && visibility.asBool());
        const MObject transform = dag.parentCount() ? dag.parent(0) : MObject();
        // The session made the shape's transform for it alone.
        const bool alone = !transform.isNull() && transform.hasFn(MFn::kTransform) && MFnDagNode(transform).childCount() == 1;
        MDagModifier modifier;
        modifier.deleteNode(alone ? transform : shape);
        modifier.doIt();
    }
    if (shown && !mesh.isNull()) MorvekSetVisibility(mesh, true);
}

}  // namespace

bool ReplaceByND(MObject legacy, MObject& newNode) {
    MObject transform;
    if (!GetShapeTransform(legacy, transform)) return false;
    // The mesh is selected through the selection itself: its name never becomes MEL text.
    MSelectionList meshSelection;
    meshSelection.add(transform);
    MGlobal::setActiveSelectionList(meshSelection, MGlobal::kReplaceList);

    LegacyWiring wiring;
    if (!readWiring(legacy, wiring)) return false;
    // A mesh without UVs keeps its legacy node: the sculpt node could not work on it.
    if (RefuseMeshWithoutUVs(transform)) return false;

    MString tmpDir;
    MGlobal::executeCommand("internalVar -userTmpDir", tmpDir, false, false);
    // Every session's conversions leave their node file under one name in the user's temporary
    // directory. Another session converting a scene at the same time would write that name between
    // this export and its import, and the new node would take that session's state: the state goes
    // through a file of this session's own, which takes the shared name once it has been read.
    const MString shared = tmpDir + "conversion.mvk";
    MString path = tmpDir + "conversion.";
    path += static_cast<int>(getpid());
    path += ".mvk";
    // The file of an earlier conversion is removed first: should this export write nothing, the new
    // node must not take another node's state, and the legacy node is kept.
    std::remove(path.asChar());
    sendFileCode(legacy, path, kLegacyExportNodeFile);
    if (!fileWritten(path)) {
        std::remove(path.asChar());
        return fail("ReplaceByND: can not export Morvek node.");
    }
    // However the conversion ends, this session's file then takes the shared name.
    struct LeaveUnderSharedName {
        const MString &own, &shared;
        ~LeaveUnderSharedName() {
            if (std::rename(own.asChar(), shared.asChar()) != 0) std::remove(own.asChar());
        }
    } leave{path, shared};

    MDGModifier modifier;
    MStatus st;
    MObject node = modifier.createNode("MorvekND", &st);
    if (!node.isNull()) newNode = node;
    if (!st || node.isNull()) return fail("ReplaceByND: can't create");
    modifier.doIt();

    MFnDependencyNode fn(node);
    MPlug inputGeom = fn.findPlug("inputGeom"), outputGeom = fn.findPlug("outputGeom");
    if (!modifier.disconnect(wiring.source, wiring.inputGeometry))
        return fail("ReplaceByND: can't disconnect inputGeometry.");
    if (!modifier.disconnect(wiring.outputGeometry, wiring.destination))
        return fail("ReplaceByND: can't disconnect ouputGeometry.");
    if (!modifier.connect(wiring.source, inputGeom)) return fail("ReplaceByND: can't connect ig.");
    if (!modifier.connect(outputGeom, wiring.destination)) return fail("ReplaceByND: can't connect og.");
    modifier.doIt();

    // Once the current operation is over the output connection is broken and made again; the
    // plug names go in as quoted strings.
    const MString plugs = MelQuoted(outputGeom.name()) + " " + MelQuoted(wiring.destination.name());
    MGlobal::executeCommandOnIdle("disconnectAttr " + plugs, false);
    MGlobal::executeCommandOnIdle("connectAttr " + plugs, false);

    queueTimeConnection(modifier, fn.findPlug("inTime"));
    fn.findPlug("versionInt").setValue(GetVersionInt());
    fn.findPlug("versionStr").setValue(MString(GetVersionStr()));
    carrySettings(legacy, node);
    dropSessionShape(legacy, wiring.destination.node());
    takeOverMixTracks(legacy, node);
    if (!modifier.deleteNode(legacy)) MGlobal::displayError("ReplaceByND: can not delete obsolete morvek node.");

    // The time connection is made (and the legacy node goes) before the new node takes the legacy
    // node's state: made after, it would reach the restored work as a time change, and the keyed
    // tracks would replace strokes no target holds before the scene ever showed them.
    modifier.doIt();
    sendFileCode(node, path, MorvekCode::eImportNodeFile);

    // The import gives each keyed track and group read its curve (the legacy node's curves go with
    // it) and attaches their key edits.
    if (auto* sculpt = dynamic_cast<MorvekNode2*>(fn.userNode())) sculpt->fillEmptyModeArrays();
    SendNodeCode(node, MorvekCode::eRebuildTargets, "execute0", kRebuildTrigger, nullptr, nullptr);
    return true;
}
