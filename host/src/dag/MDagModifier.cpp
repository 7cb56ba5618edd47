/*
 * Queues undoable DAG edits: creating a node, moving it to another parent and deleting it with its
 * subtree. The MDagModifier methods check their arguments, then queue ops that share ownership of
 * the node records. Between them the ops change two structures, the Graph with nodes and
 * connections and the Dag with parent links. The reparent and delete ops save the links they cut
 * so that undoIt can restore them.
 */
#include <reze/MDagModifier.h>

#include "core/Host.h"
#include "dag/Dag.h"
#include "dg/Graph.h"
#include "dg/ModifierOp.h"

using namespace reze;

namespace {

Graph& graph() { return Host::get().graph(); }

// Makes a node (and a transform above a parentless shape) at doIt and parents it.
struct DagCreateOp : ModifierOp {
    // xform is set only for a shape created without a parent, and parent only when the caller gave
    // one, so at most one of them is used.
    std::shared_ptr<NodeRec> node, xform, parent;
    // True for the first doIt only; a redo passes false, as the undo of a delete does for a node
    // that was in the graph before.
    bool fresh = true;
    MStatus doIt() override {
        if (xform) graph().addNode(xform, fresh);
        graph().addNode(node, fresh);
        fresh = false;
        NodeRec* p = xform ? xform.get() : parent.get();
        if (p) return Dag::get().addChild(p, node.get());
        return MStatus::kSuccess;
    }
    MStatus undoIt() override {
        Dag::get().forget(node.get());
        graph().removeNode(node, nullptr);
        if (xform) {
            Dag::get().forget(xform.get());
            graph().removeNode(xform, nullptr);
        }
        return MStatus::kSuccess;
    }
};

struct ReparentOp : ModifierOp {
    std::shared_ptr<NodeRec> node, to;
    std::vector<std::shared_ptr<NodeRec>> before;
    MStatus doIt() override {
        // Read at each doIt rather than when the op is made, because ops queued earlier may change
        // the parents first.
        before = Dag::get().parents(node.get());
        for (auto& p : before) Dag::get().removeChild(p.get(), node.get());
        return to ? Dag::get().addChild(to.get(), node.get()) : MStatus(MStatus::kSuccess);
    }
    MStatus undoIt() override {
        if (to) Dag::get().removeChild(to.get(), node.get());
        // The last argument keeps existing parents, so a node that had parents A and B gets both
        // back; without it, adding B could replace A.
        for (auto& p : before) Dag::get().addChild(p.get(), node.get(), -1, true);
        return MStatus::kSuccess;
    }
};

struct DagDeleteOp : ModifierOp {
    std::shared_ptr<NodeRec> node;
    std::vector<Connection> broken;
    Dag::Saved links;
    MStatus doIt() override {
        if (!node->alive) return MStatus(MStatus::kFailure, "node is not in the graph");
        broken.clear();
        // undoIt needs both the links returned here and the connections that removeNode puts in
        // broken.
        links = Dag::get().forget(node.get());
        graph().removeNode(node, &broken);
        return MStatus::kSuccess;
    }
    MStatus undoIt() override {
        // The node goes back into the graph before its DAG links and connections refer to it
        // again.
        graph().addNode(node, false);
        Dag::get().restore(node.get(), links);
        for (auto& c : broken) graph().connect(c.src, c.dst, true, nullptr);
        return MStatus::kSuccess;
    }
};

}  // namespace

namespace reze {

std::unique_ptr<ModifierOp> makeDagCreateOp(NodeType* t, NodeRec* p, MObject& made, MObject& top, MStatus* st) {
    Host* h = Host::current();
    if (!h || !t || !t->isA(Dag::dagType()) || (p && !Dag::isDag(p))) {
        if (st) *st = MStatus(MStatus::kInvalidParameter, "not a DAG node type or parent");
        return nullptr;
    }
    auto op = std::make_unique<DagCreateOp>();
    op->node = h->graph().makeNode(t, "");
    if (!op->node) {
        if (st) *st = MStatus(MStatus::kInvalidParameter, "abstract node type");
        return nullptr;
    }
    if (p) op->parent = std::static_pointer_cast<NodeRec>(p->shared_from_this());
    if (!p && Dag::isShapeType(t)) {
        // "mesh" -> "polySurface1" above "polySurfaceShape1"; others "<type>1" above "<type>Shape1".
        std::string base = t->name == "mesh" ? "polySurface" : t->name;
        std::string tname = h->graph().uniqueName(base + "1", nullptr);
        // The number in the unique name is copied to the shape: if tname is polySurface3, dropping
        // the 11 characters of polySurface leaves 3 and gives polySurfaceShape3.
        op->node->name = base + "Shape" + tname.substr(base.size());
        op->xform = h->graph().makeNode(h->graph().nodeType("transform"), tname);
    }
    made = MObject(op->node);
    top = op->xform ? MObject(op->xform) : MObject(op->node);
    if (st) *st = MStatus::kSuccess;
    return op;
}

}  // namespace reze

MObject MDagModifier::createNode(const MString& typeName, const MObject& parent, MStatus* st) {
    Host* h = Host::current();
    if (!parent.isNull() && !Dag::isDag(nodeOf(parent))) {
        if (st) *st = MStatus(MStatus::kInvalidParameter, "the parent is not a DAG node");
        return MObject();
    }
    MObject top;
    // last_ receives the node of the requested type and the caller gets top, so for a parentless
    // shape last_ is the shape and the return value its transform.
    auto op = makeDagCreateOp(h ? h->graph().nodeType(typeName.str()) : nullptr, nodeOf(parent), last_, top, st);
    if (!op) return MObject();
    queue(std::move(op));
    return top;
}

MObject MDagModifier::createNode(const MTypeId& id, const MObject& parent, MStatus* st) {
    Host* h = Host::current();
    NodeType* t = h ? h->graph().nodeType(id.id()) : nullptr;
    if (!t) {
        if (st) *st = MStatus::kInvalidParameter;
        return MObject();
    }
    return createNode(MString(t->name), parent, st);
}

MStatus MDagModifier::reparentNode(const MObject& node, const MObject& newParent) {
    NodeRec* n = nodeOf(node);
    NodeRec* p = nodeOf(newParent);
    // A null newParent is allowed and leaves the node without a parent.
    if (!Dag::isDag(n) || (!newParent.isNull() && !Dag::isDag(p))) return MStatus::kInvalidParameter;
    auto op = std::make_unique<ReparentOp>();
    op->node = std::static_pointer_cast<NodeRec>(n->shared_from_this());
    if (p) op->to = std::static_pointer_cast<NodeRec>(p->shared_from_this());
    return queue(std::move(op));
}

MStatus MDagModifier::deleteNode(const MObject& node) {
    NodeRec* n = nodeOf(node);
    if (!n) return MStatus::kInvalidParameter;
    if (!Dag::isDag(n)) return MDGModifier::deleteNode(node);
    // Children go first, so that undo brings the parent back before them.
    for (auto& c : Dag::get().children(n)) {
        if (Dag::get().parents(c.get()).size() > 1) continue;   // an instance elsewhere keeps it
        // The recursion queues the child's whole subtree before the child itself.
        MStatus s = deleteNode(MObject(c));
        if (!s) return s;
    }
    auto op = std::make_unique<DagDeleteOp>();
    op->node = std::static_pointer_cast<NodeRec>(n->shared_from_this());
    return queue(std::move(op));
}
