#pragma once
// Base of the object that draws a plug-in surface shape: on every refresh of a view the host asks
// it for draw requests, then calls draw once per request in queue order.
#include <reze/M3dView.h>
#include <reze/MDrawInfo.h>
#include <reze/MDrawRequest.h>
#include <reze/MDrawRequestQueue.h>

class MPxSurfaceShape;
class MSelectInfo;
class MSelectionList;
class MPointArray;

class MPxSurfaceShapeUI {
public:
    MPxSurfaceShapeUI() = default;
    virtual ~MPxSurfaceShapeUI() = default;

    virtual void getDrawRequests(const MDrawInfo& info, bool objectAndActiveOnly, MDrawRequestQueue& queue) {}
    virtual void draw(const MDrawRequest& request, M3dView& view) const {}
    virtual bool select(MSelectInfo& selectInfo, MSelectionList& selectionList, MPointArray& worldSpaceSelectPts) const {
        return false;
    }

    // The shape this UI draws.
    MPxSurfaceShape* surfaceShape() const { return shape_; }

    // Host side only.
    void setSurfaceShape(MPxSurfaceShape* s) { shape_ = s; }

private:
    MPxSurfaceShape* shape_ = nullptr;
};
