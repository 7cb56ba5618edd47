// The legacy node's last codes: a forced re-evaluation (sent to followers), the material set that
// shows the painted textures, the texture files, and the animation state applied to the work area
// while sculpting.
#include <reze/MDGContext.h>
#include <reze/MObject.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KNeutralFrames.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/reze/MKDisplayCache.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/KTexture.h"
#include "nodes/legacy/MorvekNode.h"
#include "reze/util/GraphWalks.h"
#include "reze/binding/MKJointRBFdelta.h"
#include "reze/binding/MKMeshObject.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

namespace {

// Every track and group is evaluated (none skipped), and no mix target plays solo.
const int kNoSkippedGroup = -1;
const int kNoSoloTarget = -1;

// Makes the node's material ids and hands its new material set (or none) to the display cache.
void storeNewMtlSet(MorvekNode& node) {
    auto* object = dynamic_cast<MKMeshObject*>(node.GetMeshObject());
    if (object) object->UpdateMtlIds(node.thisMObject());
    *node.MtlSetRef() = node.createMtlSet(true, true);
    if (!node.GetMtlSet() && object) object->ResetMtlIds();
}

void showMtlSet(MorvekNode& node) {
    if (auto* cache = dynamic_cast<MKDisplayCache*>(node.GetDisplayCache())) {
        cache->SetMtlSet(node.GetMtlSet());
        cache->Invalidate();
    }
}

}  // namespace

void MorvekNode::addReevalCodes(CodeOp* table) {
    table[MorvekLegacyCode::eRefreshFollowerOutput] = &MorvekNode::RefreshFollowerOutput;
    table[MorvekLegacyCode::eRebuildMtlSet] = &MorvekNode::RebuildMtlSet;
    table[MorvekLegacyCode::eSaveAndRebuildMtlSet] = &MorvekNode::SaveAndRebuildMtlSet;
    table[MorvekLegacyCode::eCheckTextureFiles] = &MorvekNode::CheckTextureFiles;
    table[MorvekLegacyCode::eApplyAnimState2] = &MorvekNode::ApplyAnimState2;
}

void MorvekNode::RefreshFollowerOutput(MPlugArray& affected) {
    inputDirty = true;
    dirtyOutputGeom(affected);
    forceCache();
}

// Without a display cache only the material ids change.
void MorvekNode::RebuildMtlSet(MPlugArray&) {
    auto* object = dynamic_cast<MKMeshObject*>(GetMeshObject());
    if (object) object->UpdateMtlIds(thisMObject());
    if (!GetDisplayCache()) return;
    dropMtlSet();
    *MtlSetRef() = createMtlSet(true, true);
    if (!GetMtlSet() && object) object->ResetMtlIds();
    showMtlSet(*this);
}

void MorvekNode::SaveAndRebuildMtlSet(MPlugArray&) {
    if (!IsSculpting() || !getShowTextures()) return;
    dropMtlSet();
    storeNewMtlSet(*this);
    showMtlSet(*this);
}

// Each texture that cannot be written says so itself; testing leaves an existing file untouched.
void MorvekNode::CheckTextureFiles(MPlugArray&) {
    KMaterialSet* set = GetMtlSet();
    if (!set) return;
    for (int m = 0; m < set->GetMaterialCount(); ++m) {
        KMaterial* material = set->GetMaterial(m);
        if (!material) continue;
        for (int t = 0; t < material->GetTextureCount(); ++t)
            if (KTexture* texture = material->GetTexture(t)) texture->CanWriteFile();
    }
}

void MorvekNode::evalAnimStateInObjectSpace(int time, int levels, KMeshBasesUV2* bases) {
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMesh* mesh = delta ? delta->GetDeltaMesh() : nullptr;
    if (!mesh) return;
    delta->EvalTracks(time, kNoSkippedGroup, true, levels);
    if (KMixTargetSet* mix = GetMixTargets()) mix->EvalDelta(mesh, levels, kNoSoloTarget);
    if (bases) TurnThroughFrames(*mesh, bases, 0, -1);
}

int MorvekNode::evalAnimStateIntoDelta() {
    KSubdivMesh* mesh = GetMorphDelta() ? GetMorphDelta()->GetDeltaMesh() : nullptr;
    if (!mesh) return 0;
    const int levels = mesh->GetCurrentLevel() + 1;
    evalAnimStateInObjectSpace(GetCurrentTime(), levels, GetMeshObject() ? GetMeshObject()->GetBases() : nullptr);
    return levels;
}

void MorvekNode::ApplyAnimState2(MPlugArray& affected) {
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMesh* mesh = delta ? delta->GetDeltaMesh() : nullptr;
    if (!IsSculpting() || !GetMixTargets() || !mesh) return;
    const bool composite = delta->GetMesh() && delta->GetMesh()->IsComposite();

    if (getPoseAnimOn() && HasPoseDeltas() && !GetRbfDelta()) {
        MObject skin;
        if (FindSkinCluster(thisMObject(), skin)) {
            auto* rbf = new MKJointRBFdelta(skin, this);
            *RbfDeltaRef() = rbf;
            rbf->ComputeDelta(skin, -1);
        }
    }
    evalAnimStateIntoDelta();
    // The followers evaluate at the lead's level, and the composite the session sculpts and shows
    // takes their new deltas and the lead's.
    if (composite) {
        evalFollowerTracks();
        refreshComposition();
    }

    refreshSculptCache();
    UpdateOctTreeRebuild();
    SetDisplayChanged(true);
    dirtyOutputGeom(affected);
    if (KDisplayCache* cache = GetDisplayCache()) {
        cache->Invalidate();
        cache->CalcAll();
    }
}
