// The operations on the node's mesh and painted channels: rebuilding from a new input mesh, the
// base-level sculpt as points, clearing, inverting and filling the channel the brush paints,
// copies between vertex colours and the stencil, the falloff curves, the render hooks, the
// stencil hand-off and the face selection.
#include <reze/MFnPluginData.h>
#include <reze/MFnPointArrayData.h>
#include <reze/MGlobal.h>
#include <reze/MPointArray.h>
#include "core/engine/KMeshObject.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "display/core/KDisplayCache.h"
#include "display/reze/MorvekStencilCallback.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/KPatternCollection.h"
#include "maps/core/KTexture.h"
#include "nodes/common/MorvekDeltaPoints.h"
#include "nodes/common/MorvekFaceSelection.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/common/MorvekMaterialSteps.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "display/reze/MKFalloffCache.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;

namespace {

// Runs `paint` on every texture of every material of the set, then redraws the texture's display
// map for the node.
template <class Paint>
void forEachTexture(KNode* node, KMaterialSet* set, Paint paint) {
    if (!set) return;
    for (int m = 0; m < set->GetMaterialCount(); ++m) {
        KMaterial* material = set->GetMaterial(m);
        if (!material) continue;
        for (int t = 0; t < material->GetTextureCount(); ++t) {
            KTexture* texture = material->GetTexture(t);
            if (!texture) continue;
            paint(*texture);
            texture->UpdateDisplayMap(node);
        }
    }
}

}  // namespace

void MorvekNode2::addMeshCodes(CodeOp* table) {
    table[MorvekCode::eReplaceInputMesh] = &MorvekNode2::ReplaceInputMesh;
    table[MorvekCode::eGetBaseDeltaPoints] = &MorvekNode2::GetBaseDeltaPoints;
    table[MorvekCode::eClearDelta] = &MorvekNode2::ClearDelta;
    table[MorvekCode::eInvertDelta] = &MorvekNode2::InvertDelta;
    table[MorvekCode::eFillDelta] = &MorvekNode2::FillDelta;
    table[MorvekCode::eColorToStencil] = &MorvekNode2::ColorToStencil;
    table[MorvekCode::eStencilToColor] = &MorvekNode2::StencilToColor;
    table[MorvekCode::eUpdateFalloff] = &MorvekNode2::UpdateFalloff;
    table[MorvekCode::eUpdateFalloff2] = &MorvekNode2::UpdateFalloff2;
    table[MorvekCode::ePreRender] = &MorvekNode2::PreRender;
    table[MorvekCode::ePostRender] = &MorvekNode2::PostRender;
    table[MorvekCode::eRefreshStencilCallback] = &MorvekNode2::RefreshStencilCallback;
    table[MorvekCode::eSelectNone] = &MorvekNode2::SelectNone;
    table[MorvekCode::eExpandSelection] = &MorvekNode2::ExpandSelection;
    table[MorvekCode::eReduceSelection] = &MorvekNode2::ReduceSelection;
    table[MorvekCode::eHideSelected] = &MorvekNode2::HideSelected;
    table[MorvekCode::eShowHidden] = &MorvekNode2::ShowHidden;
    table[MorvekCode::eInvertHidden] = &MorvekNode2::InvertHidden;
}

// ------------------------------------------------------------------ the input mesh

void MorvekNode2::ReplaceInputMesh(MorvekCodeCall&) {
    if (!GetMeshObject()) return;
    MObject mesh;
    plug(aParam2).getValue(mesh);
    ReleaseReplacedMesh();
    Init(mesh, true);
    DropDataOfReplacedMesh();
    // The next evaluation reads the new mesh and builds the pose driver again over it.
    m_rebuildInput = true;
}

void MorvekNode2::GetBaseDeltaPoints(MorvekCodeCall&) { MorvekPutBaseDeltaPoints(*this, plug(aParam2)); }

// ------------------------------------------------------------------ the painted channel

void MorvekNode2::channelChanged(MPlugArray& affected, bool refreshSaved) {
    dirtyOutputGeom(affected);
    DisplayDirtyRef() = true;
    if (KDisplayCache* cache = GetDisplayCache()) {
        cache->Invalidate();
        cache->CalcAll();
    }
    if (refreshSaved) refreshBlindData();
}

// Clears (`negate` false) or negates every vector of every level of the sculpt delta; during a
// session the edit is kept as the delta's full-resolution state and the sculpt cache refilled.
static void rewriteGeometry(MorvekNode2& node, bool negate) {
    KMorphDelta* delta = node.GetMorphDelta();
    if (!delta) return;
    // Negated strokes are still what the work area held; a cleared work area holds none.
    delta->SetEvaluated(true);
    const DorvantaSDK::KWorkArea::Event event =
        negate ? DorvantaSDK::KWorkArea::Event::Edit : DorvantaSDK::KWorkArea::Event::Fill;
    delta->WorkArea().On(event);
    if (KSubdivMesh* mesh = delta->GetDeltaMesh()) {
        if (negate) mesh->NegateAllLevels();
        else mesh->ZeroAllLevels();
    }
    // A multi-mesh session works on the composite, which the session's end hands back: the edit
    // goes there as well, to every mesh of the sculpt.
    if (KSubdivMeshComp* composite = delta->GetMeshComp()) {
        if (negate) composite->NegateAllLevels();
        else composite->ZeroAllLevels();
        // Each follower takes its share at once, as the clear or the negate made it: the next
        // hand-back would take the change for strokes of the session's.
        node.distributeFollowerDeltas(event);
    }
    node.UpdateOctTreeRebuild();
    if (node.IsSculpting()) {
        delta->CacheFullRes();
        node.fillSculptCache();
    }
}

void MorvekNode2::ClearDelta(MorvekCodeCall& call) {
    KColorDelta* colors = GetColorDelta();
    const long long entry = TakeStrokeEntry();
    if (getAffectGeometry()) {
        MorvekKeepBeforePaintEdit(*this, entry, false, false, "the clear");
        MorvekKeepWorkBeforeClear(thisMObject(), "MorvekNode2: ");
        rewriteGeometry(*this, false);
    } else if (getAffectStencil() && colors) {
        MorvekKeepBeforePaintEdit(*this, entry, true, false, "the clear");
        colors->ClearStencil();
    } else if (getAffectVertColor()) {
        MorvekKeepBeforePaintEdit(*this, entry, true, false, "the clear");
        if (colors) colors->ClearColors();
    } else if (getAffectTexture(false)) {
        MorvekKeepBeforePaintEdit(*this, entry, false, true, "the clear");
        const KPoint3 c = getVertexPaintColor();
        forEachTexture(this, GetMtlSet(), [&](KTexture& t) { t.Fill(c); });
    } else {
        MorvekKeepBeforePaintEdit(*this, entry, false, false, "the clear", getAffectTexStencil(false));
        if (getAffectTexStencil(false)) forEachTexture(this, GetMtlSet(), [](KTexture& t) { t.ClearStencil(); });
    }
    channelChanged(call.affected, true);
}

void MorvekNode2::InvertDelta(MorvekCodeCall& call) {
    KColorDelta* colors = GetColorDelta();
    // With the geometry on, the entry that keeps the work area is the invert's one entry, and it
    // keeps the painted channels inverted beside the geometry as the tool's own entry does.
    if (getAffectGeometry()) MorvekKeepWorkBeforeEdit(thisMObject());
    const long long entry = TakeStrokeEntry();
    const bool painted = (getAffectStencil() && colors) || getAffectVertColor();
    const bool texture = !getAffectVertColor() && getAffectTexture(false);
    const bool textureStencils = !getAffectVertColor() && !texture && getAffectTexStencil(false);
    if (!getAffectGeometry() || painted || texture || textureStencils)
        MorvekKeepBeforePaintEdit(*this, entry, painted, texture, "the invert", textureStencils);
    if (getAffectGeometry()) rewriteGeometry(*this, true);
    if (getAffectStencil() && colors) colors->InvertStencil();
    if (getAffectVertColor()) {
        if (colors) colors->InvertColors();
    } else if (getAffectTexture(false)) {
        forEachTexture(this, GetMtlSet(), [](KTexture& t) { t.Invert(); });
    } else if (getAffectTexStencil(false)) {
        forEachTexture(this, GetMtlSet(), [](KTexture& t) { t.InvertStencil(); });
    }
    channelChanged(call.affected, true);
}

void MorvekNode2::FillDelta(MorvekCodeCall& call) {
    const KPoint3 c = getVertexPaintColor();
    KColorDelta* colors = GetColorDelta();
    MorvekKeepBeforePaintEdit(*this, TakeStrokeEntry(), colors && (getAffectStencil() || getAffectVertColor()), false,
                              "the fill");
    if (getAffectStencil() && colors) colors->FillStencil((c.x + c.y + c.z) / 3.0f);
    if (getAffectVertColor() && colors) colors->FillColors(c);
    channelChanged(call.affected, true);
}

void MorvekNode2::ColorToStencil(MorvekCodeCall& call) {
    KColorDelta* colors = GetColorDelta();
    MorvekKeepBeforePaintEdit(*this, TakeStrokeEntry(), colors != nullptr, false, "the copy");
    if (colors) colors->StencilFromColors();
    channelChanged(call.affected, true);
}

void MorvekNode2::StencilToColor(MorvekCodeCall& call) {
    KColorDelta* colors = GetColorDelta();
    MorvekKeepBeforePaintEdit(*this, TakeStrokeEntry(), colors != nullptr, false, "the copy");
    if (colors) colors->ColorsFromStencil();
    channelChanged(call.affected, false);
}

// ------------------------------------------------------------------ falloff curves

void MorvekNode2::UpdateFalloff(MorvekCodeCall&) { MKFalloffCache::Refresh(FalloffRef(), plug(aFalloff)); }

void MorvekNode2::UpdateFalloff2(MorvekCodeCall&) { MKFalloffCache::Refresh(Falloff2Ref(), plug(aFalloff2)); }

// ------------------------------------------------------------------ render hooks

void MorvekNode2::PreRender(MorvekCodeCall& call) {
    MGlobal::executeCommand("setToolTo selectSuperContext", false, false);
    SetStencilProjection(nullptr);
    if (KPatternCollection* patterns = GetPatternCollection()) patterns->Select(-1);
    if (getPoseAnimOn() && HasPoseDeltas()) {
        EvalTimeRef() += 10.0;
        m_rebuildInput = true;
    }
    dirtyOutputGeom(call.affected);
}

void MorvekNode2::PostRender(MorvekCodeCall& call) {
    m_rebuildInput = true;
    EvalLevelRef() = -2;
    dirtyOutputGeom(call.affected);
}

void MorvekNode2::RefreshStencilCallback(MorvekCodeCall&) {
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

// ------------------------------------------------------------------ selection

void MorvekNode2::selectionChanged() {
    if (KDisplayCache* cache = GetDisplayCache()) cache->Invalidate();
    DisplayDirtyRef() = true;
}

void MorvekNode2::SelectNone(MorvekCodeCall&) {
    KMeshObject* object = GetMeshObject();
    if (!object || !object->HasSelection()) return;
    object->ClearSelection();
    selectionChanged();
}

void MorvekNode2::ExpandSelection(MorvekCodeCall&) { growFaceSelection(); }

void MorvekNode2::ReduceSelection(MorvekCodeCall&) { shrinkFaceSelection(); }

// ---------------------------------------------------------------- hidden faces
// The sculpt object's masked faces are the hidden ones; the octrees leave them out, so every
// change rebuilds them before the display follows.

void MorvekNode2::HideSelected(MorvekCodeCall&) {
    if (MorvekHideSelectedFaces(*this)) selectionChanged();
}

void MorvekNode2::ShowHidden(MorvekCodeCall&) {
    if (MorvekShowHiddenFaces(*this)) selectionChanged();
}

void MorvekNode2::InvertHidden(MorvekCodeCall&) {
    if (MorvekInvertHiddenFaces(*this)) selectionChanged();
}
