/*
 * Reads and writes the placement of transforms and joints through their plugs. Each translation,
 * rotation, scale or joint orientation is three scalar plugs, named in the tables below and
 * accessed through channels and setChannels, which report missing plugs and failed writes in one
 * way. World-space translations are converted with the matrix of the nodes above on the current
 * DAG path. Rotations are stored as XYZ Euler angles, and quaternions are converted on the way in
 * and out.
 */
#include <reze/MFnIkJoint.h>
#include <reze/MFnTransform.h>

#include "dag/Dag.h"
#include "nodes/TransformNode.h"

namespace {
// The order must stay X, Y, Z in each table, because channels and setChannels pair each name with
// the array element of the same index.
const char* kT[3] = {"translateX", "translateY", "translateZ"};
const char* kR[3] = {"rotateX", "rotateY", "rotateZ"};
const char* kS[3] = {"scaleX", "scaleY", "scaleZ"};
const char* kJO[3] = {"jointOrientX", "jointOrientY", "jointOrientZ"};
}  // namespace

MFnTransform::MFnTransform(const MObject& o, MStatus* st) {
    MStatus s = setObject(o);
    if (st) *st = s;
}

MFnTransform::MFnTransform(const MDagPath& path, MStatus* st) {
    MStatus s = setObject(path);
    if (st) *st = s;
}

MStatus MFnTransform::setObject(const MObject& o) {
    // Checked before the base class sees the object, since MFnDagNode accepts any DAG node, shapes
    // included.
    if (!o.hasFn(MFn::kTransform)) {
        obj_ = MObject();
        return MStatus::kInvalidParameter;
    }
    return MFnDagNode::setObject(o);
}

MStatus MFnTransform::setObject(const MDagPath& path) {
    if (!path.hasFn(MFn::kTransform)) {
        obj_ = MObject();
        return MStatus::kInvalidParameter;
    }
    return MFnDagNode::setObject(path);
}

MObject MFnTransform::create(const MObject& parent, MStatus* st) {
    return MFnDagNode::create(MString("transform"), parent, st);
}

MStatus MFnTransform::channels(const char* names[3], double out[3]) const {
    // Stops at the first missing plug, so on failure out may hold only the leading values; callers
    // must check the status or preset the array.
    for (int i = 0; i < 3; ++i) {
        MPlug p = findPlug(names[i]);
        if (p.isNull()) return MStatus::kFailure;
        out[i] = p.asDouble();
    }
    return MStatus::kSuccess;
}

MStatus MFnTransform::setChannels(const char* names[3], const double v[3]) {
    for (int i = 0; i < 3; ++i) {
        MPlug p = findPlug(names[i]);
        if (p.isNull()) return MStatus::kFailure;
        // Each axis is written on its own: if Y fails, X keeps its new value and Z is not touched.
        MStatus s = p.setValue(v[i]);
        if (!s) return s;
    }
    return MStatus::kSuccess;
}

MTransformationMatrix MFnTransform::transformation(MStatus* st) const {
    if (st) *st = obj_.isNull() ? MStatus::kFailure : MStatus::kSuccess;
    return MTransformationMatrix(reze::TransformNode::localMatrix(obj_));
}

MStatus MFnTransform::set(const MTransformationMatrix& m) {
    MVector t = m.getTranslation(MSpace::kTransform);
    double tv[3] = {t.x, t.y, t.z}, s[3];
    m.getScale(s, MSpace::kTransform);
    MEulerRotation e = m.eulerRotation();
    double r[3] = {e.x, e.y, e.z};
    // Only these nine channels are written, so a joint's orientation stays as it was. The first
    // failure skips the remaining groups.
    MStatus st = setChannels(kS, s);
    if (st) st = setChannels(kR, r);
    if (st) st = setChannels(kT, tv);
    return st;
}

MVector MFnTransform::getTranslation(MSpace::Space space, MStatus* st) const {
    double t[3] = {0, 0, 0};
    MStatus s = channels(kT, t);
    if (st) *st = s;
    MVector v(t[0], t[1], t[2]);
    if (space == MSpace::kWorld) {
        // The plugs hold a position relative to the parent, so the matrix leaves out the node's
        // own. Under a parent moved by (10, 0, 0), a local (1, 0, 0) reads as (11, 0, 0); using a
        // point makes the parent's translation count.
        MPoint p = MPoint(v) * dagPath().exclusiveMatrix();
        v = MVector(p.x, p.y, p.z);
    }
    return v;
}

MStatus MFnTransform::setTranslation(const MVector& v, MSpace::Space space) {
    MVector local = v;
    if (space == MSpace::kWorld) {
        // Reverses the step in getTranslation: under that same parent, a world value of (11, 0, 0)
        // is stored as (1, 0, 0).
        MPoint p = MPoint(v) * dagPath().exclusiveMatrixInverse();
        local = MVector(p.x, p.y, p.z);
    }
    double t[3] = {local.x, local.y, local.z};
    return setChannels(kT, t);
}

MStatus MFnTransform::translateBy(const MVector& v, MSpace::Space space) {
    MStatus st;
    // Reading and writing in the same space makes the offset count in that space. Under a parent
    // scaled by 2, a world offset of (4, 0, 0) raises translateX by 2.
    MVector cur = getTranslation(space, &st);
    if (!st) return st;
    return setTranslation(cur + v, space);
}

MStatus MFnTransform::getRotation(MEulerRotation& r) const {
    double v[3];
    MStatus s = channels(kR, v);
    // r keeps its old value unless all three plugs were read.
    if (s) r = MEulerRotation(v[0], v[1], v[2], rotationOrder());
    return s;
}

MStatus MFnTransform::getRotation(MQuaternion& q, MSpace::Space) const {
    MEulerRotation e;
    MStatus s = getRotation(e);
    if (s) q = e.asQuaternion();
    return s;
}

MStatus MFnTransform::getRotation(double rot[3], MTransformationMatrix::RotationOrder& order) const {
    order = MTransformationMatrix::kXYZ;
    return channels(kR, rot);
}

MStatus MFnTransform::setRotation(const MEulerRotation& r) {
    double v[3] = {r.x, r.y, r.z};
    return setChannels(kR, v);
}

MStatus MFnTransform::setRotation(const MQuaternion& q, MSpace::Space) {
    // The order must match rotationOrder, with which getRotation rebuilds the rotation; angles
    // extracted in another order would read back as a different rotation.
    MEulerRotation e = MEulerRotation::decompose(q.asMatrix(), MEulerRotation::kXYZ);
    return setRotation(e);
}

MStatus MFnTransform::setRotation(const double rot[3], MTransformationMatrix::RotationOrder) {
    return setChannels(kR, rot);
}

MStatus MFnTransform::rotateBy(const MEulerRotation& r) {
    MEulerRotation cur;
    MStatus s = getRotation(cur);
    if (!s) return s;
    // Adds angles channel by channel instead of composing rotations: (10, 0, 0) and (0, 20, 0)
    // give (10, 20, 0).
    return setRotation(MEulerRotation(cur.x + r.x, cur.y + r.y, cur.z + r.z));
}

MEulerRotation::RotationOrder MFnTransform::rotationOrder(MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return MEulerRotation::kXYZ;
}

MStatus MFnTransform::getScale(double scale[3]) const { return channels(kS, scale); }
MStatus MFnTransform::setScale(const double scale[3]) { return setChannels(kS, scale); }
MStatus MFnTransform::scaleBy(const double scale[3]) {
    double cur[3];
    MStatus s = channels(kS, cur);
    if (!s) return s;
    // A scale of 2 with a factor of 1.5 becomes 3, and an axis at 0 stays 0.
    for (int i = 0; i < 3; ++i) cur[i] *= scale[i];
    return setChannels(kS, cur);
}

// ------------------------------------------------------------------ joints

MFnIkJoint::MFnIkJoint(const MObject& o, MStatus* st) {
    MStatus s = setObject(o);
    if (st) *st = s;
}

MFnIkJoint::MFnIkJoint(const MDagPath& path, MStatus* st) {
    MStatus s = setObject(path);
    if (st) *st = s;
}

MStatus MFnIkJoint::setObject(const MObject& o) {
    // A plain transform is turned away here, although MFnTransform accepts it.
    if (!o.hasFn(MFn::kJoint)) {
        obj_ = MObject();
        return MStatus::kInvalidParameter;
    }
    return MFnTransform::setObject(o);
}

MStatus MFnIkJoint::setObject(const MDagPath& path) {
    if (!path.hasFn(MFn::kJoint)) {
        obj_ = MObject();
        return MStatus::kInvalidParameter;
    }
    return MFnTransform::setObject(path);
}

MObject MFnIkJoint::create(const MObject& parent, MStatus* st) { return MFnDagNode::create(MString("joint"), parent, st); }

MStatus MFnIkJoint::getOrientation(MEulerRotation& r) const {
    double v[3];
    // Orientation has its own three plugs, so it is read and set independently of the rotate
    // channels.
    MStatus s = channels(kJO, v);
    if (s) r = MEulerRotation(v[0], v[1], v[2]);
    return s;
}

MStatus MFnIkJoint::getOrientation(MQuaternion& q) const {
    MEulerRotation e;
    MStatus s = getOrientation(e);
    if (s) q = e.asQuaternion();
    return s;
}

MStatus MFnIkJoint::setOrientation(const MEulerRotation& r) {
    double v[3] = {r.x, r.y, r.z};
    return setChannels(kJO, v);
}

MStatus MFnIkJoint::setOrientation(const MQuaternion& q) {
    return setOrientation(MEulerRotation::decompose(q.asMatrix(), MEulerRotation::kXYZ));
}
