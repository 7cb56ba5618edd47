// The node finders: walks from the selected meshes' "inMesh", from selected sculpt nodes and from
// the Attribute Editor's nodes.
#include "reze/util/NodeFinders.h"

#include <reze/MFnDagNode.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MItDag.h>
#include <reze/MItDependencyGraph.h>
#include <reze/MItSelectionList.h>
#include <reze/MPlug.h>
#include <reze/MSelectionList.h>
#include <reze/MStringArray.h>
#include "reze/util/DependencyWalk.h"
#include "reze/util/MorvekTypeIds.h"

namespace {

// Finds sculpt nodes by walking the dependency graph from selected items, Attribute Editor names
// or a given mesh. Most searches end in one walk up a mesh's "inMesh" plug, where a visitor
// decides by its answer whether the walk stops at a sculpt node or goes on. Searches that start
// from a sculpt node instead walk downstream to a DAG node and take its transform. The public
// finders differ mainly in the selection filter, the acceptance test and whether they hand back a
// node or a DAG path.
typedef MItDependencyGraph It;

// Visits the sculpt nodes upstream of the node's "inMesh" (plug level, breadth first) until the
// visitor answers true; false when the walk cannot start or the visitor never answers true.
template <class F>
bool sculptNodesAboveMesh(const MObject& meshNode, F&& visit) {
    MStatus st;
    MFnDependencyNode fn(meshNode, &st);
    if (!st) return false;
    MPlug inMesh = fn.findPlug("inMesh", &st);
    if (!st || inMesh.isNull()) return false;
    It it(inMesh, MFn::kInvalid, It::kUpstream, It::kBreadthFirst, It::kPlugLevel, &st);
    if (!st) return false;
    for (; !it.isDone(); it.next()) {
        MObject n = it.thisNode();
        // The visitor sees sculpt nodes only. Answering false continues the walk, which lets one
        // caller collect every match while the others stop at the first.
        if (IsSculptNode(n) && visit(n)) return true;
    }
    return false;
}

// Over the selected meshes (or mesh components): the first item whose history holds a sculpt
// node the test accepts gives the node and the item's DAG path.
template <class Accept>
bool searchSelected(MFn::Type filter, Accept&& accept, MObject& node, MDagPath& path) {
    MSelectionList list;
    MGlobal::getActiveSelectionList(list);
    for (MItSelectionList it(list, filter); !it.isDone(); it.next()) {
        MDagPath item;
        MObject component;
        if (!it.getDagPath(item, component)) continue;
        // The match is kept in a local until the walk has succeeded, so the caller's node and path
        // stay untouched when no selected item fits.
        MObject found;
        if (sculptNodesAboveMesh(item.node(), [&](const MObject& n) {
                if (!accept(n)) return false;
                found = n;
                return true;
            })) {
            node = found;
            path = item;
            return true;
        }
    }
    return false;
}

bool anySculpt(const MObject&) { return true; }

bool isDagNode(const MObject& n) { return n.hasFn(MFn::kDagNode); }

// The DAG path of the lowest transform on the first DAG node's path downstream of the node.
bool transformDownstream(const MObject& sculptNode, MDagPath& transformPath) {
    MObject dagNode;
    if (!FirstOnWalk(sculptNode, It::kDownstream, isDagNode, dagNode)) return false;
    MDagPath path;
    if (!MDagPath::getAPathTo(dagNode, path)) return false;
    // The walk may arrive at a shape or at a transform; asking the path for its transform gives a
    // transform in both cases.
    MObject xform = path.transform();
    if (xform.isNull()) return false;
    return MDagPath::getAPathTo(xform, transformPath) == MStatus::kSuccess;
}

MStringArray aeNodes() {
    MStringArray names;
    // A failed command counts as an empty list, which both Attribute Editor finders answer with
    // false.
    if (!MGlobal::executeCommand("MorvekGetAENodes", names, false, false)) names.clear();
    return names;
}

}  // namespace

bool IsSculptNode(const MObject& node) {
    // A selection can still name a node that has been deleted since.
    if (node.isNull() || !MObjectHandle(node).isValid()) return false;
    MStatus st;
    MFnDependencyNode fn(node, &st);
    return st && fn.typeId().id() == MorvekTypeIds::kSculptNode;
}

bool IsLegacyNode(const MObject& node) {
    // The API type is compared first, so a node of another kind that happened to carry the same id
    // is refused.
    if (node.isNull() || node.apiType() != MFn::kPluginDeformerNode) return false;
    MStatus st;
    MFnDependencyNode fn(node, &st);
    return st && fn.typeId().id() == MorvekTypeIds::kLegacyNode;
}

bool FindNodeAndMesh(MObject& node, MObject& mesh) {
    MDagPath path;
    // Selected meshes take precedence. The second search runs only when none of them has a sculpt
    // node in its history, and covers the case where the sculpt node itself is selected.
    if (searchSelected(MFn::kMesh, anySculpt, node, path)) {
        mesh = path.node();
        return true;
    }
    MSelectionList list;
    MGlobal::getActiveSelectionList(list);
    for (MItSelectionList it(list); !it.isDone(); it.next()) {
        MObject item;
        if (!it.getDependNode(item) || !IsSculptNode(item)) continue;
        node = item;
        MDagPath xform;
        if (transformDownstream(item, xform)) {
            // Here the mesh output receives a transform, whereas the first search gives the node
            // of the selected item's path. Callers must accept both.
            mesh = xform.node();
            return true;
        }
    }
    return false;
}

bool FindNodeAndMeshFromComponents(MObject& node, MObject& mesh) {
    MDagPath path;
    if (!searchSelected(MFn::kMeshComponent, anySculpt, node, path)) return false;
    mesh = path.node();
    return true;
}

bool FindNodeAndMeshPath(MObject& node, MDagPath& path) { return searchSelected(MFn::kMesh, anySculpt, node, path); }

bool FindNodeAndMeshPathFromComponents(MObject& node, MDagPath& path) {
    return searchSelected(MFn::kMeshComponent, anySculpt, node, path);
}

int FindSelectedNodes(MObjectArray& nodes, MObjectArray& meshes) {
    MSelectionList list;
    MGlobal::getActiveSelectionList(list);
    for (MItSelectionList it(list, MFn::kMeshComponent); !it.isDone(); it.next()) {
        MDagPath item;
        MObject component;
        if (!it.getDagPath(item, component)) continue;
        sculptNodesAboveMesh(item.node(), [&](const MObject& n) {
            // Both arrays grow together, so entry i of one belongs to entry i of the other as long
            // as they came in with equal lengths.
            nodes.append(n);
            meshes.append(item.node());
            return false;   // every match of every item
        });
    }
    // The count includes entries the caller passed in: an array that held 2 nodes and gains 3
    // gives 5. Pass empty arrays to learn whether anything was found.
    return (int)nodes.length();
}

bool FindSelectedMeshOf(const MObject& node, MDagPath& path) {
    MObject found;
    // Only this exact node is accepted, so a selected mesh driven by a different sculpt node is
    // passed over. The node found equals the argument and is dropped.
    return searchSelected(MFn::kMesh, [&](const MObject& n) { return n == node; }, found, path);
}

bool FindNodeAndMeshFromAE(MObject& node, MObject& mesh) {
    MStringArray names = aeNodes();
    if (names.length() == 0) return false;
    MSelectionList list;
    // The result of each add is not looked at: a name that cannot be added just leaves the list
    // shorter.
    for (unsigned int i = 0; i < names.length(); ++i) list.add(names[i]);
    for (MItSelectionList it(list); !it.isDone(); it.next()) {
        MObject item;
        if (!it.getDependNode(item)) continue;
        MDagPath path;
        // The status is kept because a plain dependency node has no DAG path, and reading one
        // later would give the wrong mesh.
        bool hasPath = it.getDagPath(path) == MStatus::kSuccess;
        MObject found;
        // Upstream is tried first, so when sculpt nodes lie on both sides of the item, the one in
        // its history wins.
        if (FirstOnWalk(item, It::kUpstream, IsSculptNode, found) ||
            FirstOnWalk(item, It::kDownstream, IsSculptNode, found)) {
            node = found;
            // An item that is no DAG node has no path of its own: the mesh is then the item.
            mesh = hasPath ? path.node() : item;
            return true;
        }
    }
    return false;
}

bool FindSelectedMeshOfAE(const MObject& node, MDagPath& path) {
    MStringArray names = aeNodes();
    if (names.length() == 0) return false;
    MSelectionList list;
    // Only the first name is used here, unlike FindNodeAndMeshFromAE, which goes through the whole
    // list.
    if (!list.add(names[0])) return false;
    for (MItSelectionList it(list, MFn::kMesh); !it.isDone(); it.next()) {
        MDagPath item;
        MObject component;
        if (!it.getDagPath(item, component)) continue;
        if (sculptNodesAboveMesh(item.node(), [&](const MObject& n) { return n == node; })) {
            path = item;
            return true;
        }
    }
    // Reached when the first name gave no mesh driven by the node. If that name is the sculpt node
    // itself, the path becomes that of a transform downstream of it.
    for (MItSelectionList it(list); !it.isDone(); it.next()) {
        MObject item;
        if (!it.getDependNode(item) || !IsSculptNode(item) || !(item == node)) continue;
        MDagPath xform;
        if (transformDownstream(item, xform)) {
            path = xform;
            return true;
        }
    }
    return false;
}

bool HasMorvekNode(const MObject& mesh) {
    if (!mesh.hasFn(MFn::kMesh)) return false;
    return sculptNodesAboveMesh(mesh, anySculpt);
}

bool FindNodeOfMesh(const MObject& mesh, MObject& node) {
    MObject found;
    if (!sculptNodesAboveMesh(mesh, [&](const MObject& n) {
            // Answering true at once stops at the first sculpt node met, which in a breadth-first
            // walk is one with the fewest steps from the mesh.
            found = n;
            return true;
        }))
        return false;
    node = found;
    return true;
}

bool FindNodeByDagName(const MString& name, MObject& node) {
    for (MItDag it(MItDag::kDepthFirst); !it.isDone(); it.next()) {
        MDagPath path;
        if (!it.getPath(path)) continue;
        MFnDagNode fn(path);
        if (fn.name() != name) continue;
        unsigned int shapes = 0;
        // Moves from a transform to its first shape. A node without shapes below it, such as a
        // shape matched by its own name, stays as it is.
        if (path.numberOfShapesDirectlyBelow(shapes) && shapes > 0) path.extendToShapeDirectlyBelow(0);
        node = path.node();
        return true;
    }
    return false;
}
