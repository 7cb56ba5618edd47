// The dependency graph's records and plug addressing: attribute chains, plug
// names, value slots, connections, dirty propagation and the notifications
// that go with them.
#include "dg/Graph.h"
#include "dg/Aliases.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <reze/MPlugArray.h>
#include <reze/MPxData.h>
#include "core/Host.h"
#include "dg/Values.h"

namespace reze {

// ====================================================================== records

AttrChain Attribute::chain() { return AttrChain(this); }

// Grows by one each time addAttributeToType() adds an attribute tree to a node type, so a count
// remembered earlier shows whether one was added since.
std::atomic<unsigned long> Attribute::treeEdits{0};

namespace {

// One place in a walk down a plug's attribute chain, root first: the
// attribute, its array level (the number of arrays above it; -1 when it is
// no array) and the plug's index there (-1 when none is given or it is no
// array).
struct ChainStep {
    // The root has position 0, and each later position is a child of the one before it.
    size_t pos;
    Attribute* attr;
    int level;
    int index;
};

// A missing level reads the same as an index that was not given. That lets callers pass a shorter
// or empty index list.
int indexAt(const PlugIndices& idx, int level) {
    return level >= 0 && level < (int)idx.size() ? idx[level] : -1;
}

// Calls visit(step) for every attribute of the chain with the indices idx,
// root first, until visit answers false.
template <class Visit>
void walkChain(const AttrChain& chain, const PlugIndices& idx, Visit visit) {
    // Only arrays use up a level. For a.b[3].c, where only b is an array, the steps are a with
    // level -1, b with level 0 and index 3, and c with level -1.
    int level = 0;
    for (size_t i = 0; i < chain.size(); ++i) {
        ChainStep step{i, chain[i], -1, -1};
        if (chain[i]->array) {
            step.level = level++;
            step.index = indexAt(idx, step.level);
        }
        if (!visit(step)) return;
    }
}

}  // namespace

// The attribute itself counts too when it is an array. The result is the length a plug's index
// list must have for this attribute.
int Attribute::arrayDepth() {
    int d = 0;
    for (Attribute* a = this; a; a = a->parent)
        if (a->array) ++d;
    return d;
}

MFn::Type Attribute::apiType() const {
    switch (kind) {
    case AttrKind::Numeric: return MFn::kNumericAttribute;
    case AttrKind::Typed: return MFn::kTypedAttribute;
    case AttrKind::Generic: return MFn::kGenericAttribute;
    case AttrKind::Compound: return MFn::kCompoundAttribute;
    case AttrKind::Message: return MFn::kMessageAttribute;
    case AttrKind::Matrix: return floatMatrix ? MFn::kFloatMatrixAttribute : MFn::kMatrixAttribute;
    case AttrKind::Unit: return unitType == MFnUnitAttribute::kTime ? MFn::kTimeAttribute
                             : unitType == MFnUnitAttribute::kAngle ? MFn::kDoubleAngleAttribute
                             : unitType == MFnUnitAttribute::kDistance ? MFn::kDoubleLinearAttribute
                             : MFn::kUnitAttribute;
    case AttrKind::Enum: return MFn::kEnumAttribute;
    }
    return MFn::kAttribute;
}

// The record owns the plug-in object, so the object lives exactly as long as some handle or slot
// holds the record.
PluginDataRec::~PluginDataRec() { delete data; }

// The copy is made by the registered creator and filled by the object's own copy(). Without a
// host, or once the type is no longer registered, the result is null and the target slot ends up
// without data.
std::shared_ptr<DataRec> PluginDataRec::clone() const {
    Host* h = Host::current();
    if (!h) return nullptr;
    auto c = h->graph().newPluginData(typeId);
    if (c && c->data && data) c->data->copy(*data);
    return c;
}

// Graph::~Graph() and deregisterNodeType() may have deleted px earlier; they set it to null, so it
// is not deleted twice here.
NodeRec::~NodeRec() { delete px; }

void NodeRec::writeLagging() {
    if (!writeWhenRead) return;
    std::function<void()> write;
    // The callback is taken out before it runs. A read of the same plug from inside write() then
    // finds nothing pending and does not start it again.
    write.swap(writeWhenRead);
    writtenWhenRead = nullptr;
    write();
}

// Attributes of the type win over dynamic ones of the same name. For dynamic attributes the search
// covers the top level and its direct children.
Attribute* NodeRec::findAttr(const std::string& n) const {
    if (Attribute* a = type->find(n)) return a;
    for (auto& d : dynAttrs) {
        if (d->longName == n || d->shortName == n) return d.get();
        for (auto& c : d->children)
            if (c->longName == n || c->shortName == n) return c.get();
    }
    return nullptr;
}

NodeRec* nodeOf(const MObject& o) {
    return dynamic_cast<NodeRec*>(o.rec());
}

std::shared_ptr<NodeRec> sharedNode(const MObject& o) {
    return std::dynamic_pointer_cast<NodeRec>(o.shared());
}

Attribute* attrOf(const MObject& o) { return dynamic_cast<Attribute*>(o.rec()); }
DataRec* dataOf(const MObject& o) { return dynamic_cast<DataRec*>(o.rec()); }

MObject objectOf(ObjectRec* r) {
    if (!r) return MObject();
    // The record must already be owned by a shared pointer, as shared_from_this() needs one to
    // share.
    return MObject(r->shared_from_this());
}

// ====================================================================== graph

Graph::Graph(Host& host) : host_(host) {}

Graph::~Graph() {
    clearNodes();
    // A plug-in object that keeps a handle to its own node (a plug it reads later) would keep its
    // record alive after the graph: when the graph goes, every plug-in object goes with it.
    for (auto& w : made_) {
        if (std::shared_ptr<NodeRec> n = w.lock()) {
            MPxNode* px = n->px;
            // The link is cleared before the delete so that neither the object's destructor nor
            // the later ~NodeRec() finds a pointer to it. The shared pointer n keeps the record
            // alive if the object held the last other handle to it.
            n->px = nullptr;
            delete px;
        }
    }
}

void Graph::clearNodes() {
    touch();
    // Break cycles between nodes and connections before the records go.
    for (auto& n : order_) {
        // A connection holds both its nodes by shared pointer and each node holds its connections
        // the same way, so without this the records would never be released.
        n->conns.clear();
        n->incomingByRoot.clear();
        n->outgoingByRoot.clear();
        // Handles may still hold the record; calls that reach it later test this flag.
        // onNodeRemoved is not called for nodes dropped here.
        n->alive = false;
    }
    order_.clear();
    nodesByName_.clear();
}

// ---------------------------------------------------------------------- registry

MStatus Graph::registerNodeType(const std::string& name, unsigned int id, MCreatorFunction creator,
                                MInitializeFunction init, MPxNode::Type kind, MFn::Type apiType,
                                const std::string& parentType, void* plugin, const std::string& classification) {
    // An id of 0 means the type has no id: it is neither checked for duplicates nor entered in
    // typesById_, so several types may use it.
    if (name.empty() || typesByName_.count(name) || (id != 0 && typesById_.count(id)))
        return MStatus(MStatus::kFailure, "node type \"" + name + "\" is already registered");
    auto t = std::make_unique<NodeType>();
    t->name = name;
    t->id = MTypeId(id);
    t->kind = kind;
    t->apiType = apiType;
    t->creator = creator;
    t->initialize = init;
    t->plugin = plugin;
    t->classification = classification;
    if (!parentType.empty()) {
        NodeType* p = nodeType(parentType);
        if (!p) return MStatus(MStatus::kFailure, "unknown parent type " + parentType);
        // The derived type starts with copies of the parent's tables. Inherited attributes keep
        // their slotIndex because the slots are copied in the same order, and the type's own
        // attributes follow them. Attributes added to the parent later do not reach it.
        t->parent = p;
        t->byName = p->byName;
        t->affects = p->affects;
        t->computed = p->computed;
        t->slots = p->slots;
        t->isDag = p->isDag;
    }
    NodeType* raw = t.get();
    typesByName_[name] = std::move(t);
    if (id != 0) typesById_[id] = raw;
    if (init) {
        // The type being initialized is kept in a member while init() runs. The previous value is
        // put back afterwards, so that an initializer may itself register another type.
        NodeType* prev = initializing_;
        initializing_ = raw;
        MStatus st = init();
        initializing_ = prev;
        // A failed initializer takes the registration back. For a type without id the first erase
        // finds nothing; the second one frees the type, so raw must not be used after it.
        if (!st) {
            typesById_.erase(id);
            typesByName_.erase(name);
            return st;
        }
    }
    return MStatus::kSuccess;
}

MStatus Graph::deregisterNodeType(const std::string& name, void* plugin) {
    auto it = typesByName_.find(name);
    // Only the plug-in that registered a type may remove it.
    if (it == typesByName_.end() || it->second->plugin != plugin)
        return MStatus(MStatus::kFailure, "node type \"" + name + "\" is not registered");
    NodeType* t = it->second.get();
    // A live node still needs its type, so the type stays until those nodes are removed.
    for (auto& n : order_)
        if (n->type == t) return MStatus(MStatus::kFailure, "nodes of type \"" + name + "\" still exist");
    // Deleted nodes of the type may still be held by handles: their plug-in objects go now,
    // while the plug-in's code is still loaded, and the records fall back to the base type.
    NodeType* base = nodeType("node");
    for (auto& w : made_) {
        auto n = w.lock();
        if (!n || n->type != t) continue;
        delete n->px;
        n->px = nullptr;
        // Handles can outlast the type, so the record must not keep pointing at the NodeType that
        // is freed below.
        n->type = base;
    }
    made_.erase(std::remove_if(made_.begin(), made_.end(), [](const std::weak_ptr<NodeRec>& w) { return w.expired(); }),
                made_.end());
    // The id is read through t, so this erase has to come before the next one, which frees the
    // type.
    typesById_.erase(t->id.id());
    typesByName_.erase(it);
    return MStatus::kSuccess;
}

int Graph::dropPlugin(void* plugin) {
    int n = 0;
    // Names are collected first because deregistering erases from the map that would otherwise be
    // walked. Types that still have live nodes stay registered and are not counted.
    std::vector<std::string> names;
    for (auto& t : typesByName_)
        if (t.second->plugin == plugin) names.push_back(t.first);
    for (auto& name : names)
        if (deregisterNodeType(name, plugin)) ++n;
    std::vector<std::string> data;
    for (auto& d : dataByName_)
        if (d.second.plugin == plugin) data.push_back(d.first);
    for (auto& name : data)
        if (deregisterDataType(name, plugin)) ++n;
    return n;
}

bool Graph::usesPlugin(void* libraryHandle) const {
    for (auto& t : typesByName_)
        if (t.second->library && t.second->library == libraryHandle) return true;
    return false;
}

NodeType* Graph::nodeType(const std::string& name) const {
    auto it = typesByName_.find(name);
    return it == typesByName_.end() ? nullptr : it->second.get();
}

NodeType* Graph::nodeType(unsigned int id) const {
    auto it = typesById_.find(id);
    return it == typesById_.end() ? nullptr : it->second;
}

// Children are entered under their own names as well, which lets a nested attribute be found
// without its parent's name.
static void indexNames(NodeType* t, Attribute* a) {
    t->byName[a->longName] = a;
    if (!a->shortName.empty()) t->byName[a->shortName] = a;
    for (auto& c : a->children) indexNames(t, c.get());
}

MStatus Graph::addAttributeToType(NodeType* t, const std::shared_ptr<Attribute>& a) {
    // Only a top-level attribute can be added; its children come along with it.
    if (!t || !a || a->parent) return MStatus::kFailure;
    // An attribute belongs to one node type (types derived from it inherit it).
    if (a->owner) return MStatus(MStatus::kFailure, "attribute \"" + a->longName + "\" already belongs to node type \"" +
                                                        a->owner->name + "\"");
    if (t->find(a->longName) || (!a->shortName.empty() && t->find(a->shortName)))
        return MStatus(MStatus::kFailure, "attribute name \"" + a->longName + "\" is already used");
    // Lists the whole tree level by level while checking it; the loop uses an index because the
    // list grows as it runs. Nothing is changed until each name has passed, so a refused attribute
    // leaves the type as it was.
    std::vector<Attribute*> all{a.get()};
    for (size_t i = 0; i < all.size(); ++i)
        for (auto& c : all[i]->children) {
            if (t->find(c->longName) || t->find(c->shortName))
                return MStatus(MStatus::kFailure, "attribute name \"" + c->longName + "\" is already used");
            all.push_back(c.get());
        }
    a->owner = t;
    // Taken before the push_back, so it is the position the attribute is about to get: with five
    // slots already there, inherited ones included, the index is 5. Graph::slot() relies on this
    // match.
    a->slotIndex = (int)t->slots.size();
    ++Attribute::treeEdits;
    t->slots.push_back(a.get());
    // attrs shares ownership of the attribute tree, while slots and byName hold bare pointers into
    // it.
    t->attrs.push_back(a);
    indexNames(t, a.get());
    return MStatus::kSuccess;
}

// Children are marked too, so reading one child of an affected compound also leads to compute().
static void addComputed(NodeType* t, Attribute* a) {
    t->computed.insert(a);
    for (auto& c : a->children) addComputed(t, c.get());
}

MStatus Graph::addAffects(NodeType* t, Attribute* when, Attribute* affected) {
    if (!t || !when || !affected) return MStatus::kInvalidParameter;
    // An attribute listed twice is kept once. Marking it as computed makes new nodes start with it
    // dirty and makes pull() call compute() for it.
    auto& v = t->affects[when];
    if (std::find(v.begin(), v.end(), affected) == v.end()) v.push_back(affected);
    addComputed(t, affected);
    return MStatus::kSuccess;
}

MStatus Graph::registerDataType(const std::string& name, unsigned int id, MCreatorFunction creator, void* plugin) {
    // Unlike node types, data types get no exception for id 0: an id can be used once.
    if (name.empty() || dataByName_.count(name) || dataById_.count(id))
        return MStatus(MStatus::kFailure, "data type \"" + name + "\" is already registered");
    DataType& d = dataByName_[name];
    d.name = name;
    d.id = id;
    d.creator = creator;
    d.plugin = plugin;
    // dataById_ points into the entry held by dataByName_, so the two must be added and removed
    // together.
    dataById_[id] = &d;
    return MStatus::kSuccess;
}

MStatus Graph::deregisterDataType(const std::string& name, void* plugin) {
    auto it = dataByName_.find(name);
    if (it == dataByName_.end() || it->second.plugin != plugin)
        return MStatus(MStatus::kFailure, "data type \"" + name + "\" is not registered");
    dataById_.erase(it->second.id);
    dataByName_.erase(it);
    return MStatus::kSuccess;
}

const DataType* Graph::dataType(unsigned int id) const {
    auto it = dataById_.find(id);
    return it == dataById_.end() ? nullptr : it->second;
}

const DataType* Graph::dataType(const std::string& name) const {
    auto it = dataByName_.find(name);
    return it == dataByName_.end() ? nullptr : &it->second;
}

std::shared_ptr<PluginDataRec> Graph::newPluginData(unsigned int id) {
    const DataType* d = dataType(id);
    if (!d || !d->creator) return nullptr;
    // The creator returns an untyped pointer that must really be an MPxData. Ownership passes to
    // the record made below.
    MPxData* p = static_cast<MPxData*>(d->creator());
    if (!p) return nullptr;
    return std::make_shared<PluginDataRec>(p, id);
}

// ---------------------------------------------------------------------- nodes

std::shared_ptr<NodeRec> Graph::makeNode(NodeType* t, const std::string& name) {
    // A type without a creator cannot have nodes of its own. The node made here belongs to no name
    // table yet; addNode() makes it part of the graph.
    if (!t || !t->creator) return nullptr;
    MPxNode* px = static_cast<MPxNode*>(t->creator());
    if (!px) return nullptr;
    auto n = std::make_shared<NodeRec>();
    n->graph = this;
    n->type = t;
    n->name = name;
    // Serials start at 1, which leaves 0 free for key() to mean no node.
    n->serial = ++serial_;
    n->px = px;
    n->slots.resize(t->slots.size());
    // Slot i belongs to the type's attribute i, the pairing that slotIndex depends on.
    for (size_t i = 0; i < t->slots.size(); ++i) initSlot(n->slots[i], t->slots[i], false, t);
    // The object gets a bare pointer back to its record, because the record owns the object.
    px->bindRec(n.get());
    // The weak list lets the destructor and deregisterNodeType() reach the objects of nodes that
    // were removed or never added, without keeping their records alive.
    made_.push_back(n);
    return n;
}

std::string Graph::uniqueName(const std::string& wanted, const NodeRec* self) const {
    auto taken = [&](const std::string& s) {
        // A node's own current name does not count as taken, so renaming it to the same name
        // changes nothing.
        auto it = nodesByName_.find(s);
        return it != nodesByName_.end() && it->second.get() != self;
    };
    if (!wanted.empty() && !taken(wanted)) return wanted;
    // Trailing digits are dropped and counting starts again at 1. If ball7 is taken, ball1 is
    // tried first, then ball2, until a name is free.
    std::string base = wanted;
    while (!base.empty() && std::isdigit((unsigned char)base.back())) base.pop_back();
    for (unsigned long i = 1;; ++i) {
        std::string s = base + std::to_string(i);
        if (!taken(s)) return s;
    }
}

void Graph::addNode(const std::shared_ptr<NodeRec>& n, bool fresh) {
    touch();
    if (!n->px) return;   // its type is gone
    std::string wanted = n->name.empty() ? n->type->name + "1" : n->name;
    n->name = uniqueName(wanted, n.get());
    // The node is alive, named and listed before its own code and the callback run, so both can
    // already find it in the graph.
    n->alive = true;
    nodesByName_[n->name] = n;
    order_.push_back(n);
    // Only a fresh node runs postConstructor(); adding back a node that was removed must not
    // repeat that set-up.
    if (fresh && n->px) n->px->postConstructor();
    if (onNodeAdded) onNodeAdded(n);
}

void Graph::removeNode(const std::shared_ptr<NodeRec>& n, std::vector<Connection>* broken) {
    touch();
    if (!n->alive) return;
    // disconnect() takes entries out of n->conns, so the loop walks a copy.
    auto conns = n->conns;
    for (auto& c : conns) {
        // Recorded before the connection is broken, so the caller can make the same connections
        // again later.
        if (broken) broken->push_back(*c);
        disconnect(c->src, c->dst, nullptr);
    }
    // The callback runs while the node is still alive and can be found by name, but after its
    // connections are gone.
    if (onNodeRemoved) onNodeRemoved(n);
    n->alive = false;
    nodesByName_.erase(n->name);
    order_.erase(std::remove(order_.begin(), order_.end(), n), order_.end());
}

std::shared_ptr<NodeRec> Graph::findNode(const std::string& name) const {
    auto it = nodesByName_.find(name);
    return it == nodesByName_.end() ? nullptr : it->second;
}

void Graph::rename(const std::shared_ptr<NodeRec>& n, const std::string& name) {
    touch();
    std::string unique = uniqueName(name.empty() ? n->type->name + "1" : name, n.get());
    // The map is keyed by name, so the old entry has to go before n->name changes. A node outside
    // the graph is renamed without entering the map.
    if (n->alive) nodesByName_.erase(n->name);
    n->name = unique;
    if (n->alive) nodesByName_[n->name] = n;
}

// ---------------------------------------------------------------------- plugs

bool Graph::toRef(const MPlug& p, PlugRef& out) {
    out.node = sharedNode(p.node());
    out.attr = attrOf(p.attribute());
    out.idx = p.indices();
    if (!out.node || !out.attr) return false;
    // Makes the list exactly as long as the attribute's array depth: missing indices become -1 and
    // surplus ones are dropped. PlugKey compares the lists as they are, so one plug must have one
    // form.
    out.idx.resize(out.attr->arrayDepth(), -1);
    return true;
}

MPlug Graph::toPlug(const PlugRef& r) {
    if (!r.node || !r.attr) return MPlug();
    return MPlug(MObject(r.node), objectOf(r.attr), r.idx);
}

// Splits one path component: pts[3] gives pts and 3, and plain pts gives pts and -1. A missing
// closing bracket, an empty name or a number that parseIndex() rejects makes it fail.
static bool splitComponent(const std::string& comp, std::string& name, int& index) {
    index = -1;
    auto b = comp.find('[');
    if (b == std::string::npos) {
        name = comp;
        return !name.empty();
    }
    if (comp.back() != ']') return false;
    name = comp.substr(0, b);
    return parseIndex(comp.substr(b + 1, comp.size() - b - 2), index) && !name.empty();
}

bool Graph::parsePlug(const std::shared_ptr<NodeRec>& n, const std::string& path, PlugRef& out) const {
    if (!n) return false;
    // Aliases are tried only when the first name is no attribute, so an attribute wins over an
    // alias of the same name.
    if (!n->findAttr(path.substr(0, path.find_first_of(".[")))) {
        // An alias stands for its plug, also before a child's name.
        const std::string head = path.substr(0, path.find('.'));
        // The alias's target must start with a real attribute. The nested call then finds that
        // attribute at once and does not look up aliases again, so aliases cannot send it round in
        // circles. With w0 standing for weight[0], w0.x becomes weight[0].x.
        for (auto& a : plugAliases(*this, n))
            if (a.first == head && n->findAttr(a.second.substr(0, a.second.find_first_of(".["))))
                return parsePlug(n, a.second + path.substr(head.size()), out);
    }
    std::vector<std::pair<Attribute*, int>> given;
    size_t start = 0;
    Attribute* prev = nullptr;
    // The test includes the end of the path, so a trailing dot yields an empty component, which
    // splitComponent() refuses.
    while (start <= path.size()) {
        size_t dot = path.find('.', start);
        std::string comp = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        std::string name;
        int index;
        if (!splitComponent(comp, name, index)) return false;
        Attribute* a = nullptr;
        // The first name may be that of a nested attribute, so a path need not start at the root.
        // Arrays above it that were not named keep index -1. Later names must be direct children
        // of the one before.
        if (!prev) {
            a = n->findAttr(name);
        } else {
            for (auto& c : prev->children)
                if (c->longName == name || c->shortName == name) a = c.get();
        }
        if (!a) return false;
        // An index on an attribute that is no array is an error, not something to ignore.
        if (index >= 0 && !a->array) return false;
        given.push_back({a, index});
        prev = a;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (!prev) return false;
    out.node = n;
    out.attr = prev;
    auto chain = prev->chain();
    out.idx.assign(prev->arrayDepth(), -1);
    // Matches the indices that were given to their array levels, counted from the root even when
    // the path began further down.
    walkChain(chain, {}, [&](const ChainStep& step) {
        if (step.level < 0) return true;
        for (auto& g : given)
            if (g.first == step.attr) out.idx[step.level] = g.second;
        return true;
    });
    return true;
}

bool Graph::parsePlug(const std::string& fullName, PlugRef& out) const {
    // The first dot ends the node name; the rest is the attribute path.
    auto dot = fullName.find('.');
    if (dot == std::string::npos) return false;
    return parsePlug(findNode(fullName.substr(0, dot)), fullName.substr(dot + 1), out);
}

std::string Graph::plugName(const PlugRef& r, bool withNode, bool longNames, bool fullPath) const {
    if (!r.node || !r.attr) return std::string();
    auto chain = r.attr->chain();
    // A short name normally starts at the last attribute. It starts further up when an array there
    // has an index, since that index would otherwise be lost: tx stays tx, but x below pts[2]
    // becomes pts[2].x.
    size_t first = chain.size() - 1;
    if (!fullPath) {
        walkChain(chain, r.idx, [&](const ChainStep& step) {
            if (step.index < 0) return true;
            first = std::min(first, step.pos);
            return false;
        });
    } else {
        first = 0;
    }
    std::string s;
    walkChain(chain, r.idx, [&](const ChainStep& step) {
        if (step.pos < first) return true;
        Attribute* a = step.attr;
        if (!s.empty()) s += '.';
        s += (longNames || a->shortName.empty()) ? a->longName : a->shortName;
        if (step.index >= 0) s += "[" + std::to_string(step.index) + "]";
        return true;
    });
    return withNode ? r.node->name + "." + s : s;
}

void Graph::initSlot(Slot& s, Attribute* a, bool element, NodeType* t) {
    s.elements.clear();
    s.children.clear();
    s.data.reset();
    // An array slot starts with no elements and carries no value of its own; elements are made
    // when they are first addressed.
    if (a->array && !element) return;
    if (!a->children.empty()) {
        s.children.resize(a->children.size());
        for (size_t i = 0; i < a->children.size(); ++i) initSlot(s.children[i], a->children[i].get(), false, t);
    }
    for (int i = 0; i < 4; ++i) s.num[i] = a->def[i];
    if (a->kind == AttrKind::Matrix) {
        // The slot gets its own record, so nodes do not share one default. The same holds for the
        // clone of defData below.
        auto m = std::make_shared<MatrixDataRec>();
        m->value = a->defMatrix;
        s.data = m;
    } else if (a->defData) {
        s.data = a->defData->clone();
    }
    // Outputs start dirty so that their first read computes them.
    s.dirty = t && (t->computed.count(a) || !a->writable);
}

Slot* Graph::slot(const PlugRef& r, bool create) {
    NodeRec* n = r.node.get();
    if (!n || !r.attr) return nullptr;
    auto chain = r.attr->chain();
    Attribute* root = chain[0];
    int si = -1;
    // Dynamic attributes live after the type's own slots: with ten type slots, the second dynamic
    // attribute uses slot 11.
    if (root->dynamic) {
        for (size_t i = 0; i < n->dynAttrs.size(); ++i)
            if (n->dynAttrs[i].get() == root) si = (int)(n->type->slots.size() + i);
    } else if (root->slotIndex >= 0 && root->slotIndex < (int)n->type->slots.size() &&
               n->type->slots[root->slotIndex] == root) {
        // Accepted only after checking that this node's type really holds the attribute at that
        // position, so an attribute of an unrelated type finds no slot.
        si = root->slotIndex;
    }
    if (si < 0 || si >= (int)n->slots.size()) return nullptr;
    Slot* s = &n->slots[si];
    walkChain(chain, r.idx, [&](const ChainStep& step) {
        Attribute* a = step.attr;
        if (step.pos > 0) {
            if (a->childIndex >= s->children.size()) {
                s = nullptr;
                return false;
            }
            s = &s->children[a->childIndex];
        }
        if (step.level < 0) return true;
        int index = step.index;
        if (index < 0) {
            // A missing index on the plug's last attribute means the array itself, so the walk
            // stops at the array's slot.
            if (step.pos == chain.size() - 1) return false;  // the whole array
            // For an array above the plug's attribute a missing index cannot mean the whole array,
            // because one slot has to be returned. The first existing element is used, or element
            // 0.
            index = s->elements.empty() ? 0 : (int)s->elements.begin()->first;
        }
        auto it = s->elements.find((unsigned int)index);
        if (it == s->elements.end()) {
            // Without create this is a pure lookup, and an absent element gives null instead of
            // being added.
            if (!create) {
                s = nullptr;
                return false;
            }
            it = s->elements.emplace((unsigned int)index, Slot()).first;
            initSlot(it->second, a, true, n->type);
        }
        s = &it->second;
        return true;
    });
    return s;
}

// True when the plugs are equal or one contains the other, with a missing index matching any.
// pts[2] overlaps pts[2].x, and pts overlaps pts[5], but pts[1] does not overlap pts[2].x.
bool Graph::overlaps(const PlugRef& a, const PlugRef& b) {
    if (a.node != b.node || !a.attr || !b.attr) return false;
    auto ca = a.attr->chain(), cb = b.attr->chain();
    bool overlap = true;
    walkChain(ca, a.idx, [&](const ChainStep& step) {
        if (step.pos >= cb.size()) return false;
        const int ib = indexAt(b.idx, step.level);
        overlap = cb[step.pos] == step.attr && !(step.index >= 0 && ib >= 0 && step.index != ib);
        return overlap;
    });
    return overlap;
}

bool Graph::samePlug(const PlugRef& a, const PlugRef& b) {
    if (a.node != b.node || a.attr != b.attr) return false;
    // The shorter index list is padded with -1, so a list that leaves out trailing indices equals
    // one that spells them out as -1.
    size_t n = std::max(a.idx.size(), b.idx.size());
    for (size_t i = 0; i < n; ++i) {
        int ia = i < a.idx.size() ? a.idx[i] : -1;
        int ib = i < b.idx.size() ? b.idx[i] : -1;
        if (ia != ib) return false;
    }
    return true;
}

bool Graph::PlugKey::operator==(const PlugKey& o) const {
    return serial == o.serial && attr == o.attr && idx == o.idx;
}

size_t Graph::PlugKeyHash::operator()(const PlugKey& k) const {
    size_t h = std::hash<unsigned long>()(k.serial) * 31 + std::hash<const void*>()(k.attr);
    for (int i : k.idx) h = h * 31 + std::hash<int>()(i);
    return h;
}

Graph::PlugKey Graph::key(const PlugRef& r) {
    // The node enters by serial number, so the key holds no reference that would keep the record
    // alive.
    return PlugKey{r.node ? r.node->serial : 0, r.attr, r.idx};
}

namespace {

const Attribute* rootOf(const Attribute* a) {
    while (a->parent) a = a->parent;
    return a;
}

// The connections at the node's end under the plug's top-level attribute, or null when it has none.
const std::vector<std::shared_ptr<Connection>>* connectionsUnder(const NodeRec::ConnectionsByRoot& byRoot,
                                                                 const PlugRef& r) {
    // The connections are grouped by top-level attribute, so a plug on another root costs no
    // search here. The result may include connections of sibling plugs; callers still compare the
    // exact plug.
    if (byRoot.empty() || !r.attr) return nullptr;
    auto it = byRoot.find(rootOf(r.attr));
    return it == byRoot.end() ? nullptr : &it->second;
}

}  // namespace

static bool parentRef(const PlugRef& r, PlugRef& out) {
    if (!r.attr) return false;
    // Works on a copy because callers pass the same plug as input and output. Repeated calls climb
    // one step at a time: pts[2].x, then pts[2], then pts, then false when pts has no parent.
    PlugRef p = r;
    int depth = r.attr->arrayDepth();
    if (r.attr->array && depth > 0 && depth - 1 < (int)r.idx.size() && r.idx[depth - 1] >= 0) {
        // element -> array plug
        p.idx[depth - 1] = -1;
        out = p;
        return true;
    }
    if (!r.attr->parent) return false;
    p.attr = r.attr->parent;
    // Cuts the list to the parent's array depth, which drops an index that belonged to the child
    // alone.
    p.idx.resize(p.attr->arrayDepth());
    out = p;
    return true;
}

// ---------------------------------------------------------------------- values

static void forEachSlot(Slot* s, const AttrChain& chain, const PlugIndices& idx, size_t i,
                        size_t level, const std::function<void(Slot&)>& fn) {
    // Unlike slot(), this visits each place the plug can mean and creates nothing: a missing index
    // on an array above the plug's attribute covers all its elements.
    Attribute* a = chain[i];
    if (i > 0) {
        if (a->childIndex >= s->children.size()) return;
        s = &s->children[a->childIndex];
    }
    auto next = [&](Slot* e, size_t lv) {
        if (i + 1 == chain.size()) fn(*e);
        else forEachSlot(e, chain, idx, i + 1, lv, fn);
    };
    if (!a->array) { next(s, level); return; }
    int index = level < idx.size() ? idx[level] : -1;
    if (index < 0) {
        // When the array is the plug's own attribute, the array slot is handed over once; a
        // subtree operation then reaches the elements through it.
        if (i + 1 == chain.size()) { fn(*s); return; }
        for (auto& e : s->elements) next(&e.second, level + 1);
        return;
    }
    auto it = s->elements.find((unsigned int)index);
    // An element that does not exist has no flag to set, so it is passed over.
    if (it != s->elements.end()) next(&it->second, level + 1);
}

static void setSubtree(Slot& s, bool dirty) {
    s.dirty = dirty;
    for (auto& c : s.children) setSubtree(c, dirty);
    for (auto& e : s.elements) setSubtree(e.second, dirty);
}

void Graph::markDirty(const PlugRef& r) {
    // Stamps the node with the current revision, which write() and dirty() have raised beforehand.
    r.node->changed = revision();
    // The walk has to begin at the root's slot, so the root is looked up with no indices;
    // forEachSlot() applies them afterwards.
    Slot* root = slot(PlugRef{r.node, r.attr->chain()[0], {}}, false);
    if (!root) return;
    forEachSlot(root, r.attr->chain(), r.idx, 0, 0, [](Slot& s) { setSubtree(s, true); });
}

void Graph::setClean(const PlugRef& r) {
    if (Slot* s = slot(r, false)) setSubtree(*s, false);
}

bool Graph::isDirty(const PlugRef& r) {
    Slot* s = slot(r, false);
    // A plug without a slot is reported as not dirty.
    return s && s->dirty;
}

// Collects what a change of r affects. A declared dependency counts whether it names the plug's
// attribute, one above it or one below it, since writing any of them changes part of the others.
void Graph::affectedPlugs(const PlugRef& r, std::vector<PlugRef>& out) {
    NodeType* t = r.node->type;
    const AttrChain rchain = r.attr->chain();
    std::vector<Attribute*> sources(rchain.begin(), rchain.end());
    std::vector<Attribute*> below{r.attr};
    for (size_t i = 0; i < below.size(); ++i)
        for (auto& c : below[i]->children) below.push_back(c.get());
    // The first entry is r.attr itself, which already stands at the end of the chain.
    sources.insert(sources.end(), below.begin() + 1, below.end());
    for (Attribute* s : sources) {
        auto it = t->affects.find(s);
        if (it == t->affects.end()) continue;
        for (Attribute* b : it->second) {
            PlugRef p{r.node, b, PlugIndices(b->arrayDepth(), -1)};
            // Keep the written plug's indices where the affected attribute shares its arrays.
            walkChain(b->chain(), r.idx, [&](const ChainStep& step) {
                // Indices carry over only as far as both chains are the same. If in[].a affects
                // in[].b, a change of in[3].a affects in[3].b and no other element. Past the fork
                // the indices stay -1.
                if (step.pos >= rchain.size() || step.attr != rchain[step.pos]) return false;
                if (step.level >= 0) p.idx[step.level] = step.index;
                return true;
            });
            bool dup = false;
            for (auto& o : out) dup = dup || samePlug(o, p);
            if (!dup) out.push_back(p);
        }
    }
}

MStatus Graph::notify(const PlugRef& r, Visited& visited) {
    // A plug is handled once per change, which ends the walk in graphs with cycles and saves
    // repeated work where several paths meet.
    if (!visited.insert(key(r)).second) return MStatus::kSuccess;
    NodeRec* n = r.node.get();
    if (!n || !n->alive || !n->px) return MStatus::kSuccess;

    std::vector<PlugRef> aff;
    affectedPlugs(r, aff);
    MPlugArray arr;
    for (auto& a : aff) arr.append(toPlug(a));
    // The node may add or remove plugs in arr, so what follows goes by arr and not by aff.
    MStatus st = n->px->setDependentsDirty(toPlug(r), arr);

    // Everything the node left in the list becomes dirty, then the dirt travels downstream.
    std::vector<PlugRef> dirtied{r};
    // r itself opens the list without being marked: write() has just stored its value and dirty()
    // has already marked it. It is there so that its own connections are followed.
    for (unsigned int i = 0; i < arr.length(); ++i) {
        PlugRef p;
        if (!toRef(arr[i], p) || !p.node->alive) continue;
        markDirty(p);
        dirtied.push_back(p);
    }
    for (auto& d : dirtied) {
        const auto* out = connectionsUnder(d.node->outgoingByRoot, d);
        if (!out) continue;
        const auto conns = *out;   // a reaction may connect or disconnect
        for (auto& c : conns) {
            // Overlap, not equality, because a connection from a compound carries a change of its
            // child, and one from a child carries a change of the compound.
            if (!overlaps(c->src, d) || !c->dst.node->alive) continue;
            markDirty(c->dst);
            notify(c->dst, visited);
        }
    }
    // The compound and array plugs above the plug hear of it too.
    PlugRef p = r;
    while (parentRef(p, p)) notify(p, visited);
    // This is the answer of r's own node; results from the plugs reached further on are not passed
    // back.
    return st;
}

namespace {
// One counter serves all graphs in the process. Nodes remember its value in changed, so comparing
// the two tells what changed since a given moment.
unsigned long g_revision = 0;
}  // namespace

unsigned long Graph::revision() { return g_revision; }
void Graph::touch() { ++g_revision; }

MStatus Graph::write(const PlugRef& r, const std::function<bool(Slot&, Attribute*)>& store) {
    touch();
    if (!r.node || !r.attr || !r.node->alive) return MStatus::kFailure;
    // Writing to an element that does not exist yet creates it.
    Slot* s = slot(r, true);
    if (!s) return MStatus::kFailure;
    r.node->changed = g_revision;
    // A refused value stops here: the plug keeps its flags and nobody is notified.
    if (!store(*s, r.attr)) return MStatus::kInvalidParameter;
    // The value must be clean before the notifications go out. A node that reads the plug in
    // reaction then gets the value just written, not a new computation.
    setSubtree(*s, false);
    Visited visited;
    return notify(r, visited);
}

MStatus Graph::dirty(const PlugRef& r) {
    touch();
    if (!r.node || !r.attr || !r.node->alive) return MStatus::kFailure;
    // Marked first, then announced: notify() marks the plugs that depend on r, but not r itself.
    markDirty(r);
    Visited visited;
    return notify(r, visited);
}

void Graph::copyValue(const Slot& from, Slot& to, bool deep) {
    for (int i = 0; i < 4; ++i) to.num[i] = from.num[i];
    // A shallow copy lets both slots share one data record, which is cheap but means a stored
    // record must be replaced, not edited. A deep copy clones it.
    to.data = (deep && from.data) ? from.data->clone() : from.data;
    for (size_t i = 0; i < from.children.size() && i < to.children.size(); ++i)
        copyValue(from.children[i], to.children[i], deep);
    // The target ends up with exactly the source's elements; those the source lacks are dropped.
    // The dirty flags are left alone, except that an element new to the target starts as a copy of
    // the source's.
    if (!from.elements.empty() || !to.elements.empty()) {
        std::map<unsigned int, Slot> els;
        for (auto& e : from.elements) {
            Slot& d = els[e.first];
            auto old = to.elements.find(e.first);
            // An element the target already has is the starting point, so its own structure and
            // flags are kept. A new one starts from the source so that its child slots exist to be
            // filled.
            if (old != to.elements.end()) d = old->second;
            else d = e.second;
            copyValue(e.second, d, deep);
        }
        to.elements.swap(els);
    }
}

// Looks for exactly this plug among the pulls in progress; a parent or child being pulled does not
// count.
bool Graph::beingPulled(const PlugRef& r) const {
    for (const Pulling& p : computing_)
        if (p.node == r.node.get() && p.attr == r.attr && *p.idx == r.idx) return true;
    return false;
}

Slot* Graph::pull(const PlugRef& r) {
    // A write that was put off until this attribute is read has to happen before the slot is
    // looked at.
    if (r.node && r.attr && r.attr == r.node->writtenWhenRead) r.node->writeLagging();
    Slot* s = slot(r, true);
    if (!s) return nullptr;
    // Ends a cycle: when a pull arrives back at a plug still being pulled, it gets the value
    // stored there, whatever its state.
    if (beingPulled(r)) return s;

    // Values flow along connections when pulled: into this plug or into plugs below it. Only
    // connections into the plug's own top-level attribute can bring it one.
    if (const auto* into = connectionsUnder(r.node->incomingByRoot, r)) {
        if (auto c = incoming(r)) {
            computing_.push_back({r.node.get(), r.attr, &r.idx});
            Slot* from = pull(c->src);
            computing_.pop_back();
            // Looked up again because evaluating the source may have changed array elements, and
            // the earlier pointer could then be stale.
            s = slot(r, true);
            // The copy is shallow, so large data is shared along the connection and not
            // duplicated.
            if (from && s && from != s) copyValue(*from, *s, false);
            if (s) setSubtree(*s, false);
            return s;
        }
        // A connection into a compound or array above this plug brings this plug's value too.
        PlugRef up = r;
        while (parentRef(up, up))
            if (incoming(up)) {
                // Pulling the plug above copies the whole compound or array down, this plug's part
                // included, so it only remains to find the slot again.
                pull(up);
                return slot(r, true);
            }
        size_t depth = r.attr->chain().size();
        auto below = [&](const std::shared_ptr<Connection>& c) {
            // Below means an element of this same array or an attribute deeper in the chain. For
            // pts, connections into pts[2] and pts[2].x both count.
            if (samePlug(c->dst, r) || !overlaps(c->dst, r)) return false;
            return c->dst.attr == r.attr || c->dst.attr->chain().size() > depth;
        };
        // Most reads have no connection into a plug below them: the list is copied (a pull may
        // change it) only when one has, not on every read.
        if (std::any_of(into->begin(), into->end(), below)) {
            const auto conns = *into;
            for (auto& c : conns)
                if (below(c)) pull(c->dst);
        }
    }
    s = slot(r, true);
    if (!s || !s->dirty) return s;

    NodeRec* n = r.node.get();
    // A plug that nothing computes already holds its value, so the flag is simply cleared. An
    // attribute that cannot be written counts as computed even without a declared dependency.
    bool computes = n->type->computed.count(r.attr) || !r.attr->writable;
    if (!computes || !n->px || !n->alive) {
        setSubtree(*s, false);
        return s;
    }
    // Entered before compute() runs, so a node that reads its own output meanwhile gets the stored
    // value from the check above.
    computing_.push_back({n, r.attr, &r.idx});
    MDataBlock block(n);
    MStatus st = n->px->compute(toPlug(r), block);
    // A node that does not know the plug is asked about the plugs around it in turn: for out.x it
    // is asked about out next, which usually fills the children too.
    PlugRef outer = r;
    while (st == MStatus::kUnknownParameter && parentRef(outer, outer)) st = n->px->compute(toPlug(outer), block);
    computing_.pop_back();
    // compute() may have replaced elements, so the slot is looked up afresh. The flag is not
    // cleared here: a node has to mark its output clean through the data block, or the next read
    // computes it again.
    return slot(r, true);
}

// ---------------------------------------------------------------------- connections

std::shared_ptr<Connection> Graph::incoming(const PlugRef& dst) const {
    // connect() lets a plug have one incoming connection, so the first match is the answer.
    if (!dst.node) return nullptr;
    if (const auto* into = connectionsUnder(dst.node->incomingByRoot, dst))
        for (auto& c : *into)
            if (samePlug(c->dst, dst)) return c;
    return nullptr;
}

std::vector<std::shared_ptr<Connection>> Graph::connections(const PlugRef& r, bool asDst, bool asSrc) const {
    std::vector<std::shared_ptr<Connection>> out;
    if (!r.node) return out;
    // One side only: that side's connections of the plug's attribute, in the order they were made.
    if (asDst != asSrc) {
        if (const auto* under = connectionsUnder(asDst ? r.node->incomingByRoot : r.node->outgoingByRoot, r))
            for (auto& c : *under)
                if (samePlug(asDst ? c->dst : c->src, r)) out.push_back(c);
        return out;
    }
    // Asked for both sides, or neither, this walks the node's full list. The else keeps a
    // connection from a plug to itself from being listed twice.
    for (auto& c : r.node->conns) {
        if (asDst && c->dst.node == r.node && samePlug(c->dst, r)) out.push_back(c);
        else if (asSrc && c->src.node == r.node && samePlug(c->src, r)) out.push_back(c);
    }
    return out;
}

static bool compatible(Attribute* s, Attribute* d) {
    bool sm = s->kind == AttrKind::Message, dm = d->kind == AttrKind::Message;
    // A message plug carries no value, so it connects only to another message plug.
    if (sm || dm) return sm && dm;
    // Only a compound source has its child count compared; the children's own types are not looked
    // at.
    if (s->children.size() != d->children.size() && s->kind == AttrKind::Compound) return false;
    return true;
}

bool Graph::canConnect(Attribute* s, Attribute* d) {
    return s->readable && s->connectable && d->writable && d->connectable && compatible(s, d);
}

MStatus Graph::connect(const PlugRef& src, const PlugRef& dst, bool force, std::string* err) {
    touch();
    auto fail = [&](const std::string& m) {
        if (err) *err = m;
        return MStatus(MStatus::kFailure, m);
    };
    if (!src.node || !dst.node || !src.attr || !dst.attr || !src.node->alive || !dst.node->alive)
        return fail("Connection not made: a plug is missing.");
    std::string sn = plugName(src, true, false, false), dn = plugName(dst, true, false, false);
    if (!src.attr->readable || !src.attr->connectable)
        return fail("The source attribute '" + sn + "' cannot be connected.");
    if (!dst.attr->writable || !dst.attr->connectable)
        return fail("The destination attribute '" + dn + "' cannot be connected.");
    if (!compatible(src.attr, dst.attr))
        return fail("The attributes '" + sn + "' and '" + dn + "' are not compatible.");
    {
        // Either node may refuse the connection; a node that answers anything but success leaves
        // the decision to the host.
        MPlug sp = toPlug(src), dp = toPlug(dst);
        // Starts as true, so a node that reports success without touching it allows the
        // connection.
        bool legal = true;
        if (src.node->px && src.node->px->legalConnection(sp, dp, true, legal) == MStatus::kSuccess && !legal)
            return fail("The node of '" + sn + "' refuses the connection to '" + dn + "'.");
        legal = true;
        if (dst.node->px && dst.node->px->legalConnection(dp, sp, false, legal) == MStatus::kSuccess && !legal)
            return fail("The node of '" + dn + "' refuses the connection from '" + sn + "'.");
    }
    // The nodes are asked before this point, so a refused connection leaves the old one in place
    // even when force is set.
    if (auto old = incoming(dst)) {
        if (samePlug(old->src, src)) return fail("'" + sn + "' is already connected to '" + dn + "'.");
        if (!force) return fail("'" + dn + "' already has an incoming connection from '" +
                                plugName(old->src, true, false, false) + "'.");
        MStatus st = disconnect(old->src, old->dst, err);
        if (!st) return st;
    }
    // Creates the slots so that array elements named by either plug exist from now on. It comes
    // after the disconnect, which may have deleted the very element that dst names.
    slot(src, true);
    slot(dst, true);
    auto c = std::make_shared<Connection>(Connection{src, dst});
    src.node->conns.push_back(c);
    // A connection within one node is listed once, so walking conns does not meet it twice.
    if (dst.node != src.node) dst.node->conns.push_back(c);
    // The grouped lists are what pull() and notify() search, so they must stay in step with conns;
    // removeConnection() undoes both.
    src.node->outgoingByRoot[rootOf(src.attr)].push_back(c);
    dst.node->incomingByRoot[rootOf(dst.attr)].push_back(c);
    MPlug sp = toPlug(src), dp = toPlug(dst);
    if (src.node->px) src.node->px->connectionMade(sp, dp, true);
    // The source node's reaction may have removed the destination node, hence the test before
    // telling it and again before marking it dirty.
    if (dst.node->px && dst.node->alive) dst.node->px->connectionMade(dp, sp, false);
    // The destination still holds its old value; marking it dirty also tells whatever depends on
    // it.
    if (dst.node->alive) dirty(dst);
    return MStatus::kSuccess;
}

void Graph::removeConnection(const std::shared_ptr<Connection>& c) {
    auto drop = [&](NodeRec* n) { n->conns.erase(std::remove(n->conns.begin(), n->conns.end(), c), n->conns.end()); };
    drop(c->src.node.get());
    if (c->dst.node != c->src.node) drop(c->dst.node.get());
    auto unindex = [&](NodeRec::ConnectionsByRoot& byRoot, const Attribute* root) {
        auto it = byRoot.find(root);
        if (it == byRoot.end()) return;
        it->second.erase(std::remove(it->second.begin(), it->second.end(), c), it->second.end());
        // Empty groups are removed, which lets connectionsUnder() answer at once for a side
        // without connections.
        if (it->second.empty()) byRoot.erase(it);
    };
    unindex(c->src.node->outgoingByRoot, rootOf(c->src.attr));
    unindex(c->dst.node->incomingByRoot, rootOf(c->dst.attr));
}

MStatus Graph::disconnect(const PlugRef& src, const PlugRef& dst, std::string* err) {
    touch();
    // Found by destination alone, then checked against the source. This shared pointer also keeps
    // the plugs usable after the connection has left both nodes' lists.
    std::shared_ptr<Connection> c = incoming(dst);
    if (!c || !samePlug(c->src, src)) {
        std::string m = "There is no connection from '" + plugName(src, true, false, false) + "' to '" +
                        plugName(dst, true, false, false) + "' to disconnect.";
        if (err) *err = m;
        return MStatus(MStatus::kFailure, m);
    }
    // Taken out before the nodes are told, so a node that looks at its connections in reaction no
    // longer finds this one.
    removeConnection(c);
    MPlug sp = toPlug(c->src), dp = toPlug(c->dst);
    if (c->src.node->px) c->src.node->px->connectionBroken(sp, dp, true);
    if (c->dst.node->px) c->dst.node->px->connectionBroken(dp, sp, false);
    // An array element whose attribute deletes on disconnect goes with its connection.
    bool deleted = false;
    walkChain(c->dst.attr->chain(), c->dst.idx, [&](const ChainStep& step) {
        if (step.level < 0 || step.attr->disconnect != MFnAttribute::kDelete || step.index < 0) return true;
        // Names the array that holds the element: its indices are those of the levels above it,
        // and its own becomes -1 for the whole array. For in[4].x, with in deleting on disconnect,
        // that is in without an index, and element 4 is erased. The outermost such array ends the
        // walk.
        PlugRef arr{c->dst.node, step.attr,
                    PlugIndices(c->dst.idx.begin(), c->dst.idx.begin() + step.level)};
        arr.idx.resize(step.attr->arrayDepth(), -1);
        if (Slot* s = slot(arr, false)) s->elements.erase((unsigned int)step.index);
        deleted = true;
        return false;
    });
    if (deleted) return MStatus::kSuccess;
    // The last value that came through stays stored; the mark makes dependents evaluate again.
    if (c->dst.node->alive) dirty(c->dst);
    return MStatus::kSuccess;
}

}  // namespace reze

namespace reze {
// Opens the file-local helper to data handles, which clear a slot they hold directly, without a
// plug to address it by.
void Graph::setSubtreeDirty(Slot& s, bool dirty) { setSubtree(s, dirty); }
}  // namespace reze
