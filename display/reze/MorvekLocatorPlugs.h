#pragma once
// What the stencil and reference-image locators share: their six hidden attributes, the frame
// they float in front of the camera (taken from their camera plugs), the camera matrices kept in
// those plugs, and reading the engine from the hand-off value on "callback". Main thread only.
#include <reze/MBoundingBox.h>
#include <reze/MMatrix.h>
#include <reze/MObject.h>
#include <reze/MStatus.h>
#include <reze/MTypeId.h>
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {
class KNode;
}
class glslStencilTexProgram;

struct MorvekLocatorAttrs {
    MObject command;       // "cm": the tool's command number
    MObject execute;       // "ex": written to run the command
    MObject callback;      // "cbk": the sculpt node's hand-off value
    MObject camposition;   // "cpos": the frame's centre in camera space
    MObject camToWorld;    // "c2w": the view camera's camera-to-world matrix
    MObject worldToCam;    // "w2c": its inverse

    // Creates the six attributes (hidden, not storable; the numeric and matrix ones not keyable)
    // and adds them in this order, each failure reported with the locator class's own text
    // ("<owner>: can not add command attribute\n" ...); carries on after a failure.
    void create(const MTypeId& callbackType, const char* owner);
};

namespace MorvekLocatorFrame {

// The frame's axis, right and up directions, and its centre, in world space: the camera's -z, x
// and y axes and the point "camposition", taken through "camToWorld" of the locator node.
DorvantaSDK::KPoint3 Direction(const MObject& locator, const MorvekLocatorAttrs& a, double x, double y, double z);
DorvantaSDK::KPoint3 Centre(const MObject& locator, const MorvekLocatorAttrs& a);
// The matrix on a matrix plug (the identity when it cannot be read).
MMatrix ReadMatrix(const MObject& locator, const MObject& attribute);
// The active view's camera matrices into "camToWorld" and "worldToCam"; false (with the warning)
// when there is no camera, the plugs then left as they were.
bool TakeViewCamera(const MObject& locator, const MorvekLocatorAttrs& a, const char* warning);
// The visibility plug of the locator set on or off.
void SetVisible(const MObject& locator, bool on);
// The engine on a connected "callback" holding a value of `type`; `owner` heads the two errors
// (another data type, no value). False when nothing was read, the node then left as it was.
bool FetchEngine(const MObject& locator, const MorvekLocatorAttrs& a, const MTypeId& type, const char* owner,
                 DorvantaSDK::KNode*& node);
// The fixed bounds of both locators, (-100000, -100000, -100000) to (100000, 100000, 100000), so
// that the host never culls them.
MBoundingBox Bounds();
// The GL capabilities reported and the entry points looked up, when that has not run yet.
void LoadGLEntryPoints();

}  // namespace MorvekLocatorFrame

// The textured-quad program of one locator type, built on first use with the GL context current.
class MorvekLocatorProgram {
public:
    // The program, built now when the entry points are all there and it is not built yet.
    glslStencilTexProgram& Get();
    void Release();
    // Drops the program without a GL call (see glslGenericProgram::Forget); the next Get builds
    // a new one.
    void Forget();

private:
    glslStencilTexProgram* m_program = nullptr;
};
