// Session steps that hand over to the node's material, dynamic-mask, parts-highlight and stencil
// operations.
#include "core/engine/KMeshObject.h"
#include "maps/core/KMaterialSet.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/binding/MKMeshObject.h"

// The painted textures are shown from a fresh material set over the node's shading.
void MorvekNode2::prepareMaterials() {
    delete GetMaterialSet();
    *MtlSetRef() = nullptr;
    if (auto* object = static_cast<MKMeshObject*>(meshObject)) object->UpdateMtlIds(thisMObject());
}

void MorvekNode2::resetDynMaskAtStart() {}
void MorvekNode2::refreshPartsHighlight() {}
void MorvekNode2::saveTexturesAtEnd() {}
void MorvekNode2::beginStencilDrag(const MPoint&, const MPoint&, const MPoint&) {}
void MorvekNode2::endStencilDrag() {}
