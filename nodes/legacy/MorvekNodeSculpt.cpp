// The legacy node's sculpt session: the engine's start and finish hooks and the stroke start and
// end, with the node's display work around them. While a session is open the deformed shape is
// hidden and a surface shape ("MorvekSurface"), fed through "displayCbk", draws the engine's
// display cache in its place; the end of the session undoes that, refreshes the tangent bases
// and installs the node's mouse-up watcher.
#include <GL/gl.h>
#include <QCoreApplication>
#include <reze/MDGModifier.h>
#include <reze/MDagModifier.h>
#include <reze/MDagPath.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include <reze/MPoint.h>
#include <reze/MSelectionList.h>
#include "nodes/common/StartSelection.h"
#include "core/engine/KMeshObject.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KOctTree.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/MKDisplayStencilObj.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "maps/reze/MKMaterialSet.h"
#include "nodes/common/MorvekBrushSample.h"
#include "nodes/common/MorvekSessionDisplay.h"
#include "nodes/legacy/KQtMouseUpWatcher.h"
#include "nodes/legacy/MorvekNode.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/MorvekTypeIds.h"
#include "reze/util/ShadingTextures.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/MKPreferences.h"
#include "reze/binding/MelQuoted.h"
#include "nodes/common/MorvekCursorState.h"
#include "nodes/common/MorvekSelMessage.h"

using DorvantaSDK::LogStepIfOpen;
using namespace MorvekLegacyAttr;

namespace {

const MString kPrefix("MorvekNode: ");

MString nameOf(const MObject& node) { return MFnDependencyNode(node).name(); }

// The parent transform of a DAG node; null when it has none.
MObject parentOf(const MObject& node) {
    MFnDagNode dag(node);
    return dag.parentCount() > 0 ? dag.parent(0) : MObject();
}

DorvantaSDK::KPoint3 toPoint(const MPoint& p) {
    return DorvantaSDK::KPoint3(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

}  // namespace

// ------------------------------------------------------------------ hand-off

bool MorvekNode::passSurfaceCallback() {
    MPlug display = plug(aDisplayCbk);
    if (display.isNull()) return false;
    const MorvekSurfaceCallback value(this, dynamic_cast<MKDisplayCache*>(GetDisplayCache()));
    if (MorvekPutData(display, value)) return true;
    MGlobal::displayError("MorvekNode: Can not pass MorvekSurfaceCallback");
    return false;
}

bool MorvekNode::setGeomShapeVisibility(bool visible) {
    MPlug out = MPlug(thisMObject(), outputGeom);
    if (out.isNull()) {
        MGlobal::displayError("MorvekNode: NULL outputGeom plug");
        return false;
    }
    MStatus st;
    MPlug first = out.numElements() > 0 ? out.elementByPhysicalIndex(0, &st) : MPlug();
    if (!st || first.isNull()) {
        MGlobal::displayError("MorvekNode: NULL outputGeom[0] plug");
        return false;
    }
    return MorvekSetFedShapeVisibility(first, visible, kPrefix);
}

namespace {

// outputGeom[0], or a null plug.
MPlug firstOutput(const MPlug& out) {
    return out.isNull() || out.numElements() == 0 ? MPlug() : out.elementByPhysicalIndex(0);
}

}  // namespace

// ------------------------------------------------------------------ session start

bool MorvekNode::InitSculpt() {
    LogStepIfOpen("MorvekNode::InitSculpt()\n");
    bool result = true;
    const bool multi = doMultiSculpt();
    if (!MKNode::InitSculpt()) result = false;

    auto* object = dynamic_cast<MKMeshObject*>(GetMeshObject());
    if (!multi) {
        LogStepIfOpen("Init textures\n");
        if (getShowTextures()) {
            LogStepIfOpen("getShowTextures() -- true\n");
            dropMtlSet();
            if (object) object->UpdateMtlIds(thisMObject());
            *MtlSetRef() = createMtlSet(true, true);
            if (!GetMaterialSet() && object) object->ResetMtlIds();
        }
    }

    if (GetDisplayCache() && GetOctTree()) {
        LogStepIfOpen("update display cache bbox \n");
        if (auto* display = dynamic_cast<MKDisplayCache*>(GetDisplayCache())) display->SetMtlSet(GetMaterialSet());
        MorvekBoxFromTree(GetDisplayCache(), GetOctTree());
    }
    LogStepIfOpen("connect display shape \n");
    MPlug display = plug(aDisplayCbk);
    const MPlug output = firstOutput(MPlug(thisMObject(), outputGeom));
    auto takeWorld = [&](const MObject& transform) {
        MMatrix world;
        if (!MorvekOutputWorld(output, world, nullptr)) return;
        // The output is the node's mesh carried by any transformGeometry nodes after it.
        MorvekPlaceSessionShape(thisMObject(), transform, world);
        setWorldToObjMatrix(world.inverse());
        setObjToWorldMatrix(world);
    };
    if (display.isSource()) {
        MPlugArray fed;
        display.destinations(fed);
        MObject transform;
        if (fed.length() == 1 && !fed[0].isNull()) {
            passSurfaceCallback();
            const MObject shape = fed[0].node();
            MorvekSetVisibility(shape, true);
            transform = parentOf(shape);
        }
        takeWorld(transform);
    } else {
        MDagModifier modifier;
        MStatus st;
        const MObject transform = modifier.createNode(MTypeId(MorvekTypeIds::kSurfaceShape), MObject::kNullObj, &st);
        const bool made = st && !transform.isNull() && modifier.doIt();
        if (made) takeWorld(transform);
        MObject shape;
        if (made) {
            MFnDagNode dag(transform);
            if (dag.childCount() > 0) shape = dag.child(0);
        }
        if (!made || shape.isNull()) {
            MGlobal::displayError("MorvekNode: Can not create Brush");
            result = false;
        } else {
            passSurfaceCallback();
            MStatus found;
            MFnDependencyNode shapeFn(shape, &found);
            MPlug shapePlug = found ? shapeFn.findPlug("displayCbk") : MPlug();
            if (!found) {
                result = false;
            } else if (shapePlug.isNull()) {
                MGlobal::displayError("MorvekNode: Can not grab MorvekSurfaceShape's plug");
                result = false;
            } else {
                MDGModifier connection;
                if (!connection.connect(display, shapePlug) || !connection.doIt()) {
                    MGlobal::displayError("MorvekNode: Can not connect MorvekSurfaceShape");
                    result = false;
                }
            }
        }
    }

    LogStepIfOpen("hide original geometry \n");
    if (!setGeomShapeVisibility(false)) result = false;

    LogStepIfOpen("updateDynMask() \n");
    updateDynMask();
    sculptInterrupted = false;
    MGlobal::executeCommand("updateAE " + MelQuoted(nameOf(thisMObject())), false, false);

    LogStepIfOpen("MorvekSelMessage::RegisterCallbacks() \n");
    MorvekSelMessage::RegisterCallbacks();

    // A session opened below the finest level works on that level's octree and display cache.
    DorvantaSDK::KSubdivMesh* levels = GetSubdivMesh();
    if (levels && levels->GetCurrentLevel() < levels->GetLevelCount() - 1) {
        SelectOctTree();
        SelectDisplayCache();
        fillSculptCache();
    }
    LogStepIfOpen("MorvekNode::InitSculpt() -- done\n");
    return result;
}

// ------------------------------------------------------------------ session end

void MorvekNode::FinishSculpt(bool apply) { finishSculptSession(apply); }

bool MorvekNode::finishSculptSession(bool apply) {
    if (!IsSculpting()) return false;
    PropagateLevelEdits();
    bool highlight = false;
    plug(aHiActiveParts).getValue(highlight);
    if (highlight) updatePartsHiglight();
    StampSessionEnd();

    MPlug display = plug(aDisplayCbk);
    if (display.isSource()) {
        MPlugArray fed;
        display.destinations(fed);
        for (unsigned int i = 0; i < fed.length(); ++i) {
            const MObject shape = fed[i].node();
            MorvekSetVisibility(shape, false);
            // Selected through the selection itself: the shape's name never becomes MEL text.
            MSelectionList add;
            MDagPath path;
            const bool listed = MDagPath::getAPathTo(shape, path) ? static_cast<bool>(add.add(path))
                                                                  : static_cast<bool>(add.add(shape));
            if (!listed || !MGlobal::setActiveSelectionList(add, MGlobal::kAddToList))
                MGlobal::displayError("MorvekNode: select shape node");
        }
        display.setValue(MObject());
    }
    setGeomShapeVisibility(true);
    // While painting, the session drew the colours and the meshes' own colour display was off;
    // the meshes shown again now show the painted colours themselves.
    bool painting = false;
    plug(aAffectVertColor).getValue(painting);
    if (painting) updateVertexColorDisplay(true);
    glFlush();
    finishMultiSculpt();

    // The frames follow the sculpted surface for the targets stored from here on. The delta itself
    // stays in object space, as the output adds it outside a session: turning it into tangent
    // space here would show every stroke and evaluation turned away from the surface.
    DorvantaSDK::KMeshObject* object = GetMeshObject();
    DorvantaSDK::KMorphDelta* delta = GetMorphDelta();
    if (object && GetSubdivMesh() && delta && delta->GetDeltaMesh()) object->UpdateBases();
    KNode::FinishSculpt(apply);

    if (GetMaterialSet()) {
        dropMtlSet();
        ReloadDiffuseTextures(thisMObject());
    }
    if (!mouseUpWatcher) {
        mouseUpWatcher = new KQtMouseUpWatcher(this);
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(mouseUpWatcher);
    }
    MGlobal::executeCommandOnIdle("updateAE " + MelQuoted(nameOf(thisMObject())), false);
    MorvekSelMessage::RemoveCallbacks();

    // The meshes of the sculpt are selected again through the selection itself.
    MObjectArray& meshes = StartSelection();
    for (unsigned int i = 0; i < meshes.length(); ++i) {
        MSelectionList add;
        MDagPath path;
        if (MDagPath::getAPathTo(meshes[i], path) ? add.add(path) : add.add(meshes[i]))
            MGlobal::setActiveSelectionList(add, MGlobal::kAddToList);
    }
    return true;
}

// ------------------------------------------------------------------ strokes

bool MorvekNode::InitTransform() {
    const MVector side = MorvekCursorState::side();
    MPoint S, plus, minus;
    MorvekReadStrokeStart(thisMObject(), plug(aWorldToObj), plug(aBrushadj), MorvekCursorState::radius(), side,
                          "MorvekNode: ", S, plus, minus);
    if (getPorjEditMush()) {
        if (MKDisplayStencilObj* stencil = MKDisplayStencilObj::Of(this))
            stencil->WarpBegin(toPoint(S), toPoint(plus), toPoint(minus));
        return true;
    }
    int mode = 0;
    float screenX = 0.0f, screenY = 0.0f;
    MVector normal;
    MorvekReadStrokeInputs(thisMObject(), plug(aBrushNorm), "MorvekNode: ", mode, screenX, screenY, normal);
    m_strokeRadius = static_cast<float>(S.distanceTo(plus));
    return MKNode::InitTransform(MVector(S.x, S.y, S.z), MorvekCursorState::rayDir(), side, normal, screenX, screenY,
                                 m_strokeRadius, mode, true);
}

void MorvekNode::FinishTransform(bool) {
    if (getPorjEditMush()) {
        if (MKDisplayStencilObj* stencil = MKDisplayStencilObj::Of(this)) stencil->WarpEnd();
        return;
    }
    KNode::FinishTransform(true);
    // Both preferences build the tree anew (the engine has one kind of build): a refit keeps the
    // old partition, which is not the tree a build from the sculpted shape gives.
    if (IsSculpting() && (MKPrefs::treeUpdateOnStrokeEnd == 2 || MKPrefs::treeUpdateOnStrokeEnd == 3))
        UpdateOctTreeRebuild();
    MorvekBoxFromTree(GetDisplayCache(), GetOctTree());
}
