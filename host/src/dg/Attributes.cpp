// Attribute function sets: creation, flags and defaults.
#include <reze/MFnAttribute.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MFnGenericAttribute.h>
#include <reze/MFnCompoundAttribute.h>
#include <reze/MFnMatrixAttribute.h>
#include <reze/MFnUnitAttribute.h>
#include <reze/MFnMessageAttribute.h>
#include <reze/MFnEnumAttribute.h>
#include "dg/Graph.h"

using reze::AttrKind;
using reze::Attribute;

// Creates attribute records and then reads or edits them through function-set objects. A create
// call that passes its checks goes through make(), which allocates the record and keeps its handle
// in obj_; later setters, getters and addChild() calls on the same object act on that record, so
// one function set can build several attributes in turn. Parents hold their children by shared
// pointer, while a child holds a plain pointer back and its position, and the methods that edit
// the tree keep both sides in step.
static MStatus ok(MStatus* st) { if (st) *st = MStatus::kSuccess; return MStatus::kSuccess; }

// Resolves obj_ afresh on each call, so the result follows the latest create; callers test it for
// null.
reze::Attribute* MFnAttribute::attr() const { return reze::attrOf(obj_); }

// Common first step of the create methods: it sets only the kind and the two names, and everything
// else keeps the defaults of Attribute until the caller or a setter changes it. An empty long name
// is refused with kInvalidParameter.
MObject MFnAttribute::make(int kind, const MString& longName, const MString& shortName, MStatus* st) {
    if (longName.length() == 0) {
        if (st) *st = MStatus::kInvalidParameter;
        return MObject();
    }
    auto a = std::make_shared<Attribute>();
    a->kind = (AttrKind)kind;
    a->longName = longName.str();
    // Without a short name the long one serves for both, so shortName() is never empty for an
    // attribute made here.
    a->shortName = shortName.length() ? shortName.str() : longName.str();
    obj_ = MObject(a);
    ok(st);
    return obj_;
}

// Forms the whole body of a getter: it expects a parameter called st and gives the expression the
// name a. With no attribute it returns an empty, zero or false value, so only st tells "not an
// array" from "no attribute".
#define ATTR_GET(expr)                                   \
    Attribute* a = attr();                               \
    if (st) *st = a ? MStatus::kSuccess : MStatus::kFailure; \
    if (!a) return {};                                   \
    return expr;
// The statement is one macro argument, so a setter with two assignments wraps them in parentheses
// and joins them by the comma operator, as setMin() does; a bare comma would split the argument.
#define ATTR_SET(stmt)                       \
    Attribute* a = attr();                   \
    if (!a) return MStatus::kFailure;        \
    stmt;                                    \
    return MStatus::kSuccess;

MString MFnAttribute::name(MStatus* st) const { ATTR_GET(MString(a->longName)) }
MString MFnAttribute::shortName(MStatus* st) const { ATTR_GET(MString(a->shortName)) }
MObject MFnAttribute::parent(MStatus* st) const { ATTR_GET(reze::objectOf(a->parent)) }
bool MFnAttribute::isReadable(MStatus* st) const { ATTR_GET(a->readable) }
bool MFnAttribute::isWritable(MStatus* st) const { ATTR_GET(a->writable) }
bool MFnAttribute::isConnectable(MStatus* st) const { ATTR_GET(a->connectable) }
bool MFnAttribute::isStorable(MStatus* st) const { ATTR_GET(a->storable) }
bool MFnAttribute::isCached(MStatus* st) const { ATTR_GET(a->cached) }
bool MFnAttribute::isArray(MStatus* st) const { ATTR_GET(a->array) }
bool MFnAttribute::isKeyable(MStatus* st) const { ATTR_GET(a->keyable) }
bool MFnAttribute::isHidden(MStatus* st) const { ATTR_GET(a->hidden) }
bool MFnAttribute::isDynamic(MStatus* st) const { ATTR_GET(a->dynamic) }
bool MFnAttribute::indexMatters(MStatus* st) const { ATTR_GET(a->indexMatters) }
bool MFnAttribute::usesArrayDataBuilder(MStatus* st) const { ATTR_GET(a->builder) }
// Names kNothing as the result for a missing attribute, where ATTR_GET would give the zero value
// of the enum.
MFnAttribute::DisconnectBehavior MFnAttribute::disconnectBehavior(MStatus* st) const {
    Attribute* a = attr();
    if (st) *st = a ? MStatus::kSuccess : MStatus::kFailure;
    return a ? a->disconnect : kNothing;
}

// The answer depends on the attribute's kind: typed attributes compare their one data type, with
// kAny matching everything, generic ones search their accept lists, and matrix ones take kMatrix
// alone. Other kinds answer false with st still set to kSuccess, because the question itself was
// valid.
bool MFnAttribute::accepts(MFnData::Type t, MStatus* st) const {
    Attribute* a = attr();
    if (st) *st = a ? MStatus::kSuccess : MStatus::kFailure;
    if (!a) return false;
    if (a->kind == AttrKind::Typed) return a->dataType == t || a->dataType == MFnData::kAny;
    if (a->kind == AttrKind::Generic) {
        for (auto d : a->acceptData)
            if (d == t) return true;
        // Numeric types sit in a list of their own, so addAccept(MFnNumericData::kFloat) by itself
        // makes kNumeric acceptable although acceptData is empty.
        return t == MFnData::kNumeric && !a->acceptNumeric.empty();
    }
    if (a->kind == AttrKind::Matrix) return t == MFnData::kMatrix;
    return false;
}

MStatus MFnAttribute::setReadable(bool on) { ATTR_SET(a->readable = on) }
MStatus MFnAttribute::setWritable(bool on) { ATTR_SET(a->writable = on) }
MStatus MFnAttribute::setConnectable(bool on) { ATTR_SET(a->connectable = on) }
MStatus MFnAttribute::setStorable(bool on) { ATTR_SET(a->storable = on) }
MStatus MFnAttribute::setCached(bool on) { ATTR_SET(a->cached = on) }
MStatus MFnAttribute::setArray(bool on) { ATTR_SET(a->array = on) }
MStatus MFnAttribute::setKeyable(bool on) { ATTR_SET(a->keyable = on) }
MStatus MFnAttribute::setHidden(bool on) { ATTR_SET(a->hidden = on) }
MStatus MFnAttribute::setIndexMatters(bool on) { ATTR_SET(a->indexMatters = on) }
MStatus MFnAttribute::setUsesArrayDataBuilder(bool on) { ATTR_SET(a->builder = on) }
MStatus MFnAttribute::setDisconnectBehavior(DisconnectBehavior b) { ATTR_SET(a->disconnect = b) }

// ---------------------------------------------------------------- numeric
static unsigned int components(MFnNumericData::Type t) { return MFnNumericData::componentCount(t); }

// Gives the type of one component, k3Float to kFloat for example; a type that is already scalar
// comes back unchanged.
static MFnNumericData::Type scalarOf(MFnNumericData::Type t) {
    switch (t) {
    case MFnNumericData::k2Short: case MFnNumericData::k3Short: return MFnNumericData::kShort;
    case MFnNumericData::k2Long: case MFnNumericData::k3Long: return MFnNumericData::kLong;
    case MFnNumericData::k2Float: case MFnNumericData::k3Float: return MFnNumericData::kFloat;
    case MFnNumericData::k2Double: case MFnNumericData::k3Double: case MFnNumericData::k4Double:
        return MFnNumericData::kDouble;
    default: return t;
    }
}

// A type with several components becomes a parent with one scalar child per component. For
// "scale", "s", k3Double and 1.0 the children are scale0, scale1 and scale2, short names s0 to s2,
// each with the default 1.0.
MObject MFnNumericAttribute::create(const MString& longName, const MString& shortName, MFnNumericData::Type t,
                                    double defaultValue, MStatus* st) {
    if (t == MFnNumericData::kInvalid || t >= MFnNumericData::kLast) {
        if (st) *st = MStatus::kInvalidParameter;
        return MObject();
    }
    MObject o = make((int)AttrKind::Numeric, longName, shortName, st);
    Attribute* a = attr();
    if (!a) return o;
    a->numType = t;
    unsigned int n = components(t);
    if (n > 1) {
        for (unsigned int i = 0; i < n; ++i) {
            auto c = std::make_shared<Attribute>();
            c->kind = AttrKind::Numeric;
            c->numType = scalarOf(t);
            c->longName = a->longName + std::to_string(i);
            c->shortName = a->shortName + std::to_string(i);
            // The child's index must equal its position in the parent's vector; removeChild()
            // erases by it.
            c->parent = a;
            c->childIndex = i;
            // Defaults live in the leaves: with children the parent's own def is not set, and
            // setDef() and getDefault() look in the same places.
            c->def[0] = defaultValue;
            a->children.push_back(c);
        }
    } else {
        a->def[0] = defaultValue;
    }
    return o;
}

// Groups existing attributes under a new parent. Null handles are skipped, so two children are
// enough, but fewer than two are refused. All the checks run before anything is changed, so a
// refused call leaves the children as they were.
MObject MFnNumericAttribute::create(const MString& longName, const MString& shortName, const MObject& c1,
                                    const MObject& c2, const MObject& c3, MStatus* st) {
    std::vector<Attribute*> kids;
    for (const MObject* o : {&c1, &c2, &c3})
        if (!o->isNull()) {
            Attribute* k = reze::attrOf(*o);
            // Distance and angle children make a compound of doubles too.
            if (!k || (k->kind != AttrKind::Numeric && k->kind != AttrKind::Unit) || k->parent) {
                if (st) *st = MStatus::kInvalidParameter;
                return MObject();
            }
            kids.push_back(k);
        }
    if (kids.size() < 2) {
        if (st) *st = MStatus::kInvalidParameter;
        return MObject();
    }
    MObject o = make((int)AttrKind::Numeric, longName, shortName, st);
    Attribute* a = attr();
    // The first child alone decides the compound's type: three children led by a kFloat give
    // k3Float, a unit child counts as double, and any other numeric type, kShort included, gives
    // the long form.
    bool dbl = kids[0]->numType == MFnNumericData::kDouble || kids[0]->kind == AttrKind::Unit;
    bool flt = kids[0]->numType == MFnNumericData::kFloat;
    a->numType = kids.size() == 2 ? (dbl ? MFnNumericData::k2Double : flt ? MFnNumericData::k2Float : MFnNumericData::k2Long)
                                  : (dbl ? MFnNumericData::k3Double : flt ? MFnNumericData::k3Float : MFnNumericData::k3Long);
    // Counts changes to the tree of attributes that already exist, as addChild() and removeChild()
    // do; the other create() makes its children new and leaves the count alone.
    ++reze::Attribute::treeEdits;
    for (size_t i = 0; i < kids.size(); ++i) {
        kids[i]->parent = a;
        kids[i]->childIndex = (unsigned int)i;
        // shared_from_this() joins the ownership the child already has. A new shared_ptr made from
        // the raw pointer would be a second owner and free the child twice.
        a->children.push_back(std::static_pointer_cast<Attribute>(kids[i]->shared_from_this()));
    }
    return o;
}

// Lets create() build numbered children and then renames them by letter: "color" with "RGB" turns
// color0, color1 and color2 into colorR, colorG and colorB. The suffix needs at least one
// character per child, so a three-letter suffix goes with a three-component type.
static MObject namedTriple(MFnNumericAttribute& fn, const MString& l, const MString& s, const char* suffix,
                           MFnNumericData::Type t, MStatus* st) {
    MObject o = fn.create(l, s, t, 0.0, st);
    if (Attribute* a = reze::attrOf(o))
        for (size_t i = 0; i < a->children.size(); ++i) {
            a->children[i]->longName = a->longName + suffix[i];
            a->children[i]->shortName = a->shortName + suffix[i];
        }
    return o;
}

MObject MFnNumericAttribute::createColor(const MString& l, const MString& s, MStatus* st) {
    return namedTriple(*this, l, s, "RGB", MFnNumericData::k3Float, st);
}
MObject MFnNumericAttribute::createPoint(const MString& l, const MString& s, MStatus* st) {
    return namedTriple(*this, l, s, "XYZ", MFnNumericData::k3Double, st);
}

MFnNumericData::Type MFnNumericAttribute::unitType(MStatus* st) const { ATTR_GET(a->numType) }

// Shared by the setDefault() overloads. One value goes to every child, so 0.5 on a triple gives
// 0.5 three times; several values are matched by position, with surplus ones ignored and unmatched
// children left as they were. An attribute without children takes just the first value, so the
// list must not be empty.
static MStatus setDef(Attribute* a, std::initializer_list<double> v) {
    if (!a) return MStatus::kFailure;
    if (a->children.empty()) {
        a->def[0] = *v.begin();
        return MStatus::kSuccess;
    }
    size_t i = 0;
    for (double d : v) {
        if (v.size() == 1)
            for (auto& c : a->children) c->def[0] = d;
        else if (i < a->children.size())
            a->children[i]->def[0] = d;
        ++i;
    }
    return MStatus::kSuccess;
}

MStatus MFnNumericAttribute::setDefault(bool v) { return setDef(attr(), {v ? 1.0 : 0.0}); }
MStatus MFnNumericAttribute::setDefault(int v) { return setDef(attr(), {(double)v}); }
MStatus MFnNumericAttribute::setDefault(float v) { return setDef(attr(), {(double)v}); }
MStatus MFnNumericAttribute::setDefault(double v) { return setDef(attr(), {v}); }
MStatus MFnNumericAttribute::setDefault(int a, int b) { return setDef(attr(), {(double)a, (double)b}); }
MStatus MFnNumericAttribute::setDefault(float a, float b) { return setDef(attr(), {(double)a, (double)b}); }
MStatus MFnNumericAttribute::setDefault(double a, double b) { return setDef(attr(), {a, b}); }
MStatus MFnNumericAttribute::setDefault(int a, int b, int c) { return setDef(attr(), {(double)a, (double)b, (double)c}); }
MStatus MFnNumericAttribute::setDefault(float a, float b, float c) { return setDef(attr(), {(double)a, (double)b, (double)c}); }
MStatus MFnNumericAttribute::setDefault(double a, double b, double c) { return setDef(attr(), {a, b, c}); }
// For a compound this reports the first component alone: defaults of 1, 2 and 3 read as 1.
MStatus MFnNumericAttribute::getDefault(double& v) const {
    Attribute* a = attr();
    if (!a) return MStatus::kFailure;
    v = a->children.empty() ? a->def[0] : a->children[0]->def[0];
    return MStatus::kSuccess;
}
MStatus MFnNumericAttribute::getDefault(float& v) const { double d; MStatus s = getDefault(d); v = (float)d; return s; }
// The cast drops the fraction, so a stored 2.7 reads as 2.
MStatus MFnNumericAttribute::getDefault(int& v) const { double d; MStatus s = getDefault(d); v = (int)d; return s; }
MStatus MFnNumericAttribute::getDefault(bool& v) const { double d; MStatus s = getDefault(d); v = d != 0.0; return s; }
// The flag is set together with the value because getMin() goes by the flag: a minimum of 0 is
// then distinct from no minimum. Existing defaults are not adjusted to the new limit.
MStatus MFnNumericAttribute::setMin(double v) { ATTR_SET((a->hasMin = true, a->minV = v)) }
MStatus MFnNumericAttribute::setMax(double v) { ATTR_SET((a->hasMax = true, a->maxV = v)) }
bool MFnNumericAttribute::hasMin(MStatus* st) const { ATTR_GET(a->hasMin) }
bool MFnNumericAttribute::hasMax(MStatus* st) const { ATTR_GET(a->hasMax) }
// Fails and leaves v untouched when no minimum was set; getMax() does the same for the maximum.
MStatus MFnNumericAttribute::getMin(double& v) const { Attribute* a = attr(); if (!a || !a->hasMin) return MStatus::kFailure; v = a->minV; return MStatus::kSuccess; }
MStatus MFnNumericAttribute::getMax(double& v) const { Attribute* a = attr(); if (!a || !a->hasMax) return MStatus::kFailure; v = a->maxV; return MStatus::kSuccess; }

// ---------------------------------------------------------------- typed and generic
MObject MFnTypedAttribute::create(const MString& l, const MString& s, MFnData::Type t, MStatus* st) {
    return create(l, s, t, MObject::kNullObj, st);
}

// The default is optional: an object that holds no DataRec casts to null and is passed over, and
// the attribute is still created without a default.
MObject MFnTypedAttribute::create(const MString& l, const MString& s, MFnData::Type t, const MObject& def,
                                  MStatus* st) {
    if (t == MFnData::kInvalid || t >= MFnData::kLast) {
        if (st) *st = MStatus::kInvalidParameter;
        return MObject();
    }
    MObject o = make((int)AttrKind::Typed, l, s, st);
    if (Attribute* a = attr()) {
        a->dataType = t;
        if (auto d = std::dynamic_pointer_cast<reze::DataRec>(def.shared())) a->defData = d;
    }
    return o;
}

// Plugin data is typed in two parts, kPlugin as the general data type and the id that tells one
// plugin type from another.
MObject MFnTypedAttribute::create(const MString& l, const MString& s, const MTypeId& id, const MObject& def,
                                  MStatus* st) {
    MObject o = make((int)AttrKind::Typed, l, s, st);
    if (Attribute* a = attr()) {
        a->dataType = MFnData::kPlugin;
        a->pluginType = id;
        if (auto d = std::dynamic_pointer_cast<reze::DataRec>(def.shared())) a->defData = d;
    }
    return o;
}

MFnData::Type MFnTypedAttribute::attrType(MStatus* st) const { ATTR_GET(a->dataType) }
MTypeId MFnTypedAttribute::pluginDataType(MStatus* st) const {
    // The id has meaning for kPlugin only, so other typed attributes report id 0.
    ATTR_GET(a->dataType == MFnData::kPlugin ? a->pluginType : MTypeId(0u))
}

// Having no default is not an error: data becomes a null object and the status is kSuccess.
MStatus MFnTypedAttribute::getDefault(MObject& data) const {
    Attribute* a = attr();
    if (!a) return MStatus::kFailure;
    data = a->defData ? MObject(a->defData) : MObject();
    return MStatus::kSuccess;
}

// Unlike create(), this assigns the cast result even when it is null, so passing a null object
// clears the default.
MStatus MFnTypedAttribute::setDefault(const MObject& data) {
    ATTR_SET(a->defData = std::dynamic_pointer_cast<reze::DataRec>(data.shared()))
}

MObject MFnGenericAttribute::create(const MString& l, const MString& s, MStatus* st) {
    return make((int)AttrKind::Generic, l, s, st);
}

// Works on generic attributes only. Types are appended without a search for duplicates, which
// removeAccept() allows for by erasing all the matches.
MStatus MFnGenericAttribute::addAccept(MFnData::Type t) {
    Attribute* a = attr();
    if (!a || a->kind != AttrKind::Generic || t == MFnData::kInvalid || t >= MFnData::kLast) return MStatus::kFailure;
    a->acceptData.push_back(t);
    return MStatus::kSuccess;
}

MStatus MFnGenericAttribute::addAccept(MFnNumericData::Type t) {
    Attribute* a = attr();
    if (!a || a->kind != AttrKind::Generic || t == MFnNumericData::kInvalid || t >= MFnNumericData::kLast)
        return MStatus::kFailure;
    a->acceptNumeric.push_back(t);
    return MStatus::kSuccess;
}

MStatus MFnGenericAttribute::addAccept(const MTypeId& id) {
    Attribute* a = attr();
    if (!a || a->kind != AttrKind::Generic) return MStatus::kFailure;
    // The plain number is stored rather than the MTypeId, and removeAccept() compares by the same
    // id.id().
    a->acceptPlugin.push_back(id.id());
    return MStatus::kSuccess;
}

// std::remove() moves the kept entries to the front and erase() cuts off the rest, so the list A,
// B, A without A becomes B. An unchanged size means that nothing matched, which is reported as
// kFailure.
template <class V, class T>
static MStatus eraseAll(V& v, T t) {
    auto n = v.size();
    v.erase(std::remove(v.begin(), v.end(), t), v.end());
    return n == v.size() ? MStatus::kFailure : MStatus::kSuccess;
}
MStatus MFnGenericAttribute::removeAccept(MFnData::Type t) { Attribute* a = attr(); return a ? eraseAll(a->acceptData, t) : MStatus::kFailure; }
MStatus MFnGenericAttribute::removeAccept(MFnNumericData::Type t) { Attribute* a = attr(); return a ? eraseAll(a->acceptNumeric, t) : MStatus::kFailure; }
MStatus MFnGenericAttribute::removeAccept(const MTypeId& id) { Attribute* a = attr(); return a ? eraseAll(a->acceptPlugin, id.id()) : MStatus::kFailure; }

// ---------------------------------------------------------------- compound, matrix, unit, message, enum
MObject MFnCompoundAttribute::create(const MString& l, const MString& s, MStatus* st) {
    return make((int)AttrKind::Compound, l, s, st);
}

// Both attributes must be without an owner, the child without a parent, and the two distinct.
// Nothing is changed until these tests and the name check below have passed.
MStatus MFnCompoundAttribute::addChild(const MObject& child) {
    Attribute* a = attr();
    Attribute* c = reze::attrOf(child);
    if (!a || !c || c == a || c->parent || c->owner || a->owner) return MStatus::kFailure;
    for (auto& k : a->children)
        if (k->longName == c->longName || k->shortName == c->shortName) return MStatus::kFailure;
    c->parent = a;
    // Read before push_back(), the size is the position the child is about to take.
    c->childIndex = (unsigned int)a->children.size();
    a->children.push_back(std::static_pointer_cast<Attribute>(c->shared_from_this()));
    ++reze::Attribute::treeEdits;
    return MStatus::kSuccess;
}

// Accepts only a direct child, and only while the compound has no owner.
MStatus MFnCompoundAttribute::removeChild(const MObject& child) {
    Attribute* a = attr();
    Attribute* c = reze::attrOf(child);
    if (!a || !c || c->parent != a || a->owner) return MStatus::kFailure;
    a->children.erase(a->children.begin() + c->childIndex);
    c->parent = nullptr;
    // Children behind the gap have moved down by one: after removing index 1 of three, the former
    // index 2 must become 1, or the next removal would erase the wrong child.
    for (size_t i = 0; i < a->children.size(); ++i) a->children[i]->childIndex = (unsigned int)i;
    ++reze::Attribute::treeEdits;
    return MStatus::kSuccess;
}

unsigned int MFnCompoundAttribute::numChildren(MStatus* st) const { ATTR_GET((unsigned int)a->children.size()) }

// An index past the end gives a null object and kFailure.
MObject MFnCompoundAttribute::child(unsigned int index, MStatus* st) const {
    Attribute* a = attr();
    bool good = a && index < a->children.size();
    if (st) *st = good ? MStatus::kSuccess : MStatus::kFailure;
    return good ? MObject(a->children[index]) : MObject();
}

MObject MFnMatrixAttribute::create(const MString& l, const MString& s, Type t, MStatus* st) {
    MObject o = make((int)AttrKind::Matrix, l, s, st);
    // Only the flag records the precision; the default is held as an MMatrix in both cases, so
    // setDefault() converts a float matrix first.
    if (Attribute* a = attr()) a->floatMatrix = t == kFloat;
    return o;
}
MStatus MFnMatrixAttribute::setDefault(const MMatrix& m) { ATTR_SET(a->defMatrix = m) }
MStatus MFnMatrixAttribute::setDefault(const MFloatMatrix& m) { ATTR_SET(a->defMatrix = m.asMatrix()) }
MStatus MFnMatrixAttribute::getDefault(MMatrix& m) const {
    Attribute* a = attr();
    if (!a) return MStatus::kFailure;
    m = a->defMatrix;
    return MStatus::kSuccess;
}

// A unit default takes two slots: def[0] holds the number and def[1], for time, the unit it is
// counted in, stored as a double. A plain number for a time attribute is taken to be in the
// current UI unit; other unit types leave 0 in def[1].
MObject MFnUnitAttribute::create(const MString& l, const MString& s, Type t, double def, MStatus* st) {
    if (t == kInvalid || t >= kLast) {
        if (st) *st = MStatus::kInvalidParameter;
        return MObject();
    }
    MObject o = make((int)AttrKind::Unit, l, s, st);
    if (Attribute* a = attr()) {
        a->unitType = t;
        a->def[0] = def;
        a->def[1] = t == kTime ? (double)MTime::uiUnit() : 0.0;
    }
    return o;
}

MObject MFnUnitAttribute::create(const MString& l, const MString& s, const MTime& def, MStatus* st) {
    MObject o = create(l, s, kTime, def.value(), st);
    // Replaces the UI unit that the call above stored. Without this, a default of 24 in one unit
    // would be kept as 24 in another.
    if (Attribute* a = attr()) a->def[1] = (double)def.unit();
    return o;
}

MFnUnitAttribute::Type MFnUnitAttribute::unitType(MStatus* st) const { ATTR_GET(a->unitType) }
// Changes the number alone, so a time default keeps the unit it had; the MTime overload sets both.
MStatus MFnUnitAttribute::setDefault(double v) { ATTR_SET(a->def[0] = v) }
MStatus MFnUnitAttribute::setDefault(const MTime& v) { ATTR_SET((a->def[0] = v.value(), a->def[1] = (double)v.unit())) }

MObject MFnMessageAttribute::create(const MString& l, const MString& s, MStatus* st) {
    MObject o = make((int)AttrKind::Message, l, s, st);
    // Message attributes start out as not storable, unlike the other kinds made here, which keep
    // the flag's initial value.
    if (Attribute* a = attr()) a->storable = false;
    return o;
}

// The default is not checked against the fields, which can only be added afterwards with
// addField().
MObject MFnEnumAttribute::create(const MString& l, const MString& s, short def, MStatus* st) {
    MObject o = make((int)AttrKind::Enum, l, s, st);
    if (Attribute* a = attr()) a->def[0] = def;
    return o;
}

// Names and values must both be unique, which makes fieldName() and fieldIndex() exact inverses.
// Values need not be consecutive or in order.
MStatus MFnEnumAttribute::addField(const MString& name, short value) {
    Attribute* a = attr();
    if (!a) return MStatus::kFailure;
    for (auto& f : a->enumFields)
        if (f.first == name.str() || f.second == value) return MStatus::kFailure;
    a->enumFields.push_back({name.str(), value});
    return MStatus::kSuccess;
}

MString MFnEnumAttribute::fieldName(short value, MStatus* st) const {
    Attribute* a = attr();
    if (a)
        for (auto& f : a->enumFields)
            if (f.second == value) { if (st) *st = MStatus::kSuccess; return MString(f.first); }
    if (st) *st = MStatus::kFailure;
    return MString();
}

// Returns the field's value, not its position in the list. An unknown name gives 0, which can also
// be a real value, so the caller has to look at st.
short MFnEnumAttribute::fieldIndex(const MString& name, MStatus* st) const {
    Attribute* a = attr();
    if (a)
        for (auto& f : a->enumFields)
            if (f.first == name.str()) { if (st) *st = MStatus::kSuccess; return f.second; }
    if (st) *st = MStatus::kFailure;
    return 0;
}

MStatus MFnEnumAttribute::setDefault(short v) { ATTR_SET(a->def[0] = v) }
