#pragma once
// The locator node "morvekRefImage": shows the visible reference image of a sculpt node as a
// textured frame in front of the camera. The twin of the stencil locator (same attributes, frame
// and bounds); the locator is itself the display object, gets the node's engine from the hand-off
// value on "callback" and rebuilds its texture on the tool's command 2. Main thread only; drawing
// needs the host's GL context.
#include <reze/MPxLocatorNode.h>
#include <reze/MString.h>
#include <reze/MTypeId.h>
#include "display/reze/MKDisplayRefImageObj.h"
#include "display/reze/MorvekLocatorPlugs.h"

class glslStencilTexProgram;

class MorvekRefImageLocator : public MPxLocatorNode, public MKDisplayRefImageObj {
public:
    MorvekRefImageLocator();
    ~MorvekRefImageLocator() override;

    static void* creator();
    // Looks the GL entry points up when that has not run, then adds the six attributes; always
    // succeeds (failures are reported).
    static MStatus initialize();
    static const MTypeId id;
    static const MString typeName;
    static MorvekLocatorAttrs attrs;

    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override;
    void draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style,
              M3dView::DisplayStatus status) override;
    bool isBounded() const override { return true; }
    MBoundingBox boundingBox() const override;
    bool isTransparent() const override { return true; }

    // The engine of the value on "callback" becomes the display object's node.
    void fetchCallback();

    DorvantaSDK::KPoint3 GetAxis() override;
    DorvantaSDK::KPoint3 GetRight() override;
    DorvantaSDK::KPoint3 GetUp() override;
    DorvantaSDK::KPoint3 GetCenter() override;
    void Show() override;
    void Hide() override;

    // The program the reference-image locators draw with (not the stencil locators'), built on
    // first use.
    static glslStencilTexProgram& Program();
    static void ReleaseProgram();
    static void ForgetProgram();

    enum Command { kUpdateTexture = 2 };
};
