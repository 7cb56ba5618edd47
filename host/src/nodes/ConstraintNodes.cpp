/*
 * Defines the aimConstraint node type, whose output rotation is a copy of its offset input.
 * initialize creates the attributes and declares the dependency, compute does the copy when the
 * output is asked for, and registerConstraints makes the type known to a graph. The attribute
 * objects are static, so initialize must have run before compute can compare against them.
 */
#include "nodes/ConstraintNodes.h"

#include <reze/MDataBlock.h>
#include <reze/MDataHandle.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MPlug.h>

#include "dg/Graph.h"
#include "nodes/AddAttributes.h"

namespace reze {

MObject AimConstraintNode::offset, AimConstraintNode::offsetX, AimConstraintNode::offsetY, AimConstraintNode::offsetZ;
MObject AimConstraintNode::constraintRotate, AimConstraintNode::constraintRotateX, AimConstraintNode::constraintRotateY,
    AimConstraintNode::constraintRotateZ;

MStatus AimConstraintNode::initialize() {
    MFnNumericAttribute n;
    offsetX = n.create("offsetX", "ox", MFnNumericData::kDouble, 0.0);
    offsetY = n.create("offsetY", "oy", MFnNumericData::kDouble, 0.0);
    offsetZ = n.create("offsetZ", "oz", MFnNumericData::kDouble, 0.0);
    offset = n.create("offset", "o", offsetX, offsetY, offsetZ);
    constraintRotateX = n.create("constraintRotateX", "crx", MFnNumericData::kDouble, 0.0);
    constraintRotateY = n.create("constraintRotateY", "cry", MFnNumericData::kDouble, 0.0);
    constraintRotateZ = n.create("constraintRotateZ", "crz", MFnNumericData::kDouble, 0.0);
    constraintRotate = n.create("constraintRotate", "cr", constraintRotateX, constraintRotateY, constraintRotateZ);
    // The flags apply to the attribute n created last, so these calls must directly follow the
    // creation of constraintRotate.
    n.setWritable(false);
    n.setStorable(false);
    REZE_ADD_ATTRIBUTES(&offset, &constraintRotate);
    attributeAffects(offset, constraintRotate);
    // Declared for each child as well as the compound, so that a change to offsetX alone also
    // makes the output dirty.
    for (MObject* a : {&offsetX, &offsetY, &offsetZ}) attributeAffects(*a, constraintRotate);
    return MStatus::kSuccess;
}

MStatus AimConstraintNode::compute(const MPlug& plug, MDataBlock& data) {
    const MObject a = plug.attribute();
    // The compound and its children are all accepted, since any of them may be requested.
    if (a != constraintRotate && a != constraintRotateX && a != constraintRotateY && a != constraintRotateZ)
        return MStatus::kUnknownParameter;
    const MObject in[3] = {offsetX, offsetY, offsetZ};
    const MObject out[3] = {constraintRotateX, constraintRotateY, constraintRotateZ};
    // Writes all three components whichever was requested: an offset of (10, 0, 45) gives a
    // rotation of (10, 0, 45).
    for (int i = 0; i < 3; ++i) data.outputValue(out[i]).set(data.inputValue(in[i]).asDouble());
    data.setClean(plug);
    return MStatus::kSuccess;
}

void registerConstraints(Graph& g) {
    g.registerNodeType("aimConstraint", 0, AimConstraintNode::creator, AimConstraintNode::initialize,
                       MPxNode::kDependNode, MFn::kAimConstraint, "node", nullptr);
}

}  // namespace reze
