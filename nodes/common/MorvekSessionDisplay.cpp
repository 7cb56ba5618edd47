// The display steps of a sculpt session shared by both node classes.
#include "nodes/common/MorvekSessionDisplay.h"
#include "nodes/common/MorvekBrushSample.h"

#include <reze/MFn.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMatrixData.h>
#include <reze/MFnPluginData.h>
#include <reze/MFnTransform.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include <reze/MPoint.h>
#include <reze/MPxData.h>
#include <reze/MPxNode.h>
#include <reze/MTransformationMatrix.h>
#include "core/foundation/KOctTree.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/MKDisplayStencilObj.h"
#include "reze/binding/MKNode.h"
#include "reze/util/GraphWalks.h"

// A null node is refused before a function set is attached to it. The result is also false when
// the write to the plug fails, so true means the value was set.
bool MorvekSetVisibility(const MObject& node, bool visible) {
    if (node.isNull()) return false;
    MPlug visibility = MFnDependencyNode(node).findPlug("visibility");
    return !visibility.isNull() && visibility.setValue(visible);
}


void MorvekBoxFromTree(DorvantaSDK::KDisplayCache* cache, DorvantaSDK::KOctTree* tree) {
    DorvantaSDK::KPoint3 lo, hi;
    // The cast gives null both for a missing cache and for one of another kind. `lo` and `hi` are
    // read only after GetBounds succeeds, so on any failure the cache keeps the box it had.
    auto* display = dynamic_cast<MKDisplayCache*>(cache);
    if (display && tree && tree->GetBounds(lo, hi))
        display->SetBoundingBox(MPoint(lo.x, lo.y, lo.z, 1.0), MPoint(hi.x, hi.y, hi.z, 1.0));
}

bool MorvekOutputWorld(const MPlug& output, MMatrix& world, MObject* transform) {
    MPlugArray targets;
    if (output.isNull()) return false;
    output.destinations(targets);
    // With several destinations there would be no single world matrix to report, so two fed shapes
    // fail just as none does. `world` is left untouched by these early returns.
    if (targets.length() != 1 || targets[0].isNull()) return false;
    MObject ignored;
    return GetWorldTranform(targets[0].node(), world, transform ? *transform : ignored);
}

void MorvekPlaceSessionShape(const MObject& node, const MObject& transform, const MMatrix& above) {
    if (transform.isNull()) return;
    MMatrix geometry;
    HasTransfromGeometryNodeConnected(node, geometry);
    MStatus st;
    MFnTransform fn(transform, &st);
    if (!st) return;
    // Matrices act on row vectors, so the left factor applies first: with `geometry` moving x by 1
    // and `above` scaling by 2, a point at x = 0 lands at 2, not 1.
    fn.set(MTransformationMatrix(geometry * above));
    // A view that kept its picture of the shape where it stood before must draw it anew.
    if (MKNode* engine = dynamic_cast<MKNode*>(MFnDependencyNode(node).userNode())) engine->surfaceChanged = true;
}

bool MorvekSetFedShapeVisibility(const MPlug& output, bool visible, const MString& prefix, MObject* fed) {
    auto fail = [&](const char* text) {
        MGlobal::displayError(prefix + text);
        return false;
    };
    MPlugArray targets;
    if (!output.destinations(targets)) return fail("no outputGeom connections");
    if (targets.length() != 1) return fail("single output connection expected");
    if (targets[0].isNull()) return fail("no connected");
    const MObject node = targets[0].node();
    if (node.isNull()) return fail("not connected");
    MObject shape = node;
    // A node that is itself a shape skips the search, and `shape` keeps its starting value.
    if (node.apiType() != MFn::kSurfaceShape && !node.hasFn(MFn::kSurfaceShape) && !FindShapeNode(node, shape))
        return fail("can not fined shape node");
    if (!MorvekSetVisibility(shape, visible)) return fail("geomShape visibility plug is NULL");
    // Written only once the visibility was set, so after a failure the caller's object is
    // unchanged.
    if (fed) *fed = shape;
    return true;
}

MStatus MorvekPutData(const MPlug& target, const MPxData& value) {
    MFnPluginData fn;
    MStatus st;
    const MObject data = fn.create(value.typeId(), &st);
    MPxData* fresh = st ? fn.data() : nullptr;
    if (!fresh) return MStatus::kFailure;
    // The copy goes into the object that `data` owns, so the plug never shares `value` with the
    // caller.
    fresh->copy(value);
    return MPlug(target).setValue(data);
}

void MorvekStencilEditingSwitched(MKDisplayStencilObj& stencil, bool editing, int sculptMode, bool restoreMode) {
    const auto setToolMode = [](int mode) {
        const MString m = MString() + mode;
        MGlobal::executeCommand("MorvekToolContext -e -brushMode " + m + " `currentCtx`", false, false);
        MGlobal::executeCommand("MorvekToolContextButtonsUpdate(" + m + ")", false, false);
        MGlobal::executeCommand("MorvekToolsParamEnables(" + m + ")", false, false);
    };
    if (editing) {
        stencil.BeginWarpMode();
        // The mode is kept before the brush drops to 0: entering with 5 stores 5, and switching
        // off later can hand 5 back.
        stencil.SetSavedSculptMode(sculptMode);
        setToolMode(0);
        return;
    }
    // Baking happens whether or not the brush mode is restored.
    stencil.BakeWarp();
    if (restoreMode) setToolMode(stencil.GetSavedSculptMode());
}
