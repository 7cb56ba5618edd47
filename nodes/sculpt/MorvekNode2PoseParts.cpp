// Pose parts through the command protocol (regions of the character that restrict the pose
// corrections, each the skin weights of a set of joints), the joint highlight in the vertex
// colours, and the small refresh codes of the tracks, the pattern images, the dynamic masks and
// the brush image.
#include <algorithm>
#include <vector>
#include <reze/M3dView.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MStringArray.h>
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KJointRBF.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KPoseParts.h"
#include "core/morph/KPosePartsCollection.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "display/core/KDynMask.h"
#include "display/reze/MKDisplayStencilObj.h"
#include "maps/core/KPattern.h"
#include "maps/core/KPatternCollection.h"
#include "nodes/common/MorvekMapSteps.h"
#include "nodes/common/MorvekPosePartSteps.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/NodeQueries.h"
#include "reze/util/SkinJoints.h"
#include "reze/binding/MKJointRBF.h"
#include "reze/binding/MKJointRBFdelta.h"
#include "reze/binding/MKPoseParts.h"
#include "reze/binding/MKPosePartsCollection.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;
using morvekcodes::runMel;

namespace {

// Put in front of the messages of the shared Morvek helpers called below, so that a failure
// reported from common code still names this node type.
const char* const kPrefix = "MorvekNode2: ";

}  // namespace

// Each handler is stored at the index of its own code, so the order of these lines does not
// matter, but the caller's array must reach past the highest code listed here. Slots of other
// codes are left as they were.
void MorvekNode2::addPosePartCodes(CodeOp* table) {
    table[MorvekCode::eAddPosePart] = &MorvekNode2::AddPosePart;
    table[MorvekCode::eDeletePosePart] = &MorvekNode2::DeletePosePart;
    table[MorvekCode::eRefreshPartsHighlight] = &MorvekNode2::RefreshPartsHighlight;
    table[MorvekCode::eGetPosePartName] = &MorvekNode2::GetPosePartName;
    table[MorvekCode::eGetNumPoseParts] = &MorvekNode2::GetNumPoseParts;
    table[MorvekCode::eReportPosePart] = &MorvekNode2::ReportPosePart;
    table[MorvekCode::eEnablePosePart] = &MorvekNode2::EnablePosePart;
    table[MorvekCode::eIsPosePartEnabled] = &MorvekNode2::IsPosePartEnabled;
    table[MorvekCode::ePartToStencil] = &MorvekNode2::PartToStencil;
    table[MorvekCode::eStencilToPart] = &MorvekNode2::StencilToPart;
    table[MorvekCode::eNormalizeAgainstPart] = &MorvekNode2::NormalizeAgainstPart;
    table[MorvekCode::eShowJointHighlight] = &MorvekNode2::ShowJointHighlight;
    table[MorvekCode::eHideJointHighlight] = &MorvekNode2::HideJointHighlight;
    table[MorvekCode::eClearTrackCurves] = &MorvekNode2::ClearTrackCurves;
    table[MorvekCode::eCreateTrackCurves] = &MorvekNode2::CreateTrackCurves;
    table[MorvekCode::eReleasePatternImages] = &MorvekNode2::ReleasePatternImages;
    table[MorvekCode::eGetNumMasks] = &MorvekNode2::GetNumMasks;
    table[MorvekCode::eGetMaskName] = &MorvekNode2::GetMaskName;
    table[MorvekCode::eUpdateDynMasks] = &MorvekNode2::UpdateDynMasks;
    table[MorvekCode::eUpdateBrushImage] = &MorvekNode2::UpdateBrushImage;
    table[MorvekCode::eUpdateDisplayMaps] = &MorvekNode2::codeUpdateDisplayMaps;
}

// ------------------------------------------------------------------ shared steps

KJointRBFdelta* MorvekNode2::poseRbfDelta() { return MorvekPoseRbfDelta(*this, thisMObject(), kPrefix); }

// The result must be checked before the part's weights are read: PartToStencil copies nothing when
// this returns false.
bool MorvekNode2::fillPartWeights(int index) { return MorvekFillPartWeights(*this, thisMObject(), index, kPrefix); }

// Shared ending for a change to the parts. The flag has the input built again, and advanceEvalTime
// moves the change stamp on by one time unit: a stamp at frame 10 becomes 11, so a later
// comparison with frame 10 finds a difference and evaluates again.
void MorvekNode2::posePartsChanged() {
    m_rebuildInput = true;
    // Strokes no target holds stay: the tracks evaluate anew once they are kept or gone.
    if (!holdsUnstoredWork()) advanceEvalTime();
}

// Call this after the parts have been altered, as the add, delete and enable codes do, because the
// choice between the two branches reads the state at that moment.
void MorvekNode2::repaintPartsHighlight(MPlugArray& affected) {
    // With no active part left the highlight ends and the painted colours show again.
    if (getHiActiveParts()) updatePartsHiglight();
    else MorvekUncoverPaint(*this);
    // Both branches alter the vertex colours, so the output geometry is dirtied whichever one ran.
    dirtyOutputGeom(affected);
}

// ------------------------------------------------------------------ the parts list

void MorvekNode2::AddPosePart(MorvekCodeCall& call) {
    // The first item is the part's name and the rest are its joints: a list of three items gives
    // one part with two joints.
    const MStringArray items = MorvekListItems(plugString(aParam2));
    // The collection is made on the first request, before the item count is checked, so a list
    // that is too short still leaves an empty collection behind. GetNumPoseParts answers 0 in
    // either state.
    if (!GetPoseParts()) *PosePartsRef() = new MKPosePartsCollection();
    // A name without joints makes no part and gives no message; only the highlight is repainted.
    if (items.length() >= 2) {
        MStringArray joints;
        for (unsigned int i = 1; i < items.length(); ++i) joints.append(items[i]);
        auto* part = new MKPoseParts(items[0].asChar(), joints);
        // Add decides who owns the new part: once accepted it belongs to the collection and must
        // not be deleted here, while a refused one is still ours and is freed below.
        if (GetPoseParts()->Add(part)) {
            runMel("MorvekUpdatePartsList");
            posePartsChanged();
        } else {
            MGlobal::displayError("MorvekNode2: parts with this name alredy exists.");
            delete part;
        }
    }
    repaintPartsHighlight(call.affected);
}

void MorvekNode2::DeletePosePart(MorvekCodeCall& call) {
    if (KPosePartsCollection* parts = GetPoseParts()) {
        const int i = plugInt(aParam0);
        MString info("del part ");
        info += static_cast<double>(i);
        MGlobal::displayInfo(info);
        // The list in the interface and the evaluation are refreshed only after a real removal.
        // The repaint at the end runs even when there is no collection or the index is refused.
        if (parts->RemoveAt(i)) {
            runMel("MorvekUpdatePartsList");
            posePartsChanged();
        } else {
            MGlobal::displayError("MorvekNode2: part with this name does not exist.");
        }
    }
    repaintPartsHighlight(call.affected);
}

void MorvekNode2::RefreshPartsHighlight(MorvekCodeCall& call) { repaintPartsHighlight(call.affected); }

void MorvekNode2::GetPosePartName(MorvekCodeCall&) {
    KPosePartsCollection* parts = GetPoseParts();
    // A negative index names no part either; without a collection no index does.
    const KPoseParts* part = parts ? parts->GetPart(plugInt(aParam0)) : nullptr;
    // The answer goes out through "param2" while the index came in through "param0". A bad index
    // is answered with text and raises no error.
    plug(aParam2).setValue(part ? MString(part->GetName()) : MString("not found"));
}

void MorvekNode2::GetNumPoseParts(MorvekCodeCall&) {
    // The count n also gives the valid indices, 0 to n - 1, which is the range checkedPosePart
    // accepts.
    plug(aParam0).setValue(GetPoseParts() ? GetPoseParts()->GetCount() : 0);
}

void MorvekNode2::ReportPosePart(MorvekCodeCall&) {
    // Reports only from a pose driver that already exists; unlike NormalizeAgainstPart, this code
    // does not make one.
    if (KJointRBFdelta* rbf = GetRbfDelta()) rbf->PartReport(plugInt(aParam0));
}

// Reads the part index from "param0" and returns it, or -1 when it names no part. With three
// parts, 2 passes while 3 and -1 are refused. On refusal "param0" is set to 0, since that plug
// also carries the reply. A missing collection is refused without a message.
int MorvekNode2::checkedPosePart() {
    const int i = plugInt(aParam0);
    KPosePartsCollection* parts = GetPoseParts();
    if (!parts) {
        plug(aParam0).setValue(0);
        return -1;
    }
    if (i < 0 || i >= parts->GetCount()) {
        plug(aParam0).setValue(0);
        MGlobal::displayError("MorvekNode2: there is no pose part with such index.");
        return -1;
    }
    if (!parts->GetPart(i)) {
        plug(aParam0).setValue(0);
        MGlobal::displayError("MorvekNode2: NULL pose part.");
        return -1;
    }
    return i;
}

void MorvekNode2::EnablePosePart(MorvekCodeCall& call) {
    // Any value other than zero switches the part on, 0.5 as well as 1.
    const bool on = plugFloat(aParam1) != 0.0f;
    const int i = checkedPosePart();
    if (i < 0) return;
    // A result of 0 or more from checkedPosePart guarantees that both the collection and the part
    // exist, so neither is tested again.
    GetPoseParts()->GetPart(i)->SetEnabled(on);
    runMel("MorvekUpdatePartsList");
    posePartsChanged();
    repaintPartsHighlight(call.affected);
}

void MorvekNode2::IsPosePartEnabled(MorvekCodeCall&) {
    const int i = checkedPosePart();
    // The reply overwrites the index in "param0". After a refused index the 0 written by
    // checkedPosePart stands, which reads the same as a disabled part.
    if (i >= 0) plug(aParam0).setValue(GetPoseParts()->GetPart(i)->IsEnabled() ? 1 : 0);
}

// ------------------------------------------------------------------ part masks and the stencil

int MorvekNode2::selectedPosePart() { return MorvekSelectedPosePart(*this, kPrefix); }

// Shared ending for the codes that move weights between parts and the stencil. The output is
// marked dirty and the display cache is recalculated at once, before the view is asked to redraw.
void MorvekNode2::partMaskChanged(MPlugArray& affected) {
    dirtyOutputGeom(affected);
    DisplayDirtyRef() = true;
    if (KDisplayCache* cache = GetDisplayCache()) {
        // Invalidate comes first so that CalcAll works on cells already marked out of date.
        cache->Invalidate();
        cache->CalcAll();
    }
    MStatus st;
    M3dView view = M3dView::active3dView(&st);
    if (st) view.refresh(true, false);
}

void MorvekNode2::PartToStencil(MorvekCodeCall& call) {
    const int s = selectedPosePart();
    // The part's weights are filled before the copy, so the stencil receives current values. A
    // negative index means no part is selected.
    if (s < 0 || !fillPartWeights(s)) return;
    KPoseParts* part = GetPoseParts()->GetPart(s);
    if (!part->StoreWeightsToColorDelta(GetColorDelta())) {
        MGlobal::displayError("MorvekNode2: can not copy stencil to parts mask.");
        return;
    }
    // Under a highlight the painted stencil is the one kept beneath it, which the content holds
    // and the end of the highlight shows again: the mask goes there too.
    if (KColorDelta* painted = PaintUnderHighlightRef().get()) part->StoreWeightsToColorDelta(painted);
    partMaskChanged(call.affected);
}

void MorvekNode2::StencilToPart(MorvekCodeCall& call) {
    const int s = selectedPosePart();
    if (s < 0) return;
    KPoseParts* part = GetPoseParts()->GetPart(s);
    // A part that has no weight mesh yet is given the delta mesh, and this has to happen before
    // the load below; a mesh it already has is kept.
    if (!part->GetWeightMesh()) part->SetWeightMesh(GetDeltaMesh());
    KColorDelta* colors = GetColorDelta();
    if (colors) {
        const KSubdivCollection* levels = colors->GetSubdivCollection();
        // Levels count from 0, so with four levels the top one is 3: at level 1 the colours are
        // propagated before the part reads them, at level 3 there is nothing to carry further.
        if (levels && levels->GetCurrentLevel() < colors->GetLevelCount() - 1) colors->Propagate();
    }
    if (!part->LoadWeightsFromColorDelta(colors)) {
        MGlobal::displayError("MorvekNode2: can not copy stencil to parts mask.");
        return;
    }
    partMaskChanged(call.affected);
}

void MorvekNode2::NormalizeAgainstPart(MorvekCodeCall& call) {
    const int s = selectedPosePart();
    // Must be read before poseRbfDelta, which may create the driver; afterwards the two cases
    // could not be told apart.
    const bool driverHeld = GetRbfDelta() != nullptr;
    if (s < 0 || !poseRbfDelta()) return;
    // The result is kept until the end so that a temporary driver is released whether or not the
    // subtraction succeeded.
    const bool subtracted = MorvekSubtractPartFromOthers(*this, thisMObject(), s, kPrefix);
    // A pose driver made here only to fill the parts' masks from the skin is none of what the node
    // keeps: the evaluation makes it when the poses need it, as it does after content read back.
    if (!driverHeld) {
        // The held pointer is cleared right after the delete, because GetRbfDelta is tested
        // elsewhere to learn whether a driver exists.
        delete GetRbfDelta();
        *RbfDeltaRef() = nullptr;
    }
    if (subtracted) partMaskChanged(call.affected);
}

// ------------------------------------------------------------------ joint highlight

void MorvekNode2::ShowJointHighlight(MorvekCodeCall& call) {
    if (MorvekShowJointHighlight(*this, thisMObject(), plugString(aParam2), false)) dirtyOutputGeom(call.affected);
}

void MorvekNode2::HideJointHighlight(MorvekCodeCall& call) {
    // The geometry is dirtied only if paint was really uncovered, but the command after it runs
    // regardless, so colour shading is switched off even when no highlight was up.
    if (MorvekUncoverPaint(*this)) dirtyOutputGeom(call.affected);
    runMel("polyOptions -global -colorShadedDisplay 0;");
}

// ------------------------------------------------------------------ refresh codes

void MorvekNode2::ClearTrackCurves(MorvekCodeCall&) { morvekcodes::clearArrayCurves(plug(aSubTracks)); }

void MorvekNode2::CreateTrackCurves(MorvekCodeCall&) { morvekcodes::rewriteTrackCurves(*this); }

void MorvekNode2::ReleasePatternImages(MorvekCodeCall&) { morvekmaps::releaseStencilPattern(*this); }

// The count replaces whatever "param0" held; the same plug carries the index when GetMaskName is
// called.
void MorvekNode2::GetNumMasks(MorvekCodeCall&) { plug(aParam0).setValue(GetDynMaskCount()); }

void MorvekNode2::GetMaskName(MorvekCodeCall&) {
    // An index outside the list leaves "param2" as it was.
    if (const KDynMask* mask = GetDynMask(plugInt(aParam0))) plug(aParam2).setValue(MString(mask->GetName()));
}

void MorvekNode2::UpdateDynMasks(MorvekCodeCall&) {
    // The active mask is looked up before the reset below. The display is marked only when masks
    // are on and the active index names one, while the reset runs in every case.
    if (getDynMasksOn() && GetDynMask(getDynMaskActive())) DisplayDirtyRef() = true;
    resetActiveDynMask();
}

void MorvekNode2::UpdateBrushImage(MorvekCodeCall&) { PrepareBrushTexture(); }

// The maps are updated first and the display is marked after, so the redraw that follows picks up
// the new maps.
void MorvekNode2::codeUpdateDisplayMaps(MorvekCodeCall&) {
    UpdateDisplayMaps();
    DisplayDirtyRef() = true;
}
