/*
 * Builds a transform's matrices from its channels and keeps them fresh as channels change.
 * localMatrix reads the channels of a node, and compute multiplies the result by the matrix of the
 * nodes above it and writes the one output asked for. Dirt travels two ways: attributeAffects
 * carries it from a node's channels to its own matrices, while setDependentsDirty and dirtyWorld
 * carry it down the DAG, where no connections exist. The static attribute objects are shared by
 * all these steps, so initialize, and for joints initializeJoint, must have filled them first.
 */
#include "nodes/TransformNode.h"

#include "nodes/AddAttributes.h"
#include <cmath>
#include <reze/MDagPath.h>
#include <reze/MFnCompoundAttribute.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMatrixAttribute.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnUnitAttribute.h>
#include <reze/MPlugArray.h>
#include "dag/Dag.h"
#include "dg/Graph.h"

namespace reze {

MObject TransformNode::translate, TransformNode::translateX, TransformNode::translateY, TransformNode::translateZ;
MObject TransformNode::rotate, TransformNode::rotateX, TransformNode::rotateY, TransformNode::rotateZ;
MObject TransformNode::scale, TransformNode::scaleX, TransformNode::scaleY, TransformNode::scaleZ;
MObject TransformNode::rotateOrder, TransformNode::inheritsTransform;
MObject TransformNode::matrix, TransformNode::inverseMatrix, TransformNode::worldMatrix,
    TransformNode::worldInverseMatrix, TransformNode::parentMatrix, TransformNode::parentInverseMatrix;
// These stay null until initializeJoint runs, which is why setDependentsDirty tests jointOrient
// before comparing with it.
MObject TransformNode::jointOrient, TransformNode::jointOrientX, TransformNode::jointOrientY,
    TransformNode::jointOrientZ, TransformNode::segmentScaleCompensate;

MMatrix localMatrixOf(const MObject& node) { return TransformNode::localMatrix(node); }

namespace {

// Makes three child attributes and the compound over them, returning the compound and handing the
// children back through x, y and z. "translate" with "t" gives translateX/tx, translateY/ty and
// translateZ/tz. A unit of kInvalid asks for plain doubles.
MObject triple(const char* lng, const char* shrt, MFnUnitAttribute::Type unit, double def, MObject& x, MObject& y,
               MObject& z) {
    MFnNumericAttribute n;
    MFnUnitAttribute u;
    std::string l(lng), s(shrt);
    MObject* out[3] = {&x, &y, &z};
    const char* ax[3] = {"X", "Y", "Z"};
    const char* sx[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        // Distances in centimetres and angles in radians, as unit attributes so that MEL shows
        // angles in degrees and keys them on angular curves; scale is a plain double.
        if (unit == MFnUnitAttribute::kInvalid) {
            *out[i] = n.create((l + ax[i]).c_str(), (s + sx[i]).c_str(), MFnNumericData::kDouble, def);
            n.setKeyable(true);
        } else {
            *out[i] = u.create((l + ax[i]).c_str(), (s + sx[i]).c_str(), unit, def);
            u.setKeyable(true);
        }
    }
    // The children must exist before the compound that takes them. From here n refers to the
    // compound, so the next call makes the parent keyable, not the last child.
    MObject c = n.create(lng, shrt, x, y, z);
    n.setKeyable(true);
    return c;
}

// An output that compute fills: it cannot be set from outside, and it is not saved because the
// channels give it again.
MObject matrixAttr(const char* l, const char* s, bool array) {
    MFnMatrixAttribute m;
    MObject a = m.create(l, s);
    m.setWritable(false);
    m.setStorable(false);
    if (array) m.setArray(true);
    return a;
}

// A channel's plug by its attribute, which every transform shares, and by its name for a node type
// that made its own: the views read every transform's channels at each draw, and a lookup by name
// parses the name again each time.
MPlug channelPlug(const MFnDependencyNode& fn, const MObject& attr, const char* name) {
    MPlug p = fn.findPlug(attr);
    return p.isNull() ? fn.findPlug(name) : p;
}

// The default stands in for a channel the node lacks, so callers pass the value that changes
// nothing: 1 for scale, 0 for angles and distances.
double channel(const MFnDependencyNode& fn, const MObject& attr, const char* name, double def) {
    MPlug p = channelPlug(fn, attr, name);
    return p.isNull() ? def : p.asDouble();
}

}  // namespace

MStatus TransformNode::initialize() {
    translate = triple("translate", "t", MFnUnitAttribute::kDistance, 0.0, translateX, translateY, translateZ);
    rotate = triple("rotate", "r", MFnUnitAttribute::kAngle, 0.0, rotateX, rotateY, rotateZ);
    scale = triple("scale", "s", MFnUnitAttribute::kInvalid, 1.0, scaleX, scaleY, scaleZ);
    MFnNumericAttribute n;
    rotateOrder = n.create("rotateOrder", "ro", MFnNumericData::kInt, 0);
    inheritsTransform = n.create("inheritsTransform", "it", MFnNumericData::kBoolean, 1);
    matrix = matrixAttr("matrix", "m", false);
    inverseMatrix = matrixAttr("inverseMatrix", "im", false);
    worldMatrix = matrixAttr("worldMatrix", "wm", true);
    worldInverseMatrix = matrixAttr("worldInverseMatrix", "wim", true);
    parentMatrix = matrixAttr("parentMatrix", "pm", true);
    parentInverseMatrix = matrixAttr("parentInverseMatrix", "pim", true);
    REZE_ADD_ATTRIBUTES(&translate, &rotate, &scale, &rotateOrder, &inheritsTransform, &matrix, &inverseMatrix,
                        &worldMatrix, &worldInverseMatrix, &parentMatrix, &parentInverseMatrix);
    // Compounds and children are both listed, so a change to either reaches the outputs.
    // parentMatrix and parentInverseMatrix are left out because they depend on the nodes above,
    // not on this node's channels; dirtyWorld marks those.
    for (MObject* in : {&translate, &translateX, &translateY, &translateZ, &rotate, &rotateX, &rotateY, &rotateZ,
                        &scale, &scaleX, &scaleY, &scaleZ, &rotateOrder, &inheritsTransform})
        for (MObject* out : {&matrix, &inverseMatrix, &worldMatrix, &worldInverseMatrix})
            attributeAffects(*in, *out);
    return MStatus::kSuccess;
}

// Adds the joint's extra channels and ties them to the matrix attributes that initialize made, so
// initialize has to run before this.
MStatus TransformNode::initializeJoint() {
    jointOrient = triple("jointOrient", "jo", MFnUnitAttribute::kAngle, 0.0, jointOrientX, jointOrientY, jointOrientZ);
    MFnNumericAttribute n;
    segmentScaleCompensate = n.create("segmentScaleCompensate", "ssc", MFnNumericData::kBoolean, 1);
    REZE_ADD_ATTRIBUTES(&jointOrient, &segmentScaleCompensate);
    for (MObject* in : {&jointOrient, &jointOrientX, &jointOrientY, &jointOrientZ})
        for (MObject* out : {&matrix, &inverseMatrix, &worldMatrix, &worldInverseMatrix}) attributeAffects(*in, *out);
    return MStatus::kSuccess;
}

// With row vectors the leftmost matrix acts first, so the order of the product matters. For x and
// z both 90 degrees, (0,1,0) goes to (0,0,1) about x and then stays there about z; the reverse
// order would give (-1,0,0).
MMatrix TransformNode::rotationXYZ(double x, double y, double z) {
    double cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y), cz = std::cos(z), sz = std::sin(z);
    const double rx[4][4] = {{1, 0, 0, 0}, {0, cx, sx, 0}, {0, -sx, cx, 0}, {0, 0, 0, 1}};
    const double ry[4][4] = {{cy, 0, -sy, 0}, {0, 1, 0, 0}, {sy, 0, cy, 0}, {0, 0, 0, 1}};
    const double rz[4][4] = {{cz, sz, 0, 0}, {-sz, cz, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    return MMatrix(rx) * MMatrix(ry) * MMatrix(rz);
}

MMatrix TransformNode::localMatrix(const MObject& node) {
    if (!node.hasFn(MFn::kTransform)) return MMatrix();
    MFnDependencyNode fn(node);
    // A node that counts as a transform but has no translate channel gets the identity too.
    if (channelPlug(fn, translate, "translate").isNull()) return MMatrix();
    double s[4][4] = {{channel(fn, scaleX, "scaleX", 1), 0, 0, 0},
                      {0, channel(fn, scaleY, "scaleY", 1), 0, 0},
                      {0, 0, channel(fn, scaleZ, "scaleZ", 1), 0},
                      {0, 0, 0, 1}};
    MMatrix m = MMatrix(s) * rotationXYZ(channel(fn, rotateX, "rotateX", 0), channel(fn, rotateY, "rotateY", 0),
                                         channel(fn, rotateZ, "rotateZ", 0));
    // The orient turns the point after the node's own rotation. Plain transforms have no such
    // channel and skip the step.
    if (!channelPlug(fn, jointOrient, "jointOrient").isNull())
        m = m * rotationXYZ(channel(fn, jointOrientX, "jointOrientX", 0), channel(fn, jointOrientY, "jointOrientY", 0),
                            channel(fn, jointOrientZ, "jointOrientZ", 0));
    // Translation acts last, so it goes straight into the bottom row, which is still zero there
    // after the scale and rotations. With scaleX 2, rotateZ 90 degrees and translateX 5, the point
    // (1,0,0) becomes (2,0,0), then (0,2,0), then (5,2,0).
    m[3][0] = channel(fn, translateX, "translateX", 0);
    m[3][1] = channel(fn, translateY, "translateY", 0);
    m[3][2] = channel(fn, translateZ, "translateZ", 0);
    return m;
}

// Works out the local and parent matrices afresh on each call, then stores just the output that
// the plug names.
MStatus TransformNode::compute(const MPlug& plug, MDataBlock& data) {
    MObject self = thisMObject();
    MMatrix local = localMatrix(self);
    MDagPath path;
    MMatrix parentM;
    // A node without a DAG path keeps the identity as its parent matrix, so its world matrix
    // equals its local one.
    if (MDagPath::getAPathTo(self, path)) parentM = path.exclusiveMatrix();
    MMatrix world = local * parentM;
    auto setM = [&](const MObject& attr, const MMatrix& m) {
        MDataHandle h = data.outputValue(attr);
        h.set(m);
        h.setClean();
    };
    // The world and parent outputs are arrays; the value for the first DAG path goes into element
    // 0.
    auto setEl = [&](const MObject& attr, const MMatrix& m) {
        MPlug p(self, attr);
        MDataHandle h = data.outputValue(p.elementByLogicalIndex(0));
        h.set(m);
        h.setClean();
    };
    MObject a = plug.attribute();
    if (a == matrix) setM(matrix, local);
    else if (a == inverseMatrix) setM(inverseMatrix, local.inverse());
    else if (a == worldMatrix) setEl(worldMatrix, world);
    else if (a == worldInverseMatrix) setEl(worldInverseMatrix, world.inverse());
    else if (a == parentMatrix) setEl(parentMatrix, parentM);
    else if (a == parentInverseMatrix) setEl(parentInverseMatrix, parentM.inverse());
    else return MStatus::kUnknownParameter;
    return MStatus::kSuccess;
}

// Walks the subtree depth first. A node that is gone or has no type ends the walk on its branch.
void TransformNode::dirtyWorld(const MObject& node) {
    NodeRec* n = nodeOf(node);
    if (!n || !n->alive || !n->type) return;
    for (const char* name : {"worldMatrix", "worldInverseMatrix", "parentMatrix", "parentInverseMatrix"}) {
        Attribute* a = n->type->find(name);
        if (!a) continue;
        PlugRef r{std::static_pointer_cast<NodeRec>(n->shared_from_this()), a, {-1}};
        Slot* s = n->graph->slot(r, false);
        if (!s) continue;
        // The element numbers are copied out first, so the loop does not depend on the slot's map
        // staying unchanged while dirt spreads.
        std::vector<unsigned> els;
        for (auto& e : s->elements) els.push_back(e.first);
        for (unsigned e : els) {
            PlugRef el = r;
            el.idx = {(int)e};
            n->graph->dirty(el);
        }
    }
    // Children are visited even when this node had no slots to mark, since a node further down may
    // hold a world matrix that was already computed.
    for (auto& c : Dag::get().children(n)) dirtyWorld(MObject(c));
}

MStatus TransformNode::setDependentsDirty(const MPlug& plug, MPlugArray& affected) {
    // Children's world matrices hang on this node's channels through the DAG, not through
    // connections, so their dirt is spread here.
    MPlug top = plug;
    while (top.isChild()) top = top.parent();
    // A change to translateX arrives as the child plug; climbing to translate lets one comparison
    // cover the compound and its three channels.
    MObject t = top.attribute();
    if (t == translate || t == rotate || t == scale || t == rotateOrder || (!jointOrient.isNull() && t == jointOrient))
        for (auto& c : Dag::get().children(nodeOf(thisMObject()))) dirtyWorld(MObject(c));
    return MStatus::kSuccess;
}

}  // namespace reze
