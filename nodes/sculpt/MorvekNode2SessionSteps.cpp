// Session steps that hand over to the node's material, dynamic-mask, parts-highlight and stencil
// operations.
#include "core/engine/KMeshObject.h"
#include "display/reze/MKDisplayStencilObj.h"
#include "maps/reze/MKMaterialSet.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/binding/MKMeshObject.h"

using DorvantaSDK::KPoint3;

namespace {
KPoint3 toPoint(const MPoint& p) { return KPoint3(float(p.x), float(p.y), float(p.z)); }
}  // namespace

// The painted textures are shown from a fresh material set over the node's shading.
void MorvekNode2::prepareMaterials() {
    dropMtlSet();
    storeNewMtlSet();
}

void MorvekNode2::resetDynMaskAtStart() { resetActiveDynMask(); }
void MorvekNode2::refreshPartsHighlight() { updatePartsHiglight(); }

void MorvekNode2::partsHighlightFromPlug() {
    if (plugBool(MorvekAttr::aHiActiveParts))
        updatePartsHiglight();
    else
        hidePartsHighlight();
}

// With stencil editing on, the brush drags the stencil's warp instead of starting a stroke.
void MorvekNode2::beginStencilDrag(const MPoint& start, const MPoint& plus, const MPoint& minus) {
    if (MKDisplayStencilObj* stencil = MKDisplayStencilObj::Of(this))
        stencil->WarpBegin(toPoint(start), toPoint(plus), toPoint(minus));
}

void MorvekNode2::endStencilDrag() {
    if (MKDisplayStencilObj* stencil = MKDisplayStencilObj::Of(this)) stencil->WarpEnd();
}
