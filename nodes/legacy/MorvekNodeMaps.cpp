// The legacy node's small refresh codes: the anim curves of the tracks, the stencil pattern, the
// dynamic masks, the brush preview and the texture display maps. None prints a message; a missing
// collection or object makes them do nothing.
#include "display/core/KDynMask.h"
#include "nodes/common/MorvekMapSteps.h"
#include "nodes/common/MorvekPlugValues.h"
#include "nodes/legacy/MorvekNode.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

void MorvekNode::addMapCodes(CodeOp* table) {
    using namespace MorvekLegacyCode;
    table[eClearTrackCurves] = &MorvekNode::ClearTrackCurves;
    table[eCreateTrackCurves] = &MorvekNode::CreateTrackCurves;
    table[eReloadStencilPattern] = &MorvekNode::ReloadStencilPattern;
    table[eGetNumMasks] = &MorvekNode::GetNumMasks;
    table[eGetMaskName] = &MorvekNode::GetMaskName;
    table[eUpdateDynMask] = &MorvekNode::UpdateDynMask;
    table[eUpdateBrushPreview] = &MorvekNode::UpdateBrushPreview;
    table[eUpdateDisplayMaps] = &MorvekNode::codeUpdateDisplayMaps;
}

void MorvekNode::ClearTrackCurves(MPlugArray&) { clearSubTrackCurves(); }

void MorvekNode::CreateTrackCurves(MPlugArray&) { rekeyActiveSubTrack(); }

void MorvekNode::ReloadStencilPattern(MPlugArray&) { morvekmaps::releaseStencilPattern(*this); }

void MorvekNode::GetNumMasks(MPlugArray&) { plug(aParam0).setValue(GetDynMaskCount()); }

void MorvekNode::GetMaskName(MPlugArray&) {
    // An index outside the list leaves "param2" as it was.
    if (const KDynMask* mask = GetDynMask(morvekplugs::intOf(plug(aParam0))))
        plug(aParam2).setValue(MString(mask->GetName()));
}

void MorvekNode::UpdateDynMask(MPlugArray&) { updateDynMask(); }

void MorvekNode::updateDynMask() { morvekmaps::resetActiveDynMask(*this); }

// Writes the brush preview file, then renders the brush texture (falloff or selected pattern)
// when a texture is being painted.
void MorvekNode::UpdateBrushPreview(MPlugArray&) { PrepareBrushTexture(); }

void MorvekNode::codeUpdateDisplayMaps(MPlugArray&) {
    MKNode::UpdateDisplayMaps();
    SetDisplayChanged(true);
}
