// The sculpt node's service codes: a follower's re-evaluation after its leader split a
// composition, the material set for textured display, the animation evaluated into the sculpt
// delta while a session is open, the joints posed for a rendered frame, and the blur and joint
// delay of performance groups.
#include <vector>
#include <reze/MAnimControl.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include <reze/MPlug.h>
#include "core/foundation/KWhole.h"
#include "core/engine/KMeshObject.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphGroup.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "display/reze/DisplayState.h"
#include "display/reze/MKDisplayCache.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/reze/MKMaterialSet.h"
#include "maps/reze/MKTexture.h"
#include "nodes/common/MorvekMaterialSteps.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/SkinJoints.h"
#include "reze/binding/MKJointRBFdelta.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/MKMorphGroup.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;

namespace {

// The whole animation: every track and group, evaluated again even inside the valid range.
const int kNoSkippedGroup = -1;
const int kNoSoloTarget = -1;
// Moves of the stored evaluation time that make the next evaluation recompute.
const double kAfterAnimState = 100.0;
const double kAfterGroupSetting = -1000.0;
// The trigger value of the zero-work code a lead passes on to its followers.
const int kFollowerZeroWork = 998;

bool isComposite(KNode& node) {
    KMorphDelta* delta = node.GetMorphDelta();
    return delta && delta->GetMesh() && delta->GetMesh()->IsComposite();
}

}  // namespace

void MorvekNode2::addCompositionCodes(CodeOp* table) {
    table[MorvekCode::eReevaluateFollower] = &MorvekNode2::ReevaluateFollower;
    table[MorvekCode::eUpdateMtlIds] = &MorvekNode2::UpdateMtlIds;
    table[MorvekCode::eRebuildMtlSet] = &MorvekNode2::RebuildMtlSet;
    table[MorvekCode::eHasMtlSet] = &MorvekNode2::HasMtlSet;
    table[MorvekCode::eSaveMtlTextures] = &MorvekNode2::SaveMtlTextures;
    table[MorvekCode::eRefreshOctTree] = &MorvekNode2::RefreshOctTree;
    table[MorvekCode::eApplyAnimState] = &MorvekNode2::ApplyAnimState;
    table[MorvekCode::eApplyAnimState2] = &MorvekNode2::ApplyAnimState2;
    table[MorvekCode::eZeroWork] = &MorvekNode2::ZeroWork;
    table[MorvekCode::eApplyMixJoints] = &MorvekNode2::ApplyMixJoints;
    table[MorvekCode::eRebuildTargets] = &MorvekNode2::codeRebuildTargets;
    table[MorvekCode::ePreRenderFrame] = &MorvekNode2::PreRenderFrame;
    table[MorvekCode::eIsPoseCacheMissing] = &MorvekNode2::IsPoseCacheMissing;
    table[MorvekCode::eGetGroupBlur] = &MorvekNode2::GetGroupBlur;
    table[MorvekCode::eSetGroupBlur] = &MorvekNode2::SetGroupBlur;
    table[MorvekCode::eGetGroupJointDelay] = &MorvekNode2::GetGroupJointDelay;
    table[MorvekCode::eSetGroupJointDelay] = &MorvekNode2::SetGroupJointDelay;
}

// ------------------------------------------------------------------ composition

void MorvekNode2::ReevaluateFollower(MorvekCodeCall& call) {
    m_rebuildInput = true;
    dirtyOutputGeom(call.affected);
    forceCache();
}

// ------------------------------------------------------------------ materials

void MorvekNode2::dropMtlSet() {
    MorvekDropMtlSet(*this, [this] { return saveTextures(); });
}

void MorvekNode2::UpdateMtlIds(MorvekCodeCall&) {
    if (auto* object = dynamic_cast<MKMeshObject*>(GetMeshObject())) object->UpdateMtlIds(thisMObject());
    auto* cache = dynamic_cast<MKDisplayCache*>(GetDisplayCache());
    if (!cache) return;
    if (!GetMtlSet()) storeNewMtlSet();
    cache->SetMtlSet(GetMtlSet());
    cache->Invalidate();
}

void MorvekNode2::RebuildMtlSet(MorvekCodeCall&) { rebuildSessionMtlSet(); }

void MorvekNode2::rebuildSessionMtlSet() {
    if (!IsSculpting() || !getShowTextures()) return;
    dropMtlSet();
    storeNewMtlSet();
    if (auto* cache = dynamic_cast<MKDisplayCache*>(GetDisplayCache())) {
        cache->SetMtlSet(GetMtlSet());
        cache->Invalidate();
    }
}

void MorvekNode2::HasMtlSet(MorvekCodeCall&) { plug(aParam0).setValue(GetMtlSet() ? 1 : 0); }

void MorvekNode2::SaveMtlTextures(MorvekCodeCall&) { saveTextures(); }

void MorvekNode2::RefreshOctTree(MorvekCodeCall&) {
    UpdateOctTreeRebuild();
    if (KDisplayCache* cache = GetDisplayCache()) {
        cache->Invalidate();
        cache->CalcAll();
    }
}

// ------------------------------------------------------------------ animation into the sculpt delta

void MorvekNode2::showEvaluatedCache(int index) {
    std::vector<KDisplayCache*>& caches = DisplayCachesRef();
    if (index < 0 || index >= static_cast<int>(caches.size()) || !caches[static_cast<size_t>(index)]) return;
    KDisplayCache* cache = caches[static_cast<size_t>(index)];
    *DisplayCacheRef() = cache;
    MorvekDisplay::SetRefreshPending(true);
    cache->Invalidate();
    cache->CalcAll();
    if (!plug(aDisplayCbk).isNull()) passSurfaceCallback();
}

void MorvekNode2::evalFollowerAnimation() {
    MObjectArray followers;
    connectedFollowers(followers);
    for (unsigned int i = 0; i < followers.length(); ++i) {
        auto* follower = dynamic_cast<MorvekNode2*>(MFnDependencyNode(followers[i]).userNode());
        KMorphDelta* delta = follower ? follower->GetMorphDelta() : nullptr;
        KSubdivMesh* mesh = delta ? delta->GetDeltaMesh() : nullptr;
        // A follower's strokes no shape holds stay, as the lead's do.
        if (!mesh || !follower->TracksMayEvaluate()) continue;
        const int levels = mesh->GetLevelCount();
        delta->EvalTracksXfn(follower->GetCurrentTime(), kNoSkippedGroup, true, levels);
        if (follower->getMixTracksOn() && follower->GetMixTargets())
            follower->GetMixTargets()->EvalDeltaXfn(mesh, levels, kNoSoloTarget);
    }
}

// The skin cluster's RBF delta made when poses hold deltas and the engine has none, computed at
// `level` (-1 every level).
static void makePoseDelta(MorvekNode2& node, int level) {
    if (node.GetRbfDelta()) return;
    MObject skin;
    if (!FindSkinCluster(node.thisMObject(), skin)) return;
    auto* rbf = new MKJointRBFdelta(skin, &node);
    *node.RbfDeltaRef() = rbf;
    rbf->ComputeDelta(skin, level);
}

void MorvekNode2::applyAnimState(bool allLevels) {
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMesh* mesh = delta ? delta->GetDeltaMesh() : nullptr;
    if (!IsSculpting() || !GetMixTargets() || !mesh) return;
    // A switch of the session's animation leaves its strokes no shape holds as they are: the
    // switch plays from the next time change, which warns and keeps them for undo.
    if (!TracksMayEvaluate()) return;
    const bool composite = isComposite(*this);
    const int levels = allLevels ? mesh->GetCurrentLevel() + 1 : 1;
    if (getPoseAnimOn() && HasPoseDeltas()) makePoseDelta(*this, allLevels ? -1 : 0);
    delta->EvalTracksXfn(GetCurrentTime(), kNoSkippedGroup, true, levels);
    // Both evaluations give object space over the frames of the neutral's shape: the work area
    // takes them as they are (turning them through the bases again would turn them twice).
    if (getMixTracksOn()) GetMixTargets()->EvalDeltaXfn(mesh, levels, kNoSoloTarget);
    if (composite) {
        evalFollowerAnimation();
        updateCompositeDelta(-1);
    }
    if (!allLevels) {
        DisplayDirtyRef() = true;
        showEvaluatedCache(0);
        return;
    }
    refreshSculptCache();
    UpdateOctTreeRebuild();
    DisplayDirtyRef() = true;
    // A cache per evaluated level: the finest of them is shown.
    if (static_cast<int>(DisplayCachesRef().size()) == levels) showEvaluatedCache(levels - 1);
    m_forceUpdate = 1;
    morvekcodes::moveEvalTime(*this, kAfterAnimState);
}

void MorvekNode2::ApplyAnimState(MorvekCodeCall& call) {
    const bool open = IsSculpting() && GetMixTargets() && GetDeltaMesh();
    applyAnimState(true);
    if (open) {
        dirtyOutputGeom(call.affected);
        dirtyDisplayCbk(call.affected);
    }
}

void MorvekNode2::ApplyAnimState2(MorvekCodeCall&) { applyAnimState(false); }

void MorvekNode2::ZeroWork(MorvekCodeCall& call) {
    KControlCollection* tracks = getControlCollection();
    if (!tracks) {
        MGlobal::displayError("MorvekNode2: null animation controller collection.");
        return;
    }
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMesh* mesh = delta ? delta->GetDeltaMesh() : nullptr;
    if (!mesh) return;
    // The animation fills the work area: strokes no target holds are gone from it.
    delta->SetFilled();
    const int active = tracks->GetActive();
    const int levels = mesh->GetCurrentLevel() + 1;
    const bool composite = isComposite(*this);
    // With a track active every other source is evaluated: only that track is left out.
    int posesActive = 0, groupsActive = 0, mixActive = 0;
    if (active == -1) {
        posesActive = plugInt(aPosesActive);
        groupsActive = plugInt(aGroupsActive);
        mixActive = plugInt(aMixActive);
    }
    mesh->ZeroAllLevels();
    if (KJointRBFdelta* rbf = GetRbfDelta())
        if (KSubdivMesh* rbfMesh = rbf->GetDeltaMesh()) rbfMesh->ZeroAllLevels();
    MObject skin;
    if (getPoseAnimOn() && posesActive == 0 && HasPoseDeltas() && FindSkinCluster(thisMObject(), skin)) {
        if (!GetRbfDelta()) *RbfDeltaRef() = new MKJointRBFdelta(skin, this);
        if (auto* rbf = dynamic_cast<MKJointRBFdelta*>(GetRbfDelta())) rbf->ComputeDelta(skin, -1);
    }
    if (active != -1) tracks->Enable(active, false);
    const int groupAnim = plugInt(aGroupAnimOn);
    if (groupsActive != 0) plug(aGroupAnimOn).setValue(0);
    delta->EvalTracksXfn(GetCurrentTime(), kNoSkippedGroup, true, levels);
    if (active != -1) tracks->Enable(active, true);
    if (groupsActive != 0) plug(aGroupAnimOn).setValue(groupAnim);
    if (getMixTracksOn() && mixActive == 0 && GetMixTargets())
        GetMixTargets()->EvalDeltaXfn(mesh, levels, kNoSoloTarget);
    if (IsSculpting()) {
        if (composite) {
            // The clear reaches every mesh of the session, as the tool's clear does: each
            // follower's own animation fills its share, which the command asked it for already.
            {
                const MorvekFillSent asked(false, true);
                sendToComposedFollowers(MorvekCode::eZeroWork, "execute", kFollowerZeroWork);
            }
            updateCompositeDelta(-1);
        }
        refreshSculptCache();
    }
    UpdateOctTreeRebuild();
    DisplayDirtyRef() = true;
    dirtyOutputGeom(call.affected);
    dirtyDisplayCbk(call.affected);
    if (KDisplayCache* cache = GetDisplayCache()) {
        MorvekDisplay::SetRefreshPending(true);
        cache->Invalidate();
        cache->CalcAll();
    }
}

// ------------------------------------------------------------------ joints

void MorvekNode2::applyMixJoints(int i, float w) {
    if (getMixJointsOn()) animateMixTargetJoints(i, w);
}

void MorvekNode2::driveJointsAtTime(const MTime& time) { animateJoints(time); }

void MorvekNode2::ApplyMixJoints(MorvekCodeCall&) {
    // Only the 200 cached weights exist; any other index takes its track's value.
    const int i = plugInt(aParam0);
    float w = 0.0f;
    if (i >= 0 && i < kMixTrackWeights && m_mixTrackWeights[i] != kNoMixTrackWeight) w = m_mixTrackWeights[i];
    applyMixJoints(i, w);
}

void MorvekNode2::codeRebuildTargets(MorvekCodeCall&) { RebuildTargets(); }

void MorvekNode2::PreRenderFrame(MorvekCodeCall&) { driveJointsAtTime(MAnimControl::currentTime()); }

void MorvekNode2::IsPoseCacheMissing(MorvekCodeCall&) {
    // A pose with deltas whose cached companion holds none must be computed again.
    const std::vector<KPoseTarget*>& poses = GetPoses();
    const std::vector<KPoseTarget*>& cached = GetPosesC();
    int missing = 0;
    for (size_t i = 0; i < poses.size() && !missing; ++i) {
        if (!poses[i] || !poses[i]->HasDeltas()) continue;
        const KPoseTarget* twin = i < cached.size() ? cached[i] : nullptr;
        if (!twin || !twin->HasDeltas()) missing = 1;
    }
    plug(aParam0).setValue(missing);
}

// ------------------------------------------------------------------ group settings

void MorvekNode2::GetGroupBlur(MorvekCodeCall&) {
    if (KMorphGroup* group = checkedGroup(plugInt(aParam0))) plug(aParam0).setValue(group->GetSmoothing());
}

void MorvekNode2::GetGroupJointDelay(MorvekCodeCall&) {
    if (KMorphGroup* group = checkedGroup(plugInt(aParam0))) plug(aParam0).setValue(group->GetTimeOffset());
}

void MorvekNode2::setGroupSetting(bool blur) {
    int k = 0, value = 1;
    float operand = 1.0f;
    if (!plug(aParam0).getValue(k)) k = 0;
    if (plug(aParam1).getValue(operand) && !ToWhole(operand, value)) {
        MGlobal::displayWarning("Morvek: the group setting needs a whole number; it is left as it was");
        return;
    }
    if (blur && (value < kGroupBlur.lowest || value > kGroupBlur.highest)) {
        MGlobal::displayWarning("Morvek: the group blur takes 0 to 100; it is left as it was");
        return;
    }
    KMorphGroup* group = checkedGroup(k);
    if (!group) return;
    if (blur) group->SetSmoothing(value);
    else group->SetTimeOffset(value);
    morvekcodes::moveEvalTime(*this, kAfterGroupSetting);
    if (!IsSculpting()) return;
    DisplayDirtyRef() = true;
    if (KDisplayCache* cache = GetDisplayCache()) cache->Invalidate();
}

void MorvekNode2::SetGroupBlur(MorvekCodeCall&) { setGroupSetting(true); }

void MorvekNode2::SetGroupJointDelay(MorvekCodeCall&) { setGroupSetting(false); }
