#pragma once
// The host's own deformers and their helpers: skinCluster (linear blend skinning), tweak,
// groupParts, groupId, transformGeometry and blendShape.
#include <reze/MMatrix.h>
#include <reze/MPxNode.h>
#include "geometry/MeshGeom.h"

namespace reze {

// Shared by the built-in deformers: reads input[index].inputGeometry as mesh data (a copy that
// shares the input's geometry until it is written) and stores the result on
// outputGeometry[index].
class BuiltinDeformer : public MPxNode {
public:
    MStatus compute(const MPlug& plug, MDataBlock& data) override;
    // Changes the points of the copy (its geomForWrite, asked for only when a point moves, so
    // that a deformer that moves nothing holds no second mesh); 'index' is the input's index.
    virtual void deformGeom(MeshDataRec& mesh, MDataBlock& data, unsigned index) {}
    double envelope(MDataBlock& data);
};

class SkinClusterNode : public BuiltinDeformer {
public:
    static void* creator() { return new SkinClusterNode; }
    static MStatus initialize();
    void deformGeom(MeshDataRec& mesh, MDataBlock& data, unsigned index) override;
    static MObject matrix, bindPreMatrix, geomMatrix, maxInfluences, normalizeWeights, skinningMethod;
};

class TweakNode : public BuiltinDeformer {
public:
    static void* creator() { return new TweakNode; }
    static MStatus initialize();
    void deformGeom(MeshDataRec& mesh, MDataBlock& data, unsigned index) override;
    static MObject vlist, vertex, xVertex, yVertex, zVertex, relativeTweak;
};

class BlendShapeNode : public BuiltinDeformer {
public:
    static void* creator() { return new BlendShapeNode; }
    static MStatus initialize();
    void deformGeom(MeshDataRec& mesh, MDataBlock& data, unsigned index) override;
    // A target connected to group t names weight[t] after the target's transform.
    MStatus connectionMade(const MPlug& plug, const MPlug& otherPlug, bool asSrc) override;
    static MObject weight, inputTarget, inputTargetGroup, inputTargetItem, inputGeomTarget, aliasList;
};

class GroupPartsNode : public MPxNode {
public:
    static void* creator() { return new GroupPartsNode; }
    static MStatus initialize();
    MStatus compute(const MPlug& plug, MDataBlock& data) override;
    static MObject inputGeometry, outputGeometry, groupId, inputComponents;
};

class GroupIdNode : public MPxNode {
public:
    static void* creator() { return new GroupIdNode; }
    static MStatus initialize();
    void postConstructor() override;
    static MObject groupId;
};

class TransformGeometryNode : public MPxNode {
public:
    static void* creator() { return new TransformGeometryNode; }
    static MStatus initialize();
    MStatus compute(const MPlug& plug, MDataBlock& data) override;
    static MObject inputGeometry, outputGeometry, transform, invertTransform;
};

// Runs a plug-in deformer's deform() over the copy of its input geometry.
void installDeformHook();

}  // namespace reze
