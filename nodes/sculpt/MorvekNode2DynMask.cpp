// A new sculpt session renders the active dynamic mask again: a rendered mask belongs to the view
// and the mesh of the session it was rendered in.
#include <reze/M3dView.h>
#include "display/core/KDynMask.h"
#include "nodes/sculpt/MorvekNode2.h"

void MorvekNode2::resetActiveDynMask() {
    if (!getDynMasksOn()) return;
    const int active = getDynMaskActive();
    DorvantaSDK::KDynMask* mask = GetDynMask(active);
    if (!mask) return;
    mask->Invalidate();
    DisplayChangedRef() = true;
    mask->StoredMatrix(0).SetIdentity();
    mask->StoredMatrix(1).SetIdentity();
    MStatus st;
    M3dView view = M3dView::active3dView(&st);
    if (st) view.refresh(true, true);
}
