#pragma once
// The locator node "morvekStencil": shows the brush stencil in the views as a textured frame in
// front of the camera and ties it to a sculpt node. The locator is itself the stencil: it gets the
// node's engine from a hand-off value on "callback", registers its projection with that engine,
// keeps the view camera's matrices in its plugs (the frame is placed in camera space by
// "camposition") and runs the small commands the sculpt tool sends through "command" and
// "execute". Main thread only; drawing needs the host's GL context.
#include <reze/MPxLocatorNode.h>
#include <reze/MString.h>
#include <reze/MTypeId.h>
#include "display/reze/MKDisplayStencilObj.h"
#include "display/reze/MorvekLocatorPlugs.h"

class glslStencilTexProgram;

class MorvekStencilLocator : public MPxLocatorNode, public MKDisplayStencilObj {
public:
    MorvekStencilLocator();
    ~MorvekStencilLocator() override;

    static void* creator();
    // Looks the GL entry points up when that has not run, then adds the six attributes; always
    // succeeds (failures are reported).
    static MStatus initialize();
    static const MTypeId id;
    static const MString typeName;
    static MorvekLocatorAttrs attrs;

    // The tool's commands on "execute"; the projection forgotten when the stencil or the camera
    // moves; a new value on "callback" read.
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override;
    void draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style,
              M3dView::DisplayStatus status) override;
    bool isBounded() const override { return true; }
    MBoundingBox boundingBox() const override;
    bool isTransparent() const override { return true; }

    // The engine of the value on "callback" becomes the stencil's node and gets its projection.
    void fetchCallback();

    // The frame in front of the view camera.
    DorvantaSDK::KPoint3 GetAxis() override;
    DorvantaSDK::KPoint3 GetRight() override;
    DorvantaSDK::KPoint3 GetUp() override;
    DorvantaSDK::KPoint3 GetCenter() override;
    void Show() override;
    void Hide() override;

    // The program all stencil locators draw with, built on first use; released with the GL
    // resources of the plug-in.
    static glslStencilTexProgram& Program();
    static void ReleaseProgram();
    static void ForgetProgram();

    // The commands of "command".
    enum Command { kUpdateTextures = 2, kProjectAll = 3, kCameraMoved = 4 };

private:
    // The camera matrix last taken from "camToWorld".
    MMatrix m_camera;
};
