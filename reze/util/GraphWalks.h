#pragma once
// Walks of the dependency graph for the nodes around a sculpt node or a mesh: tweaks, skin
// clusters, meshes, shapes and their transforms, transformGeometry nodes downstream, the curve
// control of a driven joint, and the mesh a skin cluster receives. Every walk is breadth first at
// node level unless said otherwise and visits its start first; the walks print nothing and write
// their output only when they find something.
#include <reze/MDagPath.h>
#include <reze/MMatrix.h>
#include <reze/MObject.h>
#include <reze/MObjectArray.h>
#include "reze/util/DependencyWalk.h"

// Whether the array holds the node.
bool ArrayHas(const MObjectArray& nodes, const MObject& node);

// The nodes linked to a node by data in one direction: those met walking from it (itself
// included) upstream or downstream along the connections that carry data. A connection into a
// "lead" plug only links a follower to the node it follows in multi-mesh sculpting: what drives the
// lead does not drive the follower, and what the follower feeds is not fed by the lead, so the
// walk never passes such a link either way. Where no node on the walk is linked to a lead, the
// host's walk is the answer, and nothing more is walked.
class DataLinkedNodes {
public:
    DataLinkedNodes(const MObject& node, MItDependencyGraph::Direction direction);
    bool has(const MObject& n) const { return m_all || ArrayHas(m_nodes, n); }
    // Calls visit on each node of the breadth-first walk from the node in its direction that is
    // linked to it, until it answers true; false when it never does.
    template <class Visit>
    bool visit(Visit&& visit) const {
        return VisitWalk(m_node, m_direction, [&](const MObject& n) { return has(n) && visit(n); });
    }
    // The first node of that walk that accept takes; out is written only then.
    template <class Accept>
    bool first(Accept&& accept, MObject& out) const {
        return FirstOnWalk(m_node, m_direction, [&](const MObject& n) { return accept(n) && has(n); }, out);
    }

private:
    MObject m_node;
    MItDependencyGraph::Direction m_direction;
    bool m_all = true;
    MObjectArray m_nodes;
};

// The nodes that feed a node (upstream).
struct FeedingNodes : DataLinkedNodes {
    explicit FeedingNodes(const MObject& node) : DataLinkedNodes(node, MItDependencyGraph::kUpstream) {}
};

// The nodes a node feeds (downstream).
struct FedNodes : DataLinkedNodes {
    explicit FedNodes(const MObject& node) : DataLinkedNodes(node, MItDependencyGraph::kDownstream) {}
};

// Whether the node is a skin cluster.
bool IsSkinCluster(const MObject& node);

// The tweak nodes of the node's own deformation chain: upstream, with no skin cluster or other
// mesh between (a tweak above a skin cluster holds offsets in the skin's input space, not in the
// node's). The first one, and every one (appended).
bool FindTweak(const MObject& node, MObject& tweak);                          // upstream
int EnumTweaks(const MObject& node, MObjectArray& tweaks);                    // upstream, appends
// The same, but only up the geometry the node deforms (its "inputGeom" and "inputGeomPreDef"): a
// mesh handed to one of its operand plugs, and that mesh's tweaks, are not the node's input.
int EnumInputTweaks(const MObject& node, MObjectArray& tweaks);               // upstream, appends
// The first skin cluster that feeds the node, and the first one the node feeds: never one behind a
// follower's link to its lead, in either direction.
bool FindSkinCluster(const MObject& node, MObject& skin);                     // upstream
bool FindSkinClusterDownstream(const MObject& node, MObject& skin);           // downstream
bool FindUpstreamMesh(const MObject& node, MObject& mesh);                    // upstream
// What the node feeds, never behind a lead's link to a follower: the first surface shape, and
// whether a group parts node is among them.
bool FindShapeNode(const MObject& node, MObject& shape);                      // downstream surface shape
bool HasGroupPartsDownstream(const MObject& node);
// The first surface shape upstream whose first parent is a transform: that transform.
bool GetShapeTransform(const MObject& node, MObject& transform);
bool GetShapeTransformPath(const MObject& node, MDagPath& path);

// World matrix of the geometry upstream of the node: the world matrix of the transform above the
// first surface shape upstream. False and the identity when there is none.
bool GetWorldTranform(const MObject& node, MMatrix& matrix);
bool GetWorldTranform(const MObject& node, MMatrix& matrix, MObject& transform);

// The product, in visiting order, of the matrices of the transformGeometry nodes the node feeds
// (each inverted when its "invertTransform" is on; a follower's are not a lead's); returns how many
// were applied. The matrix is always written.
int HasTransfromGeometryNodeConnected(const MObject& node, MMatrix& matrix);

// The curve control upstream (depth first) whose rotation equals the given one within 0.0001.
bool FindControlByRotation(const MObject& node, float x, float y, float z, MObject& control);

// The mesh data the skin cluster receives on input[0].inputGeometry.
bool GetSkinInput(const MObject& skinCluster, MObject& mesh);
