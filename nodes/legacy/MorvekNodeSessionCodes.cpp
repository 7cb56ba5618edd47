// The legacy node's session, hit-test, undo and spike-clearing codes: opening, closing and
// marking a sculpt session, a host mesh from the sculpted surface, the sculpt tool's ray cast,
// the undo of the last stroke on the channel the settings address, and zeroing the sculpt
// deltas that stand out beyond a threshold.
#include "core/foundation/KLog.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphTarget.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "display/reze/MKDisplayStencilObj.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/KTexture.h"
#include "nodes/common/MorvekHitTestStep.h"
#include "nodes/common/MorvekMaterialSteps.h"
#include "nodes/common/MorvekMeshUVs.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/legacy/MorvekNode.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

void MorvekNode::addSessionCodes(CodeOp* table) {
    table[MorvekLegacyCode::eStartSculpt] = &MorvekNode::StartSculpt;
    table[MorvekLegacyCode::eFinishSculpt] = &MorvekNode::codeFinishSculpt;
    table[MorvekLegacyCode::eFinishSculptAndMark] = &MorvekNode::FinishSculptAndMark;
    table[MorvekLegacyCode::eClearMark] = &MorvekNode::codeClearMark;
    table[MorvekLegacyCode::eExportDelta] = &MorvekNode::ExportDelta;
    table[MorvekLegacyCode::eHitTest] = &MorvekNode::codeHitTest;
    table[MorvekLegacyCode::eUndoStroke] = &MorvekNode::UndoStroke;
    table[MorvekLegacyCode::eClearShots] = &MorvekNode::ClearShots;
}

void MorvekNode::StartSculpt(MPlugArray& affected) {
    // Strokes, levels and the display all stand on the mesh's UVs: without them no session opens.
    if (MorvekRefuseNodeWithoutUVs(thisMObject())) return;
    // A NEUTRAL without deltas is filled from the input before the session takes it.
    KMorphTarget* neutral = GetNeutralTarget();
    if (neutral && !neutral->HasDeltas()) updateNeutralFromInput();
    InitSculpt();
    dirtyOutputGeom(affected);
}

// Runs with or without an open session; the hook itself tells.
void MorvekNode::codeFinishSculpt(MPlugArray& affected) {
    FinishSculpt(false);
    dirtyOutputGeom(affected);
}

void MorvekNode::FinishSculptAndMark(MPlugArray&) {
    if (IsSculpting()) FinishSculpt(false);
    SetMark();
}

void MorvekNode::codeClearMark(MPlugArray&) { ClearMark(); }

void MorvekNode::ExportDelta(MPlugArray&) {
    if (KSubdivMesh* mesh = GetSubdivMesh()) CreateMeshFromSculpt(mesh->GetCurrentLevel());
}

void MorvekNode::codeHitTest(MPlugArray&) {
    MorvekAnswerHitTest(*this,
                        {plug(aParam0),
                         {plug(aRayPosX), plug(aRayPosY), plug(aRayPosZ)},
                         {plug(aRayDirX), plug(aRayDirY), plug(aRayDirZ)},
                         plug(aBrushNorm)},
                        "MorvekNode: brushNormal plug is Null or not compound");
}

void MorvekNode::UndoStroke(MPlugArray&) {
    if (getPorjEditMush()) {
        // Stencil editing undoes the grid and never the surface, with or without a stencil.
        if (MKDisplayStencilObj* stencil = MKDisplayStencilObj::Of(this)) stencil->Undo();
        return;
    }
    // With the session ended the textures were written to their files, and the set is gone.
    if (!getAffectTexture(true) && getAffectTexture(false) && MorvekUndoKeptTextureStroke(*this, thisMObject())) {
        MorvekDropTextureStrokeRecords(*this);
        return;
    }
    if (!getAffectTexture(true)) {
        bool restored = false;
        if (KMorphDelta* delta = GetMorphDelta(); delta && delta->Undo()) {
            restored = true;
            UpdateOctTree();
            if (IsSculpting()) fillSculptCache();
        }
        if (KColorDelta* colors = GetColorDelta()) restored = colors->Undo() || restored;
        if (!restored && getAffectTexture(false)) MGlobal::displayError(kTextureStrokeLost);
        if (KDisplayCache* cache = GetDisplayCache()) {
            cache->Invalidate();
            cache->CalcAll();
        }
        SetDisplayChanged(true);
        return;
    }
    if (KMaterialSet* set = GetMtlSet())
        for (int i = 0; i < set->GetMaterialCount(); ++i) {
            KMaterial* material = set->GetMaterial(i);
            if (KTexture* texture = material ? material->GetTexture(0) : nullptr) texture->Undo();
        }
    MorvekDropTextureStrokeRecords(*this);
}

void MorvekNode::ClearShots(MPlugArray&) {
    float threshold = 0.0f;
    plug(aParam1).getValue(threshold);
    MorvekClearShots(GetMorphDelta(), threshold);
}
