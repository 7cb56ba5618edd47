// The legacy node's input replacement, its delta points and the edits of whole paint layers
// (clear, invert, fill, stencil from colours and back) on the channels the affect switches select.
#include <reze/MGlobal.h>
#include <reze/MObject.h>
#include "core/engine/KMeshObject.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "display/core/KDisplayCache.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/KTexture.h"
#include "nodes/common/MorvekDeltaPoints.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/legacy/MorvekNode.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

namespace {

// Runs `edit` on every texture of every material of the node's material set with the texture's
// two GPU switches off, so that the edit reaches the texels held in memory, then redraws the
// texture's display map and puts the switches back.
template <class Edit>
void editTextures(KNode& node, Edit edit) {
    KMaterialSet* set = node.GetMtlSet();
    if (!set) return;
    for (int m = 0; m < set->GetMaterialCount(); ++m) {
        KMaterial* material = set->GetMaterial(m);
        if (!material) continue;
        for (int t = 0; t < material->GetTextureCount(); ++t) {
            KTexture* texture = material->GetTexture(t);
            if (!texture) continue;
            const bool colorOnGpu = texture->IsColorOnGpu(), stencilOnGpu = texture->IsStencilOnGpu();
            texture->SetColorOnGpu(false);
            texture->SetStencilOnGpu(false);
            edit(*texture);
            texture->UpdateDisplayMap(&node);
            texture->SetColorOnGpu(colorOnGpu);
            texture->SetStencilOnGpu(stencilOnGpu);
        }
    }
}

// Zeroes (`negate` false) or negates every vector of the sculpt delta, base and levels, then
// rebuilds the active level's octree and, in a session, the sculpt cache.
void rewriteGeometry(MorvekNode& node, bool negate) {
    KSubdivMesh* mesh = node.GetDeltaMesh();
    if (!mesh) return;
    // Negated strokes are still what the work area held; a cleared work area holds none, and
    // strokes no target held go into an undo entry first.
    if (!negate) MorvekKeepWorkBeforeClear(node.thisMObject(), "MorvekNode: ");
    const KWorkArea::Event event = negate ? KWorkArea::Event::Edit : KWorkArea::Event::Fill;
    node.GetMorphDelta()->WorkArea().On(event);
    if (negate) mesh->NegateAllLevels();
    else mesh->ZeroAllLevels();
    // A multi-mesh session works on the composite, which the session's end hands back: the edit
    // goes there as well, to every mesh of the sculpt.
    if (KSubdivMeshComp* composite = node.GetMorphDelta() ? node.GetMorphDelta()->GetMeshComp() : nullptr) {
        if (negate) composite->NegateAllLevels();
        else composite->ZeroAllLevels();
        // Each follower takes its share at once, as the clear or the negate made it: the next
        // hand-back would take the change for strokes of the session's.
        node.splitCompositionQuiet(event);
    }
    node.UpdateOctTreeRebuild();
    if (node.IsSculpting()) node.fillSculptCache();
}

}  // namespace

void MorvekNode::addMeshEditCodes(CodeOp* table) {
    table[MorvekLegacyCode::eReplaceInputMesh] = &MorvekNode::ReplaceInputMesh;
    table[MorvekLegacyCode::eGetDeltaPoints] = &MorvekNode::GetDeltaPoints;
    table[MorvekLegacyCode::eClearLayer] = &MorvekNode::ClearLayer;
    table[MorvekLegacyCode::eInvertLayer] = &MorvekNode::InvertLayer;
    table[MorvekLegacyCode::eFillLayer] = &MorvekNode::FillLayer;
    table[MorvekLegacyCode::eStencilFromColors] = &MorvekNode::StencilFromColors;
    table[MorvekLegacyCode::eColorsFromStencil] = &MorvekNode::ColorsFromStencil;
}

// The node keeps its targets, tracks, groups and settings; the engine data is built again over the
// new mesh. What refers to the old sculpt object and deltas goes first. Something that is not a
// mesh is refused before anything is dropped.
void MorvekNode::ReplaceInputMesh(MPlugArray&) {
    MObject mesh;
    plug(aParam2).getValue(mesh);
    if (mesh.isNull() || !(mesh.hasFn(MFn::kMeshData) || mesh.hasFn(MFn::kMesh))) {
        MGlobal::displayError("MorvekNode: can not replace the input mesh: no mesh data.");
        return;
    }
    ReleaseReplacedMesh();
    Init(mesh, true);
}

void MorvekNode::GetDeltaPoints(MPlugArray&) { MorvekPutBaseDeltaPoints(*this, plug(aParam2)); }

void MorvekNode::layerEdited(MPlugArray& affected, bool store) {
    dirtyOutputGeom(affected);
    SetDisplayChanged(true);
    if (KDisplayCache* cache = GetDisplayCache()) {
        cache->Invalidate();
        cache->CalcAll();
    }
    if (store) storeBlindData();
}

// Only the first selected channel is cleared.
void MorvekNode::ClearLayer(MPlugArray& affected) {
    KColorDelta* colors = GetColorDelta();
    if (getAffectGeometry()) {
        rewriteGeometry(*this, false);
    } else if (getAffectStencil() && colors) {
        colors->ClearStencil();
    } else if (getAffectVertColor()) {
        if (colors) colors->ClearColors();
    } else if (getAffectTexture(false)) {
        // A cleared texture takes the paint colour, not black.
        const KPoint3 c = getVertexPaintColor();
        editTextures(*this, [&](KTexture& t) { t.Fill(c); });
    } else if (getAffectTexStencil(false)) {
        editTextures(*this, [](KTexture& t) { t.ClearStencil(); });
    }
    layerEdited(affected, true);
}

// Geometry and stencil are inverted independently; of the colour channels only the first selected.
void MorvekNode::InvertLayer(MPlugArray& affected) {
    KColorDelta* colors = GetColorDelta();
    if (getAffectGeometry()) rewriteGeometry(*this, true);
    if (getAffectStencil() && colors) colors->InvertStencil();
    if (getAffectVertColor()) {
        if (colors) colors->InvertColors();
    } else if (getAffectTexture(false)) {
        editTextures(*this, [](KTexture& t) { t.Invert(); });
    } else if (getAffectTexStencil(false)) {
        editTextures(*this, [](KTexture& t) { t.InvertStencil(); });
    }
    layerEdited(affected, true);
}

void MorvekNode::FillLayer(MPlugArray& affected) {
    const KPoint3 c = getVertexPaintColor();
    KColorDelta* colors = GetColorDelta();
    if (getAffectStencil() && colors) colors->FillStencil((c.x + c.y + c.z) / 3.0f);
    if (getAffectVertColor() && colors) colors->FillColors(c);
    layerEdited(affected, true);
}

void MorvekNode::StencilFromColors(MPlugArray& affected) {
    if (KColorDelta* colors = GetColorDelta()) colors->StencilFromColors();
    layerEdited(affected, true);
}

// The colours taken from the stencil are not stored: the stencil they come from is.
void MorvekNode::ColorsFromStencil(MPlugArray& affected) {
    if (KColorDelta* colors = GetColorDelta()) colors->ColorsFromStencil();
    layerEdited(affected, false);
}
