/*
 * Keeps a camera's placement and lens and turns them into the matrices that carry world points to
 * window pixels and back. sync refreshes the fields from the scene's camera shape through
 * CameraNode::read, while the navigation methods change the fields alone and write nothing to the
 * scene. worldToCamera and projection rebuild a matrix when the fields in its key differ, and the
 * free functions at the end apply such matrices. The matrix code relies on view and up being unit
 * length and perpendicular.
 */
#include "ui/Camera.h"
#include <cstring>
#include <cmath>
#include "dg/Graph.h"
#include "ui/CameraNode.h"

namespace reze {

bool Camera::sync() {
    // Nothing in the scene changed since the last read: the shape is as valid as it was then
    // (asking the path walks the DAG, and views ask at every projected point).
    if (synced_ && syncedRevision_ == Graph::revision() && syncedShape_ == shape) return true;
    if (!shape.isValid()) return false;
    std::string keep = name;
    // Cleared before reading, so that after a failed read the shortcut above cannot answer true
    // for fields that were not refreshed.
    synced_ = false;
    if (!CameraNode::read(shape, *this)) {
        name = keep;
        return false;
    }
    synced_ = true;
    // Noted after the read: if reading itself raised the revision, a number noted earlier would
    // force another read next time.
    syncedRevision_ = Graph::revision();
    syncedShape_ = shape;
    return true;
}

MVector Camera::right() const {
    MVector r = view ^ up;
    return r.normal();
}

void Camera::lookAt(const MPoint& from, const MPoint& to, const MVector& worldUp) {
    eye = from;
    MVector d = to - from;
    double len = d.length();
    // Equal points give no direction: the eye has moved, but the axes and centerOfInterest stay as
    // they were.
    if (len <= 0.0) return;
    view = d / len;
    centerOfInterest = len;
    MVector r = view ^ worldUp;
    // Looking along worldUp leaves no right axis, so +z takes its place: view (0, -1, 0) gives r =
    // (-1, 0, 0) and up = (0, 0, 1).
    if (r.length() < 1e-12) r = view ^ MVector(0, 0, 1);
    r = r.normal();
    up = (r ^ view).normal();
}

namespace {
// Turns v by 'angle' radians about the unit axis (Rodrigues).
MVector turn(const MVector& v, const MVector& axis, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return v * c + (axis ^ v) * s + axis * ((axis * v) * (1.0 - c));
}
}  // namespace

void Camera::tumble(double yaw, double pitch) {
    const MPoint centre = centerOfInterestPoint();
    const MVector worldUp(0, 1, 0);
    // Keep a little way off the pole: past it the camera would turn upside down.
    const double limit = 1.5533;   // 89 degrees
    const double elevation = std::asin(std::max(-1.0, std::min(1.0, -view.y)));
    pitch = std::max(-limit - elevation, std::min(limit - elevation, pitch));
    MVector back = -view * centerOfInterest;
    // Taken before view and up change, because the offset and up must turn about the same axis.
    // Pitch comes first; yaw about world y then keeps a horizontal right axis horizontal.
    const MVector axis = right();
    back = turn(turn(back, axis, pitch), worldUp, yaw);
    MVector newUp = turn(turn(up, axis, pitch), worldUp, yaw);
    eye = centre + back;
    view = (-back).normal();
    // Removes the part of up that lies along the new view, so rounding over many small turns does
    // not skew the axes.
    up = (newUp - view * (newUp * view)).normal();
}

void Camera::track(double rightAmount, double upAmount) {
    eye += right() * rightAmount + up * upAmount;
}

void Camera::dolly(double distance) {
    if (orthographic) {
        orthoWidth = std::max(1e-3, orthoWidth - distance);
        return;
    }
    // Computed before centerOfInterest changes, since it depends on it. From 5 units away, a
    // distance of 2 leaves 3; a distance of 10 stops at 0.001, so the eye never reaches or passes
    // the centre.
    const MPoint centre = centerOfInterestPoint();
    centerOfInterest = std::max(1e-3, centerOfInterest - distance);
    eye = centre - view * centerOfInterest;
}

void Camera::frame(const MPoint& centre, double radius, double aspect) {
    if (!(radius > 0.0)) radius = 1.0;
    // The sphere fills the narrower side of the view, edge to edge.
    if (orthographic) {
        // The height shown is orthoWidth / aspect: at aspect 2 the width is 4 radii and the height
        // 2, at aspect 0.5 they are 2 and 4.
        orthoWidth = 2.0 * radius * std::max(1.0, aspect);
        eye = centre - view * centerOfInterest;
        return;
    }
    // The narrower of the two fields of view decides the distance: the sphere's outline touches
    // its edges.
    const double hfov = horizontalFieldOfView();
    const double vfov = 2.0 * std::atan(std::tan(0.5 * hfov) / (aspect > 0.0 ? aspect : 1.0));
    // Sine, not tangent, because the edge rays touch the sphere in front of its centre. With the
    // default lens and aspect 1.5 the vertical half angle is about 18.9 degrees, so radius 1 needs
    // a distance of about 3.08.
    const double distance = radius / std::sin(0.5 * std::min(hfov, vfov));
    centerOfInterest = distance;
    eye = centre - view * distance;
}

double Camera::horizontalFieldOfView() const {
    double f = focalLength > 0.0 ? focalLength : 35.0;
    // The aperture is in inches and the focal length in millimetres, hence 25.4. The default lens
    // gives about 54.4 degrees.
    return 2.0 * std::atan(0.5 * horizontalAperture * 25.4 / f);
}

void Camera::portFieldOfView(int w, int h, double& hfov, double& vfov) const {
    double aspect = (w > 0 && h > 0) ? double(w) / double(h) : 1.0;
    hfov = horizontalFieldOfView();
    vfov = 2.0 * std::atan(std::tan(0.5 * hfov) / aspect);
}

void Camera::viewingFrustum(double aspect, double& left, double& right, double& bottom, double& top) const {
    if (!(aspect > 0.0)) aspect = 1.0;
    // A perspective extent grows with nearClip, so it is only meaningful together with that near
    // plane; the orthographic one is the same at every depth.
    double half = orthographic ? 0.5 * orthoWidth : nearClip * std::tan(0.5 * horizontalFieldOfView());
    right = half;
    left = -half;
    top = half / aspect;
    bottom = -top;
}

double Camera::eyeDistance(double windowDepth) const {
    double n = nearClip, f = farClip, z = 2.0 * windowDepth - 1.0;
    if (orthographic) return n + (z + 1.0) * 0.5 * (f - n);
    // Solves makeProjection's depth formula for distance: depth 0 gives n and depth 1 gives f. It
    // is far from linear: with the default clipping, depth 0.5 is only about 0.2 units away.
    return 2.0 * f * n / (f + n - z * (f - n));
}

MMatrix Camera::cameraToWorld() const {
    MVector r = right(), u = up, b = -view;
    MMatrix m;
    // With row vectors each row is the world direction of one camera axis; the third is -view
    // because the camera looks down its own -z.
    const MVector rows[3] = {r, u, b};
    for (int i = 0; i < 3; ++i) {
        m.matrix[i][0] = rows[i].x;
        m.matrix[i][1] = rows[i].y;
        m.matrix[i][2] = rows[i].z;
        m.matrix[i][3] = 0.0;
    }
    m.matrix[3][0] = eye.x;
    m.matrix[3][1] = eye.y;
    m.matrix[3][2] = eye.z;
    m.matrix[3][3] = 1.0;
    return m;
}

bool Camera::Placement::operator==(const Placement& o) const {
    // Comparing bits makes 0.0 and -0.0 differ, which costs just a rebuild, and lets a NaN match
    // itself.
    return std::memcmp(values, o.values, sizeof values) == 0 && w == o.w && h == o.h &&
           orthographic == o.orthographic;
}

Camera::Placement Camera::placement(int w, int h) const {
    Placement p;
    // The count must equal the 15 of Placement::values, as the copy takes its size from this
    // array. A new field that affects a matrix has to join the key, or the caches return stale
    // results.
    const double values[] = {eye.x,        eye.y,       eye.z,       view.x,     view.y,
                             view.z,       up.x,        up.y,        up.z,       orthoWidth,
                             focalLength,  horizontalAperture,       verticalAperture,
                             nearClip,     farClip};
    std::memcpy(p.values, values, sizeof values);
    p.orthographic = orthographic;
    p.w = w;
    p.h = h;
    return p;
}

MMatrix Camera::worldToCamera() const {
    // Views project every point through it: it is worked out again only when the camera moved.
    const Placement now = placement(0, 0);
    if (!cachedView_.set || !(cachedView_.key == now)) {
        cachedView_.set = true;
        cachedView_.key = now;
        cachedView_.matrix = makeWorldToCamera();
    }
    return cachedView_.matrix;
}

MMatrix Camera::projection(int w, int h) const {
    const Placement now = placement(w, h);
    if (!cachedProjection_.set || !(cachedProjection_.key == now)) {
        cachedProjection_.set = true;
        cachedProjection_.key = now;
        cachedProjection_.matrix = makeProjection(w, h);
    }
    return cachedProjection_.matrix;
}

MMatrix Camera::makeWorldToCamera() const {
    // The axes are orthonormal: the inverse is the transposed rotation with the eye moved back.
    MVector r = right(), u = up, b = -view;
    MMatrix m;
    const MVector cols[3] = {r, u, b};
    for (int c = 0; c < 3; ++c) {
        m.matrix[0][c] = cols[c].x;
        m.matrix[1][c] = cols[c].y;
        m.matrix[2][c] = cols[c].z;
        // For an eye at (0, 0, 5) with default axes this row starts 0, 0, -5, which puts the world
        // origin 5 units ahead on -z.
        m.matrix[3][c] = -(cols[c].x * eye.x + cols[c].y * eye.y + cols[c].z * eye.z);
    }
    m.matrix[0][3] = m.matrix[1][3] = m.matrix[2][3] = 0.0;
    m.matrix[3][3] = 1.0;
    return m;
}

MMatrix Camera::makeProjection(int w, int h) const {
    double aspect = (w > 0 && h > 0) ? double(w) / double(h) : 1.0;
    double l, r, b, t;
    viewingFrustum(aspect, l, r, b, t);
    double n = nearClip, f = farClip;
    MMatrix m;
    for (auto& row : m.matrix)
        for (double& v : row) v = 0.0;
    if (orthographic) {
        m.matrix[0][0] = 2.0 / (r - l);
        m.matrix[1][1] = 2.0 / (t - b);
        m.matrix[2][2] = -2.0 / (f - n);
        m.matrix[3][0] = -(r + l) / (r - l);
        m.matrix[3][1] = -(t + b) / (t - b);
        m.matrix[3][2] = -(f + n) / (f - n);
        m.matrix[3][3] = 1.0;
    } else {
        m.matrix[0][0] = 2.0 * n / (r - l);
        m.matrix[1][1] = 2.0 * n / (t - b);
        m.matrix[2][0] = (r + l) / (r - l);
        m.matrix[2][1] = (t + b) / (t - b);
        m.matrix[2][2] = -(f + n) / (f - n);
        // Copies -z, the distance in front of the eye, into w, which the later division uses for
        // perspective.
        m.matrix[2][3] = -1.0;
        m.matrix[3][2] = -2.0 * f * n / (f - n);
    }
    return m;
}

bool projectToWindow(const MMatrix& mv, const MMatrix& proj, int w, int h, const MPoint& world, double& x,
                     double& y, double* depth) {
    MPoint p(world.x, world.y, world.z, 1.0);
    MPoint c = p * (mv * proj);
    // Under perspective, w is zero or negative at or behind the eye, where dividing would give a
    // mirrored position. Written this way round, the test also rejects NaN.
    if (!(c.w > 1e-12)) return false;
    double nx = c.x / c.w, ny = c.y / c.w, nz = c.z / c.w;
    x = (nx + 1.0) * 0.5 * w;
    y = (ny + 1.0) * 0.5 * h;
    if (depth) *depth = (nz + 1.0) * 0.5;
    return std::isfinite(x) && std::isfinite(y);
}

bool unprojectFromWindow(const MMatrix& mv, const MMatrix& proj, int w, int h, double x, double y, MPoint& nearPt,
                         MPoint& farPt) {
    if (w <= 0 || h <= 0) return false;
    MMatrix inv = (mv * proj).inverse();
    double nx = 2.0 * x / w - 1.0, ny = 2.0 * y / h - 1.0;
    // Depths -1 and 1 are the near and far planes. The results still carry a w that must be
    // divided out.
    MPoint a = MPoint(nx, ny, -1.0, 1.0) * inv;
    MPoint b = MPoint(nx, ny, 1.0, 1.0) * inv;
    if (a.w == 0.0 || b.w == 0.0) return false;
    nearPt = MPoint(a.x / a.w, a.y / a.w, a.z / a.w);
    farPt = MPoint(b.x / b.w, b.y / b.w, b.z / b.w);
    return true;
}

}  // namespace reze
