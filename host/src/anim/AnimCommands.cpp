// The time node, the anim curve node types and the MEL commands currentTime, setKeyframe,
// keyframe, cutKey, copyKey and pasteKey.
#include <cmath>
#include <memory>
#include <reze/MAnimControl.h>
#include <reze/MAnimCurveChange.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnUnitAttribute.h>
#include <reze/MPlugArray.h>
#include <reze/MDGModifier.h>
#include "anim/Anim.h"
#include "anim/AnimCommands.h"
#include "core/Host.h"
#include "dg/Graph.h"
#include "mel/Mel.h"
#include "nodes/MelArgs.h"

namespace reze {

namespace {

class TimeNode : public MPxNode {
public:
    static void* creator() { return new TimeNode; }
    static MStatus initialize() {
        MFnUnitAttribute u;
        // Stored: a scene opens at the time it was saved at.
        outTime = u.create("outTime", "o", MFnUnitAttribute::kTime, 0.0);
        return addAttribute(outTime);
    }
    static MObject outTime;
};
MObject TimeNode::outTime;

// "10" or "1:5" in the UI unit; an open side (":5") reaches to the end.
bool timeRange(const std::string& s, double& a, double& b) {
    size_t colon = s.find(':');
    char* end = nullptr;
    if (colon == std::string::npos) {
        a = b = std::strtod(s.c_str(), &end);
        return end && *end == 0 && !s.empty();
    }
    std::string l = s.substr(0, colon), r = s.substr(colon + 1);
    a = l.empty() ? -HUGE_VAL : std::strtod(l.c_str(), &end);
    if (!l.empty() && (!end || *end)) return false;
    b = r.empty() ? HUGE_VAL : std::strtod(r.c_str(), &end);
    if (!r.empty() && (!end || *end)) return false;
    return a <= b;
}

double uiToSeconds(double v) { return MTime(v, MTime::uiUnit()).as(MTime::kSeconds); }
double secondsToUi(double s) { return MTime(s, MTime::kSeconds).as(MTime::uiUnit()); }

// The plugs a key command works on: "node.attr" words, or nodes with -attribute names. With
// 'curves', a word that names an anim curve node stands for that curve itself.
bool targetPlugs(Mel& m, const char* cmd, const MelArgs& a, std::vector<MPlug>& out,
                 std::vector<MObject>* curves = nullptr) {
    std::vector<std::string> names = a.positionalOrSelected(m.host());
    std::vector<std::string> attrs;
    for (auto& v : a.values("attribute")) attrs.push_back(v.asString());
    for (auto& n : names) {
        if (n.find('.') != std::string::npos) {
            PlugRef r;
            if (!m.host().graph().parsePlug(n, r)) {
                m.fail(std::string(cmd) + ": No object matches name: " + n);
                return false;
            }
            out.push_back(Graph::toPlug(r));
            continue;
        }
        auto rec = m.host().graph().findNode(n);
        if (!rec) {
            m.fail(std::string(cmd) + ": No object matches name: " + n);
            return false;
        }
        if (curves && attrs.empty() && rec->type->isA(m.host().graph().nodeType("animCurve"))) {
            curves->push_back(MObject(rec));
            continue;
        }
        for (auto& at : attrs) {
            MPlug p = MFnDependencyNode(MObject(rec)).findPlug(MString(at));
            if (p.isNull()) {
                m.fail(std::string(cmd) + ": No attribute " + at + " on " + n);
                return false;
            }
            out.push_back(p);
        }
    }
    if (out.empty() && (!curves || curves->empty())) {
        m.fail(std::string(cmd) + ": No objects to key.");
        return false;
    }
    return true;
}

// The curves of the plugs (those that have one) and the curves named themselves.
std::vector<MObject> curvesOf(const std::vector<MPlug>& plugs, const std::vector<MObject>& named) {
    std::vector<MObject> out;
    for (const MPlug& p : plugs) {
        MFnAnimCurve fn(p);
        if (!fn.object().isNull()) out.push_back(fn.object());
    }
    out.insert(out.end(), named.begin(), named.end());
    return out;
}

bool angular(MFnAnimCurve& fn) { return fn.animCurveType() == MFnAnimCurve::kAnimCurveTA; }

// Undo of a key command restores the curves as they were.
void recordChange(Host& h, const char* cmd, std::shared_ptr<MAnimCurveChange> ch) {
    recordEdit(h, cmd, [ch] { return ch->redoIt(); }, [ch] { return ch->undoIt(); });
}

const std::initializer_list<MelArgs::Flag> kKeyFlags = {
    {"t", "time", 1}, {"at", "attribute", 1}, {"v", "value", 1}, {"q", "query", 0}, {"e", "edit", 0},
    {"tc", "timeChange", 1}, {"vc", "valueChange", 1}, {"r", "relative", 0}, {"a", "absolute", 0},
    {"kc", "keyframeCount", 0}, {"index", "index", 1}, {"bd", "breakdown", 1}, {"itt", "inTangentType", 1},
    {"ott", "outTangentType", 1}, {"cl", "clear", 0}, {"o", "option", 1}};

MFnAnimCurve::TangentType tangentNamed(const std::string& s) {
    static const char* names[] = {"global", "fixed", "linear", "flat", "smooth", "step",
                                  "slow", "fast", "clamped", "plateau", "stepnext", "auto"};
    for (int i = 0; i < 12; ++i)
        if (s == names[i]) return (MFnAnimCurve::TangentType)i;
    return MFnAnimCurve::kTangentGlobal;
}

// Whether the plug is there: an array element goes when its curve is taken off it (the delete
// disconnect behaviour), and a write would make it again.
bool plugExists(const MPlug& p) {
    if (!p.isElement()) return true;
    MPlug array = p.array();
    for (unsigned int i = 0; i < array.numElements(); ++i)
        if (array.elementByPhysicalIndex(i).logicalIndex() == p.logicalIndex()) return true;
    return false;
}

// What a key command changes, undone and redone as one: the keys (in `change`) and the curves it
// made for plugs that had none (in `made`; their undo gives each plug its value back). The keys
// it set are remembered, so that a key a key-edit listener refused (took away, or gave back the
// value it held before) fails the command; a key the listener gave a value of its own is kept
// with that value.
struct KeyEdit {
    std::shared_ptr<MAnimCurveChange> change = std::make_shared<MAnimCurveChange>();
    std::shared_ptr<MDGModifier> made = std::make_shared<MDGModifier>();
    std::vector<std::pair<MPlug, double>> valuesBefore;
    struct Set {
        MObject curve;
        std::string plug;
        double seconds, value;
    };
    std::vector<Set> set;

    // The plug's curve in `fn`, made and connected when the plug has none; false when a
    // connection drives the plug, so that no curve can key it.
    bool curveFor(MPlug& p, MFnAnimCurve& fn) {
        if (!fn.object().isNull()) return true;
        const double before = p.asDouble();
        MStatus st;
        fn.create(p, made.get(), &st);
        if (!st) return false;
        made->doIt();   // the creation is done already: this marks it done for undo
        valuesBefore.push_back({p, before});
        return bool(st);
    }
    void keySet(const MFnAnimCurve& fn, const MPlug& p, const MTime& t, double value) {
        set.push_back({fn.object(), p.name().str(), t.as(MTime::kSeconds), value});
    }
    // The first key set that a listener refused, as "frame F on P".
    bool refused(std::string& which) {
        for (const Set& s : set) {
            MFnAnimCurve fn;
            unsigned int i = 0;
            if (fn.setObject(s.curve) && fn.find(MTime(s.seconds, MTime::kSeconds), i)) {
                const double now = fn.value(i);
                if (now == s.value) continue;
                double before = 0.0;
                if (!change->valueBefore(s.curve, s.seconds, before) || now != before) {
                    change->settleValue(s.curve, s.seconds, now);
                    continue;
                }
            }
            which = "frame " + MString::formatNumber(secondsToUi(s.seconds)) + " on " + s.plug;
            return true;
        }
        return false;
    }
    MStatus undo() {
        change->undoIt();
        made->undoIt();
        for (auto& [p, value] : valuesBefore)
            if (plugExists(p)) p.setValue(value);
        return MStatus::kSuccess;
    }
    MStatus redo() {
        made->doIt();
        return change->redoIt();
    }
    // Recorded for undo; or, when a key was refused or could not be set, taken back whole and
    // the command failed with `why`.
    MStatus finish(Mel& m, const char* cmd, const std::string& failure) {
        std::string which;
        const std::string why = !failure.empty() ? failure
                                : refused(which) ? std::string(cmd) + ": The key at " + which + " was refused."
                                                 : std::string();
        if (!why.empty()) {
            undo();
            return m.fail(why);
        }
        auto edit = std::make_shared<KeyEdit>(*this);
        recordEdit(m.host(), cmd, [edit] { return edit->redo(); }, [edit] { return edit->undo(); });
        return MStatus::kSuccess;
    }
};

MStatus setKeyframeCmd(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "setKeyframe", w, kKeyFlags)) return MStatus::kFailure;
    std::vector<MPlug> plugs;
    if (!targetPlugs(m, "setKeyframe", a, plugs)) return MStatus::kFailure;
    std::vector<double> times;
    for (auto& v : a.values("time")) {
        double t0, t1;
        if (!timeRange(v.asString(), t0, t1) || t0 != t1) return m.fail("setKeyframe: Invalid time " + v.asString());
        times.push_back(t0);
    }
    if (times.empty()) times.push_back(MAnimControl::currentTime().as(MTime::uiUnit()));
    KeyEdit edit;
    long long n = 0;
    std::string failure;
    for (MPlug& p : plugs) {
        MFnAnimCurve fn(p);
        if (!edit.curveFor(p, fn)) {
            failure = "setKeyframe: Cannot key " + p.name().str() + ": it is driven by a connection.";
            break;
        }
        // A value given in MEL is in the UI unit (degrees for a rotation); the plug's own is stored.
        double value = a.has("value") ? (angular(fn) ? m.angleFromUi(a.num("value")) : a.num("value")) : p.asDouble();
        MFnAnimCurve::TangentType it = tangentNamed(a.str("inTangentType")), ot = tangentNamed(a.str("outTangentType"));
        for (double t : times) {
            MStatus st;
            const MTime at(t, MTime::uiUnit());
            unsigned idx = fn.addKey(at, value, it, ot, edit.change.get(), &st);
            if (!st) {
                failure = "setKeyframe: The key on " + p.name().str() + " must have a finite time and value.";
                break;
            }
            if (a.has("breakdown") && a.values("breakdown")[0].truth()) fn.setIsBreakdown(idx, true, edit.change.get());
            edit.keySet(fn, p, at, value);
            ++n;
        }
        if (!failure.empty()) break;
    }
    MStatus done = edit.finish(m, "setKeyframe", failure);
    if (done) r = MelValue::ofInt(n);
    return done;
}

// In query mode -timeChange and -valueChange name what to answer and take no value.
const std::initializer_list<MelArgs::Flag> kKeyQueryFlags = {
    {"t", "time", 1}, {"at", "attribute", 1}, {"q", "query", 0}, {"tc", "timeChange", 0}, {"vc", "valueChange", 0},
    {"kc", "keyframeCount", 0}, {"index", "index", 1}};

MStatus keyframeCmd(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    bool query = false;
    for (auto& v : w) query = query || (v.type == MelValue::kString && (v.s == "-q" || v.s == "-query"));
    if (!a.read(m, "keyframe", w, query ? kKeyQueryFlags : kKeyFlags)) return MStatus::kFailure;
    std::vector<MPlug> plugs;
    std::vector<MObject> named;
    if (!targetPlugs(m, "keyframe", a, plugs, &named)) return MStatus::kFailure;
    std::vector<MObject> curves = curvesOf(plugs, named);
    double t0 = -HUGE_VAL, t1 = HUGE_VAL;
    if (a.has("time") && !timeRange(a.str("time"), t0, t1)) return m.fail("keyframe: Invalid time " + a.str("time"));
    long long onlyIndex = a.has("index") ? (long long)a.num("index") : -1;
    auto selected = [&](MFnAnimCurve& fn, unsigned i) {
        if (onlyIndex >= 0) return (long long)i == onlyIndex;
        double t = fn.time(i).as(MTime::uiUnit());
        return t >= t0 - 1e-9 && t <= t1 + 1e-9;
    };
    if (a.has("query")) {
        MelValue out;
        out.type = a.has("keyframeCount") ? MelValue::kInt : MelValue::kFloatArray;
        long long count = 0;
        for (MObject& c : curves) {
            MFnAnimCurve fn(c);
            for (unsigned i = 0; i < fn.numKeys(); ++i) {
                if (!selected(fn, i)) continue;
                ++count;
                if (a.has("valueChange")) out.fa.push_back(angular(fn) ? m.angleToUi(fn.value(i)) : fn.value(i));
                else out.fa.push_back(fn.time(i).as(MTime::uiUnit()));
            }
        }
        if (out.type == MelValue::kInt) out.i = count;
        r = out;
        return MStatus::kSuccess;
    }
    if (!a.has("edit")) return m.fail("keyframe: Use -query or -edit.");
    KeyEdit edit;
    MAnimCurveChange* ch = edit.change.get();
    long long n = 0;
    std::string failure;
    for (MObject& c : curves) {
        MFnAnimCurve fn(c);
        // A refused key is told by the plug the curve drives (the curve's output when none).
        MPlug output = fn.findPlug("output");
        MPlugArray driven;
        if (output.connectedTo(driven, false, true) && driven.length()) output = driven[0];
        // Collect first: moving keys renumbers them.
        std::vector<double> when;
        for (unsigned i = 0; i < fn.numKeys(); ++i)
            if (selected(fn, i)) when.push_back(fn.time(i).as(MTime::kSeconds));
        for (double s : when) {
            unsigned i;
            if (!fn.find(MTime(s, MTime::kSeconds), i)) continue;
            double value = fn.value(i);
            MTime when = fn.time(i);
            if (a.has("valueChange")) {
                double v = angular(fn) ? m.angleFromUi(a.num("valueChange")) : a.num("valueChange");
                value = a.has("relative") ? fn.value(i) + v : v;
                if (!fn.setValue(i, value, ch)) {
                    failure = "keyframe: A key's value must be a finite number.";
                    break;
                }
            }
            if (a.has("timeChange")) {
                double t = a.num("timeChange");
                double nt = a.has("relative") ? secondsToUi(s) + t : t;
                when = MTime(nt, MTime::uiUnit());
                MStatus st = fn.setTime(i, when, ch);
                if (!st) {
                    failure = "keyframe: A key already exists at time " + MString::formatNumber(nt);
                    break;
                }
            }
            edit.keySet(fn, output, when, value);
            ++n;
        }
        if (!failure.empty()) break;
    }
    MStatus done = edit.finish(m, "keyframe", failure);
    if (done) r = MelValue::ofInt(n);
    return done;
}

MStatus cutKeyCmd(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "cutKey", w, kKeyFlags)) return MStatus::kFailure;
    std::vector<MPlug> plugs;
    if (!targetPlugs(m, "cutKey", a, plugs)) return MStatus::kFailure;
    double t0 = -HUGE_VAL, t1 = HUGE_VAL;
    if (a.has("time") && !timeRange(a.str("time"), t0, t1)) return m.fail("cutKey: Invalid time " + a.str("time"));
    long long n = 0;
    auto ch = std::make_shared<MAnimCurveChange>();
    for (MPlug& p : plugs) {
        MFnAnimCurve fn(p);
        AnimCurveNode* c = animCurveOf(fn.object());
        if (!c) continue;
        // Each key the range takes away is reported as one removed key, as deleting it by hand
        // would be: a listener finds it by its time, whether the range ends on it or not. The undo
        // keeps the keys cut, the last first.
        std::vector<AnimKey> kept;
        std::vector<std::shared_ptr<KeyDeltaRec>> cut;
        for (auto& k : c->keys) {
            double t = secondsToUi(k.time);
            if (t >= t0 - 1e-9 && t <= t1 + 1e-9) {
                auto d = std::make_shared<KeyDeltaRec>(MFn::kKeyframeDeltaAddRemove);
                d->deltaType = 1;
                d->index = (unsigned)kept.size();   // its index when it goes, the earlier ones gone
                d->curTime = k.time;
                d->curValue = k.value;
                d->curve = fn.object();
                cut.push_back(d);
            } else {
                kept.push_back(k);
            }
        }
        if (cut.empty()) continue;
        n += (long long)cut.size();
        for (size_t i = cut.size(); i-- > 0;) {
            KeyChange k;
            k.before = true;
            k.was = c->keys[(size_t)c->find(cut[i]->curTime)];
            ch->record(fn.object(), k);
        }
        c->keys.swap(kept);
        c->store();
        for (auto& d : cut) Anim::get().queue(d);
    }
    Anim::get().flush();
    recordChange(m.host(), "cutKey", ch);
    r = MelValue::ofInt(n);
    return MStatus::kSuccess;
}

// The keys copyKey took, their times in seconds from the first: one clipboard per session.
std::vector<AnimKey>& keyClipboard() {
    static std::vector<AnimKey> keys;
    static uint64_t owner = 0;
    Host* h = Host::current();
    const uint64_t session = h ? h->serial() : 0;
    if (owner != session) {
        keys.clear();
        owner = session;
    }
    return keys;
}

const std::initializer_list<MelArgs::Flag> kCopyPasteFlags = {{"t", "time", 1}, {"at", "attribute", 1},
                                                              {"o", "option", 1}};

MStatus copyKeyCmd(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "copyKey", w, kCopyPasteFlags)) return MStatus::kFailure;
    std::vector<MPlug> plugs;
    if (!targetPlugs(m, "copyKey", a, plugs)) return MStatus::kFailure;
    if (plugs.size() != 1) return m.fail("copyKey: One curve at a time is copied.");
    double t0 = -HUGE_VAL, t1 = HUGE_VAL;
    if (a.has("time") && !timeRange(a.str("time"), t0, t1)) return m.fail("copyKey: Invalid time " + a.str("time"));
    AnimCurveNode* c = animCurveOf(MFnAnimCurve(plugs[0]).object());
    std::vector<AnimKey> taken;
    for (const AnimKey& k : c ? c->keys : std::vector<AnimKey>()) {
        const double t = secondsToUi(k.time);
        if (t >= t0 - 1e-9 && t <= t1 + 1e-9) taken.push_back(k);
    }
    if (taken.empty()) return m.fail("copyKey: No keys to copy.");
    for (size_t i = taken.size(); i-- > 0;) taken[i].time -= taken[0].time;
    keyClipboard() = taken;
    r = MelValue::ofInt((long long)taken.size());
    return MStatus::kSuccess;
}

// Pastes the copied keys with the first at the time given (the current time without one), each
// key taking the place of one at its time: the "merge" option, the only one this host has.
MStatus pasteKeyCmd(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "pasteKey", w, kCopyPasteFlags)) return MStatus::kFailure;
    if (a.has("option") && a.str("option") != "merge") return m.fail("pasteKey: Only -option merge is supported.");
    std::vector<MPlug> plugs;
    if (!targetPlugs(m, "pasteKey", a, plugs)) return MStatus::kFailure;
    if (keyClipboard().empty()) return m.fail("pasteKey: Nothing was copied.");
    double at = MAnimControl::currentTime().as(MTime::uiUnit()), end = at;
    if (a.has("time") && (!timeRange(a.str("time"), at, end) || at != end || !std::isfinite(at)))
        return m.fail("pasteKey: Invalid time " + a.str("time"));
    KeyEdit edit;
    long long n = 0;
    std::string failure;
    for (MPlug& p : plugs) {
        MFnAnimCurve fn(p);
        if (!edit.curveFor(p, fn)) {
            failure = "pasteKey: Cannot key " + p.name().str() + ": it is driven by a connection.";
            break;
        }
        for (const AnimKey& k : keyClipboard()) {
            const MTime when(uiToSeconds(at) + k.time, MTime::kSeconds);
            fn.addKey(when, k.value, (MFnAnimCurve::TangentType)k.inType, (MFnAnimCurve::TangentType)k.outType,
                      edit.change.get());
            edit.keySet(fn, p, when, k.value);
            ++n;
        }
    }
    MStatus done = edit.finish(m, "pasteKey", failure);
    if (done) r = MelValue::ofInt(n);
    return done;
}

MStatus currentTimeCmd(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "currentTime", w, {{"q", "query", 0}, {"e", "edit", 0}, {"u", "update", 1}}))
        return MStatus::kFailure;
    if (!a.has("query")) {
        if (a.positional.size() != 1) return m.fail("currentTime: One time value is expected.");
        const double value = a.positional[0].asFloat();
        if (!std::isfinite(value)) return m.fail("currentTime: the time must be a finite number");
        MStatus st = MAnimControl::setCurrentTime(MTime(value, MTime::uiUnit()));
        if (!st) return m.fail("currentTime: could not set the time");
    }
    r = MelValue::ofFloat(MAnimControl::currentTime().as(MTime::uiUnit()));
    return MStatus::kSuccess;
}

}  // namespace

void registerAnimation(Graph& g, Mel& mel) {
    g.registerNodeType("time", 0, TimeNode::creator, TimeNode::initialize, MPxNode::kDependNode, MFn::kTime, "node",
                       nullptr);
    g.registerNodeType("animCurve", 0, nullptr, AnimCurveNode::initialize, MPxNode::kDependNode, MFn::kAnimCurve, "node",
                       nullptr);
    const std::pair<const char*, MFn::Type> kinds[] = {{"animCurveTL", MFn::kAnimCurveTimeToDistance},
                                                       {"animCurveTA", MFn::kAnimCurveTimeToAngular},
                                                       {"animCurveTU", MFn::kAnimCurveTimeToUnitless},
                                                       {"animCurveTT", MFn::kAnimCurveTimeToTime}};
    for (auto& k : kinds)
        g.registerNodeType(k.first, 0, AnimCurveNode::creator, nullptr, MPxNode::kDependNode, k.second, "animCurve",
                           nullptr);
    mel.addBuiltin("currentTime", currentTimeCmd);
    mel.addBuiltin("setKeyframe", setKeyframeCmd);
    mel.addBuiltin("keyframe", keyframeCmd);
    mel.addBuiltin("cutKey", cutKeyCmd);
    mel.addBuiltin("copyKey", copyKeyCmd);
    mel.addBuiltin("pasteKey", pasteKeyCmd);
    registerAutoKey(mel);
}

}  // namespace reze
