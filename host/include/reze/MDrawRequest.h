#pragma once
// One thing a surface shape's UI asks the view to draw: a token that the UI's draw reads back,
// a display style and status, and the view and path it is drawn for.
#include <reze/M3dView.h>
#include <reze/MMatrix.h>

class MDrawRequest {
public:
    MDrawRequest() = default;

    int token() const { return token_; }
    void setToken(int t) { token_ = t; }
    M3dView::DisplayStyle displayStyle() const { return style_; }
    void setDisplayStyle(M3dView::DisplayStyle s) { style_ = s; }
    M3dView::DisplayStatus displayStatus() const { return status_; }
    void setDisplayStatus(M3dView::DisplayStatus s) { status_ = s; }
    M3dView view() const { return view_; }
    void setView(const M3dView& v) { view_ = v; }
    // The shape's world matrix (object to world).
    const MMatrix& worldMatrix() const { return world_; }
    void setWorldMatrix(const MMatrix& m) { world_ = m; }
    // Index of the shape's DAG path among the host's draw paths (host side).
    int pathIndex() const { return path_; }
    void setPathIndex(int i) { path_ = i; }

private:
    int token_ = 0;
    M3dView::DisplayStyle style_ = M3dView::kGouraudShaded;
    M3dView::DisplayStatus status_ = M3dView::kDormant;
    M3dView view_;
    MMatrix world_;
    int path_ = -1;
};
