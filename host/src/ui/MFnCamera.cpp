/*
 * Answers questions about one camera and edits it, through the DAG path held by the base function
 * set. Each query has CameraNode::read fill a fresh Camera from that path and takes its answer
 * from there, so no camera values are kept here between calls. Edits go through an MPlug on the
 * path's node instead. A camera has to be attached first, by a constructor or setObject; without
 * one, queries give a fallback value with a failing status and edits return kFailure.
 */
#include <reze/MFnCamera.h>
#include <cmath>
#include <reze/MPlug.h>
#include "ui/Camera.h"
#include "ui/CameraNode.h"

using reze::Camera;
using reze::CameraNode;

namespace {
// The status is stored only when the caller passed a pointer, so st may be null.
MStatus ok(MStatus* st, bool good) {
    MStatus s = good ? MStatus::kSuccess : MStatus::kFailure;
    if (st) *st = s;
    return s;
}
// The camera as the shape on the path shows it; false when the set holds no camera.
bool cameraOf(const MDagPath& path, Camera& cam) { return CameraNode::read(path, cam); }
}  // namespace

// A constructor cannot return a status, so a refused object shows only through st.
MFnCamera::MFnCamera(const MObject& o, MStatus* st) {
    MStatus s = setObject(o);
    if (st) *st = s;
}

MFnCamera::MFnCamera(const MDagPath& path, MStatus* st) {
    MStatus s = setObject(path);
    if (st) *st = s;
}

MStatus MFnCamera::setObject(const MObject& o) {
    // Tested before the base class is called, so a refused object leaves the earlier attachment as
    // it was.
    if (!o.hasFn(MFn::kCamera)) return MStatus::kInvalidParameter;
    return MFnDagNode::setObject(o);
}

MStatus MFnCamera::setObject(const MDagPath& path) {
    // Works on a copy because extendToShape changes the path in place.
    MDagPath p(path);
    // A camera's transform stands for its shape.
    if (!p.hasFn(MFn::kCamera)) {
        unsigned int n = 0;
        if (p.numberOfShapesDirectlyBelow(n) && n > 0) p.extendToShape();
    }
    // Tested again because the step down to the shape may not have happened, or may have reached a
    // shape of another kind, such as a mesh.
    if (!p.isValid() || !p.hasFn(MFn::kCamera)) return MStatus::kInvalidParameter;
    return MFnDagNode::setObject(p);
}

namespace {
// A value of the camera on the path, or the fallback (with a failing status) when there is none.
template <class T, class F>
T withCamera(const MDagPath& path, MStatus* st, T fallback, F get) {
    Camera cam;
    // get runs only after a successful read, so the lambdas passed in need no check of their own.
    bool good = cameraOf(path, cam);
    ok(st, good);
    return good ? get(cam) : fallback;
}
}  // namespace

// Every space other than kWorld is answered in the camera's own frame, where the eye is the
// origin.
MPoint MFnCamera::eyePoint(MSpace::Space space, MStatus* st) const {
    return withCamera(path_, st, MPoint(), [&](const Camera& c) { return space == MSpace::kWorld ? c.eye : MPoint(0, 0, 0); });
}

// The fallback equals the answer in camera space, so only the status tells a failed read from a
// real one.
MVector MFnCamera::viewDirection(MSpace::Space space, MStatus* st) const {
    return withCamera(path_, st, MVector(0, 0, -1),
                      [&](const Camera& c) { return space == MSpace::kWorld ? c.view : MVector(0, 0, -1); });
}

MVector MFnCamera::upDirection(MSpace::Space space, MStatus* st) const {
    return withCamera(path_, st, MVector(0, 1, 0),
                      [&](const Camera& c) { return space == MSpace::kWorld ? c.up : MVector(0, 1, 0); });
}

MVector MFnCamera::rightDirection(MSpace::Space space, MStatus* st) const {
    return withCamera(path_, st, MVector(1, 0, 0),
                      [&](const Camera& c) { return space == MSpace::kWorld ? c.right() : MVector(1, 0, 0); });
}

// In camera space the point lies straight ahead on negative Z: a centerOfInterest of 5 gives (0,
// 0, -5).
MPoint MFnCamera::centerOfInterestPoint(MSpace::Space space, MStatus* st) const {
    return withCamera(path_, st, MPoint(), [&](const Camera& c) {
        return space == MSpace::kWorld ? c.centerOfInterestPoint() : MPoint(0, 0, -c.centerOfInterest);
    });
}

double MFnCamera::centerOfInterest(MStatus* st) const {
    return withCamera(path_, st, 0.0, [](const Camera& c) { return c.centerOfInterest; });
}
bool MFnCamera::isOrtho(MStatus* st) const {
    return withCamera(path_, st, false, [](const Camera& c) { return c.orthographic; });
}
double MFnCamera::orthoWidth(MStatus* st) const {
    return withCamera(path_, st, 0.0, [](const Camera& c) { return c.orthoWidth; });
}
double MFnCamera::focalLength(MStatus* st) const {
    return withCamera(path_, st, 0.0, [](const Camera& c) { return c.focalLength; });
}
double MFnCamera::horizontalFilmAperture(MStatus* st) const {
    return withCamera(path_, st, 0.0, [](const Camera& c) { return c.horizontalAperture; });
}
double MFnCamera::verticalFilmAperture(MStatus* st) const {
    return withCamera(path_, st, 0.0, [](const Camera& c) { return c.verticalAperture; });
}
double MFnCamera::horizontalFieldOfView(MStatus* st) const {
    return withCamera(path_, st, 0.0, [](const Camera& c) { return c.horizontalFieldOfView(); });
}
double MFnCamera::nearClippingPlane(MStatus* st) const {
    return withCamera(path_, st, 0.0, [](const Camera& c) { return c.nearClip; });
}
double MFnCamera::farClippingPlane(MStatus* st) const {
    return withCamera(path_, st, 0.0, [](const Camera& c) { return c.farClip; });
}

namespace {
// The path is tested before the value, so a set without a camera returns kFailure even when the
// value is bad too.
MStatus setAttr(const MDagPath& path, const MObject& attr, double v, bool positive) {
    if (!path.isValid() || !path.hasFn(MFn::kCamera)) return MStatus::kFailure;
    // Written as a negated comparison so that NaN is refused along with zero and negatives; v <=
    // 0.0 would let NaN through to the plug.
    if (positive && !(v > 0.0)) return MStatus::kInvalidParameter;
    return MPlug(path.node(), attr).setValue(v);
}
}  // namespace

// Sets the plug directly, since setAttr carries its value as a double and this one is a bool.
MStatus MFnCamera::setIsOrtho(bool on) {
    if (!path_.isValid() || !path_.hasFn(MFn::kCamera)) return MStatus::kFailure;
    return MPlug(path_.node(), CameraNode::orthographic).setValue(on);
}
MStatus MFnCamera::setOrthoWidth(double w) { return setAttr(path_, CameraNode::orthographicWidth, w, true); }
MStatus MFnCamera::setFocalLength(double mm) { return setAttr(path_, CameraNode::focalLength, mm, true); }
MStatus MFnCamera::setNearClippingPlane(double d) { return setAttr(path_, CameraNode::nearClipPlane, d, true); }
MStatus MFnCamera::setFarClippingPlane(double d) { return setAttr(path_, CameraNode::farClipPlane, d, true); }
MStatus MFnCamera::setCenterOfInterest(double d) { return setAttr(path_, CameraNode::centerOfInterest, d, true); }

// The four outputs are written only once the camera has been read and the aspect accepted; on an
// error they keep the caller's values.
MStatus MFnCamera::getViewingFrustum(double windowAspect, double& left, double& right, double& bottom, double& top,
                                     bool, bool, bool) const {
    Camera cam;
    if (!cameraOf(path_, cam)) return MStatus::kFailure;
    if (!(windowAspect > 0.0)) return MStatus::kInvalidParameter;
    cam.viewingFrustum(windowAspect, left, right, bottom, top);
    return MStatus::kSuccess;
}

MStatus MFnCamera::getPortFieldOfView(int width, int height, double& horizontalFOV, double& verticalFOV) const {
    Camera cam;
    if (!cameraOf(path_, cam)) return MStatus::kFailure;
    // A size of 640 by 0 stops here, before portFieldOfView sees it, and both angles stay
    // untouched.
    if (width <= 0 || height <= 0) return MStatus::kInvalidParameter;
    cam.portFieldOfView(width, height, horizontalFOV, verticalFOV);
    return MStatus::kSuccess;
}
