#include "nodes/BuiltinNodes.h"

#include "core/Host.h"
#include "dg/Graph.h"
#include "nodes/MeshNode.h"
#include "nodes/TransformNode.h"

namespace reze {

void registerBuiltinNodes(Host& host) {
    Graph& g = host.graph();
    auto reg = [&](const char* name, MCreatorFunction c, MInitializeFunction init, MFn::Type api, const char* parent,
                   MPxNode::Type kind = MPxNode::kDependNode) {
        g.registerNodeType(name, 0, c, init, kind, api, parent, nullptr);
    };
    reg("transform", TransformNode::creator, TransformNode::initialize, MFn::kTransform, "dagNode",
        MPxNode::kTransformNode);
    reg("joint", TransformNode::creator, TransformNode::initializeJoint, MFn::kJoint, "transform",
        MPxNode::kTransformNode);
    reg("mesh", MeshNode::creator, MeshNode::initialize, MFn::kMesh, "shape");
    MeshNode::installResolver();
}

}  // namespace reze
