// The NEUTRAL operations: neutralisation on and off, rebuilding the NEUTRAL from the input,
// loading it into the sculpt delta, posing the joints from it, keying it on the phoneme track,
// emptying it (merged into the other targets by default), its swatch, importing it from a mesh or
// an OBJ file, extracting it as a mesh and the emptiness answer.
#include <memory>
#include <vector>
#include <reze/M3dView.h>
#include <reze/MDGModifier.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include <reze/MSelectionList.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphGroup.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/morph/KTrackType.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "nodes/common/MorvekEntryReferrers.h"
#include "nodes/common/MorvekTargetDataSteps.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "reze/util/SkinJoints.h"
#include "reze/binding/MKFlexorTarget.h"
#include "reze/binding/MKMesh.h"
#include "reze/binding/MKMorphControl2.h"
#include "reze/binding/MKMorphKey.h"
#include "reze/binding/MKMorphTarget.h"
#include "reze/binding/MKPoseTarget.h"
#include "reze/binding/MelQuoted.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;
using morvekcodes::runMel;

namespace {

const char* const kNullNeutral = "MorvekNode2: null neutral.";

// Geometry or colour offsets either one count, and a null target reads as empty. Joints alone do
// not count, so a NEUTRAL that stores only joints can not be keyed and is reported as empty.
bool holdsOffsets(const KMorphTarget* t) { return t && (t->HasDeltas() || t->HasColorDeltas()); }

}  // namespace

// Each operation is stored at the index of its own code, so the table must reach past the highest
// code used here. Slots of other codes are left as they are.
void MorvekNode2::addNeutralCodes(CodeOp* table) {
    table[MorvekCode::eNeutralize] = &MorvekNode2::Neutralize;
    table[MorvekCode::eRebuildNeutralJoints] = &MorvekNode2::RebuildNeutralJoints;
    table[MorvekCode::eRebuildNeutralJointsIfEmpty] = &MorvekNode2::RebuildNeutralJointsIfEmpty;
    table[MorvekCode::eRebuildNeutralJointsPreDef] = &MorvekNode2::RebuildNeutralJointsPreDef;
    table[MorvekCode::eRebuildNeutralCJointsPreDefIfEmpty] = &MorvekNode2::RebuildNeutralCJointsPreDefIfEmpty;
    table[MorvekCode::eCreateDeltaFromNeutral] = &MorvekNode2::CreateDeltaFromNeutral;
    table[MorvekCode::eZeroJoints] = &MorvekNode2::ZeroJoints;
    table[MorvekCode::eAddNeutralKey] = &MorvekNode2::AddNeutralKey;
    table[MorvekCode::eInvalidateNeutralSwatch] = &MorvekNode2::InvalidateNeutralSwatch;
    table[MorvekCode::eClearNeutral] = &MorvekNode2::ClearNeutral;
    table[MorvekCode::eApplyNeutralJoints] = &MorvekNode2::ApplyNeutralJoints;
    table[MorvekCode::eWriteNeutralSwatch] = &MorvekNode2::WriteNeutralSwatch;
    table[MorvekCode::eImportNeutral] = &MorvekNode2::ImportNeutral;
    table[MorvekCode::eImportNeutralObj] = &MorvekNode2::ImportNeutralObj;
    table[MorvekCode::eExtractNeutral] = &MorvekNode2::ExtractNeutral;
    table[MorvekCode::eGetNeutralState] = &MorvekNode2::GetNeutralState;
}

// Null comes back both when there is no NEUTRAL and when the one held is not an MKFlexorTarget, so
// callers need a single test before using the swatch or mesh calls.
MKFlexorTarget* MorvekNode2::hostNeutral() const { return dynamic_cast<MKFlexorTarget*>(GetNeutralTarget()); }

// ------------------------------------------------------------------ neutralisation

bool MorvekNode2::switchNeutralizeOn() {
    if (!MorvekNeutralizeChecksAndBases(*this, getUVchannel())) return false;
    // The neutral-shape mesh the engine sculpts on follows the NEUTRAL's skin.
    if (!GetNeutralSubdivMesh()) GetMeshObject()->RebuildNeutralData();
    return true;
}

// A nonzero param0 switches neutralisation on, 0 switches it off. When switching on fails, the
// method leaves before the plug is set, so the attribute does not claim a state that was not
// reached, and neither the display refresh nor the dirtying of the output runs.
void MorvekNode2::Neutralize(MorvekCodeCall& call) {
    if (plugInt(aParam0) != 0) {
        if (!switchNeutralizeOn()) return;
        plug(aNeutralize).setValue(true);
    } else {
        // Taken by reference so that the null below lands in the node's own pointer. A plain copy
        // would leave the node pointing at deleted bases.
        KMeshBasesUV2*& bases = NeutralBasesRef();
        delete bases;
        bases = nullptr;
        plug(aNeutralize).setValue(false);
    }
    // A running sculpt session shows cached data, so the tree, the sculpt cache and the display
    // cache are brought up to date here, in both directions of the switch. The display cache is
    // invalidated before it is calculated again.
    if (IsSculpting()) {
        UpdateOctTreeRefit();
        refreshSculptCache();
        DisplayDirtyRef() = true;
        if (KDisplayCache* cache = GetDisplayCache()) {
            cache->Invalidate();
            cache->CalcAll();
        }
    }
    dirtyOutputGeom(call.affected);
}

// ------------------------------------------------------------------ rebuilding from the input

void MorvekNode2::RebuildNeutralJoints(MorvekCodeCall&) {
    // The rebuild reads param0 itself: with 0 the stored targets are re-expressed over the new
    // NEUTRAL, with another value their deltas stay and their shapes move along with it.
    updateNeutralFromInput();
    refreshBlindData();
}

void MorvekNode2::RebuildNeutralJointsIfEmpty(MorvekCodeCall&) {
    // Only geometry deltas are tested here, so a NEUTRAL with colours alone is still rebuilt. A
    // rebuild leaves at least one zero delta behind, which makes a repeated call do nothing.
    if (KMorphTarget* n = GetNeutralTarget(); n && !n->HasDeltas()) updateNeutralFromInput();
}

void MorvekNode2::RebuildNeutralJointsPreDef(MorvekCodeCall&) {
    updateNeutralFromInputPreDef();
    refreshBlindData();
}

void MorvekNode2::RebuildNeutralCJointsPreDefIfEmpty(MorvekCodeCall&) {
    // The guard looks at the second neutral, the one the pre-deformation input fills, and not at
    // the NEUTRAL.
    if (KMorphTarget* n = GetNeutralCTarget(); n && !n->HasDeltas()) updateNeutralFromInputPreDef();
}

// ------------------------------------------------------------------ loading and joints

void MorvekNode2::CreateDeltaFromNeutral(MorvekCodeCall& call) {
    if (IsSculpting()) DisplayDirtyRef() = true;
    // Has to come before the fill mark and the load below, because the load replaces what the
    // sculpt delta holds.
    if (GetNeutralTarget()) MorvekKeepWorkBeforeFill(thisMObject(), "MorvekNode2: ", "the load", false, MorvekFillReach::kOwnShare);
    if (KMorphDelta* delta = GetMorphDelta()) delta->SetFilled();
    KMorphTarget* neutral = GetNeutralTarget();
    if (!neutral) {
        MGlobal::displayError("MorvekNode2: null target\n");
    } else {
        const int withJoints = plugInt(aParam0);
        KMeshObject* object = GetMeshObject();
        // When the NEUTRAL carries base positions of its own, the object takes them before the
        // load, so that the deltas go onto the base they belong to.
        if (object && neutral->GetBaseVerts()) object->Resubdivide(neutral->GetBaseVerts(), this, -1);
        if (!LoadTargetToDeltaXfn(neutral, loadingBases()))
            MGlobal::displayError("MorvekNode2: can not create delta from neutral.");
        // Joints move only on request, with a nonzero param0, and only when the NEUTRAL has some
        // stored.
        if (withJoints && !neutral->Joints().empty()) {
            m_rebuildInput = true;
            applyTargetJoints(neutral);
        }
        // Outside a session the result reaches the scene through the output geometry, so it has to
        // be dirtied. Within a session the display flag set at the top serves instead.
        if (!IsSculpting()) {
            m_rebuildInput = true;
            dirtyOutputGeom(call.affected);
        }
    }
    refreshSculptDisplay();
    M3dView::active3dView().refresh(true, true);
    refreshBlindData();
}

// The joints go to the pose stored in the NEUTRAL, not to zero values. Unlike ApplyNeutralJoints,
// this also keys the channels.
void MorvekNode2::ZeroJoints(MorvekCodeCall&) {
    KMorphTarget* neutral = GetNeutralTarget();
    if (!neutral) return;
    applyTargetJoints(neutral);
    // A keyed channel written over takes its curve's value again, and the joint its keyed turn: the
    // rest pose is keyed at the current time, so that it holds.
    KeyRecordedChannels(thisMObject(), neutral);
    if (IsSculpting()) {
        DisplayDirtyRef() = true;
        refreshSculptDisplay();
    }
}

void MorvekNode2::ApplyNeutralJoints(MorvekCodeCall&) {
    MObjectArray joints;
    if (!CollectJoints(thisMObject(), joints)) return;
    applyTargetJoints(GetNeutralTarget());
    M3dView::active3dView().refresh(false, true);
}

// ------------------------------------------------------------------ keying

void MorvekNode2::AddNeutralKey(MorvekCodeCall&) {
    KControlCollection* tracks = getControlCollection();
    if (!tracks) return;
    // Colour offsets alone are enough for a key. The test comes before the track is touched, so a
    // refused call adds nothing.
    if (!holdsOffsets(GetNeutralTarget())) {
        MGlobal::displayWarning("Morvek: Can not create keyframe for an empty neutral target.");
        return;
    }
    const float frame = plugFloat(aParam1);
    // -1 names the NEUTRAL; a key already at this time is re-pointed to it.
    if (!morvekcodes::keyPhonemeTrack(*this, MTime(frame), -1, false)) return;
    // Reached only once the lead's own key is in place. Each follower runs the same operation and
    // reads the time from its own param1, so the frame has to be written there.
    morvekcodes::sendToFollowers(*this, MorvekCode::eAddNeutralKey, "execute", 234,
                                 [&](MFnDependencyNode& f) { f.findPlug("param1").setValue(frame); });
    morvekcodes::moveEvalTime(*this, 100.0);
    refreshBlindData();
}

// ------------------------------------------------------------------ swatch, clearing

void MorvekNode2::InvalidateNeutralSwatch(MorvekCodeCall&) {
    MKFlexorTarget* n = hostNeutral();
    if (!n) {
        MGlobal::displayError(kNullNeutral);
        return;
    }
    // Only the flag is dropped; drawing the swatch is left to a later update, whereas
    // WriteNeutralSwatch draws it at once.
    n->SetSwatchRendered(false);
}

void MorvekNode2::WriteNeutralSwatch(MorvekCodeCall&) {
    MKFlexorTarget* n = hostNeutral();
    if (!n) {
        MGlobal::displayError(kNullNeutral);
        return;
    }
    n->UpdateSwatch(swatchMatrix(false));
}

void MorvekNode2::ClearNeutral(MorvekCodeCall&) {
    MKFlexorTarget* neutral = hostNeutral();
    if (!neutral) return;
    if (!holdsOffsets(neutral)) {
        MGlobal::displayInfo("MorvekNode2: NEUTRAL is empty already.");
        return;
    }
    // With 0 the NEUTRAL is merged into the targets before it goes. Any other value leaves their
    // deltas alone, so their final shapes change: an offset of 2 over a NEUTRAL of 1 stood at 3
    // and then stands at 2.
    const int keep = plugInt(aParam0);
    const MMatrix world = swatchMatrix(false);
    KSubdivMesh* deltaMesh = GetDeltaMesh();
    KMorphDelta* delta = GetMorphDelta();
    // Tested before the first change, so a refused call leaves the NEUTRAL and the targets as they
    // were.
    if (delta && delta->GetMeshComp()) {
        MGlobal::displayWarning("MorvekNode2: this operation currently not supported for mesh compisitions.");
        return;
    }
    if (keep == 0 && deltaMesh) {
        // Every target keeps its shape over the emptied NEUTRAL: target := target + NEUTRAL.
        KSubdivMesh scratch(*deltaMesh, false);
        // Must run while the NEUTRAL still holds its deltas. The null mesh and the count 0 mean
        // that nothing is subtracted: a target offset of 2 over a NEUTRAL of 1 becomes 3 over 0,
        // the same shape.
        rebaseTargetsOverNeutral(neutral, nullptr, 0, scratch, world);
    }
    if (neutral->HasDeltas()) neutral->ClearGeometry();
    if (neutral->HasColorDeltas()) neutral->ClearColors();
    // The rendered flag is dropped before the update, so that the old picture does not pass for
    // current. Both imports keep the same order.
    neutral->SetSwatchRendered(false);
    neutral->UpdateSwatch(world);
    runMel("MorvekUpdateNeutral");
    MorvekRestampTargetSwatches(*this, world);
    updatePoseSkin(plugInt(aBlendTarg));
    // The tracks lay the NEUTRAL under what they play: its shape follows.
    MorvekEntryReferrers(*this).neutralChanged();
}

// ------------------------------------------------------------------ import, export, state

void MorvekNode2::ImportNeutral(MorvekCodeCall& call) {
    MGlobal::displayInfo("eImportNeutral");
    if (IsSculpting()) DisplayDirtyRef() = true;
    MKFlexorTarget* neutral = hostNeutral();
    if (!neutral) {
        MGlobal::displayError(kNullNeutral);
        return;
    }
    const MObject source = sourceObject();
    // A missing source or one that does not fit fails the call before the NEUTRAL is written.
    if (source.isNull() || !MorvekShapeFitsNode(*this, source, "MorvekNode2: ")) {
        call.fail();
        return;
    }
    {
        MKMesh mesh(source);
        SetFlexorFromMesh(&mesh, neutral);
    }
    // Follows the write, since the tracks have to take up the new shape and not the old one.
    MorvekEntryReferrers(*this).neutralChanged();
    neutral->SetSwatchRendered(false);
    neutral->UpdateSwatch(swatchMatrix(false));
    runMel("MorvekUpdateNeutral");
}

void MorvekNode2::ImportNeutralObj(MorvekCodeCall& call) {
    if (IsSculpting()) DisplayDirtyRef() = true;
    MKFlexorTarget* neutral = hostNeutral();
    if (!neutral) {
        MGlobal::displayError("MorvekNode2: null netural.");
        return;
    }
    // One finite position per vertex of the active level, or the NEUTRAL stays as it was and the
    // user is told why.
    std::vector<float> xs, ys, zs;
    // The file path comes from param2, and the three arrays run in parallel, one entry per vertex
    // in each.
    if (!MorvekReadObjTargetPositions(*this, plugString(aParam2), "MorvekNode2: ", xs, ys, zs)) {
        call.fail();
        return;
    }
    SetTargetFromPositions(xs, ys, zs, neutral);
    MorvekEntryReferrers(*this).neutralChanged();
    neutral->SetSwatchRendered(false);
    neutral->UpdateSwatch(swatchMatrix(false));
    runMel("MorvekUpdateNeutral");
}

void MorvekNode2::ExtractNeutral(MorvekCodeCall&) {
    if (MKFlexorTarget* n = hostNeutral())
        n->CreateMesh(-1);
    else
        MGlobal::displayError(kNullNeutral);
}

// The answer overwrites param0: 1 for empty or missing, 0 for holding offsets. A NEUTRAL that
// holds just the single zero delta left by a rebuild answers 0, although it moves no vertex.
void MorvekNode2::GetNeutralState(MorvekCodeCall&) { plug(aParam0).setValue(holdsOffsets(GetNeutralTarget()) ? 0 : 1); }
