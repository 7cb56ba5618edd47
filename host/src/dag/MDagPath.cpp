/*
 * Represents one route through the DAG as a list of nodes from the top down to the node the path
 * names. A node with several parents has several such routes, so the list, not the node alone,
 * tells instances apart. Parents, children and routes are read from Dag::get() on each call, so a
 * stored path can go stale when the hierarchy changes, which isValid detects. Methods that extend
 * or shorten a path edit the list and leave the hierarchy alone.
 */
#include <reze/MDagPath.h>

#include <reze/MDagPathArray.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MPlug.h>
#include "dag/Dag.h"
#include "dg/Graph.h"

using reze::Dag;
using reze::NodeRec;

namespace {

MDagPath pathOf(const std::vector<std::shared_ptr<NodeRec>>& nodes) {
    MDagPath p;
    for (auto& n : nodes) p.nodes().push_back(MObject(n));
    return p;
}

bool nodeOk(const MObject& o) { return reze::nodeOf(o) && o.rec()->valid(); }

void setSt(MStatus* st, bool ok) {
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kFailure;
}

}  // namespace

namespace reze {
MMatrix localMatrixOf(const MObject& node);   // the transform nodes supply it
}

// For an instanced node this picks the first path that Dag lists; getAllPathsTo gives the others.
// path is assigned only on success.
MStatus MDagPath::getAPathTo(const MObject& node, MDagPath& path) {
    NodeRec* n = reze::nodeOf(node);
    if (!Dag::isDag(n) || !n->alive) return MStatus::kInvalidParameter;
    auto all = Dag::get().paths(n);
    if (all.empty()) return MStatus::kFailure;
    path = pathOf(all.front());
    return MStatus::kSuccess;
}

MStatus MDagPath::getAllPathsTo(const MObject& node, MDagPathArray& paths) {
    NodeRec* n = reze::nodeOf(node);
    // Cleared before the check, so a failed call leaves an empty array rather than old paths.
    paths.clear();
    if (!Dag::isDag(n) || !n->alive) return MStatus::kInvalidParameter;
    for (auto& p : Dag::get().paths(n)) paths.append(pathOf(p));
    return MStatus::kSuccess;
}

// The answer is the return value; the status is success even for an invalid path. An empty path is
// invalid.
bool MDagPath::isValid(MStatus* st) const {
    bool ok = !nodes_.empty();
    for (const MObject& o : nodes_) ok = ok && nodeOk(o);
    // Each node must still be the parent of the next.
    for (size_t i = 1; ok && i < nodes_.size(); ++i) {
        bool linked = false;
        for (auto& p : Dag::get().parents(reze::nodeOf(nodes_[i])))
            if (p.get() == reze::nodeOf(nodes_[i - 1])) linked = true;
        ok = linked;
    }
    if (st) *st = MStatus::kSuccess;
    return ok;
}

MObject MDagPath::node(MStatus* st) const {
    setSt(st, !nodes_.empty());
    return nodes_.empty() ? MObject() : nodes_.back();
}

MObject MDagPath::transform(MStatus* st) const {
    // Searches from the end upwards, so a path ending at a shape gives the nearest transform above
    // it.
    for (size_t i = nodes_.size(); i-- > 0;)
        if (nodes_[i].hasFn(MFn::kTransform)) {
            setSt(st, true);
            return nodes_[i];
        }
    setSt(st, false);
    return MObject();
}

unsigned int MDagPath::length(MStatus* st) const {
    setSt(st, true);
    return (unsigned int)nodes_.size();
}

// Keeps the path continuous: the current last node must be a parent of the child, and an empty
// path accepts only a node without parents.
MStatus MDagPath::push(const MObject& child) {
    NodeRec* c = reze::nodeOf(child);
    if (!Dag::isDag(c)) return MStatus::kInvalidParameter;
    if (!nodes_.empty()) {
        bool linked = false;
        for (auto& p : Dag::get().parents(c))
            if (p.get() == reze::nodeOf(nodes_.back())) linked = true;
        if (!linked) return MStatus::kInvalidParameter;
    } else if (!Dag::get().parents(c).empty()) {
        return MStatus::kInvalidParameter;
    }
    nodes_.push_back(child);
    return MStatus::kSuccess;
}

MStatus MDagPath::pop(unsigned int num) {
    // Popping the full length leaves an empty path; the check also keeps the unsigned subtraction
    // from wrapping.
    if (num > nodes_.size()) return MStatus::kInvalidParameter;
    nodes_.resize(nodes_.size() - num);
    return MStatus::kSuccess;
}

unsigned int MDagPath::childCount(MStatus* st) const {
    setSt(st, !nodes_.empty());
    return nodes_.empty() ? 0 : (unsigned int)Dag::get().children(reze::nodeOf(nodes_.back())).size();
}

MObject MDagPath::child(unsigned int i, MStatus* st) const {
    if (nodes_.empty()) { setSt(st, false); return MObject(); }
    auto c = Dag::get().children(reze::nodeOf(nodes_.back()));
    setSt(st, i < c.size());
    return i < c.size() ? MObject(c[i]) : MObject();
}

MStatus MDagPath::numberOfShapesDirectlyBelow(unsigned int& num) const {
    num = 0;
    if (nodes_.empty()) return MStatus::kFailure;
    for (auto& c : Dag::get().children(reze::nodeOf(nodes_.back())))
        if (Dag::isShape(c.get())) ++num;
    return MStatus::kSuccess;
}

MStatus MDagPath::extendToShapeDirectlyBelow(unsigned int i) {
    if (nodes_.empty()) return MStatus::kFailure;
    // Counts shapes only, since k++ is not evaluated for other children. With children transform,
    // shapeA, shapeB and i of 1, shapeA moves k from 0 to 1 and shapeB matches.
    unsigned k = 0;
    for (auto& c : Dag::get().children(reze::nodeOf(nodes_.back())))
        if (Dag::isShape(c.get()) && k++ == i) {
            nodes_.push_back(MObject(c));
            return MStatus::kSuccess;
        }
    return MStatus::kInvalidParameter;
}

MStatus MDagPath::extendToShape() {
    if (nodes_.empty()) return MStatus::kFailure;
    if (Dag::isShape(reze::nodeOf(nodes_.back()))) return MStatus::kSuccess;
    // The one shape below; with several, the only one that is not an intermediate object.
    std::vector<std::shared_ptr<NodeRec>> shapes, live;
    for (auto& c : Dag::get().children(reze::nodeOf(nodes_.back())))
        if (Dag::isShape(c.get())) {
            shapes.push_back(c);
            MPlug io = MFnDependencyNode(MObject(c)).findPlug("intermediateObject");
            // A shape without the attribute counts as live.
            if (io.isNull() || !io.asBool()) live.push_back(c);
        }
    // A single shape is taken even when it is intermediate. With two live shapes, or several that
    // are all intermediate, the call fails and the path stays unchanged.
    if (shapes.size() == 1) nodes_.push_back(MObject(shapes[0]));
    else if (live.size() == 1) nodes_.push_back(MObject(live[0]));
    else return MStatus::kFailure;
    return MStatus::kSuccess;
}

MFn::Type MDagPath::apiType(MStatus* st) const {
    setSt(st, !nodes_.empty());
    return nodes_.empty() ? MFn::kInvalid : nodes_.back().apiType();
}

bool MDagPath::hasFn(MFn::Type type, MStatus* st) const {
    setSt(st, !nodes_.empty());
    return !nodes_.empty() && nodes_.back().hasFn(type);
}

bool MDagPath::isInstanced(bool indirect, MStatus* st) const {
    setSt(st, !nodes_.empty());
    if (nodes_.empty()) return false;
    if (!indirect) return Dag::get().parents(reze::nodeOf(nodes_.back())).size() > 1;
    // Counting whole paths also catches instancing higher up: a shape with one parent, whose
    // parent sits under two groups, has two paths and is instanced only in the indirect sense.
    return Dag::get().paths(reze::nodeOf(nodes_.back())).size() > 1;
}

unsigned int MDagPath::instanceNumber(MStatus* st) const {
    setSt(st, !nodes_.empty());
    if (nodes_.empty()) return 0;
    auto all = Dag::get().paths(reze::nodeOf(nodes_.back()));
    for (size_t i = 0; i < all.size(); ++i) {
        // The instance number is this path's position in the order Dag::paths gives. Lengths are
        // compared first so that the inner loop stays within both lists.
        bool same = all[i].size() == nodes_.size();
        for (size_t k = 0; same && k < nodes_.size(); ++k) same = all[i][k].get() == nodes_[k].rec();
        if (same) return (unsigned int)i;
    }
    return 0;
}

MString MDagPath::fullPathName(MStatus* st) const {
    setSt(st, !nodes_.empty());
    std::string s;
    for (const MObject& o : nodes_)
        if (NodeRec* n = reze::nodeOf(o)) s += "|" + n->name;
    return MString(s);
}

MString MDagPath::partialPathName(MStatus* st) const {
    setSt(st, !nodes_.empty());
    if (nodes_.empty()) return MString();
    // Node names are unique in this host, so the node's own name already names the path,
    // except for instances, which need their parent's name too.
    NodeRec* n = reze::nodeOf(nodes_.back());
    if (!n) return MString();
    // For a node x instanced under a and b, the two paths give a|x and b|x.
    if (nodes_.size() > 1 && Dag::get().paths(n).size() > 1)
        return MString(reze::nodeOf(nodes_[nodes_.size() - 2])->name + "|" + n->name);
    return MString(n->name);
}

MMatrix MDagPath::inclusiveMatrix(MStatus* st) const {
    setSt(st, !nodes_.empty());
    MMatrix m;
    // Multiplies from the last node up to the first, as points are row vectors on the left: |a|b
    // gives local(b) * local(a), which takes a point from the space of b to world space.
    for (size_t i = nodes_.size(); i-- > 0;) m = m * reze::localMatrixOf(nodes_[i]);
    return m;
}

MMatrix MDagPath::exclusiveMatrix(MStatus* st) const {
    setSt(st, !nodes_.empty());
    MMatrix m;
    // Leaves out the last node: with three nodes i starts at 2 and the loop uses indexes 1 and 0.
    // The size test stops the subtraction from wrapping on an empty path.
    for (size_t i = nodes_.size() > 0 ? nodes_.size() - 1 : 0; i-- > 0;) m = m * reze::localMatrixOf(nodes_[i]);
    return m;
}

MMatrix MDagPath::inclusiveMatrixInverse(MStatus* st) const { return inclusiveMatrix(st).inverse(); }
MMatrix MDagPath::exclusiveMatrixInverse(MStatus* st) const { return exclusiveMatrix(st).inverse(); }
