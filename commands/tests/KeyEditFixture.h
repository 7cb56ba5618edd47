#pragma once
// A sculpt node of the linked library bound to a cube, with the key-edit services installed as
// plug-in load installs them, and key deltas made as the host makes them after a curve edit.
#include <cstdint>
#include <cstring>
#include <memory>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnKeyframeDelta.h>
#include "anim/Anim.h"
#include "commands/KeyEditCallbacks.h"
#include "nodes/common/MorvekGroupControl.h"
#include "nodes/common/MorvekMorphControl2.h"
#include "core/morph/KControlCollection.h"
#include "nodes/common/MorvekNodeServices.h"
#include "nodes/sculpt/tests/BoundNodeFixture.h"

namespace keyedittest {

using reze::KeyDeltaRec;

// A key moved, with the value it has (a value change is a move to the same time).
inline MObject move(double fromSeconds, double toSeconds, double value) {
    auto d = std::make_shared<KeyDeltaRec>(MFn::kKeyframeDeltaMove);
    d->prevTime = fromSeconds;
    d->curTime = toSeconds;
    d->prevValue = d->curValue = value;
    return MObject(d);
}
inline MObject added(double seconds, double value) {
    auto d = std::make_shared<KeyDeltaRec>(MFn::kKeyframeDeltaAddRemove);
    d->deltaType = MFnKeyframeDeltaAddRemove::kAdded;
    d->curTime = seconds;
    d->curValue = value;
    return MObject(d);
}
inline MObject removed(double seconds) {
    auto d = std::make_shared<KeyDeltaRec>(MFn::kKeyframeDeltaAddRemove);
    d->deltaType = MFnKeyframeDeltaAddRemove::kRemoved;
    d->curTime = seconds;
    return MObject(d);
}
inline MObject block(bool add, double start, double end, std::vector<double> times = {},
                     std::vector<double> values = {}) {
    auto d = std::make_shared<KeyDeltaRec>(MFn::kKeyframeDeltaBlockAddRemove);
    d->deltaType = add ? MFnKeyframeDeltaAddRemove::kAdded : MFnKeyframeDeltaAddRemove::kRemoved;
    d->start = start;
    d->end = end;
    d->times = times;
    d->values = values;
    return MObject(d);
}
inline MObject scaled() { return MObject(std::make_shared<KeyDeltaRec>(MFn::kKeyframeDeltaScale)); }

// The curve value that carries the pad point (x, y).
inline double packed(float x, float y) {
    std::uint32_t low, high;
    std::memcpy(&low, &x, 4);
    std::memcpy(&high, &y, 4);
    const std::uint64_t bits = (static_cast<std::uint64_t>(high) << 32) | low;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

struct KeyEdits : sculpttest::BoundNode {
    void SetUp() override {
        BoundNode::SetUp();
        saved = MorvekNodeServiceSlots();
        InstallKeyEditCallbackServices();
        run("global proc MorvekUpdateGrpButtons() {}");
    }
    void TearDown() override { MorvekNodeServiceSlots() = saved; }

    // A new track of the node's collection, of the type given.
    MorvekMorphControl2& track(int type) {
        DorvantaSDK::KControlCollection* tracks = n->getControlCollection();
        auto* t = dynamic_cast<MorvekMorphControl2*>(tracks->CreateControl());
        EXPECT_NE(t, nullptr);
        t->SetType(type);
        tracks->AddControl(t);
        return *t;
    }
    template <class Track>
    static std::vector<int> ticks(Track& t) {
        std::vector<int> out;
        for (DorvantaSDK::KMorphKey* k = t.GetFirst(); k; k = k->next) out.push_back(k->GetTime());
        return out;
    }
    template <class Track>
    static std::vector<int> values(Track& t) {
        std::vector<int> out;
        for (DorvantaSDK::KMorphKey* k = t.GetFirst(); k; k = k->next) out.push_back(k->GetValue());
        return out;
    }
    // Hands the edits to the track's callback, as the host does after an edit.
    void edit(MorvekMorphControl2& t, std::initializer_list<MObject> keys) {
        MObjectArray a;
        for (const MObject& k : keys) a.append(k);
        MObject curve;
        MorvekMorphControl2::onKeyframeEdited(curve, a, &t);
    }
    void edit(MorvekGroupControl& g, std::initializer_list<MObject> keys) {
        MObjectArray a;
        for (const MObject& k : keys) a.append(k);
        MObject curve;
        MorvekGroupControl::onKeyframeEdited(curve, a, &g);
    }

    MorvekNodeServices saved{};
};

}  // namespace keyedittest
