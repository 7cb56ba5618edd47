#pragma once
// A camera as the views look through it: eye, axes, lens and clipping.
//
// Matrices are row-vector matrices (p' = p * M) whose memory order is the order OpenGL loads
// (translation at elements 12 to 14), so they go to glLoadMatrixd as they are.
#include <string>
#include <reze/MDagPath.h>
#include <reze/MMatrix.h>
#include <reze/MPoint.h>
#include <reze/MVector.h>

namespace reze {

struct Camera {
    std::string name;          // the camera's transform ("persp", "top", ...)
    MPoint eye{0, 0, 0};
    MVector view{0, 0, -1};    // unit, world space
    MVector up{0, 1, 0};       // unit, perpendicular to view
    double centerOfInterest = 5.0;
    bool orthographic = false;
    double orthoWidth = 30.0;
    double focalLength = 35.0;             // millimetres
    double horizontalAperture = 1.41732;   // inches
    double verticalAperture = 0.94488;
    double nearClip = 0.1, farClip = 10000.0;
    // The camera shape in the scene, when there is one: its transform and attributes win.
    MDagPath shape;

    // Takes the placement and lens from the camera shape; false when there is none (any more).
    // Reads the scene again only after it may have changed.
    bool sync();

    MVector right() const;
    MPoint centerOfInterestPoint() const { return eye + view * centerOfInterest; }
    // Points the camera from 'from' at 'to', keeping 'worldUp' as close to up as it can.
    void lookAt(const MPoint& from, const MPoint& to, const MVector& worldUp);

    // Horizontal field of view of the lens, radians.
    double horizontalFieldOfView() const;
    // Fields of view that a port of w x h pixels shows (the horizontal one is the lens's).
    void portFieldOfView(int w, int h, double& hfov, double& vfov) const;
    // Extent of the view at the near plane (half the ortho width for orthographic cameras).
    void viewingFrustum(double aspect, double& left, double& right, double& bottom, double& top) const;

    // Distance along the view of a window depth in [0, 1] (as the depth buffer holds it).
    double eyeDistance(double windowDepth) const;

    // Navigation, as a person moves the camera in a view. Tumbling turns about the centre of
    // interest, yaw about the world's up axis and pitch about the camera's right axis (radians),
    // and never tips the camera over the pole. Tracking slides the camera and its centre of
    // interest in the view plane (world units); dollying moves it towards the centre of interest
    // (orthographic cameras narrow their view instead). Framing puts a sphere in the middle of
    // the view, filling it.
    void tumble(double yaw, double pitch);
    void track(double right, double up);
    void dolly(double distance);
    void frame(const MPoint& centre, double radius, double aspect);

    MMatrix worldToCamera() const;
    MMatrix cameraToWorld() const;
    MMatrix projection(int w, int h) const;

private:
    // Everything the matrices are made of (the numbers compared bit for bit).
    struct Placement {
        double values[15] = {};
        int w = 0, h = 0;
        bool orthographic = false;
        bool operator==(const Placement& o) const;
    };
    struct CachedMatrix {
        bool set = false;
        Placement key;
        MMatrix matrix;
    };
    Placement placement(int w, int h) const;
    MMatrix makeWorldToCamera() const;
    MMatrix makeProjection(int w, int h) const;

    // What the last successful sync read, and when.
    bool synced_ = false;
    unsigned long syncedRevision_ = 0;
    MDagPath syncedShape_;
    mutable CachedMatrix cachedView_, cachedProjection_;
};

// Window position of a world point (origin bottom-left, pixels); false behind the eye.
bool projectToWindow(const MMatrix& modelView, const MMatrix& projection, int w, int h, const MPoint& world,
                     double& x, double& y, double* depth = nullptr);
// The near and far points under window position (x, y).
bool unprojectFromWindow(const MMatrix& modelView, const MMatrix& projection, int w, int h, double x, double y,
                         MPoint& nearPt, MPoint& farPt);

}  // namespace reze
