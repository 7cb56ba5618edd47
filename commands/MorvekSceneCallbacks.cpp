#include "commands/MorvekSceneCallbacks.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <reze/MDagModifier.h>
#include <reze/MFnDagNode.h>
#include <reze/MItDependencyNodes.h>
#include <reze/MAnimControl.h>
#include <reze/MDGModifier.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include <reze/MPlug.h>
#include <reze/MSceneMessage.h>
#include "commands/ReplaceByND.h"
#include "commands/SceneNodeProtocol.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/common/MorvekLinkShares.h"
#include "nodes/legacy/MorvekNode.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/MorvekTypeIds.h"
#include "reze/util/NodeFinders.h"

namespace {

// The legacy node's save, restore and saved-value refresh codes.
const int kLegacySaveNode = 25;
const int kLegacyRestoreNode = 26;
const int kLegacyStoreBlindData = 27;

// A legacy node left in the scene (its wiring did not allow the conversion, or its saved state
// could not be read) is saved like a sculpt node: an ASCII scene asks no owner for its state.
void sendToLegacyNodes(int code, int trigger, const char* commandPlugError, const char* exePlugError) {
    MObjectArray nodes = SceneNodesWhere(IsLegacyNode);
    for (unsigned int i = 0; i < nodes.length(); ++i)
        SendNodeCode(nodes[i], code, "execute", trigger, commandPlugError, exePlugError);
}

struct Installed {
    MSceneMessage::Message message;
    void (*callback)(void*);
};

// The tool-type nodes the scene held before a file was brought in: an import or a reference adds
// to the scene, and what was there (a user's own node of the tool's type among them) is not the
// file's to clear away. Emptied before an open, which replaces the scene.
MObjectArray g_toolNodesBefore;

void noteToolNodesBefore(void*);
void forgetToolNodesBefore(void*) { g_toolNodesBefore.clear(); }

const Installed kCallbacks[] = {
    {MSceneMessage::kAfterOpen, MorvekPostLoad},     {MSceneMessage::kAfterImport, MorvekPostImport},
    {MSceneMessage::kAfterReference, MorvekPostLoad}, {MSceneMessage::kBeforeSave, MorvekPreSave},
    {MSceneMessage::kAfterSave, MorvekPostSave},      {MSceneMessage::kAfterNew, MorvekPostNew},
    {MSceneMessage::kBeforeImport, noteToolNodesBefore}, {MSceneMessage::kBeforeReference, noteToolNodesBefore},
    {MSceneMessage::kBeforeOpen, forgetToolNodesBefore},
};
constexpr unsigned int kCallbackCount = sizeof kCallbacks / sizeof kCallbacks[0];

MCallbackId g_ids[kCallbackCount] = {};

void connectPreDeformation(const MPlug& source, const MPlug& inputGeomPreDef) {
    MDGModifier modifier;
    if (!modifier.connect(source, inputGeomPreDef)) MGlobal::displayError("MorvekNewCmd: can't connect igp");
    else modifier.doIt();
}

// An unconnected "inputGeomPreDef" takes the skin cluster's first output or, with no skin
// cluster, the upstream mesh's first world mesh.
void replugPreDeformation(const MObject& node) {
    MStatus st;
    MPlug preDef = MFnDependencyNode(node).findPlug("inputGeomPreDef", &st);
    if (!st || preDef.isNull() || preDef.isConnected()) return;
    MObject skin, mesh;
    if (FindSkinCluster(node, skin)) {
        MPlug outputs = MFnDependencyNode(skin).findPlug("outputGeometry", &st);
        if (!st || outputs.isNull()) {
            MGlobal::displayInfo("Morvek: can't find skinCluster's ouputGeometry");
            return;
        }
        connectPreDeformation(outputs.elementByLogicalIndex(0), preDef);
    } else if (FindUpstreamMesh(node, mesh)) {
        MPlug worldMesh = MFnDependencyNode(mesh).findPlug("worldMesh", &st);
        if (st && !worldMesh.isNull()) connectPreDeformation(worldMesh.elementByLogicalIndex(0), preDef);
    }
}

// The nodes of a scene just opened (or brought in) evaluate their animation once the host is
// idle: the time steps away to frame 1 and back. Back is the time the scene is at now, the time
// it was saved at (an import or a reference keeps the scene's own), not frame 0: the work window
// would otherwise open every scene at frame 0. From frame 1 it steps away to frame 0.
//
// What ran between the open and the idle work comes first. A script that moved the time after
// the open has had the nodes evaluate at its frame, and keeps it; a script that took the sculpt
// tool has had the nodes evaluate for its session, which a step away would end. Either way the
// steps are left out: the first steps only while the scene stands where the open left it and the
// tool is not current, and the second only after the first.
void queueTimeCommands() {
    const double now = MAnimControl::currentTime().as(MTime::uiUnit());
    const double away = now == 1.0 ? 0.0 : 1.0;
    char step[320], back[200];
    std::snprintf(step, sizeof step,
                  "global int $gMorvekOpenTimeStep; $gMorvekOpenTimeStep = 0; "
                  "if (`currentTime -q` == %.17g && `currentCtx` != \"MorvekToolContext1\") "
                  "{ $gMorvekOpenTimeStep = 1; eval \"currentTime %.17g\"; }",
                  now, away);
    std::snprintf(back, sizeof back,
                  "global int $gMorvekOpenTimeStep; "
                  "if ($gMorvekOpenTimeStep) { $gMorvekOpenTimeStep = 0; eval \"currentTime %.17g\"; }",
                  now);
    MGlobal::executeCommandOnIdle(step, false);
    MGlobal::executeCommandOnIdle(back, false);
}

// The sculpt tool's locators (its brush cursor, stroke-start marker, stencil and reference image)
// belong to the tool while it is up and are never written; a scene saved with the tool up by an
// earlier build holds them, owned by no tool, and its view would draw a brush ring with no tool
// up. Those that came with the file go; a tool up now keeps its own, and nodes the scene held
// before an import or a reference stay.
// The scene's nodes of the tool's locator types.
MObjectArray toolTypeNodes() {
    const unsigned int toolTypes[] = {MorvekTypeIds::kToolLocator, MorvekTypeIds::kStencilLocator,
                                      MorvekTypeIds::kRefImageLocator};
    MObjectArray found;
    for (MItDependencyNodes it; !it.isDone(); it.next()) {
        MFnDependencyNode fn(it.thisNode());
        const unsigned int id = fn.typeId().id();
        if (std::find(std::begin(toolTypes), std::end(toolTypes), id) != std::end(toolTypes)) found.append(it.thisNode());
    }
    return found;
}

void noteToolNodesBefore(void*) { g_toolNodesBefore = toolTypeNodes(); }

// Only what the file brought, and no tool owns (a tool's own locators are never written), goes.
void removeStrayToolLocators() {
    const MObjectArray before = g_toolNodesBefore;
    g_toolNodesBefore.clear();
    const MObjectArray candidates = toolTypeNodes();
    MObjectArray stray;
    for (unsigned int i = 0; i < candidates.length(); ++i) {
        bool there = false;
        for (unsigned int k = 0; k < before.length() && !there; ++k) there = before[k] == candidates[i];
        if (!there && MFnDependencyNode(candidates[i]).canBeWritten()) stray.append(candidates[i]);
    }
    for (unsigned int i = 0; i < stray.length(); ++i) {
        MFnDagNode shape(stray[i]);
        const MObject transform = shape.parentCount() ? shape.parent(0) : MObject();
        MDagModifier modifier;
        // The tool made each locator's transform for it alone.
        const bool alone = !transform.isNull() && transform.hasFn(MFn::kTransform) && MFnDagNode(transform).childCount() == 1;
        modifier.deleteNode(alone ? transform : stray[i]);
        modifier.doIt();
    }
}

void checkNullData(void* clientData, const char* message) {
    if (clientData) MGlobal::displayInfo(message);
}

}  // namespace

void MorvekAddSceneCallbacks() {
    for (unsigned int i = 0; i < kCallbackCount; ++i)
        g_ids[i] = MSceneMessage::addCallback(kCallbacks[i].message, kCallbacks[i].callback, nullptr);
}

void MorvekRemoveSceneCallbacks() {
    for (MCallbackId id : g_ids) MMessage::removeCallback(id);
}

void MorvekPostLoad(void* clientData) {
    checkNullData(clientData, "MorvekPostLoad: not null data, while NULL was passed.");
    const char* commandPlugError = "MorvekPostLoad: can not find command plug.";
    const char* exePlugError = "MorvekPostLoad: can not find exe plug.";

    removeStrayToolLocators();
    MObjectArray legacy = SceneNodesWhere(IsLegacyNode);
    for (unsigned int i = 0; i < legacy.length(); ++i)
        SendNodeCode(legacy[i], kLegacyRestoreNode, "execute", 1, commandPlugError, exePlugError);

    MObjectArray sculpt = SceneNodesWhere(IsSculptNode);
    for (unsigned int i = 0; i < sculpt.length(); ++i)
        if (SendNodeCode(sculpt[i], MorvekCode::eRestoreNode, "execute", 1, commandPlugError, exePlugError))
            replugPreDeformation(sculpt[i]);

    // The legacy nodes are collected before any is converted: each conversion adds a sculpt node
    // and deletes its legacy node, and the new nodes are not restored by this call.
    if (legacy.length()) {
        MObjectArray toConvert = SceneNodesWhere(IsLegacyNode);
        for (unsigned int i = 0; i < toConvert.length(); ++i) {
            // A node that keeps a saved state it could not read stays as it is: the conversion
            // would carry its empty engine over and delete the node that keeps those bytes.
            const auto* node = dynamic_cast<const MorvekNode*>(MFnDependencyNode(toConvert[i]).userNode());
            if (node && node->keepsUnreadState()) continue;
            MObject made;
            ReplaceByND(toConvert[i], made);
            // The converted node takes its pre-deformation input as every opened sculpt node does,
            // so that the session that converted it poses and sculpts as one that opens the file
            // it saves.
            if (made.isNull()) continue;
            replugPreDeformation(made);
            // Its content was worked out by the older kind's evaluation, whose sums part from
            // this kind's in the last bit: the first evaluation, which plays the tracks anew, runs
            // now, so that the work area a save writes at once is the one every later evaluation
            // gives, and the one shown.
            MObject evaluated;
            MFnDependencyNode(made).findPlug("outputGeom").getValue(evaluated);
        }
    }

    morvekcodes::runMel("MorvekInvalidateSwatchFiles");
    queueTimeCommands();
}

void MorvekPostImport(void* clientData) {
    MorvekPostLoad(clientData);
    SendToSculptNodes(MorvekCode::ePostLoadRebuild, 1, "MorvekPostImport: can not find command plug.",
                      "MorvekPostImport: can not find exe plug.");
    queueTimeCommands();
}

void MorvekPreSave(void* clientData) {
    checkNullData(clientData, "MorvekPostLoad: not null data, while NULL was passed\n");
    // A multi-mesh session's nodes are saved each with its own work and its shape shown.
    MorvekOwnShares::beforeSave();
    // A painting session's meshes are saved showing their colours, as its end leaves them.
    MorvekShowPaintedColoursForSave();
    SendToSculptNodes(MorvekCode::eSaveNode, 2, "MorvekPreSave: can not find command plug\n",
                      "MorvekPreSave: can not find exe plug\n");
    sendToLegacyNodes(kLegacySaveNode, 2, "MorvekPreSave: can not find command plug\n",
                      "MorvekPreSave: can not find exe plug\n");
}

void MorvekPostSave(void* clientData) {
    checkNullData(clientData, "MorvekPostLoad: not null data, while NULL was passed\n");
    SendToSculptNodes(MorvekCode::eStoreBlindData, 3, "MorvekPostSave: can not find command plug\n",
                      "MorvekPostSave: can not find exe plug\n");
    sendToLegacyNodes(kLegacyStoreBlindData, 3, "MorvekPostSave: can not find command plug\n",
                      "MorvekPostSave: can not find exe plug\n");
    MorvekOwnShares::afterSave();
    MorvekHidePaintedColoursAfterSave();
}

void MorvekPostNew(void*) { morvekcodes::runMel("MorvekInvalidateSwatchFiles"); }
