/*
 * Walks the connections of the dependency graph from a node or plug, upstream or downstream. An
 * Item holds a node, the plug it was entered by and the plug at the near end of the connection
 * that led there; the start item has no such previous plug. start seeds frontier_, and settle
 * takes items off the front, lets expand queue their neighbours and stops at the first that passes
 * the filter. seen_ keeps cycles from repeating items. At plug level, expand also uses the node
 * type's affects table to decide which plugs lead on.
 */
#include <reze/MItDependencyGraph.h>

#include <algorithm>
#include "dg/Graph.h"

using namespace reze;

namespace {

void family(Attribute* a, std::vector<Attribute*>& out) {
    // Collects the attribute, its parents and its descendants, but not its siblings: for a
    // compound with children X and Y, X yields X and the compound, while the compound yields all
    // three.
    for (Attribute* p = a; p; p = p->parent) out.push_back(p);
    std::vector<Attribute*> todo{a};
    while (!todo.empty()) {
        Attribute* x = todo.back();
        todo.pop_back();
        for (auto& c : x->children) {
            out.push_back(c.get());
            todo.push_back(c.get());
        }
    }
}

// Whether, inside a node type, a change of 'from' (or of its parents or children) reaches 'to'.
bool reaches(NodeType* t, Attribute* from, Attribute* to) {
    if (!t || !from || !to) return false;
    std::vector<Attribute*> fs, ts;
    family(from, fs);
    family(to, ts);
    // If a compound T affects M, a change of T's child X reaches M, because T is in the family of
    // X. The table is followed one step only, so entries from A to B and from B to C do not make A
    // reach C.
    for (Attribute* f : fs) {
        auto it = t->affects.find(f);
        if (it == t->affects.end()) continue;
        for (Attribute* x : it->second)
            if (std::find(ts.begin(), ts.end(), x) != ts.end()) return true;
    }
    return false;
}

// The plug is this one or lies above or below it on the same attribute chain.
bool related(const PlugRef& a, const PlugRef& b) { return Graph::overlaps(a, b) || Graph::overlaps(b, a); }

}  // namespace

MItDependencyGraph::MItDependencyGraph(MObject& rootNode, MFn::Type filter, Direction direction, Traversal traversal,
                                       Level level, MStatus* st) {
    MStatus s = resetTo(rootNode, filter, direction, traversal, level);
    if (st) *st = s;
}

MItDependencyGraph::MItDependencyGraph(MPlug& rootPlug, MFn::Type filter, Direction direction, Traversal traversal,
                                       Level level, MStatus* st) {
    MStatus s = resetTo(rootPlug, filter, direction, traversal, level);
    if (st) *st = s;
}

MStatus MItDependencyGraph::resetTo(MObject& rootNode, MFn::Type filter, Direction direction, Traversal traversal,
                                    Level level) {
    rootNode_ = nodeOf(rootNode) ? rootNode : MObject();
    // Without a root plug the first expand follows every connection in the chosen direction, even
    // at plug level.
    rootPlug_ = MPlug();
    fromPlug_ = false;
    filter_ = filter;
    dir_ = direction;
    trav_ = traversal;
    level_ = level;
    start();
    return rootNode_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
}

MStatus MItDependencyGraph::resetTo(MPlug& rootPlug, MFn::Type filter, Direction direction, Traversal traversal,
                                    Level level) {
    rootPlug_ = rootPlug;
    // A null plug gives a null node, for which start queues nothing and the call fails.
    rootNode_ = rootPlug.isNull() ? MObject() : rootPlug.node();
    fromPlug_ = true;
    filter_ = filter;
    dir_ = direction;
    trav_ = traversal;
    level_ = level;
    start();
    return rootNode_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
}

MStatus MItDependencyGraph::reset() {
    start();
    return rootNode_.isNull() ? MStatus::kFailure : MStatus::kSuccess;
}

MStatus MItDependencyGraph::setCurrentFilter(MFn::Type filter) {
    // Changing the filter restarts the walk from the root, so the visited lists begin again.
    filter_ = filter;
    return reset();
}

std::string MItDependencyGraph::keyOf(const Item& it) const {
    NodeRec* n = nodeOf(it.node);
    // The key decides what counts as seen. At node level a node is queued once however many
    // connections lead to it; at plug level, once for each plug it is entered by.
    std::string k = std::to_string(reinterpret_cast<uintptr_t>(n));
    if (level_ == kPlugLevel && !it.plug.isNull()) k += ":" + it.plug.name().str();
    return k;
}

void MItDependencyGraph::start() {
    frontier_.clear();
    seen_.clear();
    returned_.clear();
    hasCurrent_ = false;
    if (rootNode_.isNull() || !rootNode_.rec()->valid()) return;
    Item root{rootNode_, rootPlug_, MPlug()};
    seen_.insert(keyOf(root));
    frontier_.push_back(root);
    settle();
}

bool MItDependencyGraph::passes(const Item& it) const { return filter_ == MFn::kInvalid || it.node.hasFn(filter_); }

void MItDependencyGraph::expand(const Item& it) {
    NodeRec* n = nodeOf(it.node);
    if (!n || !n->alive) return;
    PlugRef in;
    bool plugLevel = level_ == kPlugLevel && !it.plug.isNull() && Graph::toRef(it.plug, in);
    bool atRootPlug = plugLevel && fromPlug_ && it.node == rootNode_ && it.plug == rootPlug_ && it.prev.isNull();
    std::vector<Item> next;
    for (auto& c : n->conns) {
        bool up = dir_ == kUpstream;
        const PlugRef& mine = up ? c->dst : c->src;
        const PlugRef& other = up ? c->src : c->dst;
        // Keeps connections whose near end is on n: the destination when going upstream, the
        // source when going downstream.
        if (mine.node.get() != n) continue;
        if (plugLevel) {
            // At the root plug the walk leaves by that plug itself; further on it leaves by the
            // plugs that the entering plug depends on (upstream) or that depend on it (downstream).
            bool ok = atRootPlug ? related(mine, in)
                                 : (up ? reaches(n->type, mine.attr, in.attr) : reaches(n->type, in.attr, mine.attr));
            if (!ok) continue;
        } else if (fromPlug_ && level_ == kPlugLevel) {
            // A plug-level walk entered through no plug cannot go on.
            continue;
        }
        Item nx{MObject(other.node), Graph::toPlug(other), Graph::toPlug(mine)};
        std::string k = keyOf(nx);
        if (seen_.count(k)) continue;
        // Marked when queued, not when visited, so two connections to the same key add one item,
        // reached through the first one found.
        seen_.insert(k);
        next.push_back(nx);
    }
    if (trav_ == kBreadthFirst) {
        for (auto& x : next) frontier_.push_back(x);
    } else {
        // Pushed in reverse so that the first connection found is walked first.
        for (auto it2 = next.rbegin(); it2 != next.rend(); ++it2) frontier_.push_front(*it2);
    }
}

void MItDependencyGraph::settle() {
    hasCurrent_ = false;
    while (!frontier_.empty()) {
        Item it = frontier_.front();
        frontier_.pop_front();
        // A rejected item is still expanded unless pruneOnFilter_ is set, so matches behind it are
        // found. The start item is expanded in either case; otherwise a filter that rejects the
        // root would end a pruning walk at once.
        bool ok = passes(it);
        // The items beyond are walked now (breadth first keeps them queued behind the rest).
        if (ok || !pruneOnFilter_ || (it.node == rootNode_ && it.prev.isNull())) expand(it);
        if (ok) {
            current_ = it;
            hasCurrent_ = true;
            // Only accepted items are recorded, so the visited lists leave out what the filter
            // rejected.
            returned_.push_back(it);
            return;
        }
    }
}

bool MItDependencyGraph::isDone(MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return !hasCurrent_;
}

MStatus MItDependencyGraph::next() {
    if (!hasCurrent_) return MStatus::kFailure;
    settle();
    return MStatus::kSuccess;
}

MStatus MItDependencyGraph::prune() {
    if (!hasCurrent_) return MStatus::kFailure;
    // Drop what the current item added: those entries came from its connections.
    auto fromCurrent = [&](const Item& x) { return !x.prev.isNull() && x.prev.node() == current_.node; };
    // The keys of dropped items stay in seen_, so they do not return by another route until the
    // walk is restarted.
    frontier_.erase(std::remove_if(frontier_.begin(), frontier_.end(), fromCurrent), frontier_.end());
    return MStatus::kSuccess;
}

MObject MItDependencyGraph::thisNode(MStatus* st) const {
    if (st) *st = hasCurrent_ ? MStatus::kSuccess : MStatus::kFailure;
    return hasCurrent_ ? current_.node : MObject();
}

MPlug MItDependencyGraph::thisPlug(MStatus* st) const {
    if (st) *st = hasCurrent_ ? MStatus::kSuccess : MStatus::kFailure;
    return hasCurrent_ ? current_.plug : MPlug();
}

MPlug MItDependencyGraph::previousPlug(MStatus* st) const {
    if (st) *st = hasCurrent_ ? MStatus::kSuccess : MStatus::kFailure;
    return hasCurrent_ ? current_.prev : MPlug();
}

MObject MItDependencyGraph::rootNode(MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return rootNode_;
}

MPlug MItDependencyGraph::rootPlug(MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return rootPlug_;
}

bool MItDependencyGraph::atRoot(MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    // The node alone is not enough at plug level, where a cycle can enter the root node again
    // through another plug; such an item has a previous plug.
    return hasCurrent_ && current_.node == rootNode_ && current_.prev.isNull();
}

MStatus MItDependencyGraph::getNodesVisited(MObjectArray& nodes) const {
    nodes.clear();
    // Includes the current item, and at plug level the same node can occur several times.
    for (auto& it : returned_) nodes.append(it.node);
    return MStatus::kSuccess;
}

MStatus MItDependencyGraph::getPlugsVisited(MPlugArray& plugs) const {
    plugs.clear();
    // Entries match those of getNodesVisited by index. For a walk started from a node, the root's
    // entry is a null plug.
    for (auto& it : returned_) plugs.append(it.plug);
    return MStatus::kSuccess;
}
