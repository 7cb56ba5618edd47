/*
 * Walks DAG paths rather than nodes, so an instanced node is visited once for each path to it
 * within the walk. The state is frontier_, the paths still to be tested, and current_, the path
 * last accepted. A successful reset fills the frontier and calls settle, which takes paths from
 * the front, adds their children through expand and stops at the first that passes the filter;
 * next calls settle again.
 */
#include <reze/MItDag.h>

#include "dag/Dag.h"
#include "dg/Graph.h"

using reze::Dag;

MItDag::MItDag(TraversalType type, MFn::Type filter, MStatus* st) {
    type_ = type == kBreadthFirst ? kBreadthFirst : kDepthFirst;
    filter_ = filter;
    MStatus s = reset();
    if (st) *st = s;
}

MStatus MItDag::reset() {
    frontier_.clear();
    hasCurrent_ = false;
    if (fromWorld_) {
        for (auto& r : Dag::get().roots()) {
            MDagPath p;
            p.nodes().push_back(MObject(r));
            frontier_.push_back(p);
        }
    } else if (rootPath_.isValid()) {
        // The start path is checked at each reset, as the hierarchy may have changed since it was
        // stored. If it is no longer valid the walk is empty, still with success.
        frontier_.push_back(rootPath_);
    }
    settle();
    return MStatus::kSuccess;
}

MStatus MItDag::reset(const MObject& root, TraversalType type, MFn::Type filter) {
    type_ = type == kBreadthFirst ? kBreadthFirst : kDepthFirst;
    filter_ = filter;
    // A null object or the world means that the walk starts from all roots instead of one path.
    if (root.isNull() || root.apiType() == MFn::kWorld) {
        fromWorld_ = true;
        return reset();
    }
    MDagPath p;
    MStatus s = MDagPath::getAPathTo(root, p);
    // On failure the new type and filter are already in place, but the start and current position
    // stay as they were.
    if (!s) return s;
    fromWorld_ = false;
    rootPath_ = p;
    return reset();
}

MStatus MItDag::reset(const MDagPath& root, TraversalType type, MFn::Type filter) {
    type_ = type == kBreadthFirst ? kBreadthFirst : kDepthFirst;
    filter_ = filter;
    if (!root.isValid()) return MStatus::kInvalidParameter;
    fromWorld_ = false;
    rootPath_ = root;
    return reset();
}

void MItDag::expand(const MDagPath& p) {
    std::vector<MDagPath> kids;
    for (auto& c : Dag::get().children(reze::nodeOf(p.node()))) {
        MDagPath k = p;
        k.nodes().push_back(MObject(c));
        kids.push_back(k);
    }
    // Breadth first appends the children behind all waiting paths. Depth first pushes them to the
    // front in reverse: for A, B, C the pushes C, B, A leave A first.
    if (type_ == kBreadthFirst)
        for (auto& k : kids) frontier_.push_back(k);
    else
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) frontier_.push_front(*it);
}

void MItDag::settle() {
    hasCurrent_ = false;
    while (!frontier_.empty()) {
        MDagPath p = frontier_.front();
        frontier_.pop_front();
        // Children are added before the filter is tested, so a rejected node still leads to its
        // descendants.
        expand(p);
        if (filter_ == MFn::kInvalid || p.hasFn(filter_)) {
            current_ = p;
            hasCurrent_ = true;
            return;
        }
    }
}

bool MItDag::isDone(MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return !hasCurrent_;
}

MStatus MItDag::next() {
    if (!hasCurrent_) return MStatus::kFailure;
    settle();
    return MStatus::kSuccess;
}

MStatus MItDag::prune() {
    if (!hasCurrent_) return MStatus::kFailure;
    const auto& base = current_.nodes();
    auto below = [&](const MDagPath& p) {
        // settle has already queued the children of the current path, so they are removed here.
        // With |a|b current, |a|b|c goes and |a|d stays.
        if (p.nodes().size() <= base.size()) return false;
        for (size_t i = 0; i < base.size(); ++i)
            if (p.nodes()[i] != base[i]) return false;
        return true;
    };
    for (auto it = frontier_.begin(); it != frontier_.end();) it = below(*it) ? frontier_.erase(it) : it + 1;
    return MStatus::kSuccess;
}

MObject MItDag::item(MStatus* st) const {
    if (st) *st = hasCurrent_ ? MStatus::kSuccess : MStatus::kFailure;
    return hasCurrent_ ? current_.node() : MObject();
}

MStatus MItDag::getPath(MDagPath& path) const {
    if (!hasCurrent_) return MStatus::kFailure;
    path = current_;
    return MStatus::kSuccess;
}

MString MItDag::fullPathName(MStatus* st) const { return current_.fullPathName(st); }
MString MItDag::partialPathName(MStatus* st) const { return current_.partialPathName(st); }

unsigned int MItDag::depth(MStatus* st) const {
    // Counts nodes from the top of the path, not from where the walk began: at |a|b the depth is
    // 2.
    if (st) *st = hasCurrent_ ? MStatus::kSuccess : MStatus::kFailure;
    return hasCurrent_ ? current_.length() : 0;
}

MObject MItDag::root(MStatus* st) {
    if (st) *st = MStatus::kSuccess;
    return fromWorld_ ? MObject() : rootPath_.node();
}

bool MItDag::isInstanced(bool indirect, MStatus* st) const { return current_.isInstanced(indirect, st); }
