#pragma once
// Base of deformer nodes: input[].inputGeometry and input[].groupId in, outputGeom[] out.
#include <reze/MPxNode.h>
#include <reze/MMatrix.h>

class MItGeometry;

class MPxDeformerNode : public MPxNode {
public:
    MPxDeformerNode() = default;
    Type type() const override { return kDeformerNode; }

    // Copies each input geometry to its output and then lets deform move the points.
    MStatus compute(const MPlug& plug, MDataBlock& data) override;
    virtual MStatus deform(MDataBlock& block, MItGeometry& iter, const MMatrix& mat, unsigned int multiIndex);
    virtual MObject& accessoryAttribute() const;

    static MObject input;
    static MObject inputGeom;
    static MObject groupId;
    static MObject outputGeom;
    static MObject envelope;
    static MObject weightList;
    static MObject weights;
};
