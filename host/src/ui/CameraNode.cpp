/*
 * Ties the Camera struct to a camera shape in the scene. registerType hands the graph the creator
 * and initialize, and initialize fills the static attribute objects from which read and place
 * build their plugs, so it must have run before either is used. make creates a transform with a
 * shape under it and leaves the positioning to place; read goes the other way and is what
 * Camera::sync calls.
 */
#include "ui/CameraNode.h"
#include <cmath>
#include <reze/MFnDagNode.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MPlug.h>
#include "core/Host.h"
#include "dg/Graph.h"

namespace reze {

MObject CameraNode::focalLength, CameraNode::horizontalFilmAperture, CameraNode::verticalFilmAperture,
    CameraNode::orthographic, CameraNode::orthographicWidth, CameraNode::centerOfInterest, CameraNode::nearClipPlane,
    CameraNode::farClipPlane;

MStatus CameraNode::initialize() {
    MFnNumericAttribute n;
    // A default Camera supplies the attribute defaults, so a new shape and a new struct start with
    // the same lens.
    const Camera d;
    auto num = [&](const char* ln, const char* sn, double def) {
        MObject a = n.create(ln, sn, MFnNumericData::kDouble, def);
        n.setKeyable(true);
        return a;
    };
    focalLength = num("focalLength", "fl", d.focalLength);
    horizontalFilmAperture = num("horizontalFilmAperture", "hfa", d.horizontalAperture);
    verticalFilmAperture = num("verticalFilmAperture", "vfa", d.verticalAperture);
    orthographic = n.create("orthographic", "o", MFnNumericData::kBoolean, 0);
    orthographicWidth = num("orthographicWidth", "ow", d.orthoWidth);
    centerOfInterest = num("centerOfInterest", "coi", d.centerOfInterest);
    nearClipPlane = num("nearClipPlane", "ncp", d.nearClip);
    farClipPlane = num("farClipPlane", "fcp", d.farClip);
    for (MObject* a : {&focalLength, &horizontalFilmAperture, &verticalFilmAperture, &orthographic, &orthographicWidth,
                       &centerOfInterest, &nearClipPlane, &farClipPlane}) {
        // An attribute belongs to the node type only once added here; a new one must join this
        // list as well as being created above.
        MStatus st = addAttribute(*a);
        if (!st) return st;
    }
    return MStatus::kSuccess;
}

void CameraNode::registerType(Host& host) {
    host.graph().registerNodeType("camera", 0, creator, initialize, MPxNode::kDependNode, MFn::kCamera, "shape",
                                  nullptr);
}

// Camera::sync passes its own shape member together with itself as out, so out.shape must not be
// written here.
bool CameraNode::read(const MDagPath& shape, Camera& out) {
    MStatus st;
    if (!shape.isValid(&st) || !shape.hasFn(MFn::kCamera)) return false;
    MObject node = shape.node();
    MFnDependencyNode fn(node);
    auto get = [&](const MObject& a, double def) {
        MPlug p(node, a);
        // A missing plug keeps the value out already had.
        return p.isNull() ? def : p.asDouble();
    };
    MMatrix w = shape.inclusiveMatrix();
    // The camera looks down its own -z axis with +y up.
    MVector right(w.matrix[0][0], w.matrix[0][1], w.matrix[0][2]);
    MVector up(w.matrix[1][0], w.matrix[1][1], w.matrix[1][2]);
    MVector back(w.matrix[2][0], w.matrix[2][1], w.matrix[2][2]);
    // A transform scaled to zero has no direction to normalise. Returning here, before the first
    // write, leaves out untouched.
    if (back.length() < 1e-12 || up.length() < 1e-12) return false;
    out.eye = MPoint(w.matrix[3][0], w.matrix[3][1], w.matrix[3][2]);
    out.view = (-back).normal();
    // Scale and shear above the shape can leave up neither unit length nor perpendicular to view,
    // and Camera needs both.
    out.up = (up - out.view * (up * out.view)).normal();
    MObject t = shape.transform();
    // The name is the transform's, not the shape's, matching what make is given.
    out.name = MFnDependencyNode(t).name().asChar();
    out.focalLength = get(focalLength, out.focalLength);
    out.horizontalAperture = get(horizontalFilmAperture, out.horizontalAperture);
    out.verticalAperture = get(verticalFilmAperture, out.verticalAperture);
    out.orthographic = MPlug(node, orthographic).asBool();
    out.orthoWidth = get(orthographicWidth, out.orthoWidth);
    out.centerOfInterest = get(centerOfInterest, out.centerOfInterest);
    out.nearClip = get(nearClipPlane, out.nearClip);
    out.farClip = get(farClipPlane, out.farClip);
    return true;
}

MDagPath CameraNode::make(const Camera& cam, MStatus* st) {
    MDagPath path;
    MFnDagNode fn;
    MObject xf = fn.create("transform", cam.name.c_str(), MObject::kNullObj, st);
    if (st && !*st) return path;
    MObject shape = fn.create("camera", (cam.name + "Shape").c_str(), xf, st);
    if (st && !*st) return path;
    MDagPath::getAPathTo(shape, path);
    Camera placed = cam;
    // place finds its nodes through cam.shape, so a copy carries the new path and the caller's
    // camera stays unchanged.
    placed.shape = path;
    const MStatus placedStatus = place(placed);
    if (st) *st = placedStatus;
    return path;
}

MStatus CameraNode::place(const Camera& cam) {
    if (!cam.shape.isValid() || !cam.shape.hasFn(MFn::kCamera)) return MStatus::kInvalidParameter;
    // Rotation x then y: the camera's back axis is (cos a sin b, -sin a, cos a cos b) with no roll
    // when its right axis stays horizontal, which holds for the standard cameras and for tumbling.
    MVector back = -cam.view;
    // The clamp keeps rounding just past 1 from making asin return NaN. A view of (-1, 0, 0) has
    // back (1, 0, 0), giving a = 0 and b = pi / 2.
    double a = -std::asin(std::max(-1.0, std::min(1.0, back.y)));
    double b = std::atan2(back.x, back.z);
    if (std::fabs(std::cos(a)) < 1e-9) b = std::atan2(-cam.up.x, -cam.up.z);
    MObject shape = cam.shape.node();
    MFnDependencyNode t(cam.shape.transform());
    // These are the transform's own values while eye is in world space; the two agree when no
    // parent moves the transform.
    t.findPlug("translateX").setValue(cam.eye.x);
    t.findPlug("translateY").setValue(cam.eye.y);
    t.findPlug("translateZ").setValue(cam.eye.z);
    t.findPlug("rotateX").setValue(a);
    t.findPlug("rotateY").setValue(b);
    t.findPlug("rotateZ").setValue(0.0);
    MPlug(shape, orthographic).setValue(cam.orthographic);
    MPlug(shape, orthographicWidth).setValue(cam.orthoWidth);
    return MPlug(shape, centerOfInterest).setValue(cam.centerOfInterest);
}

}  // namespace reze
