// The legacy node's pose parts (named sets of joints whose skin weights mask the pose corrections):
// adding, deleting, listing and switching them, their weights moved to and from the stencil so the
// artist can paint them, and the joint highlight in the vertex colours.
#include <reze/M3dView.h>
#include <reze/MGlobal.h>
#include <reze/MStringArray.h>
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KPoseParts.h"
#include "core/morph/KPosePartsCollection.h"
#include "display/core/KDisplayCache.h"
#include "nodes/common/MorvekPosePartSteps.h"
#include "nodes/legacy/MorvekNode.h"
#include "reze/binding/MKPoseParts.h"
#include "reze/binding/MKPosePartsCollection.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

namespace {

const char* const kPrefix = "MorvekNode: ";

void runMel(const MString& command) { MGlobal::executeCommand(command, false, false); }

int intParam(const MPlug& p) {
    int value = 0;
    p.getValue(value);
    return value;
}

}  // namespace

// The code value is the index into the table. RefreshPartsHighlight is a code of its own and is
// also called directly after a part is added or deleted.
void MorvekNode::addPosePartCodes(CodeOp* table) {
    table[MorvekLegacyCode::eAddPosePart] = &MorvekNode::AddPosePart;
    table[MorvekLegacyCode::eDeletePosePart] = &MorvekNode::DeletePosePart;
    table[MorvekLegacyCode::eRefreshPartsHighlight] = &MorvekNode::RefreshPartsHighlight;
    table[MorvekLegacyCode::eGetPosePartName] = &MorvekNode::GetPosePartName;
    table[MorvekLegacyCode::eGetNumPoseParts] = &MorvekNode::GetNumPoseParts;
    table[MorvekLegacyCode::eSelectPosePart] = &MorvekNode::SelectPosePart;
    table[MorvekLegacyCode::eGetPosePart] = &MorvekNode::GetPosePart;
    table[MorvekLegacyCode::eCopyPartsMaskToStencil] = &MorvekNode::CopyPartsMaskToStencil;
    table[MorvekLegacyCode::eCopyStencilToPartsMask] = &MorvekNode::CopyStencilToPartsMask;
    table[MorvekLegacyCode::eSubtractPartFromOthers] = &MorvekNode::SubtractPartFromOthers;
    table[MorvekLegacyCode::eShowJointHighlight] = &MorvekNode::ShowJointHighlight;
    table[MorvekLegacyCode::eHideJointHighlight] = &MorvekNode::HideJointHighlight;
}

// ------------------------------------------------------------------ the parts list

// "name, joint, joint, ...": a name alone adds nothing.
void MorvekNode::AddPosePart(MPlugArray& affected) {
    MString text;
    plug(aParam2).getValue(text);
    // The collection is made on first use, before the text is looked at, so a name alone still
    // leaves the node with an empty collection.
    if (!GetPoseParts()) *PosePartsRef() = new MKPosePartsCollection();
    const MStringArray items = MorvekListItems(text);
    // Item 0 is the part's name and the rest are its joints: "arm, shoulder, elbow" gives 3 items,
    // a part "arm" with two joints, while "arm" gives 1 item and is passed over.
    if (items.length() >= 2) {
        MStringArray joints;
        for (unsigned int i = 1; i < items.length(); ++i) joints.append(items[i]);
        auto* part = new MKPoseParts(items[0].asChar(), joints);
        // On success the collection keeps the part, which must then not be deleted here. On
        // refusal it still belongs to this method, which deletes it after the message.
        if (GetPoseParts()->Add(part)) {
            runMel("MorvekUpdatePartsList");
            // The parts weigh the poses: the next evaluation computes them again, the new part's
            // mask with them.
            markInputChanged(affected);
        } else {
            MGlobal::displayError("MorvekNode: parts with this name alredy exists.");
            delete part;
        }
    }
    // Runs after a refusal as well; it does nothing unless the highlight is switched on.
    RefreshPartsHighlight(affected);
}

void MorvekNode::DeletePosePart(MPlugArray& affected) {
    KPosePartsCollection* parts = GetPoseParts();
    if (!parts) return;
    const int i = intParam(plug(aParam0));
    MString info("del part ");
    info += i;
    MGlobal::displayInfo(info);
    // The removal itself decides whether the index was good, so the list panel and the evaluation
    // are brought up to date only when a part has really gone.
    if (parts->RemoveAt(i)) {
        runMel("MorvekUpdatePartsList");
        markInputChanged(affected);
    } else {
        MGlobal::displayError("MorvekNode: part with this name does not exist.");
    }
    RefreshPartsHighlight(affected);
}

void MorvekNode::RefreshPartsHighlight(MPlugArray& affected) {
    bool on = false;
    plug(aHiActiveParts).getValue(on);
    // With the highlight off there are no colours to bring up to date, so the output is not marked
    // for evaluation.
    if (!on) return;
    updatePartsHiglight();
    dirtyOutputGeom(affected);
}

void MorvekNode::GetPosePartName(MPlugArray&) {
    KPosePartsCollection* parts = GetPoseParts();
    // Without a collection "param2" keeps whatever it held; "not found" is the answer for a null
    // part.
    if (!parts) return;
    const KPoseParts* part = parts->GetPart(intParam(plug(aParam0)));
    plug(aParam2).setValue(part ? MString(part->GetName()) : MString("not found"));
}

void MorvekNode::GetNumPoseParts(MPlugArray&) {
    plug(aParam0).setValue(GetPoseParts() ? GetPoseParts()->GetCount() : 0);
}

// Returns the index from "param0", or -1 after setting "param0" to 0. With 2 parts, index 1 is
// returned and "param0" stays; index 2 prints the message, sets 0 and returns -1. A missing
// collection fails in the same way but without a message.
int MorvekNode::checkedPosePart() {
    const int i = intParam(plug(aParam0));
    KPosePartsCollection* parts = GetPoseParts();
    const char* error = nullptr;
    // The range is tested first, so the slot is looked up below only with an index inside the
    // list.
    if (parts && (i < 0 || i >= parts->GetCount())) error = "MorvekNode: there is no pose part with such index.";
    else if (parts && !parts->GetPart(i)) error = "MorvekNode: NULL pose part.";
    if (parts && !error) return i;
    plug(aParam0).setValue(0);
    if (error) MGlobal::displayError(error);
    return -1;
}

void MorvekNode::SelectPosePart(MPlugArray& affected) {
    float value = 0.0f;
    plug(aParam1).getValue(value);
    const int i = checkedPosePart();
    // Past this point the collection and the part are known to exist, which is why the next line
    // uses both without a test.
    if (i < 0) return;
    // A value other than 0 switches the part on, negative ones included.
    GetPoseParts()->GetPart(i)->SetEnabled(value != 0.0f);
    runMel("MorvekUpdatePartsList");
    bool highlight = false;
    plug(aHiActiveParts).getValue(highlight);
    // Comes after the switch has been set, so that the highlight is built from the new state.
    if (highlight) updatePartsHiglight();
    // The masks change the pose deltas: the next evaluation computes them again.
    markInputChanged(affected);
}

void MorvekNode::GetPosePart(MPlugArray&) {
    const int i = checkedPosePart();
    // A part that is switched off and a failed check both leave 0 in "param0"; the failed check
    // has already written its 0.
    if (i >= 0) plug(aParam0).setValue(GetPoseParts()->GetPart(i)->IsEnabled() ? 1 : 0);
}

// ------------------------------------------------------------------ part masks and the stencil

void MorvekNode::partsMaskChanged(MPlugArray& affected) {
    dirtyOutputGeom(affected);
    SetDisplayChanged(true);
    // The cache is invalidated before it is calculated again, and the view is redrawn last, so
    // that it shows the new values rather than the old ones.
    if (KDisplayCache* cache = GetDisplayCache()) {
        cache->Invalidate();
        cache->CalcAll();
    }
    MStatus st;
    M3dView view = M3dView::active3dView(&st);
    // The status is tested because there may be no active view to redraw, for example in batch
    // mode.
    if (st) view.refresh(true, false);
}

void MorvekNode::CopyPartsMaskToStencil(MPlugArray& affected) {
    const int s = MorvekSelectedPosePart(*this, kPrefix);
    // The part's weights are filled before they are copied below, so there is a mask to copy. The
    // test on s comes first and keeps a negative index from reaching the fill.
    if (s < 0 || !MorvekFillPartWeights(*this, thisMObject(), s, kPrefix)) return;
    if (!GetPoseParts()->GetPart(s)->StoreWeightsToColorDelta(GetColorDelta())) {
        MGlobal::displayError("MorvekNode: can not copy stencil to parts mask.");
        return;
    }
    partsMaskChanged(affected);
}

// The painted stencil becomes the weights; a value painted above 1 is stored as 1.
void MorvekNode::CopyStencilToPartsMask(MPlugArray& affected) {
    const int s = MorvekSelectedPosePart(*this, kPrefix);
    if (s < 0) return;
    KPoseParts* part = GetPoseParts()->GetPart(s);
    // A part whose weights were never made has no mesh to hold them, so it gets one from the
    // node's delta mesh before the stencil is read into it.
    if (!part->GetWeightMesh()) part->SetWeightMesh(GetDeltaMesh());
    if (!part->LoadWeightsFromColorDelta(GetColorDelta())) {
        MGlobal::displayError("MorvekNode: can not copy stencil to parts mask.");
        return;
    }
    partsMaskChanged(affected);
}

// The RBF delta is made first, whatever the parts are.
void MorvekNode::SubtractPartFromOthers(MPlugArray& affected) {
    if (!MorvekPoseRbfDelta(*this, thisMObject(), kPrefix)) return;
    const int s = MorvekSelectedPosePart(*this, kPrefix);
    // If the subtraction fails, the method stops here and neither the output nor the view is
    // refreshed.
    if (s < 0 || !MorvekSubtractPartFromOthers(*this, thisMObject(), s, kPrefix)) return;
    partsMaskChanged(affected);
}

// ------------------------------------------------------------------ joint highlight

void MorvekNode::ShowJointHighlight(MPlugArray& affected) {
    MString names;
    plug(aParam2).getValue(names);
    // The output is marked for evaluation only if the helper reports success, so a request that
    // shows nothing costs no evaluation.
    if (MorvekShowJointHighlight(*this, thisMObject(), names)) dirtyOutputGeom(affected);
}

void MorvekNode::HideJointHighlight(MPlugArray& affected) {
    // Evaluation is asked for only if painted colours were uncovered, but the command below runs
    // in either case.
    if (MorvekUncoverPaint(*this)) dirtyOutputGeom(affected);
    // The global flag makes this act beyond the node's own mesh: coloured shading goes off for
    // other polygon meshes too.
    runMel("polyOptions -global -colorShadedDisplay 0;");
}
