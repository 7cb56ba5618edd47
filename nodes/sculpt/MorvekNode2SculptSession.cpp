// The sculpt session of the node: the engine's session hooks (start, stroke start and end, finish,
// level changes) with the node's display work around them. While a session is open the original
// shape is hidden and a surface shape ("MorvekSurface") draws the node's display cache in its
// place; closing the session undoes all of it.
#include <GL/gl.h>
#include <reze/MDagModifier.h>
#include <reze/MDagPath.h>
#include <reze/MFn.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMatrixData.h>
#include <reze/MFnPluginData.h>
#include <reze/MGlobal.h>
#include <reze/MMatrix.h>
#include <reze/MObjectArray.h>
#include <reze/MPlugArray.h>
#include <reze/MPoint.h>
#include <reze/MSelectionList.h>
#include <string>
#include "nodes/common/StartSelection.h"
#include "core/engine/KMeshObject.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KStepSplit.h"
#include "core/foundation/KOctTree.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KJoint.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "maps/core/KMaterialSet.h"
#include "nodes/common/MorvekBrushSample.h"
#include "nodes/common/MorvekSessionDisplay.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/binding/MelQuoted.h"
#include "nodes/common/MorvekNodeServices.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/MorvekTypeIds.h"
#include "reze/util/ShadingTextures.h"
#include "reze/util/SkinJoints.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/MKPreferences.h"
#include "nodes/common/MorvekCursorState.h"
#include "nodes/common/MorvekSelMessage.h"

using DorvantaSDK::LogStepIfOpen;
using namespace MorvekAttr;

namespace {

MString nodeName(const MObject& node) { return MFnDependencyNode(node).name(); }

}  // namespace

// ------------------------------------------------------------------ hand-off helpers

MStatus MorvekNode2::putData(const MPlug& target, const MPxData& value) { return MorvekPutData(target, value); }

bool MorvekNode2::passSurfaceCallback() {
    const MorvekSurfaceCallback value(this, static_cast<MKDisplayCache*>(GetDisplayCache()));
    if (putData(plug(aDisplayCbk), value)) return true;
    MGlobal::displayError("MorvekNode2: Can not pass MorvekSurfaceCallback");
    return false;
}

MPlugArray MorvekNode2::displayDestinations() const {
    MPlugArray out;
    plug(aDisplayCbk).destinations(out);
    return out;
}

bool MorvekNode2::setGeomShapeVisibility(bool visible) {
    if (visible && !m_hiddenShape.isNull()) {
        // The shape hidden is shown again, whatever the node feeds now.
        const MObject hidden = m_hiddenShape;
        m_hiddenShape = MObject();
        if (MObjectHandle(hidden).isValid() && MorvekSetVisibility(hidden, true)) return true;
    }
    MPlug out = plug(aOutputGeom);
    if (out.isNull()) {
        MGlobal::displayError("MorvekNode2: NULL outputGeom plug");
        return false;
    }
    MObject shape;
    const bool set = MorvekSetFedShapeVisibility(out, visible, "MorvekNode2: ", &shape);
    if (set && !visible) m_hiddenShape = shape;
    return set;
}

// ------------------------------------------------------------------ session start

bool MorvekNode2::InitSculpt() {
    LogStepIfOpen("MorvekNode2::InitSculpt()\n");
    bool result = true;

    // Joints added to the skin after the node was attached have no values in the poses.
    std::vector<DorvantaSDK::KPoseTarget*>& poses = GetPoses();
    if (!poses.empty() && poses[0] && !poses[0]->Joints().empty()) {
        MObjectArray joints;
        CollectJoints(thisMObject(), joints);
        for (unsigned int i = 0; i < joints.length(); ++i) {
            const MString joint = nodeName(joints[i]);
            bool known = false;
            for (const DorvantaSDK::KJoint* j : poses[0]->Joints())
                if (j && j->GetName() && joint == j->GetName()) known = true;
            if (!known)
                MGlobal::displayWarning(name() + "- joint " + joint + " was added after Morvek was connected");
        }
    }

    const bool multi = doMultiSculpt();
    if (!MKNode::InitSculpt()) result = false;
    // The session's display caches are built with the display settings as they are now.
    noteDisplaySettings();
    m_scrubbing = 0;
    m_timeScrubbed = 0;

    if (!multi) {
        LogStepIfOpen("Init textures\n");
        if (getShowTextures() || getAffectTexStencil(true)) {
            LogStepIfOpen("getShowTextures() -- true\n");
            prepareMaterials();
        }
    }

    if (GetDisplayCache() && GetOctTree()) {
        LogStepIfOpen("update display cache bbox \n");
        if (auto* display = dynamic_cast<MKDisplayCache*>(GetDisplayCache())) display->SetMtlSet(GetMaterialSet());
        MorvekBoxFromTree(GetDisplayCache(), GetOctTree());
    }

    LogStepIfOpen("connect display shape \n");
    if (!connectDisplayShape()) result = false;
    m_sessionShapes.clear();
    const MPlugArray drawn = displayDestinations();
    for (unsigned int i = 0; i < drawn.length(); ++i) m_sessionShapes.append(drawn[i].node());

    LogStepIfOpen("hide original geometry \n");
    if (!setGeomShapeVisibility(false)) result = false;
    watchRemoval(true);

    LogStepIfOpen("updateDynMask() \n");
    resetDynMaskAtStart();
    m_restoreBrushMode = 0;
    MGlobal::executeCommand("updateAE " + MelQuoted(name()), false, false);

    LogStepIfOpen("MorvekSelMessage::RegisterCallbacks() \n");
    MorvekAddSelChangedCbk();

    // A session opened below the finest level refreshes what depends on that level.
    DorvantaSDK::KSubdivMesh* levels = GetSubdivMesh();
    if (levels && levels->GetCurrentLevel() < levels->GetLevelCount() - 1) SetActiveLevel(levels->GetCurrentLevel());

    LogStepIfOpen("MorvekNode2::InitSculpt() -- done\n");
    return result;
}

bool MorvekNode2::connectDisplayShape() {
    MPlug display = plug(aDisplayCbk);
    MPlugArray targets = displayDestinations();
    if (display.isSource() && targets.length() == 1 && !targets[0].isNull()) {
        passSurfaceCallback();
        const MObject shape = targets[0].node();
        if (!shape.isNull()) MorvekSetVisibility(shape, true);
        storeSessionMatrices();
        // The shape's own transform, under the output's, carries what lies between the node and
        // the output (it may have changed since the last session).
        MMatrix world;
        MObject output;
        if (!shape.isNull() && MorvekOutputWorld(plug(aOutputGeom), world, &output)) {
            MFnDagNode dag(shape);
            const MObject own = dag.parentCount() > 0 ? dag.parent(0) : MObject();
            if (!own.isNull() && !(own == output)) MorvekPlaceSessionShape(thisMObject(), own, MMatrix());
        }
        return true;
    }

    MDagModifier mod;
    MStatus st;
    const MObject created = mod.createNode(MTypeId(MorvekTypeIds::kSurfaceShape), MObject::kNullObj, &st);
    const bool made = st && mod.doIt();
    MMatrix world;
    MObject transform;
    if (made && MorvekOutputWorld(plug(aOutputGeom), world, &transform)) {
        MDagModifier parenting;
        if (!parenting.reparentNode(created, transform) || !parenting.doIt())
            MGlobal::displayError("can't connect child");
        else
            MorvekPlaceSessionShape(thisMObject(), created, MMatrix());
        storeSessionMatrices();
    }
    MObject shape;
    if (made && !created.isNull()) {
        MFnDagNode dag(created);
        if (dag.childCount() > 0) shape = dag.child(0);
    }
    if (!made || shape.isNull()) {
        MGlobal::displayError("MorvekNode2: Can not create Brush");
        return false;
    }
    passSurfaceCallback();
    MPlug shapePlug = MFnDependencyNode(shape).findPlug("displayCbk");
    if (shapePlug.isNull()) {
        MGlobal::displayError("MorvekNode2: Can not grab MorvekSurfaceShape's plug");
        return false;
    }
    if (!mod.connect(display, shapePlug) || !mod.doIt()) {
        MGlobal::displayError("MorvekNode2: Can not connect MorvekSurfaceShape");
        return false;
    }
    return true;
}

void MorvekNode2::storeSessionMatrices() {
    MMatrix world;
    if (!MorvekOutputWorld(plug(aOutputGeom), world, nullptr)) return;
    setObjToWorldMatrix(world);
    setWorldToObjMatrix(world.inverse());
}

// ------------------------------------------------------------------ strokes

bool MorvekNode2::InitTransform() {
    LogStepIfOpen("MorvekNode2::InitTransform");
    const MVector normal = MorvekCursorState::side();
    MPoint S, P1, P2;
    MorvekReadStrokeStart(thisMObject(), plug(aWorldToObj), plug(aBrushadj), MorvekCursorState::radius(), normal,
                          "MorvekNode2: ", S, P1, P2);

    if (getPorjEditMush()) {
        beginStencilDrag(S, P1, P2);
        LogStepIfOpen("MorvekNode2::InitTransform -- done 0");
        return true;
    }

    int mode = 0;
    float screen[2] = {0.0f, 0.0f};
    MVector brushNormal;
    MorvekReadStrokeInputs(thisMObject(), plug(aBrushNorm), "MorvekNode2: ", mode, screen[0], screen[1], brushNormal);
    const float radius = static_cast<float>(S.distanceTo(P1));

    const bool started = MKNode::InitTransform(MVector(S.x, S.y, S.z), MorvekCursorState::rayDir(), normal,
                                               brushNormal, screen[0], screen[1], radius, mode, true);
    LogStepIfOpen("MorvekNode2::InitTransform -- done");
    return started;
}

void MorvekNode2::FinishTransform(bool) {
    LogStepIfOpen("MorvekNode2::FinishTransform");
    if (getPorjEditMush()) {
        endStencilDrag();
    } else {
        KNode::FinishTransform(true);
        // Both preferences build the tree anew (the engine has one kind of build): a refit keeps
        // the old partition, which is not the tree a build from the sculpted shape gives.
        if (IsSculpting() && (MKPrefs::treeUpdateOnStrokeEnd == 2 || MKPrefs::treeUpdateOnStrokeEnd == 3))
            UpdateOctTreeRebuild();
        if (GetDisplayCache() && GetOctTree()) MorvekBoxFromTree(GetDisplayCache(), GetOctTree());
    }
    DorvantaSDK::KSubdivMesh* delta = GetDeltaMesh();
    m_strokeLevel = delta ? delta->GetCurrentLevel() : 0;
    LogStepIfOpen("MorvekNode2::FinishTransform -- done");
}

// ------------------------------------------------------------------ session end

void MorvekNode2::FinishSculpt(bool apply) {
    LogStepIfOpen("MorvekNode2::FinishSculpt()\n");
    if (!IsSculpting()) {
        LogStepIfOpen("MorvekNode2::FinishSculpt() -- done 0\n");
        return;
    }
    PropagateLevelEdits();
    if (plugBool(aHiActiveParts)) refreshPartsHighlight();
    StampSessionEnd();

    MPlug display = plug(aDisplayCbk);
    if (display.isConnected()) {
        MPlugArray targets = displayDestinations();
        for (unsigned int i = 0; i < targets.length(); ++i) {
            const MObject shape = targets[i].node();
            MorvekSetVisibility(shape, false);
            MSelectionList drop;
            MDagPath path;
            const bool listed = static_cast<bool>(MDagPath::getAPathTo(shape, path) ? drop.add(path) : drop.add(shape));
            if (!listed || !MGlobal::setActiveSelectionList(drop, MGlobal::kRemoveFromList))
                MGlobal::displayError("MorvekNode2: select shape node");
        }
        display.setValue(MObject());
    }
    setGeomShapeVisibility(true);
    // While painting, the session drew the colours and the meshes' own colour display was off;
    // the meshes shown again now show the painted colours themselves.
    if (plugBool(aAffectVertColor)) setDownstreamDisplayColors(true);
    glFlush();
    finishMultiSculpt();
    // The detail cache was made from the multi-mesh composite or before the last edits: make it
    // again from the node's own delta mesh.
    if (meshObject && meshObject->GetMesh() && GetMorphDelta() && GetMorphDelta()->GetDeltaMesh())
        GetMorphDelta()->RebuildCache();

    KNode::FinishSculpt(apply);

    if (GetMaterialSet()) {
        dropMtlSet();
        ReloadDiffuseTextures(thisMObject());
    }
    MGlobal::executeCommandOnIdle("updateAE " + MelQuoted(name()), false);
    MorvekRemoveSelChangedCbk();

    // The meshes of the sculpt are selected again through the selection itself: their names
    // never become part of a command.
    MObjectArray& meshes = StartSelection();
    for (unsigned int i = 0; i < meshes.length(); ++i) {
        MSelectionList add;
        MDagPath path;
        if (MDagPath::getAPathTo(meshes[i], path) ? add.add(path) : add.add(meshes[i]))
            MGlobal::setActiveSelectionList(add, MGlobal::kAddToList);
    }

    LogStepIfOpen("MorvekNode2::FinishSculpt() -- done 1\n");
    CallAddRenderGlobalsHooks();
    m_refreshPending = false;
    m_rebuildInput = true;
    m_sessionShapes.clear();
    if (!composed()) watchRemoval(false);
}

void MorvekNode2::endSessionOnRemoval() {
    for (unsigned int i = 0; i < m_sessionShapes.length(); ++i) {
        const MObject shape = m_sessionShapes[i];
        if (!MObjectHandle(shape).isValid()) continue;
        MorvekSetVisibility(shape, false);
        MPlug drawn = MFnDependencyNode(shape).findPlug("displayCbk");
        if (!drawn.isNull()) drawn.setValue(MObject());
    }
    FinishSculpt(false);
}

// ------------------------------------------------------------------ level changes

void MorvekNode2::strikeMaterialIds() {
    DorvantaSDK::KMaterialSet* set = GetMaterialSet();
    if (set && meshObject) meshObject->ClearMaterialFaces(set->GetUntexturedGroups());
}

// The pose driver's weights are per level: a level change drops them, and the next evaluation
// weighs the poses again on the levels as they are now (as it does content read back), so that the
// poses keep correcting the frame shown and the driver a save writes is the one a reopen makes.
void MorvekNode2::dropRbfDelta() {
    if (!GetRbfDelta()) return;
    delete GetRbfDelta();
    *RbfDeltaRef() = nullptr;
    m_rebuildInput = true;
}

void MorvekNode2::refreshHandOff() {
    auto* display = dynamic_cast<MKDisplayCache*>(GetDisplayCache());
    if (plug(aDisplayCbk).isNull() || !display) return;
    display->SetMtlSet(GetMaterialSet());
    if (getPatternMode() == 2) display->UpdatePatternTexture();
    passSurfaceCallback();
}

bool MorvekNode2::SubdivideAll(bool quiet) {
    if (!KNode::SubdivideAll(quiet)) return false;
    dropRbfDelta();
    if (quiet) return true;
    strikeMaterialIds();
    if (IsSculpting()) refreshHandOff();
    DorvantaSDK::KStepSplit::Mark("node: hand-off");
    return true;
}

// The steps after a level change other than subdividing; a quiet change leaves the hand-off.
static bool afterLevelChange(MorvekNode2& node, bool refresh) {
    node.strikeMaterialIds();
    node.dropRbfDelta();
    if (refresh) node.refreshHandOff();
    return true;
}

bool MorvekNode2::SetActiveLevel(int level) {
    return KNode::SetActiveLevel(level) && afterLevelChange(*this, true);
}

// The level put back by an undo or redo of a level change is shown as the change showed it: the
// steps after the change, the pose skin of the level and the node's outputs and blind data.
bool MorvekNode2::PutBackActiveLevel(int level, int objectLevels, const std::function<void()>& putBack) {
    if (!PutBackLevel(level, objectLevels, putBack)) return false;
    afterLevelChange(*this, true);
    updatePoseSkin(plugInt(aBlendTarg));
    refreshBlindData();
    MPlug p3 = plug(aParam3);
    p3.setValue(p3.asFloat());
    return true;
}

bool MorvekNode2::DeleteTopLevel(bool quiet) {
    return KNode::DeleteTopLevel(quiet) && afterLevelChange(*this, !quiet);
}

bool MorvekNode2::DeleteTopLevelXfn(bool quiet) {
    return KNode::DeleteTopLevelXfn(quiet) && afterLevelChange(*this, !quiet);
}
