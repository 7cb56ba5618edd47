/*
 * Attaches to one DAG node and offers queries and edits of its place in the hierarchy, passed on
 * to the Dag singleton or to MDagPath. Its state is the node in obj_ and one route to it in path_,
 * with hasPath_ telling whether a route is known. Attaching by object picks the first route,
 * attaching by path keeps the caller's, and the path-based methods go through getPath. A
 * successful create also attaches this object to the new node.
 */
#include <reze/MFnDagNode.h>

#include <reze/MDagPathArray.h>
#include <reze/MFnMesh.h>
#include "core/Host.h"
#include "dag/Dag.h"
#include "dg/Graph.h"
#include "geometry/MeshGeom.h"

using reze::Dag;
using reze::NodeRec;

MFnDagNode::MFnDagNode(const MObject& o, MStatus* st) {
    MStatus s = setObject(o);
    if (st) *st = s;
}

MFnDagNode::MFnDagNode(const MDagPath& path, MStatus* st) {
    MStatus s = setObject(path);
    if (st) *st = s;
}

MStatus MFnDagNode::setObject(const MObject& o) {
    hasPath_ = false;
    path_ = MDagPath();
    if (!Dag::isDag(reze::nodeOf(o))) {
        obj_ = MObject();
        return MStatus::kInvalidParameter;
    }
    obj_ = o;
    // Attaching to a DAG node that is not in the graph still succeeds; hasPath_ is then false and
    // getPath looks again later.
    hasPath_ = MDagPath::getAPathTo(o, path_) == MStatus::kSuccess;
    return MStatus::kSuccess;
}

MStatus MFnDagNode::setObject(const MDagPath& path) {
    MStatus s = setObject(path.node());
    if (!s) return s;
    // Stored after the object overload has run, because that one picks the first path and would
    // replace the instance chosen by the caller.
    path_ = path;
    hasPath_ = true;
    return MStatus::kSuccess;
}

MObject MFnDagNode::create(const MTypeId& id, const MObject& parent, MStatus* st) {
    return create(id, MString(), parent, st);
}

MObject MFnDagNode::create(const MTypeId& id, const MString& name, const MObject& parent, MStatus* st) {
    reze::Host* h = reze::Host::current();
    reze::NodeType* t = h ? h->graph().nodeType(id.id()) : nullptr;
    if (!t) {
        if (st) *st = MStatus::kInvalidParameter;
        return MObject();
    }
    // The id becomes a type name so that creation goes through the string overload alone.
    return create(MString(t->name), name, parent, st);
}

MObject MFnDagNode::create(const MString& type, const MObject& parent, MStatus* st) {
    return create(type, MString(), parent, st);
}

MObject MFnDagNode::create(const MString& type, const MString& name, const MObject& parent, MStatus* st) {
    MStatus s;
    std::shared_ptr<NodeRec> made;
    auto top = Dag::get().create(type.str(), name.str(), reze::nodeOf(parent), &s, &made);
    if (st) *st = s;
    if (!top) return MObject();
    // The function set attaches to the node of the requested type, while the return value is top,
    // which need not be the same node. On failure the previous attachment stays.
    setObject(MObject(made));
    return MObject(top);
}

unsigned int MFnDagNode::parentCount(MStatus* st) const {
    if (st) *st = obj_.isNull() ? MStatus::kFailure : MStatus::kSuccess;
    return (unsigned int)Dag::get().parents(reze::nodeOf(obj_)).size();
}

MObject MFnDagNode::parent(unsigned int i, MStatus* st) const {
    auto p = Dag::get().parents(reze::nodeOf(obj_));
    // An index past the end gives a null object, which also covers a node without parents.
    if (st) *st = i < p.size() ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return i < p.size() ? MObject(p[i]) : MObject();
}

unsigned int MFnDagNode::childCount(MStatus* st) const {
    if (st) *st = obj_.isNull() ? MStatus::kFailure : MStatus::kSuccess;
    return (unsigned int)Dag::get().children(reze::nodeOf(obj_)).size();
}

MObject MFnDagNode::child(unsigned int i, MStatus* st) const {
    auto c = Dag::get().children(reze::nodeOf(obj_));
    if (st) *st = i < c.size() ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return i < c.size() ? MObject(c[i]) : MObject();
}

MStatus MFnDagNode::addChild(MObject& child, unsigned int index, bool keepExistingParents) {
    return Dag::get().addChild(reze::nodeOf(obj_), reze::nodeOf(child), index == kNextPos ? -1 : (int)index,
                               keepExistingParents);
}

MStatus MFnDagNode::removeChild(MObject& child) { return Dag::get().removeChild(reze::nodeOf(obj_), reze::nodeOf(child)); }

bool MFnDagNode::hasChild(const MObject& node, MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    // Compares node records of direct children, so deeper descendants do not count.
    for (auto& c : Dag::get().children(reze::nodeOf(obj_)))
        if (c.get() == node.rec()) return true;
    return false;
}

bool MFnDagNode::hasParent(const MObject& node, MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    for (auto& p : Dag::get().parents(reze::nodeOf(obj_)))
        if (p.get() == node.rec()) return true;
    return false;
}

bool MFnDagNode::isInstanced(bool indirect, MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    NodeRec* n = reze::nodeOf(obj_);
    if (!indirect) return Dag::get().parents(n).size() > 1;
    return Dag::get().paths(n).size() > 1;
}

bool MFnDagNode::isIntermediateObject(MStatus* st) const {
    MPlug p = findPlug("intermediateObject", st);
    // A node without the attribute reads as not intermediate.
    return !p.isNull() && p.asBool();
}

MStatus MFnDagNode::setIntermediateObject(bool on) {
    MPlug p = findPlug("intermediateObject");
    return p.isNull() ? MStatus::kFailure : p.setValue(on);
}

MStatus MFnDagNode::getPath(MDagPath& path) const {
    // The stored path comes first because it holds the instance in use. Without one the lookup is
    // made now, and can succeed if the node has entered the graph since setObject.
    if (hasPath_) {
        path = path_;
        return MStatus::kSuccess;
    }
    return MDagPath::getAPathTo(obj_, path);
}

MStatus MFnDagNode::getAllPaths(MDagPathArray& paths) const { return MDagPath::getAllPathsTo(obj_, paths); }

MDagPath MFnDagNode::dagPath(MStatus* st) const {
    MDagPath p;
    MStatus s = getPath(p);
    if (st) *st = s;
    return p;
}

MString MFnDagNode::fullPathName(MStatus* st) const { return dagPath(st).fullPathName(); }
MString MFnDagNode::partialPathName(MStatus* st) const { return dagPath(st).partialPathName(); }

namespace reze {
MMatrix localMatrixOf(const MObject& node);
}

MMatrix MFnDagNode::transformationMatrix(MStatus* st) const {
    if (st) *st = obj_.isNull() ? MStatus::kFailure : MStatus::kSuccess;
    return reze::localMatrixOf(obj_);
}

MBoundingBox MFnDagNode::boundingBox(MStatus* st) const {
    MBoundingBox box;
    if (st) *st = MStatus::kSuccess;
    // Covers the mesh points as stored, with no node matrix applied. Where there is no mesh
    // geometry, the box is returned as constructed, still with success.
    if (const reze::MeshGeom* g = reze::meshGeomOf(obj_, false))
        for (const MPoint& p : g->points) box.expand(p);
    return box;
}

MObject MFnDagNode::dagRoot(MStatus* st) {
    // The root depends on the route: a node with paths |a|x and |b|x reports a or b according to
    // the path in use.
    MDagPath p = dagPath(st);
    return p.nodes().empty() ? MObject() : p.nodes().front();
}
