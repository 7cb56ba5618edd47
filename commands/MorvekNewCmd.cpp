// The node creation command.
#include "commands/MorvekNewCmd.h"

#include <vector>
#include <reze/MArgDatabase.h>
#include <reze/MDagPath.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MItSelectionList.h>
#include <reze/MObjectArray.h>
#include <reze/MPlugArray.h>
#include <reze/MRampAttribute.h>
#include <reze/MSelectionList.h>
#include <reze/MStringArray.h>
#include <reze/MVector.h>
#include "commands/CommandFlags.h"
#include "commands/MorvekCommandSteps.h"
#include "core/foundation/KLog.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/MorvekTypeIds.h"
#include "reze/util/NodeQueries.h"
#include "reze/binding/MelQuoted.h"

using DorvantaSDK::LogStepIfOpen;

namespace {

const CommandFlag kFlags[] = {
    {"-g", "-geometry", MSyntax::kString},
    {"-d", "-isdeformer"},
    {"-t", "-maketweak"},
};

// ---------------------------------------------------------------- per-mode array defaults

// An element that is created but keeps the attribute's own default.
const float kKeep = -1.0f;

// One row per sculpt mode 0..17; modes 18 and 19 keep the attribute defaults.
struct ModeDefaults {
    float toolSize, paintPressMult, vertColorStrength, textureStrength;
};
const ModeDefaults kModeDefaults[] = {
    {0.15f, 0.1f, 0.1f, 0.1f},  {0.15f, 0.1f, 0.1f, 0.1f}, {0.15f, 0.1f, 0.1f, 0.1f}, {0.15f, 0.1f, 0.1f, 0.1f},
    {0.15f, 0.1f, 0.1f, 0.1f},  {0.15f, 0.1f, 0.1f, 0.1f}, {0.15f, 0.1f, 0.1f, 0.1f}, {0.15f, 0.1f, 0.1f, 0.1f},
    {0.05f, 0.1f, 1.5f, 1.0f},  {0.05f, 0.1f, 1.5f, 1.0f}, {0.05f, 0.1f, 0.1f, 0.1f}, {0.05f, 0.1f, 0.1f, 0.1f},
    {0.1f, 1.0f, 2.0f, 1.0f},   {0.1f, kKeep, 0.1f, 0.1f}, {0.15f, 1.0f, 1.0f, 1.0f}, {0.05f, 0.1f, 0.1f, 1.0f},
    {0.15f, 0.8f, 0.8f, 0.8f},  {0.1f, 2.0f, 2.0f, 2.0f},
};
const unsigned int kModeCount = 20;
const unsigned int kSwitchCount = 3;

struct FloatArray {
    const char* name;
    float ModeDefaults::*column;
    const char* countFailure;   // shown when the element count cannot be set; null: silent
};
const FloatArray kFloatArrays[] = {
    {"toolSize", &ModeDefaults::toolSize, "MorvekNode2: can not set number of array elements for ToolSize attribute"},
    {"paintPressMult", &ModeDefaults::paintPressMult, nullptr},
    {"vertColorStrength", &ModeDefaults::vertColorStrength, nullptr},
    {"textureStrength", &ModeDefaults::textureStrength, nullptr},
};
const char* const kSwitchArrays[] = {"useShadow", "useSSAO"};

// The array plug when it exists and is still empty, after giving it `count` elements.
MPlug emptyArraySized(const MObject& node, const char* name, unsigned int count, const char* countFailure) {
    MPlug array = NodePlug(node, name);
    if (array.isNull() || array.numElements() > 0) return MPlug();
    if (!array.setNumElements(count)) {
        if (countFailure) MGlobal::displayError(countFailure);
        return MPlug();
    }
    return array;
}

template <typename T>
void writeElement(const MPlug& array, unsigned int index, T value) {
    MStatus st;
    MPlug element = array.elementByLogicalIndex(index, &st);
    if (!st || element.isNull()) {
        MGlobal::displayError("MorvekNode2: can not get elementByLogicalIndex");
        return;
    }
    element.setValue(value);
}

// ---------------------------------------------------------------- tweak offsets

// Offsets by vertex index; offsets of one vertex found in several places are summed.
struct TweakOffsets {
    std::vector<unsigned int> indices;
    std::vector<MVector> offsets;
    void add(unsigned int index, const MVector& v) {
        for (size_t i = 0; i < indices.size(); ++i)
            if (indices[i] == index) {
                offsets[i] += v;
                return;
            }
        indices.push_back(index);
        offsets.push_back(v);
    }
};

// Reads the three children of a "vertex" element; false when it has fewer.
bool readOffset(const MPlug& vertex, MVector& v) {
    if (vertex.numChildren() < 3) return false;
    v = MVector(vertex.child(0).asDouble(), vertex.child(1).asDouble(), vertex.child(2).asDouble());
    return true;
}

void collectOffsets(const MObject& tweak, TweakOffsets& out) {
    MPlug vlist = NodePlug(tweak, "vlist");
    if (vlist.isNull()) return;
    MObject vertexAttr = MFnDependencyNode(tweak).attribute("vertex");
    MGlobal::displayInfo(MString("tweak indices ") + (int)vlist.numElements());
    for (unsigned int i = 0; i < vlist.numElements(); ++i) {
        MPlug vertices = vlist.elementByPhysicalIndex(i).child(vertexAttr);
        MGlobal::displayInfo(MString("tweak indices2 ") + (int)vertices.numElements());
        for (unsigned int j = 0; j < vertices.numElements(); ++j) {
            MPlug vertex = vertices.elementByPhysicalIndex(j);
            MVector v;
            if (readOffset(vertex, v) && (v.x != 0.0 || v.y != 0.0 || v.z != 0.0)) out.add(vertex.logicalIndex(), v);
        }
    }
}

// The first vertex list of a tweak node.
MPlug firstVertexList(const MObject& tweak) {
    MPlug vlist = NodePlug(tweak, "vlist");
    if (vlist.isNull()) return MPlug();
    return vlist.elementByLogicalIndex(0).child(MFnDependencyNode(tweak).attribute("vertex"));
}

// Every selected mesh can take a node; the first that cannot says why.
bool selectedMeshesCanTakeNode() {
    MSelectionList selection;
    MGlobal::getActiveSelectionList(selection);
    for (MItSelectionList it(selection, MFn::kMesh); !it.isDone(); it.next()) {
        MDagPath path;
        if (it.getDagPath(path) && RefuseMeshWithoutUVs(path.node())) return false;
    }
    return true;
}

MObject firstSelectedMesh() {
    MSelectionList selection;
    MGlobal::getActiveSelectionList(selection);
    MItSelectionList it(selection, MFn::kMesh);
    MDagPath path;
    if (it.isDone() || !it.getDagPath(path)) return MObject();
    return path.node();
}

}  // namespace

void* MorvekNewCmd::creator() { return new MorvekNewCmd; }

MSyntax MorvekNewCmd::newSyntax() {
    MSyntax syntax;
    AddFlags(syntax, kFlags);
    return syntax;
}

MStatus MorvekNewCmd::doIt(const MArgList& args) {
    MStatus st;
    MArgDatabase db;
    if (!ParseFlags(syntax(), args, "MorvekNewCmd: can not parse arguments.", db, st)) return st;
    MString geometry;
    if (db.isFlagSet("-g")) db.getFlagArgument("-g", 0, geometry);
    if (db.isFlagSet("-d")) return createLegacyNode(geometry);
    return createSculptNode(geometry, db.isFlagSet("-t"));
}

MStatus MorvekNewCmd::undoIt() {
    MStatus st = MorvekModifierCmd::undoIt();
    MStatus prepared = m_prepare.undoIt();
    return st ? prepared : st;
}

MStatus MorvekNewCmd::redoIt() {
    MStatus st = m_prepare.doIt();
    return st ? MorvekModifierCmd::redoIt() : st;
}

// ---------------------------------------------------------------- legacy deformer

MStatus MorvekNewCmd::createLegacyNode(const MString& geometry) {
    LogStepIfOpen("GONNA CREATE MORVEK NODE\n");
    // A mesh named but missing fails the command: the deformer would go onto whatever was selected.
    if (geometry.length() > 0 && !MGlobal::executeCommand(MelWithName("select -r", geometry))) {
        MGlobal::displayError("MorvekNewCmd: can not find " + geometry);
        return MStatus::kFailure;
    }
    if (!selectedMeshesCanTakeNode()) return MStatus::kFailure;
    // The deformer goes in as a step of this command, so that undo takes it (and the history
    // the host made for it) out again; the new node is the one legacy node that was not there.
    MObjectArray before, after;
    EnumNodesOfType(MorvekTypeIds::kLegacyNode, before);
    if (!runStep("deformer -type Morvek")) return MStatus::kFailure;
    EnumNodesOfType(MorvekTypeIds::kLegacyNode, after);
    MObject node;
    for (unsigned int i = 0; i < after.length() && node.isNull(); ++i) {
        bool old = false;
        for (unsigned int k = 0; k < before.length(); ++k) old = old || before[k] == after[i];
        if (!old) node = after[i];
    }
    if (node.isNull()) return MStatus::kFailure;
    LogStepIfOpen("MORVEK NODE CREATED\n");
    writeFalloffDefaults(node);
    setResult(NodeName(node));
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------- sculpt node

MStatus MorvekNewCmd::createSculptNode(const MString& geometry, bool makeTweak) {
    MObject mesh;
    if (geometry.length() == 0) mesh = firstSelectedMesh();
    else if (!FindNodeByName(geometry, mesh)) return MStatus::kFailure;
    if (mesh.isNull() || RefuseMeshWithoutUVs(mesh)) return MStatus::kFailure;

    if (makeTweak) rebuildTweak(mesh);
    MObject node;
    MStatus st = recordSplice(mesh, node);
    if (st) st = m_modifier.doIt();
    if (!st) {
        // A command that fails leaves nothing of itself: not the splice, not the tweak rebuild.
        undoIt();
        return st;
    }
    setResult(NodeName(node));
    writeModeDefaults(node);
    writeFalloffDefaults(node);
    return MStatus::kSuccess;
}

void MorvekNewCmd::rebuildTweak(const MObject& mesh) {
    MObjectArray tweaks;
    TweakOffsets offsets;
    if (EnumTweaks(mesh, tweaks) > 0) {
        // The mesh's own tweak nodes go; those above a skin cluster or of other meshes keep their
        // offsets.
        MString deletion = "delete";
        for (unsigned int i = 0; i < tweaks.length(); ++i) {
            collectOffsets(tweaks[i], offsets);
            deletion += MString(" ") + MelQuoted(NodeName(tweaks[i]));
        }
        m_prepare.commandToExecute(deletion);
    }
    // The helper deformer makes the host build the mesh a new tweak node ahead of it.
    m_prepare.commandToExecute(MelWithName("deformer -type MorvekHelper", NodeName(mesh)));
    m_prepare.doIt();

    MObject tweak;
    if (!FindTweak(mesh, tweak)) {
        // The host builds none where a tweak node lies further up, above a skin cluster: that one
        // keeps its offsets, which the skin turns, and the mesh's own stretch of the chain gets a
        // tweak node of its own.
        m_prepare.commandToExecute(MelWithName("deformer -type tweak", NodeName(mesh)));
        m_prepare.doIt();
        if (!FindTweak(mesh, tweak)) return;
    }
    MPlug vertices = firstVertexList(tweak);
    if (vertices.isNull()) return;
    if (!offsets.indices.empty()) {
        for (size_t i = 0; i < offsets.indices.size(); ++i) {
            MPlug vertex = vertices.elementByLogicalIndex(offsets.indices[i]);
            if (vertex.numChildren() < 3) continue;
            for (unsigned int k = 0; k < 3; ++k) m_prepare.newPlugValueDouble(vertex.child(k), offsets.offsets[i][k]);
        }
        deleteHelperNode();
    } else {
        // A passing offset on the first vertex while the helper goes, so that the new tweak
        // node evaluates once.
        MPlug vertex = vertices.elementByLogicalIndex(0);
        if (vertex.numChildren() < 3) return;
        for (unsigned int k = 0; k < 3; ++k) m_prepare.newPlugValueDouble(vertex.child(k), 1.0);
        deleteHelperNode();
        for (unsigned int k = 0; k < 3; ++k) m_prepare.newPlugValueDouble(vertex.child(k), 0.0);
    }
    m_prepare.doIt();
}

void MorvekNewCmd::deleteHelperNode() {
    MObjectArray helpers;
    EnumNodesOfType(MorvekTypeIds::kHelperNode, helpers);
    if (helpers.length() > 0) m_prepare.commandToExecute(MelWithName("delete", NodeName(helpers[0])));
}

MStatus MorvekNewCmd::recordSplice(const MObject& mesh, MObject& node) {
    MPlug inMesh = NodePlug(mesh, "inMesh");
    if (inMesh.isNull()) return MStatus::kFailure;
    MPlugArray sources;
    inMesh.connectedTo(sources, true, false);
    if (sources.length() != 1) {
        // The node goes between the mesh and what feeds it; a mesh fed by nothing has no place for
        // it until a history is made, which the tweak step does.
        MGlobal::displayError("MorvekNewCmd: " + NodeName(mesh) +
                              " has no construction history (nothing feeds its inMesh) for the sculpt node to go "
                              "into; have a tweak node made first (Morvek -create without -notweak, or MorvekNew "
                              "-maketweak).");
        return MStatus::kFailure;
    }
    MPlug source = sources[0];

    MStatus st = m_modifier.disconnect(source, inMesh);
    if (!st) {
        MGlobal::displayError("MorvekNewCmd: can't disconnect");
        return st;
    }
    node = m_modifier.createNode("MorvekND", &st);
    if (!st || node.isNull()) {
        MGlobal::displayError("MorvekNewCmd: can't create");
        return st ? MStatus(MStatus::kFailure) : st;
    }
    st = m_modifier.connect(source, NodePlug(node, "inputGeom"));
    if (!st) {
        MGlobal::displayError("MorvekNewCmd: can't connect ig");
        return st;
    }
    st = m_modifier.connect(NodePlug(node, "outputGeom"), inMesh);
    if (!st) {
        MGlobal::displayError("MorvekNewCmd: can't connect og");
        return st;
    }
    RecordPreDeformationInput(m_modifier, source, NodePlug(node, "inputGeomPreDef"));
    return MStatus::kSuccess;
}

void MorvekNewCmd::writeModeDefaults(const MObject& node) {
    for (const FloatArray& a : kFloatArrays) {
        MPlug array = emptyArraySized(node, a.name, kModeCount, a.countFailure);
        if (array.isNull()) continue;
        for (unsigned int i = 0; i < sizeof kModeDefaults / sizeof kModeDefaults[0]; ++i) {
            float value = kModeDefaults[i].*a.column;
            if (value != kKeep) writeElement(array, i, value);
        }
    }
    for (const char* name : kSwitchArrays) {
        MPlug array = emptyArraySized(node, name, kSwitchCount, nullptr);
        if (array.isNull()) continue;
        for (unsigned int i = 0; i < kSwitchCount; ++i) writeElement(array, i, false);
    }
}

void MorvekNewCmd::writeFalloffDefaults(const MObject& node) {
    // The tool's default curve, full strength at the centre falling to none at the rim, as the
    // tool leaves a ramp after its first sync: the first entry smooth, the second linear.
    MFloatArray positions, values;
    MIntArray interps;
    positions.append(0.0f);
    values.append(1.0f);
    interps.append(MRampAttribute::kSmooth);
    positions.append(1.0f);
    values.append(0.0f);
    interps.append(MRampAttribute::kLinear);
    for (const char* name : {"falloff", "falloff2"}) {
        MPlug plug = NodePlug(node, name);
        if (plug.isNull()) continue;
        MStatus st;
        MRampAttribute ramp(plug, &st);
        if (st && ramp.getNumEntries() == 0) ramp.addEntries(positions, values, interps);
    }
}
