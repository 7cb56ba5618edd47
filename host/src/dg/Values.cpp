/*
 * Converts between the value held in a Slot and numbers, strings, times and data objects, with the
 * attribute deciding which conversions are allowed. Plain numbers live in num, compound numbers in
 * the first number of each child, and typed, generic and matrix values in a shared data record.
 * Numeric stores pass through asStored, which rounds or refuses a number before it reaches the
 * slot. The store functions return false for a value that the attribute can't take and leave the
 * slot unchanged in that case. A time also uses num[1], which holds its unit.
 */
#include "dg/Values.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <reze/MString.h>
#include "foundation/Whole.h"

namespace reze {

namespace {

// Converts through T and back to double, so the slot holds the number a reader of type T would
// get: 3.7 through short becomes 3.0. On failure out is left alone, which lets callers pass the
// slot's own number as out.
template <class T>
bool whole(double v, double& out) {
    T w;
    if (!toWhole(v, w)) return false;
    out = (double)w;
    return true;
}

}  // namespace

// The compound types, such as k3Short, are checked as their single component. On false, out is not
// written, so a refused number keeps the previous value. For example, 300 doesn't fit kByte and is
// refused, while 0.5 as kBoolean becomes 1.
bool asStored(MFnNumericData::Type t, double v, double& out) {
    switch (t) {
    case MFnNumericData::kBoolean:
        // NaN compares unequal to zero and would otherwise be stored as true.
        if (std::isnan(v)) return false;
        out = v != 0.0 ? 1.0 : 0.0;
        return true;
    case MFnNumericData::kByte: return whole<unsigned char>(v, out);
    case MFnNumericData::kChar: return whole<char>(v, out);
    case MFnNumericData::kShort: case MFnNumericData::k2Short: case MFnNumericData::k3Short:
        return whole<short>(v, out);
    case MFnNumericData::kLong: case MFnNumericData::k2Long: case MFnNumericData::k3Long:
        return whole<int>(v, out);
    case MFnNumericData::kInt64: return whole<long long>(v, out);
    case MFnNumericData::kFloat: case MFnNumericData::k2Float: case MFnNumericData::k3Float:
        // A float holds no infinity or NaN that a node could use, nor a double past its range.
        if (!fitsFloat(v)) return false;
        // Rounding to float now makes the stored number equal to what a float read returns: 0.1 is
        // kept as about 0.10000000149.
        out = (double)(float)v;
        return true;
    default:
        out = v;
        return true;
    }
}

bool parseIndex(const std::string& digits, int& index) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    long long v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        // Checked after each digit, so v is at most INT_MAX before the next multiplication and
        // can't overflow, however long the text is. "2147483647" passes and "2147483648" fails on
        // its last digit.
        if (v > INT_MAX) return false;
    }
    index = int(v);
    return true;
}

// Reads one number out of whatever the slot holds. A numeric record or compound gives its first
// component, and a string is parsed from its start, so "12abc" reads as 12. Missing data and other
// record types give 0.
double slotNumber(const Slot& s, const Attribute* a) {
    if (a->kind == AttrKind::Typed || a->kind == AttrKind::Generic) {
        if (auto* n = dynamic_cast<NumericDataRec*>(s.data.get())) return n->v[0];
        if (auto* t = dynamic_cast<StringDataRec*>(s.data.get())) return MString(t->value).asDouble();
        return 0.0;
    }
    if (a->isNumericCompound()) return s.children.empty() ? 0.0 : s.children[0].num[0];
    return s.num[0];
}

// The given type matters only for generic attributes, which have no numeric type of their own and
// keep it in the new record. Numeric compounds are refused, since one number can't fill their
// children.
bool storeNumber(Slot& s, const Attribute* a, double v, MFnNumericData::Type given) {
    switch (a->kind) {
    case AttrKind::Numeric:
        if (a->isNumericCompound()) return false;
        return asStored(a->numType, v, s.num[0]);
    case AttrKind::Unit:
    case AttrKind::Enum: {
        double stored = v;
        // An enum value is held to the range of a short, so 40000 is refused.
        if (a->kind == AttrKind::Enum && !asStored(MFnNumericData::kShort, v, stored)) return false;
        s.num[0] = stored;
        // A bare number carries no unit, so it is taken to be in the current UI unit. Recording
        // that unit lets slotTime read the same time after the UI unit changes.
        if (a->unitType == MFnUnitAttribute::kTime) s.num[1] = (double)MTime::uiUnit();
        return true;
    }
    case AttrKind::Generic: {
        auto n = std::make_shared<NumericDataRec>();
        n->numType = given;
        if (!asStored(given, v, n->v[0])) return false;
        s.data = n;
        return true;
    }
    default:
        return false;
    }
}

// A string record wins whatever the attribute's kind is; only then are single numbers formatted.
// Compounds and other data give an empty string.
std::string slotString(const Slot& s, const Attribute* a) {
    if (auto* t = dynamic_cast<StringDataRec*>(s.data.get())) return t->value;
    if (a->kind == AttrKind::Numeric || a->kind == AttrKind::Unit || a->kind == AttrKind::Enum) {
        if (a->isNumericCompound()) return std::string();
        return MString::formatNumber(s.num[0]);
    }
    return std::string();
}

// A typed attribute must be of string or any type, and a generic one must list kString among its
// accepted data.
bool storeString(Slot& s, const Attribute* a, const std::string& v) {
    bool typedString = a->kind == AttrKind::Typed && (a->dataType == MFnData::kString || a->dataType == MFnData::kAny);
    bool generic = a->kind == AttrKind::Generic;
    if (generic) {
        bool ok = false;
        for (auto d : a->acceptData) ok = ok || d == MFnData::kString;
        if (!ok) return false;
    }
    if (!typedString && !generic) return false;
    // A new record replaces the old one and the old one is not edited, because records are shared
    // and another holder would see its text change.
    auto r = std::make_shared<StringDataRec>();
    r->value = v;
    s.data = r;
    return true;
}

// Numbers are copied into a fresh record, so changing that record doesn't touch the slot. Other
// values are handed out as the slot's own record, without a clone.
MObject slotData(const Slot& s, const Attribute* a) {
    if (a->isNumericCompound()) {
        auto n = std::make_shared<NumericDataRec>();
        n->numType = a->numType;
        for (size_t i = 0; i < s.children.size() && i < 4; ++i) n->v[i] = s.children[i].num[0];
        return MObject(n);
    }
    if (a->kind == AttrKind::Numeric || a->kind == AttrKind::Unit || a->kind == AttrKind::Enum) {
        auto n = std::make_shared<NumericDataRec>();
        // Unit and enum attributes have no numType to pass on, so their value is labelled as a
        // double.
        n->numType = a->kind == AttrKind::Numeric ? a->numType : MFnNumericData::kDouble;
        n->v[0] = s.num[0];
        return MObject(n);
    }
    return s.data ? MObject(s.data) : MObject();
}

// Decides whether an attribute accepts a record. Plug-in data must match by type id, not just by
// being plug-in data. For generic attributes a numeric record is judged only by acceptNumeric and
// a plug-in record only by acceptPlugin; acceptData covers the rest.
static bool takes(const Attribute* a, const DataRec* d) {
    MFnData::Type t = d->dataType();
    if (a->kind == AttrKind::Matrix) return t == MFnData::kMatrix;
    if (a->kind == AttrKind::Typed) {
        if (a->dataType == MFnData::kAny) return true;
        if (a->dataType == MFnData::kPlugin) {
            auto* p = dynamic_cast<const PluginDataRec*>(d);
            return p && p->typeId == a->pluginType.id();
        }
        return a->dataType == t;
    }
    if (a->kind == AttrKind::Generic) {
        if (auto* n = dynamic_cast<const NumericDataRec*>(d)) {
            for (auto k : a->acceptNumeric)
                if (k == n->numType) return true;
            return false;
        }
        if (auto* p = dynamic_cast<const PluginDataRec*>(d)) {
            for (auto id : a->acceptPlugin)
                if (id == p->typeId) return true;
            return false;
        }
        for (auto k : a->acceptData)
            if (k == t) return true;
        return false;
    }
    return false;
}

bool storeData(Slot& s, const Attribute* a, const MObject& v) {
    auto d = std::dynamic_pointer_cast<DataRec>(v.shared());
    // Refuses an object that is not data, such as a node, which the cast alone would make look
    // like a null object and so clear the value.
    if (!v.isNull() && !d) return false;
    if (a->isNumericCompound()) {
        auto* n = dynamic_cast<NumericDataRec*>(d.get());
        if (!n) return false;
        // All components are converted before the first is written, so a failure can't leave the
        // compound half changed: (1, 2, 40000) into three shorts stores nothing. The limit of 4 is
        // the size of the record's array, and the slot must not have more children than the
        // attribute.
        double stored[4];
        const size_t count = std::min<size_t>(s.children.size(), 4);
        for (size_t i = 0; i < count; ++i)
            if (!asStored(a->children[i]->numType, n->v[i], stored[i])) return false;
        for (size_t i = 0; i < count; ++i) s.children[i].num[0] = stored[i];
        return true;
    }
    if (a->kind == AttrKind::Numeric || a->kind == AttrKind::Unit || a->kind == AttrKind::Enum) {
        auto* n = dynamic_cast<NumericDataRec*>(d.get());
        if (!n) return false;
        if (a->kind == AttrKind::Numeric) return asStored(a->numType, n->v[0], s.num[0]);
        s.num[0] = n->v[0];
        return true;
    }
    if (a->kind == AttrKind::Message || a->kind == AttrKind::Compound) return false;
    // Only kinds that keep a record get this far, so null clears those, while the numeric kinds
    // above refuse it.
    if (!d) {
        s.data.reset();
        return true;
    }
    if (!takes(a, d.get())) return false;
    s.data = d;
    return true;
}

MTime slotTime(const Slot& s) {
    MTime::Unit u = (MTime::Unit)(int)s.num[1];
    // A unit number without a rate can't be used for a time, so the current UI unit stands in for
    // it.
    if (MTime::unitsPerSecond(u) == 0.0) u = MTime::uiUnit();
    return MTime(s.num[0], u);
}

// A time attribute keeps the value and its unit as given, so slotTime returns them without
// conversion. A plain number has no place for a unit and gets the time in UI units: one second is
// stored as 24 when the UI unit runs at 24 per second.
bool storeTime(Slot& s, const Attribute* a, const MTime& t) {
    if (a->kind == AttrKind::Unit && a->unitType == MFnUnitAttribute::kTime) {
        s.num[0] = t.value();
        s.num[1] = (double)t.unit();
        return true;
    }
    if (a->kind == AttrKind::Numeric && !a->isNumericCompound()) {
        return asStored(a->numType, t.as(MTime::uiUnit()), s.num[0]);
    }
    return false;
}

}  // namespace reze
