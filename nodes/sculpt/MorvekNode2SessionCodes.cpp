// Codes 0 to 6: opening, closing and marking a sculpt session, a host mesh made from the sculpted
// surface, the sculpt tool's ray cast into the surface, and the undo of the last stroke on the
// channel the current settings address.
#include <reze/MGlobal.h>
#include <reze/MVector.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KOctTree.h"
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
#include "nodes/sculpt/MorvekNode2.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;

void MorvekNode2::addSessionCodes(CodeOp* table) {
    table[MorvekCode::eStartSculpt] = &MorvekNode2::codeStartSculpt;
    table[MorvekCode::eFinishSculpt] = &MorvekNode2::codeFinishSculpt;
    table[MorvekCode::eFinishSculptAndMark] = &MorvekNode2::codeFinishSculptAndMark;
    table[MorvekCode::eClearMark] = &MorvekNode2::codeClearMark;
    table[MorvekCode::eExportDelta] = &MorvekNode2::codeExportDelta;
    table[MorvekCode::eHitTest] = &MorvekNode2::codeHitTest;
    table[MorvekCode::eUndo] = &MorvekNode2::codeUndo;
}

void MorvekNode2::codeStartSculpt(MorvekCodeCall& call) {
    // Strokes, levels and the display all stand on the mesh's UVs: without them no session opens.
    if (MorvekRefuseNodeWithoutUVs(thisMObject())) return;
    // A neutral without geometry is rebuilt from the input before the session takes it.
    KMorphTarget* neutral = GetNeutralTarget();
    if (neutral && !neutral->HasDeltas()) updateNeutralFromInput();
    try {
        InitSculpt();
    } catch (...) {
        LogStepIfOpen("!!! exception in InitSculpt !!!");
    }
    dirtyOutputGeom(call.affected);
}

// The finish hook runs even without an open session; it only logs then.
void MorvekNode2::codeFinishSculpt(MorvekCodeCall& call) {
    FinishSculpt(false);
    dirtyOutputGeom(call.affected);
}

// The trigger's own write of "execute" dirties the outputs.
void MorvekNode2::codeFinishSculptAndMark(MorvekCodeCall&) {
    if (IsSculpting()) FinishSculpt(false);
    SetMark();
}

void MorvekNode2::codeClearMark(MorvekCodeCall&) { ClearMark(); }

void MorvekNode2::codeExportDelta(MorvekCodeCall&) {
    KSubdivMesh* mesh = GetSubdivMesh();
    if (mesh) CreateMeshFromSculpt(mesh->GetCurrentLevel());
}

void MorvekNode2::codeHitTest(MorvekCodeCall&) {
    MorvekAnswerHitTest(*this,
                        {plug(aParam0),
                         {plug(aRayPosX), plug(aRayPosY), plug(aRayPosZ)},
                         {plug(aRayDirX), plug(aRayDirY), plug(aRayDirZ)},
                         plug(aBrushNorm)},
                        "MorvekNode2: brushNormal plug is Null or not compound");
}

void MorvekNode2::codeUndo(MorvekCodeCall&) {
    if (getPorjEditMush()) {
        // Stencil editing undoes the warp and never the surface, with or without a stencil.
        if (MKDisplayStencilObj* stencil = MKDisplayStencilObj::Of(this)) stencil->Undo();
        return;
    }
    // The sculpt tool's entry of a texture stroke takes back that stroke's paint and no other's;
    // its entry of another stroke takes back the surface or the colours, in any mode.
    if (UndoingEntry() != 0) {
        if (UndoingTextureEntry()) {
            MorvekUndoTextureStrokeEntry(*this, thisMObject(), UndoingEntry());
            MorvekDropTextureStrokeRecords(*this);
            return;
        }
    } else if (getAffectTexture(true)) {
        if (KMaterialSet* set = GetMtlSet())
            for (int i = 0; i < set->GetMaterialCount(); ++i) {
                KMaterial* material = set->GetMaterial(i);
                KTexture* texture = material ? material->GetTexture(0) : nullptr;
                if (!texture || texture->GetUndoCount() == 0) continue;
                if (texture->Undo()) texture->UpdateDisplayMap(this);
            }
        MorvekDropTextureStrokeRecords(*this);
        return;
    }
    // With the tool put down the textures were written to their files, and the set is gone.
    if (UndoingEntry() == 0 && getAffectTexture(false) && MorvekUndoKeptTextureStroke(*this, thisMObject())) {
        MorvekDropTextureStrokeRecords(*this);
        return;
    }
    bool restored = false;
    if (KMorphDelta* delta = GetMorphDelta()) {
        // The strokes before the one taken back are still what the work area held.
        delta->SetEvaluated(true);
        delta->WorkArea().On(DorvantaSDK::KWorkArea::Event::Edit);
        if (delta->Undo()) {
            restored = true;
            UpdateOctTree();
            if (IsSculpting()) {
                // The undo gives the finer levels back as they were before the stroke where
                // nothing rebuilt them since, or where it kept what they held before the
                // rebuild; rebuilt from the level put back they would not come back exactly.
                if (!delta->UndoneOverKeptDetails()) {
                    delta->UpdateFullRes();
                    delta->CacheFullRes();
                }
                fillSculptCache();
            }
        }
    }
    if (KColorDelta* colors = GetColorDelta()) restored = colors->Undo() || restored;
    if (!restored && getAffectTexture(false)) MGlobal::displayError(kTextureStrokeLost);
    if (KDisplayCache* cache = GetDisplayCache()) {
        cache->Invalidate();
        cache->CalcAll();
    }
    surfaceChanged = true;
}
