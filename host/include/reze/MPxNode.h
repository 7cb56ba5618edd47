#pragma once
// Base of every node class: compute, plug reactions and connection notices.
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include <reze/MDataBlock.h>
#include <reze/MTypeId.h>
#include <reze/MString.h>
#include <reze/MStatus.h>

namespace reze { class NodeRec; }

class MPxNode {
public:
    enum Type {
        kDependNode = 0,
        kLocatorNode,
        kDeformerNode,
        kManipContainer,
        kSurfaceShape,
        kFieldNode,
        kEmitterNode,
        kSpringNode,
        kIkSolverNode,
        kHardwareShader,
        kHwShaderNode,
        kTransformNode,
        kObjectSet,
        kFluidEmitterNode,
        kImagePlaneNode,
        kParticleAttributeMapperNode,
        kCameraSetNode,
        kConstraintNode,
        kManipulatorNode,
        kMotionPathNode,
        kClientDeviceNode,
        kThreadedDeviceNode,
        kLast
    };

    MPxNode() = default;
    virtual ~MPxNode() = default;

    virtual void postConstructor() {}
    // Called when a dirty output is read; kUnknownParameter means "not mine".
    virtual MStatus compute(const MPlug& plug, MDataBlock& data);
    // Called synchronously inside every write or dirtying of one of this node's plugs.
    // 'affected' holds the plugs about to be marked dirty; the node may add to it.
    virtual MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected);
    virtual MStatus connectionMade(const MPlug& plug, const MPlug& otherPlug, bool asSrc);
    virtual MStatus connectionBroken(const MPlug& plug, const MPlug& otherPlug, bool asSrc);
    // Asked of both nodes before a connection is made (asSrc: 'plug' is the source). Success
    // with isLegal cleared refuses the connection; success with it set, or kUnknownParameter (the
    // default), leaves the decision to the host. isLegal arrives set.
    virtual MStatus legalConnection(const MPlug& plug, const MPlug& otherPlug, bool asSrc, bool& isLegal) const;
    virtual bool isPassiveOutput(const MPlug& plug) const { return false; }
    virtual Type type() const { return kDependNode; }

    MObject thisMObject() const;
    MString name() const;
    MTypeId typeId() const;
    MString typeName() const;
    // The node's values, for reading and writing outside compute.
    MDataBlock forceCache(MDGContext& ctx = MDGContext::fsNormal);

    // Used by a type's initialize: declare attributes and what they affect.
    static MStatus addAttribute(const MObject& attr);
    static MStatus attributeAffects(const MObject& whenChanges, const MObject& isAffected);
    static MStatus inheritAttributesFrom(const MString& parentTypeName);

    static MObject message;
    static MObject isHistoricallyInteresting;
    static MObject caching;
    static MObject state;

    // Host side only.
    reze::NodeRec* nodeRec() const { return rec_; }
    void bindRec(reze::NodeRec* rec) { rec_ = rec; }

private:
    reze::NodeRec* rec_ = nullptr;
};

typedef void* (*MCreatorFunction)();
typedef MStatus (*MInitializeFunction)();
