#pragma once
// The built-in transform and joint nodes: translate, rotate, scale (and joint orient) make the
// local matrix; worldMatrix[0] and parentMatrix[0] follow the first DAG path.
#include <reze/MMatrix.h>
#include <reze/MPxNode.h>

namespace reze {

class TransformNode : public MPxNode {
public:
    static void* creator() { return new TransformNode; }
    static MStatus initialize();
    static MStatus initializeJoint();
    MStatus compute(const MPlug& plug, MDataBlock& data) override;
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override;

    // The local matrix from the node's channels (p' = p * M: scale, rotate, orient, translate).
    static MMatrix localMatrix(const MObject& node);
    // Rotation about x, then y, then z, in radians, as a row-vector matrix.
    static MMatrix rotationXYZ(double x, double y, double z);
    // Marks the world matrices of the node and everything below it dirty.
    static void dirtyWorld(const MObject& node);

    static MObject translate, translateX, translateY, translateZ;
    static MObject rotate, rotateX, rotateY, rotateZ;
    static MObject scale, scaleX, scaleY, scaleZ;
    static MObject rotateOrder, inheritsTransform;
    static MObject matrix, inverseMatrix, worldMatrix, worldInverseMatrix, parentMatrix, parentInverseMatrix;
    static MObject jointOrient, jointOrientX, jointOrientY, jointOrientZ, segmentScaleCompensate;
};

}  // namespace reze
