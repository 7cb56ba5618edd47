/*
 * Fills a new session with the built-in node types and commands. The types implemented by the node
 * classes are registered one by one through a local helper; animation, shading and the command
 * groups are handed to their own functions, which get the graph, the MEL interpreter or both.
 */
#include "nodes/BuiltinNodes.h"

#include "anim/Anim.h"
#include "anim/AnimCommands.h"
#include "core/Host.h"
#include "dg/Graph.h"
#include "mel/Mel.h"
#include "nodes/DeformerNodes.h"
#include "nodes/GeometryCommands.h"
#include "nodes/QueryCommands.h"
#include "nodes/MeshNode.h"
#include "nodes/ShadingNodes.h"
#include "nodes/TransformNode.h"
#include "scene/FileCommand.h"

namespace reze {

void registerBuiltinNodes(Host& host) {
    Graph& g = host.graph();
    // Fixes the arguments shared by these types, leaving the name, callbacks, API type and parent
    // name. kind must be passed where a type is not a plain dependency node.
    auto reg = [&](const char* name, MCreatorFunction c, MInitializeFunction init, MFn::Type api, const char* parent,
                   MPxNode::Type kind = MPxNode::kDependNode) {
        g.registerNodeType(name, 0, c, init, kind, api, parent, nullptr);
    };
    reg("transform", TransformNode::creator, TransformNode::initialize, MFn::kTransform, "dagNode",
        MPxNode::kTransformNode);
    // Shares the creator of transform; the initializer, API type and parent set it apart.
    reg("joint", TransformNode::creator, TransformNode::initializeJoint, MFn::kJoint, "transform",
        MPxNode::kTransformNode);
    reg("mesh", MeshNode::creator, MeshNode::initialize, MFn::kMesh, "shape");
    const MPxNode::Type def = MPxNode::kDeformerNode;
    reg("skinCluster", SkinClusterNode::creator, SkinClusterNode::initialize, MFn::kSkinClusterFilter, "geometryFilter", def);
    reg("tweak", TweakNode::creator, TweakNode::initialize, MFn::kTweak, "geometryFilter", def);
    reg("blendShape", BlendShapeNode::creator, BlendShapeNode::initialize, MFn::kBlendShape, "geometryFilter", def);
    reg("groupParts", GroupPartsNode::creator, GroupPartsNode::initialize, MFn::kGroupParts, "node");
    reg("groupId", GroupIdNode::creator, GroupIdNode::initialize, MFn::kGroupId, "node");
    reg("transformGeometry", TransformGeometryNode::creator, TransformGeometryNode::initialize, MFn::kTransformGeometry,
        "node");
    MeshNode::installResolver();
    installDeformHook();
    registerGeometryCommands(host.mel());
    registerAnimation(g, host.mel());
    registerFileCommand(host.mel());
    registerQueryCommands(host.mel());
    registerShading(g, host.mel());
    // These two take no arguments and run after registerAnimation and registerShading; keep that
    // order when adding registrations.
    timeNode();
    makeDefaultShadingNodes();
}

}  // namespace reze
