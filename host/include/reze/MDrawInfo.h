#pragma once
// What the view tells a surface shape's UI when it asks for draw requests.
#include <reze/M3dView.h>
#include <reze/MDrawRequest.h>
#include <reze/MMatrix.h>

class MPxSurfaceShapeUI;

class MDrawInfo {
public:
    MDrawInfo() = default;

    // A request already filled with the view, style, status and path of this draw.
    MDrawRequest getPrototype(const MPxSurfaceShapeUI& ui) const { return prototype_; }
    M3dView view() const { return prototype_.view(); }
    M3dView::DisplayStyle displayStyle() const { return prototype_.displayStyle(); }
    M3dView::DisplayStatus displayStatus() const { return prototype_.displayStatus(); }
    // How the view projects world space: the camera's view matrix times its projection (GL
    // order). It changes whenever the view is zoomed, panned or orbited.
    const MMatrix& projectionMatrix() const { return projection_; }
    const MMatrix& inclusiveMatrix() const { return prototype_.worldMatrix(); }
    bool objectDisplayStatus(M3dView::DisplayObjects kind) const {
        return (prototype_.view().objectDisplay() & kind) != 0;
    }

    // Host side only.
    void set(const MDrawRequest& prototype, const MMatrix& projection) {
        prototype_ = prototype;
        projection_ = projection;
    }

private:
    MDrawRequest prototype_;
    MMatrix projection_;
};
