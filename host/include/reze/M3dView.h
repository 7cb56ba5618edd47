#pragma once
// A 3D view of the host: an OpenGL port looking through a camera.
//
// Port coordinates have their origin at the bottom-left pixel, x to the right, y upwards.
#include <reze/MMatrix.h>
#include <reze/MPoint.h>
#include <reze/MStatus.h>
#include <reze/MString.h>
#include <reze/MVector.h>

class QWidget;
class MDagPath;
class MImage;

class M3dView {
public:
    enum DisplayStyle { kBoundingBox = 0, kFlatShaded, kGouraudShaded, kWireFrame, kPoints };
    enum DisplayStatus { kActive = 0, kLive, kDormant, kInvisible, kHilite, kTemplate, kActiveTemplate,
                         kActiveComponent, kLead, kIntermediateObject, kActiveAffected, kNoStatus };
    // Bits of the object display mask: which kinds of objects the view draws.
    enum DisplayObjects : unsigned int {
        kDisplayNothing = 0,
        kDisplayNurbsCurves = 0x1,
        kDisplayNurbsSurfaces = 0x2,
        kDisplayMeshes = 0x4,
        kDisplayPlanes = 0x8,
        kDisplayLights = 0x10,
        kDisplayCameras = 0x20,
        kDisplayJoints = 0x40,
        kDisplayIkHandles = 0x80,
        kDisplayDeformers = 0x100,
        kDisplayDynamics = 0x200,
        kDisplayLocators = 0x400,
        kDisplayDimensions = 0x800,
        kDisplaySelectHandles = 0x1000,
        kDisplayPivots = 0x2000,
        kDisplayTextures = 0x4000,
        kDisplayGrid = 0x8000,
        kDisplayPluginShapes = 0x10000,
        kDisplayEverything = 0xffffffffu
    };
    enum TextPosition { kLeft = 0, kCenter, kRight };

    M3dView() = default;

    static M3dView active3dView(MStatus* st = nullptr);
    static unsigned int numberOf3dViews();
    static MStatus get3dView(unsigned int index, M3dView& view);

    bool isValid() const;
    int portWidth(MStatus* st = nullptr) const;
    int portHeight(MStatus* st = nullptr) const;
    MStatus viewport(unsigned int& x, unsigned int& y, unsigned int& width, unsigned int& height) const;

    // Makes the view's GL context current with the camera's matrices loaded; endGL ends it.
    MStatus beginGL();
    MStatus endGL();
    // Redraws this view, or every view when 'all' is set. Views are drawn at once; 'force' is
    // accepted for callers that ask for a redraw whatever changed.
    MStatus refresh(bool all = false, bool force = false);

    // Port position of a world point; false when it lies behind the camera.
    bool worldToView(const MPoint& world, short& x, short& y, MStatus* st = nullptr) const;
    bool worldToView(const MPoint& world, int& x, int& y, MStatus* st = nullptr) const;
    // The ray under a port position: its near and far points, or a start point and direction.
    MStatus viewToWorld(short x, short y, MPoint& nearPt, MPoint& farPt) const;
    MStatus viewToWorld(short x, short y, MPoint& source, MVector& direction) const;

    MStatus projectionMatrix(MMatrix& m) const;
    MStatus modelViewMatrix(MMatrix& m) const;

    // The camera the view looks through.
    MStatus getCamera(MDagPath& camera);
    MStatus setCamera(const MDagPath& camera);
    // Name of the camera's transform ("persp" for the default view).
    MString cameraName(MStatus* st = nullptr) const;

    unsigned int objectDisplay(MStatus* st = nullptr) const;
    MStatus setObjectDisplay(unsigned int mask);
    DisplayStyle displayStyle(MStatus* st = nullptr) const;
    MStatus setDisplayStyle(DisplayStyle style);

    // Reads the colour buffer as 8-bit RGBA (row 0 at the bottom) and the depth buffer in [0, 1].
    MStatus readColorBuffer(unsigned char* rgba, unsigned int size) const;
    MStatus readDepthBuffer(float* depth, unsigned int size) const;
    // The colour buffer as an 8-bit RGBA picture of the port's size (row 0 at the bottom).
    MStatus readColorBuffer(MImage& image, bool readRGBA = true) const;

    // The Qt widget of the view.
    QWidget* widget(MStatus* st = nullptr) const;

    bool operator==(const M3dView& o) const { return index_ == o.index_; }
    bool operator!=(const M3dView& o) const { return index_ != o.index_; }

    // Host side only.
    int index() const { return index_; }
    explicit M3dView(int index) : index_(index) {}

private:
    int index_ = -1;
};
