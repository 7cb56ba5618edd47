// The legacy node's falloff-curve refresh, leaving the sculpt tool, the output refresh, the stencil
// hand-off, and the face selection and hidden faces of its sculpt object.
#include <reze/MFnPluginData.h>
#include <reze/MGlobal.h>
#include "core/engine/KMeshObject.h"
#include "display/core/KDisplayCache.h"
#include "display/reze/MKFalloffCache.h"
#include "display/reze/MorvekStencilCallback.h"
#include "maps/core/KPatternCollection.h"
#include "nodes/common/MorvekFaceSelection.h"
#include "nodes/legacy/MorvekNode.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

namespace {

// The move of the evaluation time that makes the next evaluation see a time change.
const double kLeaveToolTimeStep = 10.0;

}  // namespace

void MorvekNode::addSelectionCodes(CodeOp* table) {
    table[MorvekLegacyCode::eUpdateFalloff] = &MorvekNode::UpdateFalloff;
    table[MorvekLegacyCode::eUpdateFalloff2] = &MorvekNode::UpdateFalloff2;
    table[MorvekLegacyCode::eLeaveSculptTool] = &MorvekNode::LeaveSculptTool;
    table[MorvekLegacyCode::eRefreshOutput] = &MorvekNode::RefreshOutput;
    table[MorvekLegacyCode::eSetStencilCallback] = &MorvekNode::SetStencilCallback;
    table[MorvekLegacyCode::eSelectNone] = &MorvekNode::SelectNone;
    table[MorvekLegacyCode::eExpandSelection] = &MorvekNode::ExpandSelection;
    table[MorvekLegacyCode::eReduceSelection] = &MorvekNode::ReduceSelection;
    table[MorvekLegacyCode::eHideSelected] = &MorvekNode::HideSelected;
    table[MorvekLegacyCode::eShowHidden] = &MorvekNode::ShowHidden;
    table[MorvekLegacyCode::eInvertHidden] = &MorvekNode::InvertHidden;
}

void MorvekNode::UpdateFalloff(MPlugArray&) { MKFalloffCache::Refresh(FalloffRef(), plug(aFalloff)); }

void MorvekNode::UpdateFalloff2(MPlugArray&) { MKFalloffCache::Refresh(Falloff2Ref(), plug(aFalloff2)); }

void MorvekNode::LeaveSculptTool(MPlugArray& affected) {
    MGlobal::executeCommand("setToolTo selectSuperContext", false, false);
    SetStencilProjection(nullptr);
    if (KPatternCollection* patterns = GetPatternCollection()) patterns->Select(-1);
    // Posed deltas are evaluated again: the next evaluation must see a time change.
    if (getPoseAnimOn() && HasPoseDeltas()) {
        changeStamp += MTime(kLeaveToolTimeStep, changeStamp.unit());
        inputDirty = true;
    }
    dirtyOutputGeom(affected);
}

// No level counts as written, so the next evaluation writes the output mesh again.
void MorvekNode::RefreshOutput(MPlugArray& affected) {
    inputDirty = true;
    evalLevel = -2;
    dirtyOutputGeom(affected);
}

void MorvekNode::SetStencilCallback(MPlugArray&) {
    MPlug out = plug(aStencilCbk);
    if (!out.isConnected()) return;
    MStatus st;
    MFnPluginData fn;
    MObject value = fn.create(MorvekStencilCallback::id, &st);
    auto* data = st ? dynamic_cast<MorvekStencilCallback*>(fn.data()) : nullptr;
    if (!data) return;
    data->copy(MorvekStencilCallback(this));
    out.setValue(value);
}

void MorvekNode::faceSelectionChanged() {
    if (KDisplayCache* cache = GetDisplayCache()) cache->Invalidate();
    SetDisplayChanged(true);
}

void MorvekNode::SelectNone(MPlugArray&) {
    KMeshObject* object = GetMeshObject();
    if (!object || !object->HasSelection()) return;
    object->ClearSelection();
    faceSelectionChanged();
}

void MorvekNode::ExpandSelection(MPlugArray&) { expandSelection(); }

void MorvekNode::ReduceSelection(MPlugArray&) { reduceSelection(); }

// Hidden faces are the sculpt object's masked faces; nothing is shown or inverted while a
// multi-mesh composite is set.
void MorvekNode::HideSelected(MPlugArray&) {
    if (MorvekHideSelectedFaces(*this)) faceSelectionChanged();
}

void MorvekNode::ShowHidden(MPlugArray&) {
    if (MorvekShowHiddenFaces(*this)) faceSelectionChanged();
}

void MorvekNode::InvertHidden(MPlugArray&) {
    if (MorvekInvertHiddenFaces(*this)) faceSelectionChanged();
}
