// MPlug: naming, structure and values. Reads go through Graph::pull, writes through Graph::write.
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include <reze/MIntArray.h>
#include <iterator>
#include "foundation/Whole.h"
#include "dg/Aliases.h"
#include "dg/Graph.h"
#include "dg/Values.h"

using namespace reze;

// Turns a plug, meaning a node, an attribute and a list of array indices, into answers about
// names, structure, connections and values. Most methods first resolve the plug to a PlugRef and
// report failure with an empty result when that does not work. The index list has one entry per
// array level on the attribute's chain, the plug's own level last, and -1 marks a level where no
// element is chosen; moving to a child, parent, element or array edits that list. Value reads pull
// a slot from the graph and convert it, while value writes hand the graph a callback that stores
// into the slot.
static void setSt(MStatus* st, bool ok) { if (st) *st = ok ? MStatus::kSuccess : MStatus::kFailure; }

// Starts with every array level unchosen. If either half fails to resolve, all three members are
// cleared together, so there is no half-valid plug with a node but no attribute.
MPlug::MPlug(const MObject& node, const MObject& attribute) : node_(node), attr_(attribute) {
    if (Attribute* a = attrOf(attribute)) idx_.assign(a->arrayDepth(), -1);
    if (!nodeOf(node) || !attrOf(attribute)) { node_ = MObject(); attr_ = MObject(); idx_.clear(); }
}

static bool ref(const MPlug& p, PlugRef& r) { return Graph::toRef(p, r); }

// The array level of the plug's own attribute, or -1 when the attribute is no array.
static int ownLevel(const PlugRef& r) { return r.attr->array ? r.attr->arrayDepth() - 1 : -1; }

// Status is success even for a null plug, because being null is a valid answer here.
bool MPlug::isNull(MStatus* st) const { setSt(st, true); return node_.isNull() || attr_.isNull(); }

MObject MPlug::node(MStatus* st) const { setSt(st, !node_.isNull()); return node_; }
MObject MPlug::attribute(MStatus* st) const { setSt(st, !attr_.isNull()); return attr_; }

MString MPlug::name(MStatus* st) const {
    PlugRef r;
    bool ok = ref(*this, r);
    setSt(st, ok);
    if (!ok) return MString();
    // An aliased plug goes by its alias.
    const std::string alias = aliasOf(*r.node->graph, r);
    // The fallback asks for the node name and long names but not the full attribute path. The
    // alias replaces the whole attribute part, indices included.
    return MString(alias.empty() ? r.node->graph->plugName(r, true, true, false) : r.node->name + "." + alias);
}

// The two unnamed flags have no effect. An alias, when requested and present, wins over both the
// long-name and the full-path options.
MString MPlug::partialName(bool includeNodeName, bool, bool, bool useAlias, bool useFullAttributePath, bool useLongNames,
                           MStatus* st) const {
    PlugRef r;
    bool ok = ref(*this, r);
    setSt(st, ok);
    if (!ok) return MString();
    const std::string alias = useAlias ? aliasOf(*r.node->graph, r) : std::string();
    if (!alias.empty()) return MString(includeNodeName ? r.node->name + "." + alias : alias);
    return MString(r.node->graph->plugName(r, includeNodeName, useLongNames, useFullAttributePath));
}

// True only while the plug's own level is unchosen. For an array inside an array, indices {2, -1}
// are an array and {2, 5} an element. A plain attribute beneath an array parent is neither, since
// ownLevel gives -1 for it.
bool MPlug::isArray(MStatus* st) const {
    PlugRef r;
    if (!ref(*this, r)) { setSt(st, false); return false; }
    setSt(st, true);
    int lv = ownLevel(r);
    return lv >= 0 && r.idx[lv] < 0;
}

bool MPlug::isElement(MStatus* st) const {
    PlugRef r;
    if (!ref(*this, r)) { setSt(st, false); return false; }
    setSt(st, true);
    int lv = ownLevel(r);
    return lv >= 0 && r.idx[lv] >= 0;
}

// Looks only at the attribute, so an array of compounds and one of its elements both say true.
bool MPlug::isCompound(MStatus* st) const {
    Attribute* a = attrOf(attr_);
    setSt(st, a != nullptr);
    return a && !a->children.empty();
}

bool MPlug::isChild(MStatus* st) const {
    Attribute* a = attrOf(attr_);
    setSt(st, a != nullptr);
    return a && a->parent;
}

bool MPlug::isKeyable(MStatus* st) const {
    Attribute* a = attrOf(attr_);
    setSt(st, a != nullptr);
    return a && a->keyable;
}

bool MPlug::isDynamic(MStatus* st) const {
    Attribute* a = attrOf(attr_);
    setSt(st, a != nullptr);
    return a && a->dynamic;
}

bool MPlug::isNetworked(MStatus* st) const { return isConnected(st); }

bool MPlug::isSource(MStatus* st) const {
    PlugRef r;
    if (!ref(*this, r)) { setSt(st, false); return false; }
    setSt(st, true);
    return !r.node->graph->connections(r, false, true).empty();
}

bool MPlug::isDestination(MStatus* st) const {
    PlugRef r;
    if (!ref(*this, r)) { setSt(st, false); return false; }
    setSt(st, true);
    return r.node->graph->incoming(r) != nullptr;
}

// The second test runs only when the first is false, so the status comes from whichever ran last.
bool MPlug::isConnected(MStatus* st) const { return isSource(st) || isDestination(st); }

// Counts elements that exist, not the highest index plus one: elements 0 and 7 give 2. The slot is
// looked up without being created, and a missing slot counts as zero with success.
unsigned int MPlug::numElements(MStatus* st) const {
    PlugRef r;
    if (!ref(*this, r) || !isArray()) { setSt(st, false); return 0; }
    Slot* s = r.node->graph->slot(r, false);
    setSt(st, true);
    return s ? (unsigned int)s->elements.size() : 0;
}

// Counts existing elements that have a connection on themselves or on something below them. An
// element with several connections counts once, thanks to the break.
unsigned int MPlug::numConnectedElements(MStatus* st) const {
    PlugRef r;
    if (!ref(*this, r) || !isArray()) { setSt(st, false); return 0; }
    setSt(st, true);
    MIntArray idx;
    getExistingArrayAttributeIndices(idx);
    unsigned int n = 0;
    for (int i : idx) {
        // A copy of the array's reference narrowed to one element; r itself must stay unindexed
        // for the next round.
        PlugRef e = r;
        e.idx[ownLevel(r)] = i;
        // Overlap alone would also accept a connection on an enclosing plug. Comparing chain
        // lengths rules that out: with a chain of 2 here, an endpoint whose chain is 1 is skipped.
        for (auto& c : r.node->conns)
            if ((c->dst.node == r.node && Graph::overlaps(c->dst, e) && c->dst.attr->chain().size() >= r.attr->chain().size()) ||
                (c->src.node == r.node && Graph::overlaps(c->src, e) && c->src.attr->chain().size() >= r.attr->chain().size())) {
                ++n;
                break;
            }
    }
    return n;
}

unsigned int MPlug::numChildren(MStatus* st) const {
    Attribute* a = attrOf(attr_);
    setSt(st, a != nullptr);
    return a ? (unsigned int)a->children.size() : 0;
}

unsigned int MPlug::numConnectedChildren(MStatus* st) const {
    unsigned int n = 0, c = numChildren(st);
    for (unsigned int i = 0; i < c; ++i)
        if (child(i).isConnected()) ++n;
    return n;
}

// Failure also returns 0, so only the status separates it from element 0.
unsigned int MPlug::logicalIndex(MStatus* st) const {
    PlugRef r;
    if (!ref(*this, r) || ownLevel(r) < 0 || r.idx[ownLevel(r)] < 0) { setSt(st, false); return 0; }
    setSt(st, true);
    return (unsigned int)r.idx[ownLevel(r)];
}

// Although const, this can grow the array in the graph, so callers that only want to look must
// check that the index exists first. Called on an element it gives a sibling, because the own
// level is simply overwritten.
MPlug MPlug::elementByLogicalIndex(unsigned int index, MStatus* st) const {
    PlugRef r;
    if (!ref(*this, r) || ownLevel(r) < 0) { setSt(st, false); return MPlug(); }
    r.idx[ownLevel(r)] = (int)index;
    // Elements come into being when asked for.
    if (!r.node->graph->slot(r, true)) { setSt(st, false); return MPlug(); }
    setSt(st, true);
    return Graph::toPlug(r);
}

MPlug MPlug::elementByPhysicalIndex(unsigned int index, MStatus* st) const {
    // The element at that place in index order, found without listing every index.
    PlugRef r;
    Slot* s = ref(*this, r) && isArray() ? r.node->graph->slot(r, false) : nullptr;
    // Checked before std::next, which must not step past the end.
    if (!s || index >= s->elements.size()) { setSt(st, false); return MPlug(); }
    // The index comes from an existing element, so this adds nothing. With elements 0 and 7,
    // physical index 1 gives logical index 7.
    return elementByLogicalIndex(std::next(s->elements.begin(), index)->first, st);
}

// Picks the nth connected element in index order. Its connection test has to stay in step with
// numConnectedElements, whose result callers can use as the upper bound for the index.
MPlug MPlug::connectionByPhysicalIndex(unsigned int index, MStatus* st) const {
    PlugRef r;
    if (!ref(*this, r) || !isArray()) { setSt(st, false); return MPlug(); }
    MIntArray idx;
    getExistingArrayAttributeIndices(idx);
    unsigned int n = 0;
    for (int i : idx) {
        MPlug e = elementByLogicalIndex((unsigned int)i);
        PlugRef er;
        ref(e, er);
        bool connected = false;
        for (auto& c : r.node->conns)
            connected = connected || (c->dst.node == r.node && Graph::overlaps(c->dst, er) && c->dst.attr->chain().size() >= r.attr->chain().size()) ||
                        (c->src.node == r.node && Graph::overlaps(c->src, er) && c->src.attr->chain().size() >= r.attr->chain().size());
        // The counter moves only on connected elements. With elements 0, 4 and 7, of which 4 and 7
        // are connected, index 1 skips 0, counts 4, and returns 7.
        if (connected && n++ == index) { setSt(st, true); return e; }
    }
    setSt(st, false);
    return MPlug();
}

// Clears the output even on failure and fills it in index order; addEntries in Ramp.cpp relies on
// the last one being the highest. The return value is the count.
int MPlug::getExistingArrayAttributeIndices(MIntArray& out, MStatus* st) const {
    out.clear();
    PlugRef r;
    if (!ref(*this, r) || !isArray()) { setSt(st, false); return 0; }
    setSt(st, true);
    if (Slot* s = r.node->graph->slot(r, false))
        for (auto& e : s->elements) out.append((int)e.first);
    return (int)out.length();
}

// Works by asking for each index below n, so it only grows the array. Elements 0 and 7 with n of 3
// end up as 0, 1, 2 and 7.
MStatus MPlug::setNumElements(unsigned int n) {
    PlugRef r;
    if (!ref(*this, r) || !isArray()) return MStatus::kFailure;
    for (unsigned int i = 0; i < n; ++i) elementByLogicalIndex(i);
    return MStatus::kSuccess;
}

// Sets one index in this plug's own list and touches nothing in the graph. With a null attribute
// it chooses the nearest array above the plug's attribute; otherwise it chooses the given
// attribute, which must lie on the chain.
MStatus MPlug::selectAncestorLogicalIndex(unsigned int index, const MObject& attribute) {
    Attribute* a = attrOf(attr_);
    if (!a) return MStatus::kFailure;
    Attribute* target = attribute.isNull() ? nullptr : attrOf(attribute);
    int level = 0, found = -1;
    for (Attribute* c : a->chain()) {
        // Plain attributes own no entry in the index list, so they must not advance the level.
        if (!c->array) continue;
        // Without a target each array ancestor overwrites the last, which leaves the deepest one.
        // For arrays at levels 0 and 1 above a plain attribute, found ends as 1.
        if (target ? c == target : c != a) found = level;
        ++level;
    }
    if (found < 0) return MStatus::kFailure;
    // Pads missing levels with -1 and keeps the indices already chosen.
    idx_.resize(a->arrayDepth(), -1);
    idx_[found] = (int)index;
    return MStatus::kSuccess;
}

MPlug MPlug::child(unsigned int index, MStatus* st) const {
    Attribute* a = attrOf(attr_);
    if (!a || index >= a->children.size()) { setSt(st, false); return MPlug(); }
    PlugIndices idx = idx_;
    Attribute* c = a->children[index].get();
    // The child inherits the parent's indices, and an array child gains an unchosen level of its
    // own: {3} becomes {3, -1}.
    idx.resize(c->arrayDepth(), -1);
    setSt(st, true);
    return MPlug(node_, MObject(a->children[index]), idx);
}

MPlug MPlug::child(const MObject& attribute, MStatus* st) const {
    Attribute* a = attrOf(attr_);
    Attribute* c = attrOf(attribute);
    // Only a direct child is accepted; a grandchild fails.
    if (!a || !c || c->parent != a) { setSt(st, false); return MPlug(); }
    return child(c->childIndex, st);
}

MPlug MPlug::parent(MStatus* st) const {
    Attribute* a = attrOf(attr_);
    if (!a || !a->parent) { setSt(st, false); return MPlug(); }
    PlugIndices idx = idx_;
    // Cuts off the child's own level if it had one, so {3, 5} under a single array parent becomes
    // {3} and still names the same parent element.
    idx.resize(a->parent->arrayDepth());
    setSt(st, true);
    return MPlug(node_, objectOf(a->parent), idx);
}

MPlug MPlug::array(MStatus* st) const {
    if (!isElement()) { setSt(st, false); return MPlug(); }
    PlugIndices idx = idx_;
    // isElement has already shown that there is an own level, and it is the last entry.
    idx.back() = -1;
    setSt(st, true);
    return MPlug(node_, attr_, idx);
}

// Collects the plugs at the far end of this plug's connections. Finding none returns false with a
// success status.
bool MPlug::connectedTo(MPlugArray& out, bool asDst, bool asSrc, MStatus* st) const {
    out.clear();
    PlugRef r;
    if (!ref(*this, r)) { setSt(st, false); return false; }
    setSt(st, true);
    for (auto& c : r.node->graph->connections(r, asDst, asSrc)) {
        bool meDst = c->dst.node == r.node && Graph::samePlug(c->dst, r);
        // Where this plug is the destination, the far end is the source; in the other case it is
        // the destination. Without asDst the destination is appended every time, which is what
        // destinations depends on.
        out.append(Graph::toPlug(meDst && asDst ? c->src : c->dst));
    }
    return out.length() > 0;
}

MPlug MPlug::source(MStatus* st) const {
    PlugRef r;
    if (!ref(*this, r)) { setSt(st, false); return MPlug(); }
    auto c = r.node->graph->incoming(r);
    setSt(st, true);
    // An unconnected plug gives a null plug with success, so test the plug and not the status.
    return c ? Graph::toPlug(c->src) : MPlug();
}

bool MPlug::destinations(MPlugArray& out, MStatus* st) const { return connectedTo(out, false, true, st); }

// Two plugs that do not resolve are equal to each other, and neither equals one that does.
bool MPlug::operator==(const MPlug& o) const {
    PlugRef a, b;
    bool na = ref(*this, a), nb = ref(o, b);
    if (!na || !nb) return na == nb;
    return Graph::samePlug(a, b);
}

// ---------------------------------------------------------------- values

static Slot* read(const MPlug& p, PlugRef& r) {
    // On success the caller's r is filled in too, since the getters need its attribute to convert
    // the slot.
    if (!ref(p, r) || !r.node->alive) return nullptr;
    return r.node->graph->pull(r);
}

template <class T>
static MStatus getNum(const MPlug& p, T& v) {
    // Fails for kinds that hold no single number, and for typed or generic slots with no data yet.
    // On failure v is left untouched.
    PlugRef r;
    Slot* s = read(p, r);
    if (!s || r.attr->isNumericCompound() || r.attr->kind == AttrKind::Compound ||
        r.attr->kind == AttrKind::Message || r.attr->kind == AttrKind::Matrix)
        return MStatus::kFailure;
    if ((r.attr->kind == AttrKind::Typed || r.attr->kind == AttrKind::Generic) && !s->data)
        return MStatus::kFailure;
    const double d = slotNumber(*s, r.attr);
    // A plain cast of a double outside an integral type's range is undefined in C++, so integers
    // take another route than float and double.
    if constexpr (std::is_integral<T>::value) v = saturated<T>(d);
    else v = (T)d;
    return MStatus::kSuccess;
}

// Goes through double so that a fraction counts as true: 0.5 gives true.
MStatus MPlug::getValue(bool& v, MDGContext&) const {
    double d = 0;
    MStatus s = getNum(*this, d);
    if (s) v = d != 0.0;
    return s;
}
MStatus MPlug::getValue(char& v, MDGContext&) const { return getNum(*this, v); }
MStatus MPlug::getValue(short& v, MDGContext&) const { return getNum(*this, v); }
MStatus MPlug::getValue(int& v, MDGContext&) const { return getNum(*this, v); }
MStatus MPlug::getValue(float& v, MDGContext&) const { return getNum(*this, v); }
MStatus MPlug::getValue(double& v, MDGContext&) const { return getNum(*this, v); }

MStatus MPlug::getValue(MString& v, MDGContext&) const {
    PlugRef r;
    Slot* s = read(*this, r);
    if (!s) return MStatus::kFailure;
    // The cast of an empty data pointer is null as well, so a typed slot without data fails here
    // just like one holding another data type.
    if ((r.attr->kind == AttrKind::Typed || r.attr->kind == AttrKind::Generic) &&
        !dynamic_cast<StringDataRec*>(s->data.get()))
        return MStatus::kFailure;
    v = MString(slotString(*s, r.attr));
    return MStatus::kSuccess;
}

MStatus MPlug::getValue(MObject& v, MDGContext&) const {
    PlugRef r;
    Slot* s = read(*this, r);
    if (!s) return MStatus::kFailure;
    v = slotData(*s, r.attr);
    return MStatus::kSuccess;
}

MStatus MPlug::getValue(MTime& v, MDGContext&) const {
    PlugRef r;
    Slot* s = read(*this, r);
    if (!s) return MStatus::kFailure;
    // Only time attributes carry a time. Other numbers are taken as a count of UI units, so 12
    // becomes 12 of whatever unit is current.
    if (r.attr->kind == AttrKind::Unit && r.attr->unitType == MFnUnitAttribute::kTime) v = slotTime(*s);
    else v = MTime(slotNumber(*s, r.attr), MTime::uiUnit());
    return MStatus::kSuccess;
}

// These shortcuts return a value-initialized result, such as false or 0, when the read fails, so
// pass st where that matters. The const_cast only satisfies the getters' signature; they do not
// use the context.
#define AS(T, name)                                                       \
    T MPlug::name(const MDGContext& c, MStatus* st) const {               \
        T v{};                                                            \
        MStatus s = getValue(v, const_cast<MDGContext&>(c));              \
        if (st) *st = s;                                                  \
        return v;                                                         \
    }
AS(bool, asBool)
AS(char, asChar)
AS(short, asShort)
AS(int, asInt)
AS(float, asFloat)
AS(double, asDouble)
AS(MString, asString)
AS(MObject, asMObject)
AS(MTime, asMTime)

static MStatus writeNum(const MPlug& p, double v, MFnNumericData::Type t) {
    PlugRef r;
    if (!ref(p, r)) return MStatus::kFailure;
    // The lambda refers to locals by reference, so it must be run before write returns, never
    // kept.
    return r.node->graph->write(r, [&](Slot& s, Attribute* a) { return storeNumber(s, a, v, t); });
}

// The numeric setters widen to double and pass the caller's type along, so storeNumber still knows
// what was given.
MStatus MPlug::setValue(bool v) { return writeNum(*this, v ? 1.0 : 0.0, MFnNumericData::kBoolean); }
MStatus MPlug::setValue(char v) { return writeNum(*this, v, MFnNumericData::kChar); }
MStatus MPlug::setValue(short v) { return writeNum(*this, v, MFnNumericData::kShort); }
MStatus MPlug::setValue(int v) { return writeNum(*this, v, MFnNumericData::kLong); }
MStatus MPlug::setValue(float v) { return writeNum(*this, v, MFnNumericData::kFloat); }
MStatus MPlug::setValue(double v) { return writeNum(*this, v, MFnNumericData::kDouble); }

MStatus MPlug::setValue(const MString& v) {
    PlugRef r;
    if (!ref(*this, r)) return MStatus::kFailure;
    return r.node->graph->write(r, [&](Slot& s, Attribute* a) { return storeString(s, a, v.str()); });
}

MStatus MPlug::setValue(const MObject& v) {
    PlugRef r;
    if (!ref(*this, r)) return MStatus::kFailure;
    return r.node->graph->write(r, [&](Slot& s, Attribute* a) { return storeData(s, a, v); });
}

MStatus MPlug::setValue(const MTime& v) {
    PlugRef r;
    if (!ref(*this, r)) return MStatus::kFailure;
    return r.node->graph->write(r, [&](Slot& s, Attribute* a) { return storeTime(s, a, v); });
}
