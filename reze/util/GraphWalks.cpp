// Graph walks for deformer chains, shapes and transforms, and the skin cluster's input mesh.
#include "reze/util/GraphWalks.h"

#include <cmath>
#include <reze/MFnDagNode.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMatrixData.h>
#include <reze/MFnMesh.h>
#include <reze/MFnMeshData.h>
#include <reze/MGlobal.h>
#include <reze/MItDependencyGraph.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include "reze/util/DependencyWalk.h"
#include "reze/util/KeysAndMatrices.h"

namespace {

// Finds the nodes around a given node by walking the host's dependency graph and testing each node
// met. Three walks serve the finders: the host's plain walk, the walk up a node's own deformation
// chain, which prunes at skin clusters and other meshes, and the walk over data-linked nodes,
// which leaves out what is reached only through a connected "lead" plug. Which one a finder uses
// decides what it can see, so they are not interchangeable. GetSkinInput does not walk; it follows
// one plug down to its mesh data.
typedef MItDependencyGraph It;

// Takes the nodes of one host type.
auto ofType(MFn::Type type) {
    return [type](const MObject& n) { return n.hasFn(type); };
}

// The transform that is the first parent of the first surface shape upstream.
bool firstShapeTransform(const MObject& node, MObject& out, bool reportNonTransform) {
    MObject shape;
    return VisitWalk(node, It::kUpstream, [&](const MObject& n) {
        if (!n.hasFn(MFn::kSurfaceShape)) return false;
        MFnDagNode dag(n);
        // A shape with no parent gives a null object here and is passed over, so the walk goes on
        // to later shapes instead of failing at the first one.
        MObject parent = dag.parentCount() ? dag.parent(0) : MObject();
        if (!parent.isNull() && parent.hasFn(MFn::kTransform)) {
            out = parent;
            return true;
        }
        if (reportNonTransform) MGlobal::displayError("GetWorldTranform: not MFnTransfrom");
        return false;
    });
}

// The walk up a node's own deformation chain, in the space of the node's input: it does not pass
// a skin cluster (offsets above one are turned and moved by the skin before they reach the node)
// nor another mesh (the history of a mesh connected to one of the node's other inputs is not the
// node's). The start is visited first, and is walked past whatever it is. Visits until visit
// answers true.
template <class Visit>
bool walkOwnChain(const MObject& node, Visit&& visit) {
    MObject root = node;
    MStatus st;
    It it(root, MFn::kInvalid, It::kUpstream, It::kBreadthFirst, It::kNodeLevel, &st);
    if (!st) return false;
    for (; !it.isDone(); it.next()) {
        const MObject n = it.thisNode();
        if (visit(n)) return true;
        // Pruning comes after the visit, so the skin cluster or mesh itself is still seen. With
        // the node fed by tweak A, A by a skin cluster and that by tweak B, the walk meets A and
        // the skin cluster but not B.
        if (!(n == node) && (n.hasFn(MFn::kSkinClusterFilter) || n.hasFn(MFn::kMesh))) it.prune();
    }
    return false;
}

// The node's "lead" attribute when a connection feeds it, else null.
MObject leadLink(const MObject& n) {
    MStatus st;
    const MFnDependencyNode fn(n, &st);
    const MPlug lead = st ? fn.findPlug("lead", &st) : MPlug();
    // The attribute is returned so that the caller can tell a connection into "lead" from one into
    // another plug of the same node. A "lead" that nothing feeds counts as no link.
    return st && !lead.isNull() && lead.isDestination() ? lead.attribute() : MObject();
}

}  // namespace

bool ArrayHas(const MObjectArray& nodes, const MObject& node) {
    for (unsigned int i = 0; i < nodes.length(); ++i)
        if (nodes[i] == node) return true;
    return false;
}

// Asks the host's walk first whether it meets a connected "lead". If not, m_all lets has() accept
// each node without a list. Otherwise the linked nodes are gathered in m_nodes, and visit() and
// first() walk the host's way again, keeping only nodes on that list. The list is made once, here:
// connections changed later do not alter it.
DataLinkedNodes::DataLinkedNodes(const MObject& node, It::Direction direction) : m_node(node), m_direction(direction) {
    m_all = !VisitWalk(node, direction, [](const MObject& n) { return !leadLink(n).isNull(); });
    if (m_all) return;
    const bool upstream = direction == It::kUpstream;
    m_nodes.append(node);
    // m_nodes is both the queue and the record of nodes already taken. It grows while the loop
    // runs, so its length is read anew each round, and the ArrayHas test ends the loop on a cyclic
    // graph.
    for (unsigned int i = 0; i < m_nodes.length(); ++i) {
        MPlugArray plugs;
        MFnDependencyNode(m_nodes[i]).getConnections(plugs);
        for (unsigned int k = 0; k < plugs.length(); ++k) {
            MPlugArray others;
            if (!plugs[k].connectedTo(others, upstream, !upstream)) continue;
            for (unsigned int j = 0; j < others.length(); ++j) {
                const MObject other = others[j].node();
                if (other.isNull() || ArrayHas(m_nodes, other)) continue;
                // The destination of the connection: this node's plug upstream, the other's downstream.
                const MPlug& destination = upstream ? plugs[k] : others[j];
                const MObject lead = leadLink(destination.node());
                // Only this connection is refused, not the node behind it, which may still join
                // through another plug. Upstream from a follower whose "lead" is fed by L and
                // whose geometry is fed by M, M is taken and L is not.
                if (lead.isNull() || !(destination.attribute() == lead)) m_nodes.append(other);
            }
        }
    }
}

bool IsSkinCluster(const MObject& node) { return node.hasFn(MFn::kSkinClusterFilter); }

bool FindTweak(const MObject& node, MObject& tweak) {
    return walkOwnChain(node, [&](const MObject& n) {
        if (!n.hasFn(MFn::kTweak)) return false;
        tweak = n;
        return true;
    });
}

int EnumTweaks(const MObject& node, MObjectArray& tweaks) {
    walkOwnChain(node, [&](const MObject& n) {
        if (n.hasFn(MFn::kTweak)) tweaks.append(n);
        return false;
    });
    // This is the length of the whole array, entries the caller left in it included.
    return (int)tweaks.length();
}

int EnumInputTweaks(const MObject& node, MObjectArray& tweaks) {
    MFnDependencyNode fn(node);
    for (const char* input : {"inputGeom", "inputGeomPreDef"}) {
        MStatus st;
        MPlug plug = fn.findPlug(input, &st);
        if (!st || plug.isNull()) continue;
        MPlugArray sources;
        plug.connectedTo(sources, true, false);
        for (unsigned int i = 0; i < sources.length(); ++i) {
            const MObject source = sources[i].node();
            // A mesh or a skin cluster feeding the node ends its own chain, as in the walk.
            if (source.hasFn(MFn::kSkinClusterFilter) || source.hasFn(MFn::kMesh)) continue;
            // The source becomes the start of this walk, and walkOwnChain does not prune at its
            // start; hence the separate test above.
            walkOwnChain(source, [&](const MObject& n) {
                // Both input plugs can lead back to the same tweak, which is then listed once.
                if (n.hasFn(MFn::kTweak) && !ArrayHas(tweaks, n)) tweaks.append(n);
                return false;
            });
        }
    }
    return (int)tweaks.length();
}

// The walk begins at the node, so a skin cluster passed in is its own answer. The linked set is
// built anew on each call.
bool FindSkinCluster(const MObject& node, MObject& skin) { return FeedingNodes(node).first(IsSkinCluster, skin); }

bool FindSkinClusterDownstream(const MObject& node, MObject& skin) { return FedNodes(node).first(IsSkinCluster, skin); }

// This is the host's plain walk, so unlike FindSkinCluster it also goes through "lead"
// connections.
bool FindUpstreamMesh(const MObject& node, MObject& mesh) {
    return FirstOnWalk(node, It::kUpstream, ofType(MFn::kMesh), mesh);
}

bool FindShapeNode(const MObject& node, MObject& shape) {
    return FedNodes(node).first(ofType(MFn::kSurfaceShape), shape);
}

bool HasGroupPartsDownstream(const MObject& node) {
    MObject found;
    return FedNodes(node).first(ofType(MFn::kGroupParts), found);
}

bool GetShapeTransform(const MObject& node, MObject& transform) { return firstShapeTransform(node, transform, false); }

bool GetShapeTransformPath(const MObject& node, MDagPath& path) {
    MObject transform;
    if (!firstShapeTransform(node, transform, false)) return false;
    // Filled aside, so that path keeps its value when no DAG path is found.
    MDagPath p;
    if (!MDagPath::getAPathTo(transform, p)) return false;
    path = p;
    return true;
}

bool GetWorldTranform(const MObject& node, MMatrix& matrix, MObject& transform) {
    MObject found;
    if (!firstShapeTransform(node, found, true)) {
        matrix = MMatrix();
        return false;
    }
    matrix = GetWorldTM(found);
    transform = found;
    return true;
}

bool GetWorldTranform(const MObject& node, MMatrix& matrix) {
    MObject transform;
    return GetWorldTranform(node, matrix, transform);
}

int HasTransfromGeometryNodeConnected(const MObject& node, MMatrix& matrix) {
    MMatrix total;
    int count = 0;
    FedNodes(node).visit([&](const MObject& n) {
        if (!n.hasFn(MFn::kTransformGeometry)) return false;
        MFnDependencyNode fn(n);
        MStatus st;
        MPlug xf = fn.findPlug("transform", &st);
        if (!st || xf.isNull()) {
            MGlobal::displayError(
                "HasTransfromGeometryNodeConnected: can not get transform plug of transfromGeometry node\n");
            return false;
        }
        MObject data = xf.asMObject();
        MMatrix m = MFnMatrixData(data).matrix();
        MPlug invert = fn.findPlug("invertTransform", &st);
        if (!st || invert.isNull()) {
            MGlobal::displayError(
                "HasTransfromGeometryNodeConnected: can not get invertTransform plug of transfromGeometry node\n");
            return false;
        }
        if (invert.asBool()) m = m.inverse();
        // Matrices are appended on the right, and with row vectors the node visited first acts
        // first: A followed by an inverted B gives A * B^-1. A node lacking either plug has
        // returned above and is neither multiplied in nor counted.
        total = total * m;
        ++count;
        return false;
    });
    matrix = total;
    return count;
}

bool FindControlByRotation(const MObject& node, float x, float y, float z, MObject& control) {
    auto matches = [&](const MObject& n) {
        if (!n.hasFn(MFn::kTransform)) return false;
        MDagPath path;
        if (!MDagPath::getAPathTo(n, path) || !path.extendToShape() || !path.node().hasFn(MFn::kNurbsCurve))
            return false;
        MStatus st;
        MPlug rotate = MFnDependencyNode(n).findPlug("rotate", &st);
        if (!st || rotate.isNull() || rotate.numChildren() < 3) return false;
        float r[3] = {rotate.child(0).asFloat(), rotate.child(1).asFloat(), rotate.child(2).asFloat()};
        // The angles are compared number by number, without wrapping, so rotations a full turn
        // apart do not match. Each axis must agree: a difference of 0.00005 passes, 0.0002 does
        // not.
        return std::fabs(x - r[0]) < 0.0001f && std::fabs(y - r[1]) < 0.0001f && std::fabs(z - r[2]) < 0.0001f;
    };
    // kInvalid is the default filter, written out only to reach the order argument after it.
    return FirstOnWalk(node, It::kUpstream, matches, control, MFn::kInvalid, It::kDepthFirst);
}

// Goes from the node to its mesh one step at a time: the array plug, its element, the geometry
// child, the data object, the mesh inside. Each step is checked before the next relies on it and
// has its own message, which tells where the chain broke.
bool GetSkinInput(const MObject& skinCluster, MObject& mesh) {
    MStatus st;
    MFnDependencyNode fn(skinCluster, &st);
    if (!st) {
        MGlobal::displayError("GetSkinInput: can not attach dependency node function set.\n");
        return false;
    }
    MPlug input = fn.findPlug("input", &st);
    if (!st || input.isNull()) {
        MGlobal::displayError("GetSkinInput: can not find skinCluster input plug.\n");
        return false;
    }
    if (!input.isArray()) {
        MGlobal::displayError("GetSkinInput: skinCluster input array plug is expected.\n");
        return false;
    }
    MObject geomAttr = fn.attribute("inputGeometry", &st);
    if (!st || geomAttr.isNull()) {
        MGlobal::displayError("GetSkinInput: can not find inputGeometry attribute.\n");
        return false;
    }
    // A logical index is the element's own number, not its position among the elements that exist.
    MPlug element = input.elementByLogicalIndex(0, &st);
    if (!st || element.isNull()) {
        MGlobal::displayError("GetSkinInput: can not find skinCluster input[0] plug.\n");
        return false;
    }
    MPlug geom = element.child(geomAttr, &st);
    if (!st || geom.isNull()) {
        MGlobal::displayError("GetSkinInput: can not find skinCluster inputGeometry[0] plug.\n");
        return false;
    }
    MObject data = geom.asMObject();
    if (data.isNull()) {
        MGlobal::displayError("GetSkinInput: null mesh data object.\n");
        return false;
    }
    if (!data.hasFn(MFn::kMeshData)) {
        MGlobal::displayError(MString("GetSkinInput: no kMeshData api, apitype:") + data.apiTypeStr() + ".\n");
        return false;
    }
    MFnMeshData meshData(data, &st);
    if (!st) {
        MGlobal::displayError("GetSkinInput: can not attach MFnMeshData function set.\n");
        return false;
    }
    MObject object = meshData.object(&st);
    mesh = object;
    if (!st || object.isNull()) {
        MGlobal::displayError("GetSkinInput: can not retrieve mesh object.\n");
        return false;
    }
    if (!object.hasFn(MFn::kMesh)) {
        MGlobal::displayError("GetSkinInput: no MFnMesh function set.\n");
        return false;
    }
    return true;
}
