// Graph walks shared by the binding layer and the commands.
#include "plugin/GraphWalks.h"

#include <reze/MFnDagNode.h>
#include <reze/MItDependencyGraph.h>

// On false, found keeps whatever the caller had in it, since it is assigned only when accept says
// yes.
bool FindUpstream(const MObject& node, const std::function<bool(const MObject&)>& accept, MObject& found)
{
    if (node.isNull()) return false;
    MObject root = node;
    MStatus st;
    // kInvalid sets no type filter, so accept alone decides which nodes match.
    MItDependencyGraph it(root, MFn::kInvalid, MItDependencyGraph::kUpstream, MItDependencyGraph::kBreadthFirst,
                          MItDependencyGraph::kNodeLevel, &st);
    if (!st) return false;
    for (; !it.isDone(); it.next()) {
        MObject current = it.thisNode();
        if (!current.isNull() && accept(current)) {
            found = current;
            return true;
        }
    }
    return false;
}

bool FindSkinCluster(const MObject& node, MObject& skinCluster)
{
    return FindUpstream(node, [](const MObject& o) { return o.hasFn(MFn::kSkinClusterFilter); }, skinCluster);
}

// The array is never cleared and the length counts earlier entries: with two already in it, a node
// with one child and one grandchild gives 4.
int EnumChildrenRecursive(const MObject& node, MObjectArray& out)
{
    if (!node.hasFn(MFn::kDagNode)) return (int)out.length();
    MStatus st;
    MFnDagNode fn(node, &st);
    if (!st) return (int)out.length();
    const unsigned int n = fn.childCount();
    for (unsigned int i = 0; i < n; ++i) {
        MObject child = fn.child(i, &st);
        // An unreadable child is skipped with its subtree; its siblings are still visited.
        if (!st || child.isNull()) continue;
        out.append(child);
        // Nothing removes duplicates, so a child reached through two parents is appended twice.
        EnumChildrenRecursive(child, out);
    }
    return (int)out.length();
}
