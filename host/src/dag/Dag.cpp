/*
 * Keeps the DAG's parent and child links in a map by node address and makes new DAG nodes in the
 * graph. One instance serves the whole process, and Dag::get empties it when the session serial
 * has changed. Each link is stored at both ends, so an edit must change both lists together. Reads
 * leave out nodes that are gone or no longer alive. A node's links are taken out with forget,
 * whose result goes to restore to bring them back.
 */
#include "dag/Dag.h"

#include <algorithm>
#include <functional>
#include "core/Host.h"
#include "dg/Graph.h"

namespace reze {

namespace {

struct DagSlot {
    uint64_t owner = 0;   // the serial of the session the DAG is of
    Dag dag;
};
DagSlot g_dag;

// A node that is still held can have its alive flag cleared, so lock alone does not tell.
bool alive(const std::weak_ptr<NodeRec>& w) {
    auto n = w.lock();
    return n && n->alive;
}

void eraseFrom(std::vector<std::weak_ptr<NodeRec>>& v, const NodeRec* n) {
    v.erase(std::remove_if(v.begin(), v.end(), [&](const std::weak_ptr<NodeRec>& w) {
                auto s = w.lock();
                return !s || s.get() == n;
            }),
            v.end());
}

}  // namespace

Dag& Dag::get() {
    Host* h = Host::current();
    const uint64_t session = h ? h->serial() : 0;
    if (g_dag.owner != session) {
        // A new session starts with an empty DAG.
        g_dag.dag.clear();
        g_dag.owner = session;
    }
    return g_dag.dag;
}

NodeType* Dag::dagType() {
    Host* h = Host::current();
    return h ? h->graph().nodeType("dagNode") : nullptr;
}

bool Dag::isShape(const NodeRec* n) {
    return n && MObject(const_cast<NodeRec*>(n)->shared_from_this()).hasFn(MFn::kShape);
}

void Dag::clear() {
    Graph::touch();
    links_.clear();
}

MStatus Dag::addChild(NodeRec* parent, NodeRec* child, int index, bool keep) {
    Graph::touch();
    if (!isDag(parent) || !isDag(child) || parent == child) return MStatus::kInvalidParameter;
    // No cycles: the parent must not lie below the child.
    std::function<bool(const NodeRec*)> below = [&](const NodeRec* n) {
        for (auto& p : parents(n))
            if (p.get() == child || below(p.get())) return true;
        return false;
    };
    // With A above B above C, addChild(C, A) climbs from C to B, finds A among B's parents and
    // refuses. paths relies on this to end its recursion.
    if (below(parent)) return MStatus::kInvalidParameter;
    auto cs = child->shared_from_this();
    auto ps = parent->shared_from_this();
    Links& cl = links_[child];
    if (!keep) {
        // The old parents are read from cl.parents, so they must drop the child before that list
        // is cleared. cl stays valid if links_ grows, as unordered_map keeps references through a
        // rehash.
        for (auto& p : parents(child)) eraseFrom(links_[p.get()].children, child);
        cl.parents.clear();
    } else {
        // An existing link is left as it is, its place included; index has no effect here.
        for (auto& p : parents(child))
            if (p.get() == parent) return MStatus::kSuccess;
    }
    cl.parents.push_back(std::static_pointer_cast<NodeRec>(ps));
    Links& pl = links_[parent];
    eraseFrom(pl.children, child);
    std::weak_ptr<NodeRec> w = std::static_pointer_cast<NodeRec>(cs);
    // The index counts the siblings with the child already taken out. In a, b, c, moving a to 1
    // gives b, a, c; 2 equals the remaining count and appends, as a negative index does.
    if (index < 0 || index >= (int)pl.children.size()) pl.children.push_back(w);
    else pl.children.insert(pl.children.begin() + index, w);
    return MStatus::kSuccess;
}

MStatus Dag::removeChild(NodeRec* parent, NodeRec* child) {
    Graph::touch();
    auto it = links_.find(child);
    if (it == links_.end()) return MStatus::kInvalidParameter;
    eraseFrom(it->second.parents, parent);
    eraseFrom(links_[parent].children, child);
    return MStatus::kSuccess;
}

std::vector<std::shared_ptr<NodeRec>> Dag::parents(const NodeRec* n) const {
    std::vector<std::shared_ptr<NodeRec>> out;
    auto it = links_.find(n);
    if (it == links_.end()) return out;
    for (auto& w : it->second.parents)
        if (alive(w)) out.push_back(w.lock());
    return out;
}

std::vector<std::shared_ptr<NodeRec>> Dag::children(const NodeRec* n) const {
    std::vector<std::shared_ptr<NodeRec>> out;
    auto it = links_.find(n);
    if (it == links_.end()) return out;
    for (auto& w : it->second.children)
        if (alive(w)) out.push_back(w.lock());
    return out;
}

std::vector<std::shared_ptr<NodeRec>> Dag::roots() const {
    std::vector<std::shared_ptr<NodeRec>> out;
    Host* h = Host::current();
    if (!h) return out;
    // A node with no entry in links_ counts as a root, which is how nodes made under the world
    // show up.
    for (auto& n : h->graph().nodes())
        if (isDag(n.get()) && parents(n.get()).empty()) out.push_back(n);
    return out;
}

std::vector<std::vector<std::shared_ptr<NodeRec>>> Dag::paths(const NodeRec* n) const {
    std::vector<std::vector<std::shared_ptr<NodeRec>>> out;
    if (!isDag(n) || !n->alive) return out;
    auto ps = parents(n);
    auto self = std::static_pointer_cast<NodeRec>(const_cast<NodeRec*>(n)->shared_from_this());
    if (ps.empty()) {
        out.push_back({self});
        return out;
    }
    // A node under several parents yields the paths of each in turn: a shape under roots A and B
    // gives A, shape and B, shape.
    for (auto& p : ps)
        for (auto& path : paths(p.get())) {
            path.push_back(self);
            out.push_back(std::move(path));
        }
    return out;
}

Dag::Saved Dag::forget(NodeRec* n) {
    Saved s;
    auto it = links_.find(n);
    if (it == links_.end()) return s;
    s.parents = it->second.parents;
    s.children = it->second.children;
    // parents and children look up this entry, so the neighbours are cleaned before it is erased.
    for (auto& p : parents(n)) eraseFrom(links_[p.get()].children, n);
    for (auto& c : children(n)) eraseFrom(links_[c.get()].parents, n);
    links_.erase(it);
    return s;
}

void Dag::restore(NodeRec* n, const Saved& s) {
    Graph::touch();
    // Without keep each call would undo the link to the parent restored before it, and children
    // would lose their other parents.
    for (auto& w : s.parents)
        if (auto p = w.lock()) addChild(p.get(), n, -1, true);
    for (auto& w : s.children)
        if (auto c = w.lock()) addChild(n, c.get(), -1, true);
}

std::shared_ptr<NodeRec> Dag::create(const std::string& type, const std::string& name, NodeRec* parent, MStatus* st,
                                     std::shared_ptr<NodeRec>* made) {
    Host* h = Host::current();
    Graph* g = h ? &h->graph() : nullptr;
    NodeType* t = g ? g->nodeType(type) : nullptr;
    if (!t || !t->isA(dagType()) || (parent && !isDag(parent))) {
        if (st) *st = MStatus::kInvalidParameter;
        return nullptr;
    }
    MObject probe;
    bool shape = false;
    for (NodeType* k = t; k; k = k->parent)
        if (k->name == "shape") shape = true;
    std::shared_ptr<NodeRec> top;
    if (shape && !parent) {
        // A shape under the world gets a transform named after it: "mesh" -> "polySurface1" and
        // "polySurfaceShape1"; a given name "fooShape" -> "foo" and "fooShape".
        std::string base = type == "mesh" ? "polySurface" : type;
        std::string tname, sname;
        if (!name.empty()) {
            sname = name;
            // Cuts the last "Shape" even when more follows: "fooShape1" gives "foo1". The name
            // "Shape" would leave nothing, so it becomes "ShapeTransform", just as "foo" becomes
            // "fooTransform".
            size_t at = name.rfind("Shape");
            tname = at != std::string::npos && at > 0 ? name.substr(0, at) + name.substr(at + 5) : name + "Transform";
        } else {
            tname = g->uniqueName(base + "1", nullptr);
            // The number found free for the transform is reused for the shape: "polySurface3" goes
            // with "polySurfaceShape3".
            std::string digits = tname.substr(base.size());
            sname = base + "Shape" + digits;
        }
        top = g->makeNode(g->nodeType("transform"), tname);
        if (!top) {
            if (st) *st = MStatus::kFailure;
            return nullptr;
        }
        g->addNode(top, true);
        parent = top.get();
        auto n = g->makeNode(t, sname);
        if (!n) {
            // Takes the new transform back out, so a failed shape leaves no empty transform
            // behind.
            g->removeNode(top, nullptr);
            if (st) *st = MStatus::kFailure;
            return nullptr;
        }
        g->addNode(n, true);
        addChild(parent, n.get());
        if (made) *made = n;
    } else {
        auto n = g->makeNode(t, name);
        if (!n) {
            if (st) *st = MStatus::kFailure;
            return nullptr;
        }
        g->addNode(n, true);
        if (parent) addChild(parent, n.get());
        top = n;
        if (made) *made = n;
    }
    if (st) *st = MStatus::kSuccess;
    return top;
}

}  // namespace reze
