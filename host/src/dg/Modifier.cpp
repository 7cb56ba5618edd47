// MDGModifier: queued graph edits with undo and redo.
#include <reze/MDGModifier.h>
#include <reze/MFnDependencyNode.h>
#include "core/Commands.h"
#include "core/Host.h"
#include "dag/Dag.h"
#include "dg/Graph.h"
#include "dg/ModifierOp.h"
#include "mel/Mel.h"

namespace reze {

// Queues edits to the dependency graph as small ops, runs them in order and takes them back in
// reverse. The MDGModifier methods check their arguments and append an op; the graph changes when
// doIt walks the queue, and done_ marks how far it got. An op that overwrites or removes something
// saves the old state as it runs, so its undoIt relies on an earlier doIt and on later ops being
// undone first. A new node's record is made while queueing, so that following edits can refer to
// it, but enters the graph in doIt.
static Graph& graph() { return Host::get().graph(); }

static MStatus reportFail(const std::string& err, MStatus st) {
    if (!err.empty()) Host::get().display(JournalEntry::kError, err);
    return st;
}

// The op shares ownership of the record, so an undone node survives for a redo. Only the first run
// passes fresh as true; a redo puts the same record back, and handles held elsewhere still point
// at it.
struct CreateNodeOp : ModifierOp {
    std::shared_ptr<NodeRec> node;
    bool fresh = true;
    MStatus doIt() override {
        graph().addNode(node, fresh);
        fresh = false;
        return MStatus::kSuccess;
    }
    MStatus undoIt() override {
        graph().removeNode(node, nullptr);
        return MStatus::kSuccess;
    }
};

struct DeleteNodeOp : ModifierOp {
    std::shared_ptr<NodeRec> node;
    std::vector<Connection> broken;
    MStatus doIt() override {
        if (!node->alive) return MStatus(MStatus::kFailure, "node is not in the graph");
        broken.clear();
        graph().removeNode(node, &broken);
        return MStatus::kSuccess;
    }
    MStatus undoIt() override {
        graph().addNode(node, false);
        // The node must be back in the graph before the connections that have it as an end can be
        // made again.
        for (auto& c : broken) graph().connect(c.src, c.dst, true, nullptr);
        return MStatus::kSuccess;
    }
};

struct RenameOp : ModifierOp {
    std::shared_ptr<NodeRec> node;
    std::string name, old;
    MStatus doIt() override {
        // Read now rather than when queued, since an earlier op may rename the same node: after a
        // to b and then b to c, this op restores b.
        old = node->name;
        graph().rename(node, name);
        return MStatus::kSuccess;
    }
    MStatus undoIt() override {
        graph().rename(node, old);
        return MStatus::kSuccess;
    }
};

struct ConnectOp : ModifierOp {
    PlugRef src, dst;
    bool connect = true;
    MStatus doIt() override { return run(connect); }
    MStatus undoIt() override { return run(!connect); }
    MStatus run(bool make) {
        std::string err;
        MStatus st = make ? graph().connect(src, dst, false, &err) : graph().disconnect(src, dst, &err);
        return st ? st : reportFail(err, st);
    }
};

struct SetValueOp : ModifierOp {
    PlugRef plug;
    std::function<bool(Slot&, Attribute*)> store;
    Slot old;
    MStatus doIt() override {
        // pull rather than slot brings the plug up to date first, so that undo restores the
        // evaluated value and not a stale one.
        Slot* s = graph().pull(plug);
        if (!s) return MStatus::kFailure;
        old = Slot();
        old.children = s->children;
        Graph::copyValue(*s, old, false);
        return graph().write(plug, store);
    }
    MStatus undoIt() override {
        Slot keep = old;
        // Goes back through write, as the first store did, so that dependent plugs are dirtied for
        // the restored value too.
        return graph().write(plug, [&](Slot& s, Attribute*) {
            Graph::copyValue(keep, s, false);
            return true;
        });
    }
};

struct AddAttrOp : ModifierOp {
    MObject node, attr;
    bool add = true;
    MStatus doIt() override { return run(add); }
    MStatus undoIt() override { return run(!add); }
    MStatus run(bool a) {
        MFnDependencyNode fn(node);
        return a ? fn.addAttribute(attr) : fn.removeAttribute(attr);
    }
};

struct RemoveElementOp : ModifierOp {
    PlugRef element;
    bool breakConnections = true;
    std::vector<Connection> broken;
    Slot saved;
    MStatus doIt() override {
        broken.clear();
        for (auto& c : std::vector<std::shared_ptr<Connection>>(element.node->conns)) {
            // A node's list holds connections in both directions, so either end may touch this
            // element. This pass only collects them: when a connection forbids the removal, the op
            // fails before it has changed anything.
            bool mine = (c->src.node == element.node && Graph::overlaps(c->src, element)) ||
                        (c->dst.node == element.node && Graph::overlaps(c->dst, element));
            if (!mine) continue;
            if (!breakConnections) return MStatus(MStatus::kFailure, "the element is connected");
            broken.push_back(*c);
        }
        for (auto& c : broken) graph().disconnect(c.src, c.dst, nullptr);
        PlugRef arr = element;
        // The last array level is the element's own index; setting it to -1 turns the element plug
        // into its array. For a[2].b[5] the depth is 2, so lv is 1, index is 5 and arr names
        // a[2].b.
        int lv = element.attr->arrayDepth() - 1;
        unsigned int index = (unsigned int)element.idx[lv];
        arr.idx[lv] = -1;
        Slot* s = graph().slot(arr, false);
        if (!s) return MStatus::kSuccess;
        auto it = s->elements.find(index);
        if (it != s->elements.end()) {
            saved = it->second;
            s->elements.erase(it);
        }
        return MStatus::kSuccess;
    }
    MStatus undoIt() override {
        // Makes the element again and restores its value before reconnecting, as the saved
        // connections lead to or from it.
        if (Slot* s = graph().slot(element, true)) *s = saved;
        for (auto& c : broken) graph().connect(c.src, c.dst, true, nullptr);
        return MStatus::kSuccess;
    }
};

struct MelOp : ModifierOp {
    std::string mel;
    Commands::Capture captured;
    bool ran = false;
    MStatus doIt() override {
        Host& h = Host::get();
        // Once the script has run, a redo replays the commands it issued instead of executing the
        // text again, whose outcome could depend on the current scene.
        if (ran) {
            for (auto& c : captured) c->redoIt();
            return MStatus::kSuccess;
        }
        MelValue r;
        h.commands().beginCapture(&captured);
        MStatus st = h.mel().execute(mel, r, true);
        h.commands().endCapture();
        ran = true;
        return st;
    }
    MStatus undoIt() override {
        for (auto it = captured.rbegin(); it != captured.rend(); ++it) (*it)->undoIt();
        return MStatus::kSuccess;
    }
};

}  // namespace reze

using namespace reze;

MDGModifier::MDGModifier() = default;
MDGModifier::~MDGModifier() = default;

MStatus MDGModifier::queue(std::unique_ptr<ModifierOp> op) {
    // Nothing runs here. Ops queued after a completed doIt sit beyond done_, so the next doIt runs
    // just those.
    ops_.push_back(std::move(op));
    return MStatus::kSuccess;
}

static MObject createOp(MDGModifier* m, NodeType* t, std::unique_ptr<ModifierOp>& out, MStatus* st) {
    Host* h = Host::current();
    // Makes the record now but leaves it outside the graph until the op runs, which lets the
    // caller connect or rename the returned object in the same modifier. On failure out stays
    // empty and nothing is queued.
    auto n = (h && t) ? h->graph().makeNode(t, "") : nullptr;
    if (!n) {
        if (st) *st = MStatus(MStatus::kInvalidParameter, "unknown or abstract node type");
        return MObject();
    }
    auto op = std::make_unique<CreateNodeOp>();
    op->node = n;
    out = std::move(op);
    if (st) *st = MStatus::kSuccess;
    return MObject(n);
}

MObject MDGModifier::createNode(const MTypeId& id, MStatus* st) {
    Host* h = Host::current();
    NodeType* t = h ? h->graph().nodeType(id.id()) : nullptr;
    if (!t) {
        if (st) *st = MStatus(MStatus::kInvalidParameter, "unknown or abstract node type");
        return MObject();
    }
    return createNode(MString(t->name), st);
}

MObject MDGModifier::createNode(const MString& typeName, MStatus* st) {
    Host* h = Host::current();
    std::unique_ptr<ModifierOp> op;
    NodeType* t = h ? h->graph().nodeType(typeName.str()) : nullptr;
    if (t && Dag::isShapeType(t)) {
        // A shape without a parent comes with its own transform, which is returned.
        MObject made, top;
        op = makeDagCreateOp(t, nullptr, made, top, st);
        if (op) queue(std::move(op));
        return top;
    }
    MObject o = createOp(this, t, op, st);
    if (op) queue(std::move(op));
    return o;
}

MStatus MDGModifier::deleteNode(const MObject& node) {
    // Checks just that the object is a node. Whether it is in the graph is settled when the op
    // runs, because it may come from a createNode still waiting in this queue.
    auto n = sharedNode(node);
    if (!n) return MStatus::kInvalidParameter;
    auto op = std::make_unique<DeleteNodeOp>();
    op->node = n;
    return queue(std::move(op));
}

MStatus MDGModifier::renameNode(const MObject& node, const MString& newName) {
    auto n = sharedNode(node);
    if (!n || newName.length() == 0) return MStatus::kInvalidParameter;
    auto op = std::make_unique<RenameOp>();
    op->node = n;
    op->name = newName.str();
    return queue(std::move(op));
}

static MStatus connectOp(MDGModifier* m, const MPlug& src, const MPlug& dst, bool make,
                         std::function<MStatus(std::unique_ptr<ModifierOp>)> q) {
    auto op = std::make_unique<ConnectOp>();
    // The plugs are resolved while queueing, but whether they can be joined is decided when the op
    // runs, after the edits queued before it.
    if (!Graph::toRef(src, op->src) || !Graph::toRef(dst, op->dst)) return MStatus::kInvalidParameter;
    op->connect = make;
    return q(std::move(op));
}

MStatus MDGModifier::connect(const MPlug& src, const MPlug& dst) {
    return connectOp(this, src, dst, true, [this](std::unique_ptr<ModifierOp> o) { return queue(std::move(o)); });
}
MStatus MDGModifier::connect(const MObject& sn, const MObject& sa, const MObject& dn, const MObject& da) {
    return connect(MPlug(sn, sa), MPlug(dn, da));
}
MStatus MDGModifier::disconnect(const MPlug& src, const MPlug& dst) {
    return connectOp(this, src, dst, false, [this](std::unique_ptr<ModifierOp> o) { return queue(std::move(o)); });
}
MStatus MDGModifier::disconnect(const MObject& sn, const MObject& sa, const MObject& dn, const MObject& da) {
    return disconnect(MPlug(sn, sa), MPlug(dn, da));
}

MStatus MDGModifier::addAttribute(const MObject& node, const MObject& attr) {
    if (!nodeOf(node) || !attrOf(attr)) return MStatus::kInvalidParameter;
    auto op = std::make_unique<AddAttrOp>();
    op->node = node;
    op->attr = attr;
    return queue(std::move(op));
}

MStatus MDGModifier::removeAttribute(const MObject& node, const MObject& attr) {
    if (!nodeOf(node) || !attrOf(attr)) return MStatus::kInvalidParameter;
    auto op = std::make_unique<AddAttrOp>();
    op->node = node;
    op->attr = attr;
    op->add = false;
    return queue(std::move(op));
}

MStatus MDGModifier::removeMultiInstance(const MPlug& plug, bool breakConnections) {
    auto op = std::make_unique<RemoveElementOp>();
    if (!Graph::toRef(plug, op->element) || !plug.isElement()) return MStatus::kInvalidParameter;
    op->breakConnections = breakConnections;
    return queue(std::move(op));
}

static MStatus valueOp(MDGModifier* m, const MPlug& plug, std::function<bool(Slot&, Attribute*)> store,
                       std::function<MStatus(std::unique_ptr<ModifierOp>)> q) {
    auto op = std::make_unique<SetValueOp>();
    if (!Graph::toRef(plug, op->plug)) return MStatus::kInvalidParameter;
    op->store = std::move(store);
    return q(std::move(op));
}

#include "dg/Values.h"
// Each use forms a whole method body. The value is captured by copy, since the lambda runs in
// doIt, and again on a redo, when the caller's argument may be gone.
#define VALUE_OP(expr) \
    return valueOp(this, plug, [=](Slot& s, Attribute* a) { return expr; }, \
                   [this](std::unique_ptr<ModifierOp> o) { return queue(std::move(o)); })

MStatus MDGModifier::newPlugValue(const MPlug& plug, const MObject& v) { VALUE_OP(storeData(s, a, v)); }
MStatus MDGModifier::newPlugValueBool(const MPlug& plug, bool v) { VALUE_OP(storeNumber(s, a, v ? 1.0 : 0.0, MFnNumericData::kBoolean)); }
MStatus MDGModifier::newPlugValueInt(const MPlug& plug, int v) { VALUE_OP(storeNumber(s, a, v, MFnNumericData::kLong)); }
MStatus MDGModifier::newPlugValueFloat(const MPlug& plug, float v) { VALUE_OP(storeNumber(s, a, v, MFnNumericData::kFloat)); }
MStatus MDGModifier::newPlugValueDouble(const MPlug& plug, double v) { VALUE_OP(storeNumber(s, a, v, MFnNumericData::kDouble)); }
MStatus MDGModifier::newPlugValueString(const MPlug& plug, const MString& v) { VALUE_OP(storeString(s, a, v.str())); }
MStatus MDGModifier::newPlugValueMTime(const MPlug& plug, const MTime& v) { VALUE_OP(storeTime(s, a, v)); }

MStatus MDGModifier::commandToExecute(const MString& mel) {
    auto op = std::make_unique<MelOp>();
    op->mel = mel.str();
    return queue(std::move(op));
}

MStatus MDGModifier::doIt() {
    // Stops at the first failure without moving past it. If the third of five ops fails, done_
    // stays 2: another doIt begins with that op, and undoIt takes back just the first two.
    while (done_ < ops_.size()) {
        MStatus st = ops_[done_]->doIt();
        if (!st) return st;
        ++done_;
    }
    return MStatus::kSuccess;
}

MStatus MDGModifier::undoIt() {
    MStatus result;
    while (done_ > 0) {
        // done_ drops before the call, so a failed undo is not tried twice and the rest still run.
        // With several failures, the last one met, from the earliest queued op, is returned.
        MStatus st = ops_[--done_]->undoIt();
        if (!st) result = st;
    }
    return result;
}
