// The sculpt tool's manipulation modes (drags that resize the tool or move, rotate, resize and fade
// the projected pattern instead of stroking), the upkeep of the cursor's shape and world radius,
// and the requests that make the node rebuild its brush image and its texture display maps.
#include <reze/M3dView.h>
#include <reze/MFnTransform.h>
#include <reze/MGlobal.h>
#include <reze/MPoint.h>
#include "core/foundation/KWhole.h"
#include "nodes/common/MorvekCursorState.h"
#include "tools/MorvekToolContext.h"

namespace Code = MorvekToolCode;

void MorvekToolContext::setResizeTool(bool on) {
    resizeTool = on;
    MPlug visible = shapePlug(cursorLocator, "visibility2");
    if (!visible.isNull()) visible.setValue(on);
}

void MorvekToolContext::setTrackStencil(bool on) {
    trackStencil = on;
    rotateStencil = resizeStencil = reopacStencil = false;
}

void MorvekToolContext::setRotateStencil(bool on) {
    rotateStencil = on;
    trackStencil = resizeStencil = reopacStencil = false;
}

void MorvekToolContext::setResizeStencil(bool on) {
    resizeStencil = on;
    trackStencil = rotateStencil = reopacStencil = false;
}

void MorvekToolContext::setReopacStencil(bool on) {
    reopacStencil = on;
    trackStencil = rotateStencil = resizeStencil = false;
}

void MorvekToolContext::setCursorShape(int shape) {
    MPlug p = shapePlug(cursorLocator, "brushShape");
    if (!p.isNull()) p.setValue(shape);
}

void MorvekToolContext::updateCursorRadius() {
    const float s = getToolSize();
    M3dView view = M3dView::active3dView();
    // Held to the rays' range: the size may be anything a user typed.
    const short o = DorvantaSDK::SaturatedWhole<short>(view.portWidth() * static_cast<double>(s));
    // The two rays through the bottom-left corner and the pixel o above it, cut at the cursor's
    // distance: the tool size is the radius as a fraction of the view's width.
    MPoint P0, P1;
    MVector D0, D1;
    view.viewToWorld(0, 0, P0, D0);
    view.viewToWorld(0, o, P1, D1);
    if (cursorLocator.isNull()) return;
    const MVector C = MFnTransform(cursorLocator).getTranslation(MSpace::kWorld);
    const double L = (P0 - MPoint(C)).length();
    const MPoint A = P0 + D0 * L, B = P1 + D1 * L;
    MorvekCursorState::radius() = float((B - A).length());
}

void MorvekToolContext::updateBrushImage() {
    syncFalloff2Ramp();
    if (node.isNull()) return;
    send(Code::eUpdateBrushImage, "execute0", 133333, "MorvekToolContext: can not find command plug\n",
         "MorvekToolContext: can not find0 exe plug\n");
}

void MorvekToolContext::updateDisplayMaps() {
    send(Code::eUpdateDisplayMaps, "execute0", 1334333, nullptr, nullptr);
}

