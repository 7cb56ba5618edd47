/*
 * Reads and edits the keys and settings of anim curve nodes, and records those edits so that they
 * can be undone and redone. An edit checks its input, changes the node's key vector directly, then
 * goes through CurveEdit, which fills the caller's change object, stores the node's state and
 * delivers deltas to the key-edit callbacks. Undo and redo replay the recorded before and after
 * states by key time rather than by index. Creating a curve works through a private modifier,
 * which is handed to the caller's modifier once the work has succeeded. Key times are held in
 * seconds throughout.
 */
#include <reze/MFnAnimCurve.h>

#include <algorithm>
#include <cmath>
#include <reze/MAnimCurveChange.h>
#include <reze/MDGModifier.h>
#include <reze/MPlugArray.h>
#include "anim/Anim.h"
#include "core/Host.h"
#include "dg/Graph.h"
#include "dg/ModifierOp.h"

using namespace reze;

namespace {

// Lets the function set record, in a caller's modifier, work that is already done.
struct ModifierAccess : MDGModifier {
    // C++ lets a derived class name a protected base member through itself. The pointer so formed
    // has the base's type and can be applied to the caller's plain MDGModifier, which is not a
    // ModifierAccess.
    static MStatus add(MDGModifier* m, std::unique_ptr<ModifierOp> op) {
        auto fn = &ModifierAccess::queue;   // a pointer to MDGModifier's own member
        return (m->*fn)(std::move(op));
    }
};

// Undoes the creation and wiring done by MFnAnimCurve::create; the first doIt finds it done.
struct DoneOp : ModifierOp {
    // Shared, so that the modifier that knows how to undo the creation outlives the create call
    // that made it.
    std::shared_ptr<MDGModifier> inner;
    // Starts true because create has already run the inner modifier; the caller's first doIt must
    // not run it twice. undoIt clears the flag, and the doIt after it really redoes the work.
    bool done = true;
    MStatus doIt() override {
        if (done) return MStatus::kSuccess;
        done = true;
        return inner->doIt();
    }
    MStatus undoIt() override {
        done = false;
        return inner->undoIt();
    }
};

// The caller's modifier, when given, records the finished creation so that it can be undone.
void recordIn(MDGModifier* modifier, const std::shared_ptr<MDGModifier>& inner) {
    // Without a caller's modifier nothing keeps the inner one, and the creation stands without an
    // undo record.
    if (!modifier) return;
    auto op = std::make_unique<DoneOp>();
    op->inner = inner;
    ModifierAccess::add(modifier, std::move(op));
}

// Any other type, kAnimCurveUnknown included, becomes a unitless animCurveTU.
const char* curveTypeName(MFnAnimCurve::AnimCurveType t) {
    switch (t) {
    case MFnAnimCurve::kAnimCurveTA: return "animCurveTA";
    case MFnAnimCurve::kAnimCurveTL: return "animCurveTL";
    case MFnAnimCurve::kAnimCurveTT: return "animCurveTT";
    default: return "animCurveTU";
    }
}

double secondsOf(const MTime& t) { return t.as(MTime::kSeconds); }

}  // namespace

// Declares c for the code after it and leaves the method with ret when there is no curve. The node
// is looked up on each use, so a function set whose node is no longer alive fails here instead of
// using a stale pointer.
#define CURVE_OR(ret)                                             \
    AnimCurveNode* c = animCurveOf(obj_);                         \
    if (st) *st = c ? MStatus::kSuccess : MStatus::kFailure;      \
    if (!c) return ret;

// Like CURVE_OR, but also needs a parameter called index. The index is unsigned, so -1 passed by a
// caller turns into a huge number and is refused by the same test.
#define KEY_OR(ret)                                                                         \
    AnimCurveNode* c = animCurveOf(obj_);                                                   \
    bool okKey = c && index < c->keys.size();                                               \
    if (st) *st = okKey ? MStatus::kSuccess : MStatus::kInvalidParameter;                   \
    if (!okKey) return ret;

// Starts an edit of one key (or of the curve): the status of a missing key or curve is returned.
#define KEY_EDIT      \
    MStatus s;        \
    MStatus* st = &s; \
    KEY_OR(s)         \
    CurveEdit e(c, obj_, change);
// Supplies its own s and st, since the setters have no status parameter for CURVE_OR to fill. The
// CurveEdit must come before the change, because it notes the old settings when built.
#define CURVE_EDIT    \
    MStatus s;        \
    MStatus* st = &s; \
    CURVE_OR(s)       \
    CurveEdit e(c, obj_, change);

// An edit: the keys it changes recorded in the change object, the edit itself, the output
// dirtied, the deltas delivered.
class CurveEdit {
public:
    // Notes the curve's settings before the edit; done compares against them to see whether any
    // changed.
    CurveEdit(AnimCurveNode* c, const MObject& node, MAnimCurveChange* change) : c_(c), node_(node), change_(change) {
        settings_.preBefore = c->preInfinity;
        settings_.postBefore = c->postInfinity;
        settings_.weightedBefore = c->weighted;
    }
    // The key at `index` as the edit finds it; then the key as the edit leaves it.
    void was(unsigned index) {
        // Must be called before the key is touched, as it copies the key's present state. A record
        // with just this side is a removal, one with just the other side an addition, and one with
        // both a change.
        key_.before = true;
        key_.was = c_->keys[index];
    }
    void is(unsigned index) {
        key_.after = true;
        key_.is = c_->keys[index];
    }
    // Records the key change made so far and starts the next one (an edit of several keys).
    void next() {
        // An empty record is not kept, so done may call this after an edit that has already closed
        // its last key.
        if (change_ && (key_.before || key_.after)) change_->record(node_, key_);
        key_ = KeyChange();
    }
    // The order matters: the change object is filled and the node stored before the deltas go out,
    // so callbacks meet a finished curve and a complete record.
    void done(std::vector<std::shared_ptr<KeyDeltaRec>> deltas) {
        next();
        c_->store();
        // Setting a value the curve already has adds no settings record to the change.
        if (change_ && (c_->preInfinity != settings_.preBefore || c_->postInfinity != settings_.postBefore ||
                        c_->weighted != settings_.weightedBefore)) {
            settings_.preAfter = c_->preInfinity;
            settings_.postAfter = c_->postInfinity;
            settings_.weightedAfter = c_->weighted;
            change_->recordSettings(node_, settings_);
        }
        for (auto& d : deltas) {
            // The curve is filled in here for the edits; flush compares it with the node a
            // callback is bound to.
            d->curve = node_;
            Anim::get().queue(d);
        }
        // When the edit was made inside a callback, this returns at once and the flush already
        // running delivers the deltas afterwards.
        Anim::get().flush();
    }

private:
    AnimCurveNode* c_;
    MObject node_;
    MAnimCurveChange* change_;
    KeyChange key_;
    CurveChange settings_;
};

MFnAnimCurve::MFnAnimCurve(const MObject& o, MStatus* st) {
    MStatus s = setObject(o);
    if (st) *st = s;
}

// Takes the node at the source of the plug's incoming connection. A curve that drives the plug
// through some other node is not found.
MFnAnimCurve::MFnAnimCurve(const MPlug& plug, MStatus* st) {
    MPlugArray src;
    MStatus s = MStatus::kInvalidParameter;
    if (!plug.isNull() && plug.connectedTo(src, true, false) && src.length()) s = setObject(src[0].node());
    else obj_ = MObject();
    if (st) *st = s;
}

MStatus MFnAnimCurve::setObject(const MObject& o) {
    obj_ = animCurveOf(o) ? o : MObject();
    return obj_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
}

// Picks the curve type by the attribute's unit: a distance gives animCurveTL, an angle
// animCurveTA, a time animCurveTT, and a plain number animCurveTU.
MObject MFnAnimCurve::create(const MPlug& plug, MDGModifier* modifier, MStatus* st) {
    AnimCurveType t = kAnimCurveTU;
    if (Attribute* a = attrOf(plug.attribute()))
        if (a->kind == AttrKind::Unit)
            t = a->unitType == MFnUnitAttribute::kAngle      ? kAnimCurveTA
                : a->unitType == MFnUnitAttribute::kDistance ? kAnimCurveTL
                : a->unitType == MFnUnitAttribute::kTime     ? kAnimCurveTT
                                                             : kAnimCurveTU;
    return create(plug, t, modifier, st);
}

MObject MFnAnimCurve::create(const MObject& node, const MObject& attribute, MDGModifier* modifier, MStatus* st) {
    return create(MPlug(node, attribute), modifier, st);
}

// Creates, names and wires a curve between the time node and the plug. Either all of it succeeds
// or the inner modifier is undone and the function set keeps the object it had.
MObject MFnAnimCurve::create(const MPlug& plug, AnimCurveType type, MDGModifier* modifier, MStatus* st) {
    if (plug.isNull() || plug.isConnected()) {
        // A plug that is already driven cannot take a curve.
        if (st) *st = MStatus(MStatus::kInvalidParameter, "the plug is null or already connected");
        return MObject();
    }
    auto inner = std::make_shared<MDGModifier>();
    MObject curve = inner->createNode(MString(curveTypeName(type)));
    std::string owner = MFnDependencyNode(plug.node()).name().str();
    std::string attr = plug.partialName(false, false, false, false, false, true).str();
    // Brackets and dots cannot stand in a node name, so they become underscores and trailing ones
    // are cut: weight[2] gives weight_2, and w[0].x gives w_0__x.
    for (char& ch : attr)
        if (ch == '[' || ch == ']' || ch == '.') ch = '_';
    while (!attr.empty() && attr.back() == '_') attr.pop_back();
    inner->renameNode(curve, MString(owner + "_" + attr));
    // The node is made before the wiring, so that it is in place when its input and output plugs
    // are looked up by name.
    MStatus s = inner->doIt();
    if (s) {
        inner->connect(MFnDependencyNode(timeNode()).findPlug("outTime"), MFnDependencyNode(curve).findPlug("input"));
        inner->connect(MFnDependencyNode(curve).findPlug("output"), plug);
        s = inner->doIt();
    }
    if (!s) {
        inner->undoIt();
        if (st) *st = s;
        return MObject();
    }
    // Recorded after both steps have succeeded, so the caller's modifier does not get a half-made
    // curve.
    recordIn(modifier, inner);
    obj_ = curve;
    if (st) *st = MStatus::kSuccess;
    return curve;
}

// Makes a curve that stands alone: neither its input nor its output is connected, and it keeps the
// name createNode gave it.
MObject MFnAnimCurve::create(AnimCurveType type, MDGModifier* modifier, MStatus* st) {
    auto inner = std::make_shared<MDGModifier>();
    MObject curve = inner->createNode(MString(curveTypeName(type)));
    MStatus s = inner->doIt();
    if (!s) {
        if (st) *st = s;
        return MObject();
    }
    recordIn(modifier, inner);
    obj_ = curve;
    if (st) *st = MStatus::kSuccess;
    return curve;
}

MFnAnimCurve::AnimCurveType MFnAnimCurve::animCurveType(MStatus* st) const {
    CURVE_OR(kAnimCurveUnknown)
    const std::string& n = nodeOf(obj_)->type->name;
    if (n == "animCurveTA") return kAnimCurveTA;
    if (n == "animCurveTL") return kAnimCurveTL;
    if (n == "animCurveTT") return kAnimCurveTT;
    return kAnimCurveTU;
}

// The four curve types handled here all take time as input, so any valid curve answers true.
bool MFnAnimCurve::isTimeInput(MStatus* st) const {
    CURVE_OR(false)
    return true;
}

unsigned int MFnAnimCurve::numKeys(MStatus* st) const {
    CURVE_OR(0)
    return (unsigned int)c->keys.size();
}

MTime MFnAnimCurve::time(unsigned int index, MStatus* st) const {
    KEY_OR(MTime())
    MTime t(c->keys[index].time, MTime::kSeconds);
    t.setUnit(MTime::uiUnit());
    return t;
}

double MFnAnimCurve::value(unsigned int index, MStatus* st) const {
    KEY_OR(0.0)
    return c->keys[index].value;
}

MStatus MFnAnimCurve::setValue(unsigned int index, double value, MAnimCurveChange* change) {
    // A key holds a number: the curve could not be saved and opened with anything else.
    if (!std::isfinite(value)) return MStatus::kInvalidParameter;
    KEY_EDIT
    auto d = std::make_shared<KeyDeltaRec>(MFn::kKeyframeDeltaMove);
    // A change of value cannot reorder the keys, so the index and the time are the same before and
    // after.
    d->index = d->prevIndex = index;
    d->prevTime = d->curTime = c->keys[index].time;
    d->prevValue = c->keys[index].value;
    e.was(index);
    c->keys[index].value = value;
    e.is(index);
    d->curValue = value;
    e.done({d});
    return MStatus::kSuccess;
}

// Moves a key in time, which may change its index; its value, tangents and breakdown flag go with
// it.
MStatus MFnAnimCurve::setTime(unsigned int index, const MTime& time, MAnimCurveChange* change) {
    MStatus s;
    MStatus* st = &s;
    KEY_OR(s)
    double t = secondsOf(time);
    if (!std::isfinite(t)) return MStatus::kInvalidParameter;
    // find matches within a microsecond. The key itself is allowed as a match, so a tiny nudge
    // works, while landing on another key is refused before anything changes.
    int other = c->find(t);
    if (other >= 0 && (unsigned)other != index) return MStatus(MStatus::kInvalidParameter, "a key exists at that time");
    CurveEdit e(c, obj_, change);
    auto d = std::make_shared<KeyDeltaRec>(MFn::kKeyframeDeltaMove);
    d->prevIndex = index;
    d->prevTime = c->keys[index].time;
    d->prevValue = d->curValue = c->keys[index].value;
    e.was(index);
    AnimKey k = c->keys[index];
    // The key is taken out first, so the insertion index is counted without it and is its final
    // place. With keys at 0, 1 and 2, moving key 0 to 1.5 leaves 1 and 2, inserts at index 1 and
    // gives 1, 1.5, 2.
    c->keys.erase(c->keys.begin() + index);
    k.time = t;
    int at = c->insertionIndex(t);
    c->keys.insert(c->keys.begin() + at, k);
    e.is((unsigned)at);
    d->index = (unsigned)at;
    d->curTime = t;
    e.done({d});
    return MStatus::kSuccess;
}

// A key already at that time gets just the new value: its tangent types stay and the ones passed
// in are not used. The index returned is 0 on failure too, so the status tells whether it is real.
unsigned int MFnAnimCurve::addKey(const MTime& time, double value, TangentType inType, TangentType outType,
                                  MAnimCurveChange* change, MStatus* st) {
    CURVE_OR(0)
    double t = secondsOf(time);
    if (!std::isfinite(t) || !std::isfinite(value)) {
        if (st) *st = MStatus::kInvalidParameter;
        return 0;
    }
    // Built after the input checks, so a refused number records nothing and sends no delta.
    CurveEdit e(c, obj_, change);
    auto d = std::make_shared<KeyDeltaRec>(MFn::kKeyframeDeltaAddRemove);
    d->curTime = t;
    d->curValue = value;
    int at = c->find(t);
    if (at >= 0) {
        d->deltaType = 2;   // replaced
        d->replacedValue = c->keys[at].value;
        e.was((unsigned)at);
        c->keys[at].value = value;
    } else {
        // A new key goes after the keys earlier than it, which keeps the time order that find and
        // evaluate search by.
        AnimKey k;
        k.time = t;
        k.value = value;
        k.inType = inType;
        k.outType = outType;
        at = c->insertionIndex(t);
        c->keys.insert(c->keys.begin() + at, k);
        d->deltaType = 0;
    }
    e.is((unsigned)at);
    d->index = (unsigned)at;
    e.done({d});
    return (unsigned int)at;
}

MStatus MFnAnimCurve::addKeyframe(const MTime& time, double value, MAnimCurveChange* change) {
    MStatus st;
    // The global type is stored as such; the evaluation treats it as smooth.
    addKey(time, value, kTangentGlobal, kTangentGlobal, change, &st);
    return st;
}

MStatus MFnAnimCurve::addKeys(MTimeArray* times, MDoubleArray* values, TangentType inType, TangentType outType,
                              bool keepExistingKeys, MAnimCurveChange* change) {
    AnimCurveNode* c = animCurveOf(obj_);
    if (!c || !times || !values || times->length() != values->length()) return MStatus::kInvalidParameter;
    // The whole input is checked before the first key changes, so a bad entry in the middle leaves
    // the curve as it was.
    for (unsigned i = 0; i < times->length(); ++i)
        if (!std::isfinite(secondsOf((*times)[i])) || !std::isfinite((*values)[i])) return MStatus::kInvalidParameter;
    CurveEdit e(c, obj_, change);
    auto d = std::make_shared<KeyDeltaRec>(MFn::kKeyframeDeltaBlockAddRemove);
    d->deltaType = 0;
    if (!keepExistingKeys) {
        // Each old key is recorded as a removal of its own while the vector is still whole;
        // clearing follows once all are copied.
        for (unsigned i = (unsigned)c->keys.size(); i-- > 0;) {
            e.was(i);
            e.next();
        }
        c->keys.clear();
    }
    // Entries may come in any order and may repeat a time. Times 1 and 1 with values 5 and 7 leave
    // one key of value 7, while the delta lists both entries and so counts two.
    for (unsigned i = 0; i < times->length(); ++i) {
        double t = secondsOf((*times)[i]);
        int at = c->find(t);
        if (at >= 0) {
            e.was((unsigned)at);
            c->keys[at].value = (*values)[i];
        } else {
            AnimKey k;
            k.time = t;
            k.value = (*values)[i];
            k.inType = inType;
            k.outType = outType;
            at = c->insertionIndex(t);
            c->keys.insert(c->keys.begin() + at, k);
        }
        e.is((unsigned)at);
        e.next();
        d->times.push_back(t);
        d->values.push_back((*values)[i]);
    }
    // An empty block has no smallest or largest time, so start and end keep their defaults.
    if (!d->times.empty()) {
        d->start = *std::min_element(d->times.begin(), d->times.end());
        d->end = *std::max_element(d->times.begin(), d->times.end());
    }
    e.done({d});
    return MStatus::kSuccess;
}

// The delta takes the key's time and value before the erase, and its index is the one the key had.
// The record holds just the before side, which makes undo put the key back.
MStatus MFnAnimCurve::remove(unsigned int index, MAnimCurveChange* change) {
    KEY_EDIT
    auto d = std::make_shared<KeyDeltaRec>(MFn::kKeyframeDeltaAddRemove);
    d->deltaType = 1;
    d->index = index;
    d->curTime = c->keys[index].time;
    d->curValue = c->keys[index].value;
    e.was(index);
    c->keys.erase(c->keys.begin() + index);
    e.done({d});
    return MStatus::kSuccess;
}

bool MFnAnimCurve::find(const MTime& time, unsigned int& index, MStatus* st) const {
    CURVE_OR(false)
    int i = c->find(secondsOf(time));
    // No key at that time is an ordinary answer: the status stays success and the caller's index
    // is left alone.
    if (i < 0) return false;
    index = (unsigned)i;
    return true;
}

// A tie goes to the earlier key, because a later one has to be strictly nearer: with keys at 0 and
// 2, time 1 gives index 0. An empty curve has no answer and reports failure.
unsigned int MFnAnimCurve::findClosest(const MTime& time, MStatus* st) const {
    CURVE_OR(0)
    if (c->keys.empty()) {
        if (st) *st = MStatus::kFailure;
        return 0;
    }
    double t = secondsOf(time);
    unsigned best = 0;
    for (unsigned i = 1; i < c->keys.size(); ++i)
        if (std::fabs(c->keys[i].time - t) < std::fabs(c->keys[best].time - t)) best = i;
    return best;
}

// Evaluates the node's keys directly, whatever its input plug is connected to. A curve without
// keys gives 0 with a success status.
double MFnAnimCurve::evaluate(const MTime& time, MStatus* st) const {
    CURVE_OR(0.0)
    return c->evaluate(secondsOf(time));
}

MStatus MFnAnimCurve::evaluate(const MTime& time, double& value) const {
    MStatus st;
    value = evaluate(time, &st);
    return st;
}

MFnAnimCurve::TangentType MFnAnimCurve::inTangentType(unsigned int index, MStatus* st) const {
    KEY_OR(kTangentGlobal)
    return (TangentType)c->keys[index].inType;
}

MFnAnimCurve::TangentType MFnAnimCurve::outTangentType(unsigned int index, MStatus* st) const {
    KEY_OR(kTangentGlobal)
    return (TangentType)c->keys[index].outType;
}

// Tangent edits are recorded for undo and stored, but add no delta of their own.
MStatus MFnAnimCurve::setInTangentType(unsigned int index, TangentType t, MAnimCurveChange* change) {
    KEY_EDIT
    e.was(index);
    c->keys[index].inType = t;
    e.is(index);
    e.done({});
    return MStatus::kSuccess;
}

MStatus MFnAnimCurve::setOutTangentType(unsigned int index, TangentType t, MAnimCurveChange* change) {
    KEY_EDIT
    e.was(index);
    c->keys[index].outType = t;
    e.is(index);
    e.done({});
    return MStatus::kSuccess;
}

// Gives the stored direction, which the evaluation uses for fixed tangents; it is not the slope of
// a smooth or linear key. A key added without a direction answers (1, 0).
MStatus MFnAnimCurve::getTangent(unsigned int index, float& x, float& y, bool in) const {
    AnimCurveNode* c = animCurveOf(obj_);
    if (!c || index >= c->keys.size()) return MStatus::kInvalidParameter;
    x = (float)(in ? c->keys[index].inX : c->keys[index].outX);
    y = (float)(in ? c->keys[index].inY : c->keys[index].outY);
    return MStatus::kSuccess;
}

// The type has to become fixed along with the direction, or the evaluation would go on deriving
// the slope from the neighbours. A direction of (2, 1) means a slope of 0.5 per second.
MStatus MFnAnimCurve::setTangent(unsigned int index, float x, float y, bool in, MAnimCurveChange* change, bool) {
    KEY_EDIT
    e.was(index);
    AnimKey& k = c->keys[index];
    (in ? k.inX : k.outX) = x;
    (in ? k.inY : k.outY) = y;
    (in ? k.inType : k.outType) = kTangentFixed;
    e.is(index);
    e.done({});
    return MStatus::kSuccess;
}

bool MFnAnimCurve::isBreakdown(unsigned int index, MStatus* st) const {
    KEY_OR(false)
    return c->keys[index].breakdown;
}

MStatus MFnAnimCurve::setIsBreakdown(unsigned int index, bool on, MAnimCurveChange* change) {
    KEY_EDIT
    auto d = std::make_shared<KeyDeltaRec>(MFn::kKeyframeDeltaBreakdown);
    d->index = index;
    d->wasBreakdown = c->keys[index].breakdown;
    d->isBreakdown = on;
    e.was(index);
    c->keys[index].breakdown = on;
    e.is(index);
    e.done({d});
    return MStatus::kSuccess;
}

bool MFnAnimCurve::isWeighted(MStatus* st) const {
    CURVE_OR(false)
    return c->weighted;
}

// No key is recorded; done sees the new flag against the one noted at the start and records it as
// a settings change.
MStatus MFnAnimCurve::setIsWeighted(bool on, MAnimCurveChange* change) {
    CURVE_EDIT
    c->weighted = on;
    e.done({});
    return MStatus::kSuccess;
}

// Compares the key values exactly with the first one. A curve with no key or a single key counts
// as static, and so does a missing curve, with a failure status.
bool MFnAnimCurve::isStatic(MStatus* st) const {
    CURVE_OR(true)
    for (auto& k : c->keys)
        if (k.value != c->keys.front().value) return false;
    return true;
}

MFnAnimCurve::InfinityType MFnAnimCurve::preInfinityType(MStatus* st) const {
    CURVE_OR(kConstant)
    return (InfinityType)c->preInfinity;
}

MFnAnimCurve::InfinityType MFnAnimCurve::postInfinityType(MStatus* st) const {
    CURVE_OR(kConstant)
    return (InfinityType)c->postInfinity;
}

MStatus MFnAnimCurve::setPreInfinityType(InfinityType t, MAnimCurveChange* change) {
    CURVE_EDIT
    c->preInfinity = t;
    e.done({});
    return MStatus::kSuccess;
}

MStatus MFnAnimCurve::setPostInfinityType(InfinityType t, MAnimCurveChange* change) {
    CURVE_EDIT
    c->postInfinity = t;
    e.done({});
    return MStatus::kSuccess;
}

// ------------------------------------------------------------------ change records

namespace reze {

// Brings one curve to the after state (redo) or the before state (undo) of a recorded change. Keys
// are sought by time, since indices shift as keys come and go. Deltas are queued here and flushed
// by the caller. A curve that no longer exists is passed over.
void applyCurveChange(const CurveChange& change, bool redo) {
    AnimCurveNode* c = animCurveOf(change.curve);
    if (!c) return;
    auto delta = [&change](int type, const AnimKey& k) {
        auto d = std::make_shared<KeyDeltaRec>(MFn::kKeyframeDeltaAddRemove);
        d->deltaType = type;
        d->curTime = k.time;
        d->curValue = k.value;
        d->curve = change.curve;
        return d;
    };
    // A key already gone (a listener refused it) is not reported gone again.
    auto take = [c](const AnimKey& k) {
        const int at = c->find(k.time);
        if (at >= 0) c->keys.erase(c->keys.begin() + at);
        return at >= 0;
    };
    // Writes the whole key, tangents and breakdown flag included, over the one at that time, or
    // inserts it in order.
    auto put = [c](const AnimKey& k) {
        const int at = c->find(k.time);
        if (at >= 0) c->keys[at] = k;
        else c->keys.insert(c->keys.begin() + c->insertionIndex(k.time), k);
    };
    const size_t n = change.keys.size();
    for (size_t i = 0; i < n; ++i) {
        // Undo walks the records backwards, since a later one may build on an earlier one: three
        // records are redone as 0, 1, 2 and undone as 2, 1, 0.
        const KeyChange& kc = change.keys[redo ? i : n - 1 - i];
        // The side the curve holds now goes, the other side comes.
        const bool goes = redo ? kc.before : kc.after, comes = redo ? kc.after : kc.before;
        const AnimKey& from = redo ? kc.was : kc.is;
        const AnimKey& to = redo ? kc.is : kc.was;
        // A key that keeps its time is overwritten in place and reported as replaced, and just
        // when the value differs; a restored tangent or breakdown flag is silent.
        if (goes && comes && from.time == to.time) {
            put(to);
            if (from.value != to.value) {
                auto d = delta(2, to);
                d->replacedValue = from.value;
                Anim::get().queue(d);
            }
            continue;
        }
        // A moved key is handled as one removal and one addition. Undoing a move from 1 to 1.5
        // takes the key at 1.5, puts it at 1 and queues a delta for both.
        if (goes && take(from)) Anim::get().queue(delta(1, from));
        if (comes) {
            put(to);
            Anim::get().queue(delta(0, to));
        }
    }
    if (change.settings) {
        c->preInfinity = redo ? change.preAfter : change.preBefore;
        c->postInfinity = redo ? change.postAfter : change.postBefore;
        c->weighted = redo ? change.weightedAfter : change.weightedBefore;
    }
    c->store();
}

}  // namespace reze

MAnimCurveChange::MAnimCurveChange() = default;
MAnimCurveChange::~MAnimCurveChange() = default;

// Joins an edit to the latest entry when that is for the same curve. Edits of A, B and A again
// make three entries, which keeps the order in which undo has to run.
CurveChange& MAnimCurveChange::last(const MObject& curve) {
    if (edits_.empty() || !(edits_.back()->curve == curve)) {
        edits_.push_back(std::make_unique<CurveChange>());
        edits_.back()->curve = curve;
    }
    return *edits_.back();
}

void MAnimCurveChange::record(const MObject& curve, const KeyChange& key) { last(curve).keys.push_back(key); }

void MAnimCurveChange::recordSettings(const MObject& curve, const CurveChange& settings) {
    CurveChange& c = last(curve);
    // The before side is taken from the first edit alone, while the after side below follows the
    // latest. Infinity type 0 set to 1 and then to 3 is kept as 0 before and 3 after.
    if (!c.settings) {
        c.settings = true;
        c.preBefore = settings.preBefore;
        c.postBefore = settings.postBefore;
        c.weightedBefore = settings.weightedBefore;
    }
    c.preAfter = settings.preAfter;
    c.postAfter = settings.postAfter;
    c.weightedAfter = settings.weightedAfter;
}

namespace {

// Tighter than the microsecond of AnimCurveNode::find, as recorded times are compared here and not
// the keys on the curve.
bool sameTime(double a, double b) { return std::fabs(a - b) < 1e-9; }

}  // namespace

// Searches from the oldest record, so it gives the value from before the whole change: a key
// edited from 5 to 7 to 9 answers 5. A key the change itself added had no earlier value and gives
// false.
bool MAnimCurveChange::valueBefore(const MObject& curve, double seconds, double& value) const {
    for (const auto& e : edits_) {
        if (!(e->curve == curve)) continue;
        for (const KeyChange& k : e->keys)
            if (k.after && sameTime(k.is.time, seconds)) {
                if (!k.before) return false;
                value = k.was.value;
                return true;
            }
    }
    return false;
}

// Searches from the newest record and rewrites its after value, so that a redo puts this value on
// the key. The curve itself is not touched, and without a matching record nothing happens.
void MAnimCurveChange::settleValue(const MObject& curve, double seconds, double value) {
    for (auto e = edits_.rbegin(); e != edits_.rend(); ++e) {
        if (!((*e)->curve == curve)) continue;
        for (auto k = (*e)->keys.rbegin(); k != (*e)->keys.rend(); ++k)
            if (k->after && sameTime(k->is.time, seconds)) {
                k->is.value = value;
                return;
            }
    }
}

// The entries go back newest first, and the callbacks are flushed once at the end, when all the
// curves are restored.
MStatus MAnimCurveChange::undoIt() {
    for (auto it = edits_.rbegin(); it != edits_.rend(); ++it) applyCurveChange(**it, false);
    Anim::get().flush();
    return MStatus::kSuccess;
}

MStatus MAnimCurveChange::redoIt() {
    for (auto& e : edits_) applyCurveChange(*e, true);
    Anim::get().flush();
    return MStatus::kSuccess;
}
