// Node queries by name and type, blend shapes, descendants and the lead chain.
#include "reze/util/NodeQueries.h"

#include <string>
#include <vector>
#include <reze/MFnDagNode.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MItDependencyGraph.h>
#include <reze/MItDependencyNodes.h>
#include <reze/MPlugArray.h>
#include "reze/util/DependencyWalk.h"
#include "reze/util/MorvekTypeIds.h"

namespace {

// Answers questions about the scene's nodes in three ways: by iterating over all nodes and testing
// name or type, by walking the graph from one node with the shared walk helpers, and by following
// "lead" connections or DAG children step by step. Lambdas passed to the walks decide which node
// counts and whether to go on. Some list functions clear their output first and others append, so
// the returned counts do not all mean the same.
typedef MItDependencyGraph It;

// One step up the lead chain: the node feeding "lead", or null when the chain ends here.
MObject leadSource(const MObject& node) {
    MStatus st;
    MFnDependencyNode fn(node, &st);
    if (!st) return MObject();
    MPlug lead = fn.findPlug("lead", &st);
    if (!st || lead.isNull() || !lead.isConnected()) return MObject();
    MPlugArray sources;
    // A plug also counts as connected when it only feeds others, so the sources are asked for
    // separately; with none the chain ends here.
    if (!lead.connectedTo(sources, true, false, &st) || !st || sources.length() != 1) return MObject();
    return sources[0].node();
}

// Adds the node to the nodes passed; false when it was there already.
bool pass(std::vector<MObject>& passed, const MObject& n) {
    // Compared one by one, which costs little for short chains but grows with the square of the
    // chain's length.
    for (const MObject& p : passed)
        if (p == n) return false;
    passed.push_back(n);
    return true;
}

}  // namespace

bool FindNodeByName(const MString& name, MObject& node) {
    if (name.length() == 0) return false;
    for (MItDependencyNodes it; !it.isDone(); it.next()) {
        MObject n = it.thisNode();
        if (MFnDependencyNode(n).name() == name) {
            node = n;
            return true;
        }
    }
    return false;
}

void EnumNodesOfType(unsigned int typeId, MObjectArray& nodes) {
    nodes.clear();
    for (MItDependencyNodes it; !it.isDone(); it.next()) {
        MObject n = it.thisNode();
        if (MFnDependencyNode(n).typeId().id() == typeId) nodes.append(n);
    }
}

bool FindFeedingGroupParts(const MObject& node, MObject& groupParts) {
    auto feedsNode = [&](const MObject& gp) {
        MStatus st;
        MPlug out = MFnDependencyNode(gp).findPlug("outputGeometry", &st);
        if (!st || out.isNull()) return false;
        MPlugArray fed;
        out.connectedTo(fed, false, true);
        // A group parts node is accepted only when its output goes directly into this node. One
        // further up that feeds another deformer is passed over and the walk continues.
        for (unsigned int i = 0; i < fed.length(); ++i)
            if (fed[i].node() == node) return true;
        return false;
    };
    return FirstOnWalk(node, It::kUpstream, feedsNode, groupParts, MFn::kGroupParts);
}

bool FindNeutralNode(const MObject& node, MObject& neutral) {
    auto isNeutral = [](const MObject& n) {
        return MFnDependencyNode(n).typeId().id() == MorvekTypeIds::kNeutralNode;
    };
    return FirstOnWalk(node, It::kUpstream, isNeutral, neutral, MFn::kPluginDeformerNode);
}

int EnumBlendShapes(MObjectArray& blendShapes) {
    blendShapes.clear();
    for (MItDependencyNodes it(MFn::kBlendShape); !it.isDone(); it.next()) blendShapes.append(it.thisNode());
    return (int)blendShapes.length();
}

bool HasBlendShape(const MObject& mesh) {
    if (!mesh.hasFn(MFn::kMesh)) return false;
    auto any = [](const MObject&) { return true; };
    // The visitor accepts the first blend shape met, and the downstream walk runs only when the
    // upstream one found none.
    return VisitWalk(mesh, It::kUpstream, any, MFn::kBlendShape) ||
           VisitWalk(mesh, It::kDownstream, any, MFn::kBlendShape);
}

int EnumBlendShapeInputMeshes(const MObject& blendShape, MObjectArray& meshes) {
    if (!blendShape.hasFn(MFn::kBlendShape)) return 0;
    VisitWalk(
        blendShape, It::kUpstream,
        [&](const MObject& m) {
            meshes.append(m);
            // False keeps the walk going, so all upstream meshes are gathered rather than just the
            // first.
            return false;
        },
        MFn::kMesh);
    // The array is not cleared, so earlier entries are counted too; a node that is no blend shape
    // gives 0 whatever the array holds.
    return (int)meshes.length();
}

int EnumChildrenRecursive(const MObject& node, MObjectArray& nodes) {
    if (!node.hasFn(MFn::kDagNode)) return (int)nodes.length();
    MStatus st;
    MFnDagNode dag(node, &st);
    if (!st) return (int)nodes.length();
    unsigned int count = dag.childCount();
    for (unsigned int i = 0; i < count; ++i) {
        MObject child = dag.child(i, &st);
        if (!st || child.isNull()) continue;
        // The child goes in before its own children, so each parent precedes its descendants. The
        // start node is not added.
        nodes.append(child);
        EnumChildrenRecursive(child, nodes);
    }
    return (int)nodes.length();
}

// A chain made by connecting "lead" plugs by hand may come back to a node already passed: each
// walk stops at the first node it meets again.
bool FindLeadNode(const MObject& node, MObject& lead) {
    // The start counts as passed. With A led by B and B by C, the result is C; if B is led by A
    // again, the walk stops there and the result is B.
    std::vector<MObject> passed{node};
    MObject top;
    for (MObject next = leadSource(node); !next.isNull() && pass(passed, next); next = leadSource(next))
        top = next;
    if (top.isNull()) return false;
    lead = top;
    return true;
}

bool IsInLeadChain(const MObject& start, const MObject& other) {
    std::vector<MObject> passed{start};
    for (MObject next = leadSource(start); !next.isNull(); next = leadSource(next)) {
        // Compared before the repeat test, so in a chain that loops back to its start, the start
        // is found in its own chain.
        if (next == other) return true;
        if (!pass(passed, next)) return false;
    }
    return false;
}

void TrimLeadingSpaces(MString& text) {
    std::string s = text.asChar();
    size_t first = s.find_first_not_of(' ');
    // Text made only of spaces is left as it is, while two spaces followed by "ab" become "ab".
    // Tabs are not skipped.
    if (s.empty() || first == 0 || first == std::string::npos) return;
    text = s.substr(first).c_str();
}

bool GetSingleSource(MPlug plug, MPlug& source) {
    MPlugArray sources;
    MStatus st;
    plug.connectedTo(sources, true, false, &st);
    // Without exactly one source the caller's plug is left unchanged.
    if (!st || sources.length() != 1) return false;
    source = sources[0];
    return true;
}
