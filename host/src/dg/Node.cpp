// MPxNode and its host base classes, MFnDependencyNode.
#include <reze/MPxNode.h>
#include <reze/MPxDeformerNode.h>
#include <reze/MPxLocatorNode.h>
#include <reze/MPxSurfaceShape.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MObjectArray.h>
#include "core/Host.h"
#include "core/Plugins.h"
#include "dg/Graph.h"

using namespace reze;

// Gives plug-in node classes their default behaviour and lets callers inspect and edit nodes
// through MFnDependencyNode. While a type's initialize runs, the graph holds that type, and
// addAttribute and attributeAffects fill it in. The function set keeps just an MObject and looks
// up the node record when a method needs it. A node's attributes are its type's followed by its
// own added ones, and its value slots follow the same order; adding, removing and indexing
// attributes all depend on that.
MObject MPxNode::message, MPxNode::isHistoricallyInteresting, MPxNode::caching, MPxNode::state;
MObject MPxDeformerNode::input, MPxDeformerNode::inputGeom, MPxDeformerNode::groupId, MPxDeformerNode::outputGeom,
    MPxDeformerNode::envelope, MPxDeformerNode::weightList, MPxDeformerNode::weights;
MObject MPxLocatorNode::localPosition, MPxLocatorNode::localPositionX, MPxLocatorNode::localPositionY,
    MPxLocatorNode::localPositionZ, MPxLocatorNode::worldPosition, MPxLocatorNode::localScale,
    MPxLocatorNode::underWorldObject, MPxLocatorNode::visibility;
MObject MPxSurfaceShape::visibility, MPxSurfaceShape::intermediateObject, MPxSurfaceShape::isTemplated,
    MPxSurfaceShape::instObjGroups;

// kUnknownParameter says that the node did not handle the plug or connection, and legalConnection
// leaves its bool untouched. setDependentsDirty must succeed by default instead, because
// Graph::write hands its status to the writer.
MStatus MPxNode::compute(const MPlug&, MDataBlock&) { return MStatus::kUnknownParameter; }
MStatus MPxNode::setDependentsDirty(const MPlug&, MPlugArray&) { return MStatus::kSuccess; }
MStatus MPxNode::connectionMade(const MPlug&, const MPlug&, bool) { return MStatus::kUnknownParameter; }
MStatus MPxNode::connectionBroken(const MPlug&, const MPlug&, bool) { return MStatus::kUnknownParameter; }
MStatus MPxNode::legalConnection(const MPlug&, const MPlug&, bool, bool&) const { return MStatus::kUnknownParameter; }

MObject MPxNode::thisMObject() const { return objectOf(rec_); }
MString MPxNode::name() const { return rec_ ? MString(rec_->name) : MString(); }
MTypeId MPxNode::typeId() const { return rec_ ? rec_->type->id : MTypeId(); }
MString MPxNode::typeName() const { return rec_ ? MString(rec_->type->name) : MString(); }
MDataBlock MPxNode::forceCache(MDGContext&) { return MDataBlock(rec_); }

MStatus MPxNode::addAttribute(const MObject& attr) {
    Host* h = Host::current();
    // The caller does not name the type: it is the one whose initialize is running, so outside of
    // that there is nothing to add to.
    if (!h || !h->graph().initializing()) return MStatus(MStatus::kFailure, "no node type is being initialized");
    auto a = std::dynamic_pointer_cast<Attribute>(attr.shared());
    if (!a) return MStatus::kInvalidParameter;
    return h->graph().addAttributeToType(h->graph().initializing(), a);
}

MStatus MPxNode::attributeAffects(const MObject& whenChanges, const MObject& isAffected) {
    Host* h = Host::current();
    NodeType* t = h ? h->graph().initializing() : nullptr;
    Attribute* a = attrOf(whenChanges);
    Attribute* b = attrOf(isAffected);
    // Both attributes must already belong to the type, so addAttribute has to come first for each.
    // The lookup compares objects, not just names: another attribute with the same long name is
    // refused.
    if (!t || !a || !b || t->find(a->longName) != a || t->find(b->longName) != b) return MStatus::kInvalidParameter;
    return h->graph().addAffects(t, a, b);
}

MStatus MPxNode::inheritAttributesFrom(const MString&) { return MStatus::kNotImplemented; }

// ---------------------------------------------------------------- deformer base
MStatus MPxDeformerNode::compute(const MPlug& plug, MDataBlock& data) {
    if (plug.attribute() != outputGeom) return MStatus::kUnknownParameter;
    MStatus st;
    // Output and input geometry are paired by logical index: outputGeom[2] is made from
    // input[2].inputGeom. A plug that is not an element uses index 0.
    unsigned int index = plug.isElement() ? plug.logicalIndex() : 0;
    MArrayDataHandle inputs = data.inputArrayValue(input, &st);
    MDataHandle out = data.outputValue(plug);
    // With no input at this index the output keeps what it holds, yet is still set clean below, as
    // there is nothing to compute.
    if (inputs.jumpToElement(index)) {
        MDataHandle in = inputs.inputValue().child(inputGeom);
        out.copy(in);
        // The output already holds the input geometry here, so without a host or hook the node
        // passes it through. deform is not called from this method; the hook gets the node, the
        // data block, the output and the index.
        Host* h = Host::current();
        if (h && h->deformHook) h->deformHook(this, data, out, index);
    }
    data.setClean(plug);
    return MStatus::kSuccess;
}

MStatus MPxDeformerNode::deform(MDataBlock&, MItGeometry&, const MMatrix&, unsigned int) { return MStatus::kSuccess; }

MObject& MPxDeformerNode::accessoryAttribute() const {
    // The return type is a reference, so the null object has to outlive the call. All nodes that
    // keep this default share it.
    static MObject none;
    return none;
}

// ---------------------------------------------------------------- dependency node function set
MFnDependencyNode::MFnDependencyNode(const MObject& o, MStatus* st) {
    MStatus s = setObject(o);
    if (st) *st = s;
}

MStatus MFnDependencyNode::setObject(const MObject& o) {
    // An object that is not a node clears the function set, so that later calls fail instead of
    // acting on the node it held before.
    obj_ = nodeOf(o) ? o : MObject();
    return obj_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
}

static NodeRec* rec(const MObject& o) { return nodeOf(o); }

static MObject createNode(NodeType* t, const MString& name, MObject& obj, MStatus* st) {
    Host* h = Host::current();
    auto n = (h && t) ? h->graph().makeNode(t, name.str()) : nullptr;
    if (!n) {
        if (st) *st = MStatus::kInvalidParameter;
        return MObject();
    }
    // The node enters the graph at once, unlike one from MDGModifier::createNode, which waits for
    // doIt. obj is the function set's own object: it moves to the new node here and stays as it
    // was when creation fails.
    h->graph().addNode(n, true);
    obj = MObject(n);
    if (st) *st = MStatus::kSuccess;
    return obj;
}

MObject MFnDependencyNode::create(const MTypeId& id, MStatus* st) { return create(id, MString(), st); }
MObject MFnDependencyNode::create(const MTypeId& id, const MString& name, MStatus* st) {
    Host* h = Host::current();
    return createNode(h ? h->graph().nodeType(id.id()) : nullptr, name, obj_, st);
}
MObject MFnDependencyNode::create(const MString& type, MStatus* st) { return create(type, MString(), st); }
MObject MFnDependencyNode::create(const MString& type, const MString& name, MStatus* st) {
    Host* h = Host::current();
    return createNode(h ? h->graph().nodeType(type.str()) : nullptr, name, obj_, st);
}

// Forms the whole body of a getter. Without a node it returns an empty value, zero, null or false,
// so a false from canBeWritten can be told from a real answer only by the status.
#define NODE_GET(expr)                                         \
    NodeRec* n = rec(obj_);                                    \
    if (st) *st = n ? MStatus::kSuccess : MStatus::kFailure;   \
    if (!n) return {};                                         \
    return expr;

MString MFnDependencyNode::name(MStatus* st) const { NODE_GET(MString(n->name)) }
MTypeId MFnDependencyNode::typeId(MStatus* st) const { NODE_GET(n->type->id) }
MString MFnDependencyNode::typeName(MStatus* st) const { NODE_GET(MString(n->type->name)) }
MPxNode* MFnDependencyNode::userNode(MStatus* st) const { NODE_GET(n->px) }
bool MFnDependencyNode::isDefaultNode(MStatus* st) const { NODE_GET(false) }
bool MFnDependencyNode::canBeWritten(MStatus* st) const { NODE_GET(!n->doNotWrite) }
MStatus MFnDependencyNode::setDoNotWrite(bool flag) {
    NodeRec* n = rec(obj_);
    if (!n) return MStatus::kFailure;
    n->doNotWrite = flag;
    return MStatus::kSuccess;
}
MString MFnDependencyNode::pluginName(MStatus* st) const {
    NodeRec* n = rec(obj_);
    if (st) *st = n ? MStatus::kSuccess : MStatus::kFailure;
    if (!n || !n->type->plugin) return MString();
    return MString(static_cast<Plugin*>(n->type->plugin)->name);
}

MString MFnDependencyNode::setName(const MString& name, bool, MStatus* st) {
    auto n = sharedNode(obj_);
    if (!n || name.length() == 0) {
        if (st) *st = MStatus::kInvalidParameter;
        return MString();
    }
    n->graph->rename(n, name.str());
    if (st) *st = MStatus::kSuccess;
    // Read back from the record, so the caller gets the name the node really has after the rename,
    // not the text it asked for.
    return MString(n->name);
}

MPlug MFnDependencyNode::findPlug(const MString& name, bool, MStatus* st) const {
    auto n = sharedNode(obj_);
    PlugRef r;
    if (!n || !n->graph->parsePlug(n, name.str(), r)) {
        if (st) *st = MStatus::kInvalidParameter;
        return MPlug();
    }
    if (st) *st = MStatus::kSuccess;
    return Graph::toPlug(r);
}

MPlug MFnDependencyNode::findPlug(const MObject& attr, bool, MStatus* st) const {
    NodeRec* n = rec(obj_);
    Attribute* a = attrOf(attr);
    // The node must hold this very attribute object; one of another type that merely shares the
    // long name is refused.
    if (!n || !a || n->findAttr(a->longName) != a) {
        if (st) *st = MStatus::kInvalidParameter;
        return MPlug();
    }
    if (st) *st = MStatus::kSuccess;
    return MPlug(obj_, attr);
}

// An attribute followed by its children, each with its own, as the index of attribute(i) counts
// them: the type's top-level attributes in turn, then the node's added ones. `visit` returns true
// to stop the walk; so does walkAttr then.
template <class Visit>
static bool walkAttr(Attribute* a, Visit& visit) {
    if (visit(a)) return true;
    for (auto& c : a->children)
        if (walkAttr(c.get(), visit)) return true;
    return false;
}

// The node type's attributes in walk order, made again when an attribute tree has changed since.
static const std::vector<Attribute*>& typeWalkOrder(NodeType* t) {
    std::lock_guard<std::mutex> hold(t->walkOrderLock);
    // Read before the walk, so that an edit counted during it leaves an older stamp on the list
    // and the next call makes it again. The counter is shared by all attributes: an edit to one
    // type's tree refreshes other types' lists too.
    const unsigned long edits = Attribute::treeEdits.load();
    if (!t->walkOrderMade || t->walkOrderEdits != edits) {
        t->walkOrder.clear();
        for (Attribute* a : t->slots) {
            auto add = [&](Attribute* b) { return t->walkOrder.push_back(b), false; };
            walkAttr(a, add);
        }
        t->walkOrderEdits = edits;
        t->walkOrderMade = true;
    }
    return t->walkOrder;
}

unsigned int MFnDependencyNode::attributeCount(MStatus* st) const {
    NodeRec* n = rec(obj_);
    if (st) *st = n ? MStatus::kSuccess : MStatus::kFailure;
    if (!n) return 0;
    // Children count as well as top-level attributes, which keeps the total in step with the
    // indices that attribute(i) accepts.
    unsigned int count = (unsigned int)typeWalkOrder(n->type).size();
    auto counted = [&](Attribute*) { return ++count, false; };
    for (auto& d : n->dynAttrs) walkAttr(d.get(), counted);
    return count;
}

// A caller that lists the attributes asks for each index in turn: the type's attributes are
// looked up in its walk order, kept with the type, and only the node's own added attributes are
// walked, so that a pass over a node of a few hundred attributes stays cheap.
MObject MFnDependencyNode::attribute(unsigned int index, MStatus* st) const {
    NodeRec* n = rec(obj_);
    Attribute* found = nullptr;
    if (n) {
        const std::vector<Attribute*>& order = typeWalkOrder(n->type);
        if (index < order.size()) {
            found = order[index];
        } else {
            // Numbering goes on where the type's list ends. With 10 type attributes and index 12,
            // the walk passes 10 and 11, then takes the third added attribute and stops. An index
            // past the end leaves found null.
            unsigned int at = (unsigned int)order.size();
            auto visit = [&](Attribute* a) { return at++ == index ? (found = a, true) : false; };
            for (auto& d : n->dynAttrs)
                if (walkAttr(d.get(), visit)) break;
        }
    }
    if (st) *st = found ? MStatus::kSuccess : MStatus::kFailure;
    return found ? objectOf(found) : MObject();
}

MObject MFnDependencyNode::attribute(const MString& name, MStatus* st) const {
    NodeRec* n = rec(obj_);
    Attribute* a = n ? n->findAttr(name.str()) : nullptr;
    if (st) *st = a ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return objectOf(a);
}

bool MFnDependencyNode::hasAttribute(const MString& name, MStatus* st) const {
    NodeRec* n = rec(obj_);
    // The status tells only whether there is a node; a missing attribute is a plain false with
    // success.
    if (st) *st = n ? MStatus::kSuccess : MStatus::kFailure;
    return n && n->findAttr(name.str());
}

MStatus MFnDependencyNode::addAttribute(const MObject& attr) {
    NodeRec* n = rec(obj_);
    auto a = std::dynamic_pointer_cast<Attribute>(attr.shared());
    // Refuses an attribute that already has an owner, a child of a compound, and one whose long or
    // short name is taken on this node.
    if (!n || !a || a->owner || a->parent || n->findAttr(a->longName) || n->findAttr(a->shortName))
        return MStatus::kInvalidParameter;
    a->dynamic = true;
    n->dynAttrs.push_back(a);
    // Slots and dynAttrs grow together: the slot of the added attribute i sits at the type's slot
    // count plus i, which removeAttribute relies on.
    n->slots.emplace_back();
    Graph::initSlot(n->slots.back(), a.get(), false, nullptr);
    return MStatus::kSuccess;
}

MStatus MFnDependencyNode::removeAttribute(const MObject& attr) {
    NodeRec* n = rec(obj_);
    Attribute* a = attrOf(attr);
    if (!n || !a) return MStatus::kInvalidParameter;
    for (size_t i = 0; i < n->dynAttrs.size(); ++i)
        if (n->dynAttrs[i].get() == a) {
            // Walks a copy, because disconnect changes the node's own list. chain()[0] is the
            // top-level attribute, so connections to children of the removed one are broken too.
            auto conns = n->conns;
            for (auto& c : conns)
                if ((c->src.node.get() == n && c->src.attr->chain()[0] == a) ||
                    (c->dst.node.get() == n && c->dst.attr->chain()[0] == a))
                    n->graph->disconnect(c->src, c->dst, nullptr);
            // Added attributes come after the type's: with 8 type slots, the second added one (i =
            // 1) has slot 9. Both erases are needed, or the later attributes would read each
            // other's values.
            n->slots.erase(n->slots.begin() + n->type->slots.size() + i);
            n->dynAttrs.erase(n->dynAttrs.begin() + i);
            return MStatus::kSuccess;
        }
    // Reached for the type's own attributes and for children of added ones: only a top-level added
    // attribute can be removed.
    return MStatus::kInvalidParameter;
}

MStatus MFnDependencyNode::getConnections(MPlugArray& out) const {
    out.clear();
    NodeRec* n = rec(obj_);
    if (!n) return MStatus::kFailure;
    // Both ends are tested because the list holds connections in either direction, and a node may
    // be connected to itself. A plug that feeds three others is listed once.
    for (auto& c : n->conns)
        for (const PlugRef* p : {&c->src, &c->dst}) {
            if (p->node.get() != n) continue;
            MPlug pl = Graph::toPlug(*p);
            bool dup = false;
            for (auto& o : out) dup = dup || o == pl;
            if (!dup) out.append(pl);
        }
    return MStatus::kSuccess;
}

MStatus MFnDependencyNode::getAffectedAttributes(const MObject& attr, MObjectArray& out) const {
    out.clear();
    NodeRec* n = rec(obj_);
    Attribute* a = attrOf(attr);
    if (!n || !a) return MStatus::kInvalidParameter;
    // The map runs from the changing attribute to those it affects. An attribute without an entry
    // gives an empty list and success.
    auto it = n->type->affects.find(a);
    if (it != n->type->affects.end())
        for (Attribute* b : it->second) out.append(objectOf(b));
    return MStatus::kSuccess;
}

MStatus MFnDependencyNode::getAffectingAttributes(const MObject& attr, MObjectArray& out) const {
    out.clear();
    NodeRec* n = rec(obj_);
    Attribute* a = attrOf(attr);
    if (!n || !a) return MStatus::kInvalidParameter;
    // The map is keyed the other way round, so finding what affects one attribute means going
    // through all entries.
    for (auto& e : n->type->affects)
        for (Attribute* b : e.second)
            if (b == a) out.append(objectOf(e.first));
    return MStatus::kSuccess;
}

MString MFnDependencyNode::classification(const MString& typeName) {
    Host* h = Host::current();
    NodeType* t = h ? h->graph().nodeType(typeName.str()) : nullptr;
    // An unknown type gives the same empty string as a type registered without a classification.
    return t ? MString(t->classification) : MString();
}
