// Key-edit callbacks, the key delta function sets and the session's animation state.
#include <reze/MAnimMessage.h>
#include <reze/MDoubleArray.h>
#include <reze/MFnKeyframeDelta.h>
#include <reze/MTimeArray.h>

#include "anim/Anim.h"
#include "core/Host.h"
#include "core/Messages.h"

namespace reze {

namespace {
// The serial ties the state to one session, so that playback range, callbacks and queued deltas of
// a former session are not taken up by the next one.
struct AnimSlot {
    uint64_t owner = 0;   // the serial of the session the state is of
    std::unique_ptr<Anim> anim;
};
AnimSlot g_anim;
}  // namespace

// The state is built on first use and replaced as soon as the current host's serial differs from
// the stored owner. With no host the serial counts as 0. The replacement destroys the old object,
// so a reference got from here must not be kept across a change of session.
Anim& Anim::get() {
    Host* h = Host::current();
    const uint64_t session = h ? h->serial() : 0;
    if (!g_anim.anim || g_anim.owner != session) {
        g_anim.anim = std::make_unique<Anim>();
        g_anim.owner = session;
    }
    return *g_anim.anim;
}

// The registry entry carries the id and the client data, while the function pointers stay in
// callbacks_; flush joins the two by id. Without a host there is no registry, and the 0 returned
// is what the callers turn into a failure status.
MCallbackId Anim::addCallback(Callback c) {
    Host* h = Host::current();
    if (!h) return 0;
    // The id comes from the host's registry, so MMessage::removeCallback removes it there.
    Messages::Callback reg;
    reg.kind = Messages::Callback::kEvent;
    reg.name = "<animKeyframeEdited>";
    reg.clientData = c.clientData;
    c.id = h->messages().add(reg);
    callbacks_.push_back(c);
    return c.id;
}

// Hands the queued deltas to the callbacks in one batch. A callback may itself edit keys, and that
// edit ends in flush again: flushing_ makes the inner call return at once and leaves its deltas in
// pending_ for the next round.
void Anim::flush() {
    if (flushing_ || pending_.empty()) return;
    flushing_ = true;
    Host* h = Host::current();
    // The queue is emptied before the first callback runs, so deltas queued during delivery do not
    // mix with the batch being walked.
    std::vector<std::shared_ptr<KeyDeltaRec>> batch;
    batch.swap(pending_);
    // Callbacks removed through MMessage are dropped here.
    std::vector<Callback> live;
    // The host's registry decides which callbacks still exist; with no host none do, and the list
    // ends empty.
    for (auto& c : callbacks_)
        if (h && h->messages().has(c.id)) live.push_back(c);
    callbacks_ = live;
    // The loop walks the copy, since a callback that registers another one changes callbacks_.
    // With deltas for curves A, A and B, a callback bound to A gets two objects and one bound to
    // no node gets three.
    for (auto& c : live) {
        MObjectArray keys;
        for (auto& d : batch)
            if (c.node.isNull() || d->curve == c.node) keys.append(MObject(d));
        if (!keys.length()) continue;
        if (c.fn) c.fn(keys, c.clientData);
        if (c.nodeFn) {
            MObject n = c.node;
            c.nodeFn(n, keys, c.clientData);
        }
    }
    flushing_ = false;
    // Delivers what the callbacks queued meanwhile. flushing_ has to be cleared first, or this
    // call would return without doing anything.
    if (!pending_.empty()) flush();
}

}  // namespace reze

using namespace reze;

// Leaves the node null, which flush reads as a wish to hear of all curves.
MCallbackId MAnimMessage::addAnimKeyframeEditedCallback(MObjArray func, void* clientData, MStatus* st) {
    Anim::Callback c;
    c.fn = func;
    c.clientData = clientData;
    MCallbackId id = func ? Anim::get().addCallback(c) : 0;
    if (st) *st = id ? MStatus::kSuccess : MStatus::kFailure;
    return id;
}

MCallbackId MAnimMessage::addAnimKeyframeEditedCallback(const MObject& animNode, MNodeObjArray func, void* clientData,
                                                        MStatus* st) {
    // A missing function or a node that is no anim curve is refused as an invalid parameter,
    // before anything is registered.
    if (!func || !animNode.hasFn(MFn::kAnimCurve)) {
        if (st) *st = MStatus::kInvalidParameter;
        return 0;
    }
    Anim::Callback c;
    c.node = animNode;
    c.nodeFn = func;
    c.clientData = clientData;
    MCallbackId id = Anim::get().addCallback(c);
    if (st) *st = id ? MStatus::kSuccess : MStatus::kFailure;
    return id;
}

void MAnimMessage::flushAnimKeyframeEditedCallbacks() { Anim::get().flush(); }

// ------------------------------------------------------------------ delta function sets

namespace {
// The base kind accepts a record of any delta kind; a derived kind must match exactly, so a move
// delta answers keyIndex but fails for deltaType.
KeyDeltaRec* deltaOf(const MObject& o, MFn::Type kind, MStatus* st) {
    auto* d = dynamic_cast<KeyDeltaRec*>(o.rec());
    bool ok = d && (kind == MFn::kKeyframeDelta || d->kind == kind);
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kFailure;
    return ok ? d : nullptr;
}
MTime secs(double s) { return MTime(s, MTime::kSeconds); }
}  // namespace

// Forms the whole body of a query: it expects obj_ and st in scope, and evaluates expr after the
// record is known to exist.
#define DELTA(kind, ret, expr)                    \
    KeyDeltaRec* d = deltaOf(obj_, kind, st);     \
    if (!d) return ret;                           \
    return expr;

MFnKeyframeDelta::MFnKeyframeDelta(const MObject& o, MStatus* st) {
    MStatus s = setObject(o);
    if (st) *st = s;
}

// An object that does not fit detaches the function set, so that later queries do not answer about
// the delta held before.
MStatus MFnKeyframeDelta::setObject(const MObject& o) {
    auto* d = dynamic_cast<KeyDeltaRec*>(o.rec());
    if (!d || !o.hasFn(type())) {
        obj_ = MObject();
        return MStatus::kInvalidParameter;
    }
    obj_ = o;
    return MStatus::kSuccess;
}

MObject MFnKeyframeDelta::paramCurve(MStatus* st) const { DELTA(MFn::kKeyframeDelta, MObject(), d->curve) }
unsigned int MFnKeyframeDelta::keyIndex(MStatus* st) const { DELTA(MFn::kKeyframeDelta, 0u, d->index) }

// Differs from keyIndex when a move in time changes the key order: key 0 moved past key 1 has
// previous index 0 and index 1.
unsigned int MFnKeyframeDeltaMove::previousIndex(MStatus* st) const { DELTA(MFn::kKeyframeDeltaMove, 0u, d->prevIndex) }
double MFnKeyframeDeltaMove::previousValue(MStatus* st) const { DELTA(MFn::kKeyframeDeltaMove, 0.0, d->prevValue) }
double MFnKeyframeDeltaMove::currentValue(MStatus* st) const { DELTA(MFn::kKeyframeDeltaMove, 0.0, d->curValue) }
MTime MFnKeyframeDeltaMove::previousTime(MStatus* st) const { DELTA(MFn::kKeyframeDeltaMove, MTime(), secs(d->prevTime)) }
MTime MFnKeyframeDeltaMove::currentTime(MStatus* st) const { DELTA(MFn::kKeyframeDeltaMove, MTime(), secs(d->curTime)) }

MTime MFnKeyframeDeltaScale::startTime(MStatus* st) const { DELTA(MFn::kKeyframeDeltaScale, MTime(), secs(d->start)) }
MTime MFnKeyframeDeltaScale::endTime(MStatus* st) const { DELTA(MFn::kKeyframeDeltaScale, MTime(), secs(d->end)) }
MTime MFnKeyframeDeltaScale::currentStartTime(MStatus* st) const { DELTA(MFn::kKeyframeDeltaScale, MTime(), secs(d->curStart)) }
MTime MFnKeyframeDeltaScale::currentEndTime(MStatus* st) const { DELTA(MFn::kKeyframeDeltaScale, MTime(), secs(d->curEnd)) }

bool MFnKeyframeDeltaBreakdown::wasBreakdown(MStatus* st) const { DELTA(MFn::kKeyframeDeltaBreakdown, false, d->wasBreakdown) }
bool MFnKeyframeDeltaBreakdown::isBreakdown(MStatus* st) const { DELTA(MFn::kKeyframeDeltaBreakdown, false, d->isBreakdown) }

// The edits store 0 for added, 1 for removed and 2 for replaced. A failed query also answers
// kAdded, so the status has to be looked at to tell them apart.
MFnKeyframeDeltaAddRemove::DeltaType MFnKeyframeDeltaAddRemove::deltaType(MStatus* st) const {
    DELTA(MFn::kKeyframeDeltaAddRemove, kAdded, (DeltaType)d->deltaType)
}
double MFnKeyframeDeltaAddRemove::value(MStatus* st) const { DELTA(MFn::kKeyframeDeltaAddRemove, 0.0, d->curValue) }
MTime MFnKeyframeDeltaAddRemove::time(MStatus* st) const { DELTA(MFn::kKeyframeDeltaAddRemove, MTime(), secs(d->curTime)) }
// Filled in for a delta of type 2, where a key at the same time had its value overwritten.
double MFnKeyframeDeltaAddRemove::replacedValue(MStatus* st) const {
    DELTA(MFn::kKeyframeDeltaAddRemove, 0.0, d->replacedValue)
}

MFnKeyframeDeltaAddRemove::DeltaType MFnKeyframeDeltaBlockAddRemove::deltaType(MStatus* st) const {
    DELTA(MFn::kKeyframeDeltaBlockAddRemove, MFnKeyframeDeltaAddRemove::kAdded,
          (MFnKeyframeDeltaAddRemove::DeltaType)d->deltaType)
}
unsigned int MFnKeyframeDeltaBlockAddRemove::numKeys(MStatus* st) const {
    DELTA(MFn::kKeyframeDeltaBlockAddRemove, 0u, (unsigned int)d->times.size())
}
// The caller's array is cleared after the delta is found, so a failure leaves its contents as they
// were.
MStatus MFnKeyframeDeltaBlockAddRemove::getTimes(MTimeArray& times) const {
    KeyDeltaRec* d = deltaOf(obj_, MFn::kKeyframeDeltaBlockAddRemove, nullptr);
    if (!d) return MStatus::kFailure;
    times.clear();
    for (double t : d->times) times.append(secs(t));
    return MStatus::kSuccess;
}
MStatus MFnKeyframeDeltaBlockAddRemove::getValues(MDoubleArray& values) const {
    KeyDeltaRec* d = deltaOf(obj_, MFn::kKeyframeDeltaBlockAddRemove, nullptr);
    if (!d) return MStatus::kFailure;
    values.vec() = d->values;
    return MStatus::kSuccess;
}
// The smallest and largest time of the block, not the first and last entry: keys added at 3, 1 and
// 2 seconds give 1 here and 3 as the end.
MTime MFnKeyframeDeltaBlockAddRemove::startTime(MStatus* st) const { DELTA(MFn::kKeyframeDeltaBlockAddRemove, MTime(), secs(d->start)) }
MTime MFnKeyframeDeltaBlockAddRemove::endTime(MStatus* st) const { DELTA(MFn::kKeyframeDeltaBlockAddRemove, MTime(), secs(d->end)) }
