// MDataBlock, MDataHandle, MArrayDataHandle and MArrayDataBuilder: direct access to stored values.
#include <reze/MDataBlock.h>
#include <reze/MPlug.h>
#include <reze/MPxData.h>
#include "foundation/Whole.h"
#include "dg/Graph.h"
#include "dg/Values.h"

using namespace reze;

// ---------------------------------------------------------------- data block
static bool blockRef(NodeRec* n, const MObject& attr, PlugRef& r) {
    // attrOf() gives null when the object is not an attribute, which makes the lookup fail before
    // r is filled in.
    Attribute* a = attrOf(attr);
    if (!n || !a) return false;
    // The block holds a bare node pointer while a PlugRef shares ownership, so the node must
    // already be owned by a shared pointer, as the records from Graph::makeNode() are.
    r.node = std::static_pointer_cast<NodeRec>(n->shared_from_this());
    r.attr = a;
    // An attribute alone carries no element numbers, so each array on its chain gets -1, meaning
    // no index given. An attribute with two arrays on its chain gets {-1, -1}; Graph::slot() then
    // picks an element for an array above the attribute and takes the attribute's own array as a
    // whole.
    r.idx.assign(a->arrayDepth(), -1);
    return true;
}

// A block serves its own node only, so a plug of another node is refused here. With pull set, the
// value is brought up to date first, which may follow connections or run compute(). Without it the
// slot is only looked up or created, so a node inside compute() can reach its output without
// asking for that output to be computed again.
static MDataHandle handleFor(NodeRec* n, const PlugRef& r, bool pull, MStatus* st) {
    Slot* s = nullptr;
    if (n && r.node.get() == n) s = pull ? n->graph->pull(r) : n->graph->slot(r, true);
    if (st) *st = s ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return s ? MDataHandle(n, s, r.attr) : MDataHandle();
}

MDataHandle MDataBlock::inputValue(const MPlug& plug, MStatus* st) {
    PlugRef r;
    if (!Graph::toRef(plug, r)) { if (st) *st = MStatus::kInvalidParameter; return MDataHandle(); }
    return handleFor(node_, r, true, st);
}
MDataHandle MDataBlock::inputValue(const MObject& attr, MStatus* st) {
    PlugRef r;
    if (!blockRef(node_, attr, r)) { if (st) *st = MStatus::kInvalidParameter; return MDataHandle(); }
    return handleFor(node_, r, true, st);
}
// The handle shows whatever the slot held last, since nothing is evaluated. A compute() is
// expected to overwrite it and then mark the plug clean.
MDataHandle MDataBlock::outputValue(const MPlug& plug, MStatus* st) {
    PlugRef r;
    if (!Graph::toRef(plug, r)) { if (st) *st = MStatus::kInvalidParameter; return MDataHandle(); }
    return handleFor(node_, r, false, st);
}
MDataHandle MDataBlock::outputValue(const MObject& attr, MStatus* st) {
    PlugRef r;
    if (!blockRef(node_, attr, r)) { if (st) *st = MStatus::kInvalidParameter; return MDataHandle(); }
    return handleFor(node_, r, false, st);
}
// The inner call writes its status before the array handle is built, and the array handle writes
// one only on failure. A success from the inner call therefore survives, and a value that is not
// an array turns it into kInvalidParameter.
MArrayDataHandle MDataBlock::inputArrayValue(const MPlug& plug, MStatus* st) { return MArrayDataHandle(inputValue(plug, st), st); }
MArrayDataHandle MDataBlock::inputArrayValue(const MObject& attr, MStatus* st) { return MArrayDataHandle(inputValue(attr, st), st); }
MArrayDataHandle MDataBlock::outputArrayValue(const MPlug& plug, MStatus* st) { return MArrayDataHandle(outputValue(plug, st), st); }
MArrayDataHandle MDataBlock::outputArrayValue(const MObject& attr, MStatus* st) { return MArrayDataHandle(outputValue(attr, st), st); }

// Clears the flag on the plug and on everything stored below it. The slot is not created for this,
// so a plug without one still reports success.
MStatus MDataBlock::setClean(const MPlug& plug) {
    PlugRef r;
    if (!Graph::toRef(plug, r) || r.node.get() != node_) return MStatus::kInvalidParameter;
    node_->graph->setClean(r);
    return MStatus::kSuccess;
}
MStatus MDataBlock::setClean(const MObject& attr) {
    PlugRef r;
    if (!blockRef(node_, attr, r)) return MStatus::kInvalidParameter;
    node_->graph->setClean(r);
    return MStatus::kSuccess;
}
bool MDataBlock::isClean(const MPlug& plug, MStatus* st) {
    PlugRef r;
    bool ok = Graph::toRef(plug, r) && r.node.get() == node_;
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kInvalidParameter;
    // The check on ok comes first because node_ may be null. A plug whose slot does not exist yet
    // counts as clean, since isDirty() answers false for it.
    return ok && !node_->graph->isDirty(r);
}
bool MDataBlock::isClean(const MObject& attr, MStatus* st) {
    PlugRef r;
    bool ok = blockRef(node_, attr, r);
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return ok && !node_->graph->isDirty(r);
}

// ---------------------------------------------------------------- data handle
static Slot& nil() {
    // Stands in for the slot of an empty handle, so the accessors below need no null branch of
    // their own. They write conversion results into the slot they use, hence one per thread. A
    // reference obtained from an empty handle is overwritten by later reads of empty handles on
    // the same thread.
    static thread_local Slot s;
    return s;
}
#define SLOT (slot_ ? *slot_ : nil())

bool MDataHandle::isNumeric() const {
    // Decided by the attribute's kind, not by what is stored, so a generic attribute that holds
    // numeric data answers false here while type() reports the data's own type.
    return attr_ && (attr_->kind == AttrKind::Numeric || attr_->kind == AttrKind::Unit || attr_->kind == AttrKind::Enum);
}

bool MDataHandle::isGeneric(bool& isNum, bool& isNull) const {
    // Both outputs are set for any kind of attribute, also when the function returns false.
    isNum = dynamic_cast<NumericDataRec*>(SLOT.data.get()) != nullptr;
    isNull = !SLOT.data;
    return attr_ && attr_->kind == AttrKind::Generic;
}

MFnData::Type MDataHandle::type() const {
    if (!attr_) return MFnData::kInvalid;
    // Stored data wins over the declaration, so a generic attribute reports the type of what it
    // holds now. An empty typed attribute falls back to its declared type.
    if (SLOT.data) return SLOT.data->dataType();
    if (isNumeric()) return MFnData::kNumeric;
    if (attr_->kind == AttrKind::Typed) return attr_->dataType;
    return MFnData::kInvalid;
}

MFnNumericData::Type MDataHandle::numericType() const {
    if (!attr_) return MFnNumericData::kInvalid;
    if (auto* n = dynamic_cast<NumericDataRec*>(SLOT.data.get())) return n->numType;
    // Unit and enum attributes give kInvalid here although isNumeric() is true for them, unless
    // the slot holds a numeric data record.
    return attr_->kind == AttrKind::Numeric ? attr_->numType : MFnNumericData::kInvalid;
}

MObject MDataHandle::attribute() const { return objectOf(attr_); }

static double num(const Slot& s, const Attribute* a) { return a ? slotNumber(s, a) : 0.0; }

// The stored number is converted into the slot's scratch area and the reference points there.
// Assigning through it does not change the attribute's value, and the next read of the same type
// overwrites it.
bool& MDataHandle::asBool() const { SLOT.scratch.b = num(SLOT, attr_) != 0.0; return SLOT.scratch.b; }
// A value an integer cannot hold (a float attribute read as an integer) is held to its range.
char& MDataHandle::asChar() const { SLOT.scratch.c = saturated<char>(num(SLOT, attr_)); return SLOT.scratch.c; }
// For example, a stored 300.0 reads as 255 and a stored -5.0 as 0.
unsigned char& MDataHandle::asUChar() const { SLOT.scratch.uc = saturated<unsigned char>(num(SLOT, attr_)); return SLOT.scratch.uc; }
short& MDataHandle::asShort() const { SLOT.scratch.s[0] = saturated<short>(num(SLOT, attr_)); return SLOT.scratch.s[0]; }
int& MDataHandle::asInt() const { SLOT.scratch.i[0] = saturated<int>(num(SLOT, attr_)); return SLOT.scratch.i[0]; }
float& MDataHandle::asFloat() const { SLOT.scratch.f[0] = (float)num(SLOT, attr_); return SLOT.scratch.f[0]; }
double& MDataHandle::asDouble() const {
    // For a unit or single numeric attribute the reference is to the stored number itself, so
    // assigning through it changes the value directly. The other kinds get a converted copy in
    // scratch, as the narrower reads do.
    if (attr_ && (attr_->kind == AttrKind::Unit || (attr_->kind == AttrKind::Numeric && !attr_->isNumericCompound())))
        return SLOT.num[0];
    SLOT.scratch.d[0] = num(SLOT, attr_);
    return SLOT.scratch.d[0];
}
MTime MDataHandle::asTime() const {
    // Only a time attribute knows the unit of its value. Any other number is taken to be in the
    // current UI time unit, so 24.0 becomes 24 of those units.
    if (attr_ && attr_->kind == AttrKind::Unit && attr_->unitType == MFnUnitAttribute::kTime) return slotTime(SLOT);
    return MTime(num(SLOT, attr_), MTime::uiUnit());
}

// Components of a numeric compound or of numeric data.
static void comps(const Slot& s, double out[4]) {
    // Components that do not exist read as 0: a compound with two children x and y gives {x, y, 0,
    // 0}.
    for (int i = 0; i < 4; ++i) out[i] = 0.0;
    // A numeric data record takes precedence over child slots; both never mix in one result.
    if (auto* n = dynamic_cast<NumericDataRec*>(s.data.get())) {
        for (int i = 0; i < 4; ++i) out[i] = n->v[i];
        return;
    }
    for (size_t i = 0; i < s.children.size() && i < 4; ++i) out[i] = s.children[i].num[0];
}

// The element type of T must match the scratch field, because the field is reinterpreted as the
// fixed-size array. The reads of one element type share that field, so asShort3() overwrites what
// an earlier asShort() or asShort2() reference shows.
#define COMPS(T, field, n, name)                                  \
    T& MDataHandle::name() const {                                \
        double c[4];                                              \
        comps(SLOT, c);                                           \
        for (int i = 0; i < n; ++i) SLOT.scratch.field[i] = c[i]; \
        return reinterpret_cast<T&>(SLOT.scratch.field);          \
    }
COMPS(short2, s, 2, asShort2)
COMPS(int2, i, 2, asInt2)
COMPS(float2, f, 2, asFloat2)
COMPS(double2, d, 2, asDouble2)
COMPS(short3, s, 3, asShort3)
COMPS(int3, i, 3, asInt3)
COMPS(float3, f, 3, asFloat3)
COMPS(double3, d, 3, asDouble3)

MVector& MDataHandle::asVector() const {
    double c[4];
    comps(SLOT, c);
    // The vector is rebuilt from the components on each call and kept in the slot, so changing it
    // through the reference does not reach the components.
    SLOT.vec = MVector(c[0], c[1], c[2]);
    return SLOT.vec;
}
MFloatVector& MDataHandle::asFloatVector() const {
    double c[4];
    comps(SLOT, c);
    SLOT.fvec = MFloatVector((float)c[0], (float)c[1], (float)c[2]);
    return SLOT.fvec;
}
const MMatrix& MDataHandle::asMatrix() const {
    // The reference points into the slot's current record. set() puts another record in its place,
    // so fetch the matrix again after a set. A slot without matrix data reads as identity.
    if (auto* m = dynamic_cast<MatrixDataRec*>(SLOT.data.get())) return m->value;
    return MMatrix::identity;
}
const MFloatMatrix& MDataHandle::asFloatMatrix() const {
    SLOT.fmat = MFloatMatrix(asMatrix());
    return SLOT.fmat;
}
MString MDataHandle::asString() const { return attr_ ? MString(slotString(SLOT, attr_)) : MString(); }
MObject MDataHandle::data() const { return attr_ ? slotData(SLOT, attr_) : MObject(); }
// The object stays owned by the data record in the slot; the caller only borrows it.
MPxData* MDataHandle::asPluginData() const {
    auto* p = dynamic_cast<PluginDataRec*>(SLOT.data.get());
    return p ? p->data : nullptr;
}

// The type passed along is the one the caller's number came in, which lets storeNumber() take it
// into account. The result is not passed on, as the numeric set() calls return nothing.
static void setNum(Slot* s, Attribute* a, double v, MFnNumericData::Type t) {
    if (s && a) storeNumber(*s, a, v, t);
}
void MDataHandle::set(bool v) { setNum(slot_, attr_, v ? 1.0 : 0.0, MFnNumericData::kBoolean); }
void MDataHandle::set(char v) { setNum(slot_, attr_, v, MFnNumericData::kChar); }
void MDataHandle::set(short v) { setNum(slot_, attr_, v, MFnNumericData::kShort); }
void MDataHandle::set(int v) { setNum(slot_, attr_, v, MFnNumericData::kLong); }
void MDataHandle::set(float v) { setNum(slot_, attr_, v, MFnNumericData::kFloat); }
void MDataHandle::set(double v) { setNum(slot_, attr_, v, MFnNumericData::kDouble); }

void MDataHandle::set(const MMatrix& v) {
    if (!slot_) return;
    // A new record is made instead of writing into the present one, because a value that flowed
    // along a connection shares its record with the source slot. Writing in place would change the
    // source too.
    auto m = std::make_shared<MatrixDataRec>();
    m->value = v;
    slot_->data = m;
}
void MDataHandle::set(const MFloatMatrix& v) { set(v.asMatrix()); }
void MDataHandle::set(const MString& v) {
    if (!slot_) return;
    auto s = std::make_shared<StringDataRec>();
    s->value = v.str();
    slot_->data = s;
}
void MDataHandle::set(const MTime& v) { if (slot_ && attr_) storeTime(*slot_, attr_, v); }

static void setComps(Slot* s, Attribute* a, MFnNumericData::Type t, std::initializer_list<double> v) {
    if (!s || !a) return;
    // A numeric compound keeps one number in each child slot, so the values go there by position.
    // Setting two values on a compound of three leaves the third child alone, and values beyond
    // the last child are dropped.
    if (a->isNumericCompound()) {
        size_t i = 0;
        for (double d : v) {
            // A number the child's type cannot hold leaves the child as it was.
            if (i < s->children.size()) asStored(a->children[i]->numType, d, s->children[i].num[0]);
            ++i;
        }
        return;
    }
    // Other attributes hold the components as one numeric data record. It carries t, so
    // numericType() afterwards reports the type that was written.
    auto n = std::make_shared<NumericDataRec>();
    n->numType = t;
    int i = 0;
    for (double d : v) n->v[i++] = d;
    s->data = n;
}
void MDataHandle::set(short a, short b) { setComps(slot_, attr_, MFnNumericData::k2Short, {(double)a, (double)b}); }
void MDataHandle::set(int a, int b) { setComps(slot_, attr_, MFnNumericData::k2Long, {(double)a, (double)b}); }
void MDataHandle::set(float a, float b) { setComps(slot_, attr_, MFnNumericData::k2Float, {(double)a, (double)b}); }
void MDataHandle::set(double a, double b) { setComps(slot_, attr_, MFnNumericData::k2Double, {a, b}); }
void MDataHandle::set(short a, short b, short c) { setComps(slot_, attr_, MFnNumericData::k3Short, {(double)a, (double)b, (double)c}); }
void MDataHandle::set(int a, int b, int c) { setComps(slot_, attr_, MFnNumericData::k3Long, {(double)a, (double)b, (double)c}); }
void MDataHandle::set(float a, float b, float c) { setComps(slot_, attr_, MFnNumericData::k3Float, {(double)a, (double)b, (double)c}); }
void MDataHandle::set(double a, double b, double c) { setComps(slot_, attr_, MFnNumericData::k3Double, {a, b, c}); }

MStatus MDataHandle::set(const MObject& d) {
    if (!slot_ || !attr_) return MStatus::kInvalidParameter;
    return storeData(*slot_, attr_, d) ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

MStatus MDataHandle::set(MPxData* d) {
    if (!slot_ || !attr_ || !d) return MStatus::kInvalidParameter;
    // The new record owns d from here on and deletes it when the last holder lets go, also when
    // set() refuses the data. The caller must pass an object that nothing else owns and must not
    // delete it afterwards.
    auto r = std::make_shared<PluginDataRec>(d, d->typeId().id());
    return set(MObject(r));
}

MDataHandle MDataHandle::child(const MObject& attr) {
    Attribute* c = attrOf(attr);
    // Only a direct child of this handle's attribute is accepted. A slot for a whole array has
    // elements but no child slots, so an element must be chosen first. keep_ is passed on so that
    // a slot owned by a builder outlives the builder while the child handle is in use.
    if (!slot_ || !attr_ || !c || c->parent != attr_ || c->childIndex >= slot_->children.size()) return MDataHandle();
    return MDataHandle(node_, &slot_->children[c->childIndex], c, keep_);
}

MStatus MDataHandle::copy(const MDataHandle& src) {
    if (!slot_ || !src.slot_) return MStatus::kInvalidParameter;
    // The copy is deep: data records are cloned, so the two slots do not share one afterwards.
    // Copying a slot onto itself is skipped.
    if (slot_ != src.slot_) Graph::copyValue(*src.slot_, *slot_, true);
    return MStatus::kSuccess;
}

void MDataHandle::setClean() { if (slot_) Graph::setSubtreeDirty(*slot_, false); }

// ---------------------------------------------------------------- array handle and builder
MArrayDataHandle::MArrayDataHandle(const MDataHandle& h, MStatus* st) : h_(h) {
    bool ok = h.slot() && h.attr() && h.attr()->array;
    // Only a failure is written, so a status already set by the call that produced h stays as it
    // was.
    if (st && !ok) *st = MStatus::kInvalidParameter;
    // Emptying the handle sends the later methods down their null-slot branches, so the array
    // attribute need not be checked again.
    if (!ok) h_ = MDataHandle();
}

// Turns a physical position into the element there. The elements are sorted by logical index: with
// elements 2, 5 and 9, position 1 is the element with logical index 5. The map is walked from its
// start, so the cost grows with the position.
static Slot* elementAt(const MDataHandle& h, unsigned int pos, unsigned int* logical = nullptr) {
    if (!h.slot() || pos >= h.slot()->elements.size()) return nullptr;
    auto it = h.slot()->elements.begin();
    std::advance(it, pos);
    if (logical) *logical = it->first;
    return &it->second;
}

MDataHandle MArrayDataHandle::inputValue(MStatus* st) {
    Slot* e = elementAt(h_, pos_);
    if (st) *st = e ? MStatus::kSuccess : MStatus::kInvalidParameter;
    // The element keeps the array's own attribute, and nothing is pulled here: the value was
    // brought up to date, or not, when the array handle was obtained.
    return e ? MDataHandle(h_.nodeRec(), e, h_.attr(), h_.keep()) : MDataHandle();
}
MDataHandle MArrayDataHandle::outputValue(MStatus* st) { return inputValue(st); }
MArrayDataHandle MArrayDataHandle::inputArrayValue(MStatus* st) { return MArrayDataHandle(inputValue(st), st); }
MArrayDataHandle MArrayDataHandle::outputArrayValue(MStatus* st) { return MArrayDataHandle(inputValue(st), st); }

MStatus MArrayDataHandle::next() {
    // Stepping past the last element parks pos_ at the element count, so a following inputValue()
    // fails instead of returning the last element again. With three elements, next() at position 2
    // fails and leaves pos_ at 3.
    if (!h_.slot() || pos_ + 1 >= h_.slot()->elements.size()) {
        pos_ = h_.slot() ? (unsigned int)h_.slot()->elements.size() : 0;
        return MStatus::kFailure;
    }
    ++pos_;
    return MStatus::kSuccess;
}

unsigned int MArrayDataHandle::elementCount(MStatus* st) const {
    if (st) *st = h_.slot() ? MStatus::kSuccess : MStatus::kFailure;
    return h_.slot() ? (unsigned int)h_.slot()->elements.size() : 0;
}

// 0 is returned on failure but is also a valid logical index, so the status has to be checked.
unsigned int MArrayDataHandle::elementIndex(MStatus* st) const {
    unsigned int logical = 0;
    Slot* e = elementAt(h_, pos_, &logical);
    if (st) *st = e ? MStatus::kSuccess : MStatus::kFailure;
    return logical;
}

// The argument is a logical index while pos_ counts positions: with elements 2, 5 and 9, asking
// for 5 sets pos_ to 1 and asking for 3 fails and leaves pos_ alone.
MStatus MArrayDataHandle::jumpToElement(unsigned int logicalIndex) {
    if (!h_.slot()) return MStatus::kFailure;
    auto& els = h_.slot()->elements;
    auto it = els.find(logicalIndex);
    if (it == els.end()) return MStatus::kInvalidParameter;
    pos_ = (unsigned int)std::distance(els.begin(), it);
    return MStatus::kSuccess;
}

MStatus MArrayDataHandle::jumpToArrayElement(unsigned int physicalIndex) {
    if (!h_.slot() || physicalIndex >= h_.slot()->elements.size()) return MStatus::kInvalidParameter;
    pos_ = physicalIndex;
    return MStatus::kSuccess;
}

MStatus MArrayDataHandle::setClean() { h_.setClean(); return MStatus::kSuccess; }
MStatus MArrayDataHandle::setAllClean() { h_.setClean(); return MStatus::kSuccess; }

MArrayDataBuilder MArrayDataHandle::builder(MStatus* st) {
    if (!h_.slot()) { if (st) *st = MStatus::kFailure; return MArrayDataBuilder(); }
    // The builder works on its own copy, so the node's array does not change until set() is called
    // with the builder. The copy is shallow: data records stay shared until a handle's set()
    // replaces one.
    auto copy = std::make_shared<Slot>();
    Graph::copyValue(*h_.slot(), *copy, false);
    if (st) *st = MStatus::kSuccess;
    return MArrayDataBuilder(h_.nodeRec(), h_.attr(), copy);
}

MStatus MArrayDataHandle::set(const MArrayDataBuilder& b) {
    if (!h_.slot() || !b.slot()) return MStatus::kInvalidParameter;
    // The whole set of elements is replaced, so elements the builder lacks disappear. Element
    // handles taken earlier must not be used after this, and pos_ returns to the start because the
    // old position may no longer exist.
    h_.slot()->elements = b.slot()->elements;
    pos_ = 0;
    return MStatus::kSuccess;
}

// The element count is not used, since the elements live in a map that grows on demand.
MArrayDataBuilder::MArrayDataBuilder(const MObject& attr, unsigned int, MStatus* st)
    : attr_(attrOf(attr)), slot_(std::make_shared<Slot>()) {
    if (st) *st = attr_ && attr_->array ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

MArrayDataBuilder::MArrayDataBuilder(MDataBlock* block, const MObject& attr, unsigned int n, MStatus* st)
    : MArrayDataBuilder(attr, n, st) {
    node_ = block ? block->nodeRec() : nullptr;
}

// An index already present returns the existing element with its value.
MDataHandle MArrayDataBuilder::addElement(unsigned int index, MStatus* st) {
    if (!slot_ || !attr_) { if (st) *st = MStatus::kFailure; return MDataHandle(); }
    auto it = slot_->elements.find(index);
    if (it == slot_->elements.end()) {
        it = slot_->elements.emplace(index, Slot()).first;
        // The new element starts at the attribute's defaults. No node type is passed, so
        // initSlot() leaves it clean; there is nothing to compute for a value being built by hand.
        Graph::initSlot(it->second, attr_, true, nullptr);
    }
    if (st) *st = MStatus::kSuccess;
    // Handing over slot_ keeps the storage alive if the builder goes first. Adding elements does
    // not move others in a map, so handles returned earlier stay valid.
    return MDataHandle(node_, &it->second, attr_, slot_);
}

MArrayDataHandle MArrayDataBuilder::addElementArray(unsigned int index, MStatus* st) {
    return MArrayDataHandle(addElement(index, st), st);
}

MDataHandle MArrayDataBuilder::addLast(MStatus* st) {
    // The next index follows the largest one, so gaps are not filled: elements 0 and 4 are
    // followed by 5, and an empty builder starts at 0.
    unsigned int next = (slot_ && !slot_->elements.empty()) ? slot_->elements.rbegin()->first + 1 : 0;
    return addElement(next, st);
}

MStatus MArrayDataBuilder::removeElement(unsigned int index) {
    if (!slot_) return MStatus::kFailure;
    // erase() returns how many elements went, so an absent index is reported as kInvalidParameter.
    // Handles to the removed element must not be used again.
    return slot_->elements.erase(index) ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

unsigned int MArrayDataBuilder::elementCount(MStatus* st) const {
    if (st) *st = slot_ ? MStatus::kSuccess : MStatus::kFailure;
    return slot_ ? (unsigned int)slot_->elements.size() : 0;
}
