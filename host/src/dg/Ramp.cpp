// Curve ramps: an array compound of (position, value, interpolation) entries.
#include <reze/MRampAttribute.h>

#include <algorithm>
#include <cmath>
#include <reze/MFnCompoundAttribute.h>
#include <reze/MFnEnumAttribute.h>
#include <reze/MFnNumericAttribute.h>
#include "dg/Graph.h"

using namespace reze;

// Builds ramp attributes and reads, edits and evaluates ramps through plugs. A ramp is an array of
// compounds whose children are addressed by number: 0 is position, 1 is value, 2 is interpolation.
// Entries are known by their logical index, which says nothing about their order along the ramp,
// so evaluation first sorts a copy by position. That copy is shared between calls and rebuilt when
// the graph's revision moves.
MObject MRampAttribute::createCurveRamp(const MString& longName, const MString& shortName, MStatus* st) {
    MFnNumericAttribute n;
    MFnEnumAttribute e;
    MFnCompoundAttribute c;
    // Child names derive from the ramp's: "width" with short name "w" gives "width_Position" and
    // "wp".
    MObject pos = n.create(longName + "_Position", shortName + "p", MFnNumericData::kFloat, 0.0);
    MObject val = n.create(longName + "_FloatValue", shortName + "fv", MFnNumericData::kFloat, 0.0);
    MObject interp = e.create(longName + "_Interp", shortName + "i", kLinear);
    e.addField("None", kNone);
    e.addField("Linear", kLinear);
    e.addField("Smooth", kSmooth);
    e.addField("Spline", kSpline);
    MObject ramp = c.create(longName, shortName, st);
    if (ramp.isNull()) return ramp;
    // The order of these calls fixes the child numbers that entries, addEntries and setChild use,
    // so reordering them would mix up the fields.
    c.addChild(pos);
    c.addChild(val);
    c.addChild(interp);
    c.setArray(true);
    c.setUsesArrayDataBuilder(true);
    if (st) *st = MStatus::kSuccess;
    return ramp;
}

// Checks the shape only: an array compound with three children. Their names and types are not
// compared.
static bool isRamp(const MPlug& p) {
    Attribute* a = attrOf(p.attribute());
    return a && a->array && a->kind == AttrKind::Compound && a->children.size() == 3;
}

MRampAttribute::MRampAttribute(const MPlug& plug, MStatus* st) : plug_(plug) {
    bool ok = !plug.isNull() && isRamp(plug);
    // A plug that is no ramp is dropped, and the other methods take the null plug as their sign to
    // fail.
    if (!ok) plug_ = MPlug();
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

MRampAttribute::MRampAttribute(const MObject& node, const MObject& attr, MStatus* st)
    : MRampAttribute(MPlug(node, attr), st) {}

namespace {
// One ramp entry read out by value; index is the logical index, not the place in the sorted order.
struct Entry {
    int index;
    float pos, value;
    int interp;
};

std::vector<Entry> entries(const MPlug& ramp) {
    std::vector<Entry> out;
    if (ramp.isNull()) return out;
    MIntArray idx;
    ramp.getExistingArrayAttributeIndices(idx);
    for (int i : idx) {
        // Only existing indices are asked for, so reading adds no elements.
        MPlug e = ramp.elementByLogicalIndex((unsigned int)i);
        out.push_back({i, e.child(0).asFloat(), e.child(1).asFloat(), e.child(2).asInt()});
    }
    return out;
}
}  // namespace

unsigned int MRampAttribute::getNumEntries(MStatus* st) const {
    if (st) *st = plug_.isNull() ? MStatus::kFailure : MStatus::kSuccess;
    return plug_.isNull() ? 0 : plug_.numElements();
}

// Fills four parallel arrays in logical index order, not by position. They are cleared first, so a
// failed call leaves them empty.
void MRampAttribute::getEntries(MIntArray& indices, MFloatArray& positions, MFloatArray& values, MIntArray& interps,
                                MStatus* st) const {
    indices.clear();
    positions.clear();
    values.clear();
    interps.clear();
    for (auto& e : entries(plug_)) {
        indices.append(e.index);
        positions.append(e.pos);
        values.append(e.value);
        interps.append(e.interp);
    }
    if (st) *st = plug_.isNull() ? MStatus::kFailure : MStatus::kSuccess;
}

void MRampAttribute::addEntries(const MFloatArray& positions, const MFloatArray& values, const MIntArray& interps,
                                MStatus* st) {
    // Lengths are compared before anything is written, so a mismatch leaves the ramp as it was.
    if (plug_.isNull() || positions.length() != values.length() || positions.length() != interps.length()) {
        if (st) *st = MStatus::kInvalidParameter;
        return;
    }
    MIntArray idx;
    plug_.getExistingArrayAttributeIndices(idx);
    // The list is ascending, so its last index is the highest. With entries 0 and 4, new ones
    // start at 5; gaps are not refilled.
    int next = idx.length() ? idx[idx.length() - 1] + 1 : 0;
    for (unsigned int i = 0; i < positions.length(); ++i) {
        MPlug e = plug_.elementByLogicalIndex((unsigned int)(next + (int)i));
        e.child(0).setValue(positions[i]);
        e.child(1).setValue(values[i]);
        e.child(2).setValue(interps[i]);
    }
    if (st) *st = MStatus::kSuccess;
}

// Erases every listed entry that exists and goes on past those that do not. A missing index, or
// one listed twice, turns the status into kInvalidParameter while the other erasures stand.
void MRampAttribute::deleteEntries(const MIntArray& indices, MStatus* st) {
    PlugRef r;
    if (!Graph::toRef(plug_, r)) {
        if (st) *st = MStatus::kInvalidParameter;
        return;
    }
    Graph& g = *r.node->graph;
    MStatus result;
    // Erasing inside write lets the revision move, so the sorted copy used for evaluation is
    // rebuilt.
    g.write(r, [&](Slot& s, Attribute*) {
        for (int i : indices)
            if (!s.elements.erase((unsigned int)i)) result = MStatus::kInvalidParameter;
        return true;
    });
    if (st) *st = result;
}

static void setChild(const MPlug& ramp, unsigned int index, unsigned int child, double v, MStatus* st) {
    MIntArray idx;
    ramp.getExistingArrayAttributeIndices(idx);
    // Searched first because elementByLogicalIndex would create a missing entry instead of
    // failing.
    bool found = std::find(idx.begin(), idx.end(), (int)index) != idx.end();
    if (!found) {
        if (st) *st = MStatus::kInvalidParameter;
        return;
    }
    MPlug c = ramp.elementByLogicalIndex(index).child(child);
    // Child 2 is the enum and is written as an int; the other two are floats.
    MStatus s = child == 2 ? c.setValue((int)v) : c.setValue((float)v);
    if (st) *st = s;
}

void MRampAttribute::setValueAtIndex(float value, unsigned int index, MStatus* st) { setChild(plug_, index, 1, value, st); }
void MRampAttribute::setPositionAtIndex(float position, unsigned int index, MStatus* st) { setChild(plug_, index, 0, position, st); }
void MRampAttribute::setInterpolationAtIndex(MInterpolation interp, unsigned int index, MStatus* st) {
    setChild(plug_, index, 2, interp, st);
}

// A sorted snapshot of the entries together with the graph revision it belongs to. It is filled
// before being published and read as const afterwards.
struct MRampAttribute::Sorted {
    unsigned long revision = 0;
    std::vector<Entry> entries;
};

// Evaluates the ramp at one position. Outside the entries the nearest end value holds; a ramp with
// no entries fails and leaves value unchanged.
void MRampAttribute::getValueAtPosition(float position, float& value, MStatus* st) const {
    // Any write or dirtying in the graph moves its revision; reading the plugs may itself pull, so
    // the revision is taken after the read.
    // The record is swapped whole, never changed in place, so readers on other threads keep theirs.
    std::shared_ptr<const Sorted> sorted = std::atomic_load(&sorted_);
    if (!sorted || sorted->revision != Graph::revision()) {
        auto fresh = std::make_shared<Sorted>();
        fresh->entries = entries(plug_);
        // Stable, so entries at the same position keep their logical index order and the result
        // does not vary between rebuilds.
        std::stable_sort(fresh->entries.begin(), fresh->entries.end(),
                         [](const Entry& a, const Entry& b) { return a.pos < b.pos; });
        fresh->revision = Graph::revision();
        sorted = std::move(fresh);
        std::atomic_store(&sorted_, sorted);
    }
    const std::vector<Entry>& e = sorted->entries;
    if (e.empty()) {
        if (st) *st = MStatus::kFailure;
        return;
    }
    if (st) *st = MStatus::kSuccess;
    // These end tests also settle a ramp with one entry. With finite positions, whatever gets past
    // them lies strictly between first and last, so the segment below has a right-hand entry.
    if (position <= e.front().pos) { value = e.front().value; return; }
    if (position >= e.back().pos) { value = e.back().value; return; }
    // Finds the segment that contains the position. For entries at 0, 0.5 and 1, position 0.7
    // gives k = 1 and t = 0.4, while exactly 0.5 stays in the first segment with t = 1.
    size_t k = 0;
    while (k + 1 < e.size() && e[k + 1].pos < position) ++k;
    const Entry& a = e[k];
    const Entry& b = e[k + 1];
    float span = b.pos - a.pos;
    float t = span > 0.0f ? (position - a.pos) / span : 1.0f;
    // The left entry's interpolation governs the whole segment up to the next entry.
    switch (a.interp) {
    case kNone: value = a.value; break;
    // Eases in and out with zero slope at both ends: from 0 to 10 at t = 0.25 the weight is
    // 0.15625 and the value 1.5625.
    case kSmooth: value = a.value + (b.value - a.value) * (t * t * (3.0f - 2.0f * t)); break;
    case kSpline: {
        // Catmull-Rom through the neighbours, ends held.
        float p0 = k > 0 ? e[k - 1].value : a.value;
        float p3 = k + 2 < e.size() ? e[k + 2].value : b.value;
        float t2 = t * t, t3 = t2 * t;
        // Uses only the four values, not the neighbours' spacing, and can overshoot: values 0, 1,
        // 1, 0 at t = 0.5 give 1.125, above both ends of the segment.
        value = 0.5f * (2.0f * a.value + (-p0 + b.value) * t + (2.0f * p0 - 5.0f * a.value + 4.0f * b.value - p3) * t2 +
                        (-p0 + 3.0f * a.value - 3.0f * b.value + p3) * t3);
        break;
    }
    // Takes kLinear and any interpolation number without a case of its own.
    default: value = a.value + (b.value - a.value) * t; break;
    }
}
