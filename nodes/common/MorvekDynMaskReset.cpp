// The active dynamic mask rendered anew.
#include "nodes/common/MorvekDynMaskReset.h"

#include <reze/M3dView.h>
#include "core/engine/KNode.h"
#include "display/core/KDynMask.h"

void MorvekResetActiveDynMask(DorvantaSDK::KNode& node) {
    if (!node.getDynMasksOn()) return;
    DorvantaSDK::KDynMask* mask = node.GetDynMask(node.getDynMaskActive());
    // Dynamic masks can be on with no active mask; then neither the display flag nor the views are
    // touched.
    if (!mask) return;
    mask->Invalidate();
    node.DisplayChangedRef() = true;
    mask->StoredMatrix(0).SetIdentity();
    mask->StoredMatrix(1).SetIdentity();
    MStatus st;
    M3dView view = M3dView::active3dView(&st);
    // Comes last so the forced redraw meets the invalidated mask and reset matrices.
    if (st) view.refresh(true, true);
}
