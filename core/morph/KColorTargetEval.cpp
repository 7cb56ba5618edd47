/*
 * Rebuilds a store's painted colours for one frame: a base target is copied in, the enabled tracks
 * blend their keys' targets over it in list order, and the performance groups come last. The order
 * matters because each step works on the colours the step before it left. Tracks and groups also
 * adjust the store's valid frame range as they go, and that range is read again at the next step
 * evaluation.
 */
#include "core/morph/KColorTargetEval.h"

#include <algorithm>
#include <climits>

#include "core/subdiv/KColorDelta.h"
#include "core/morph/KColorTargetVisitors.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KMorphControl2.h"

namespace DorvantaSDK {

KMorphTarget* KColorTargetSource::TargetOfKey(const KMorphKey* key)
{
    if (!key) return nullptr;
    if (key->value == -1) return GetNeutralTarget();
    // With 3 targets, values 0 to 2 give a target, while 3 or -2 give null, which the callers
    // treat as nothing to lay.
    if (key->value >= 0 && key->value < GetTargetCount()) return GetTarget(key->value);
    return nullptr;
}

namespace {

void SetFullRange(KColorDelta& store)
{
    store.SetFrameRange(INT_MIN, INT_MAX);
}
void NarrowFrom(KColorDelta& store, int from)
{
    // The two narrowing helpers only ever shrink the range. Starting from the full range, spans of
    // 100 to 400 and 200 to 600 leave 200 to 400.
    store.SetFrameRange(std::max(store.GetValidFrom(), from), store.GetValidTo());
}
void NarrowTo(KColorDelta& store, int to)
{
    store.SetFrameRange(store.GetValidFrom(), std::min(store.GetValidTo(), to));
}

// The key at exactly the frame, else the last key before it.
KMorphKey* KeyAtOrBefore(KMorphControl2& track, int frame)
{
    KMorphKey* k = track.FindKey(frame, 0);
    return k ? k : track.FindKeyAtOrBefore(frame);
}
// The key at exactly the frame, else the first key after it.
KMorphKey* KeyAtOrAfter(KMorphControl2& track, int frame)
{
    KMorphKey* k = track.FindKey(frame, 0);
    return k ? k : track.FindKeyAtOrAfter(frame);
}

void BlendTarget(KColorDelta& store, KMorphTarget* target)
{
    if (!target) return;
    KMorphTarget::ApplyToColorCallback apply(&store);
    target->Traverse(apply, 0, -1);
}

}  // namespace

bool KColorTargetEval::ApplyTargets(KColorDelta& store, KColorTargetSource& source, int frame, int levelLimit,
                                    bool tracksOnly, bool interpolate)
{
    KMorphTarget* neutral = source.GetNeutralTarget();
    // This test has to stay ahead of ClearColors, or a call that answers false would already have
    // wiped the store.
    if (!neutral || !neutral->HasColorDeltas()) return false;
    store.ClearColors();
    int levels = store.GetLevelCount();
    // With 4 levels, a limit of 2 gives 2 and a limit of 9 stays at 4. A limit of 0 goes through
    // as 0, and the copy visitor then falls back to the current level's vertex count.
    if (levelLimit != -1) levels = std::min(levels, levelLimit);
    KMorphTarget::CopyToSubdivColorLvlsCallback copy(&store, levels);
    neutral->Traverse(copy, 0, -1);
    ApplyTracksAndGroups(store, source, frame, tracksOnly, interpolate);
    return true;
}

bool KColorTargetEval::ApplyTargetsFromFirst(KColorDelta& store, KColorTargetSource& source, int frame,
                                             bool tracksOnly, bool interpolate)
{
    if (KMorphTarget* first = source.GetTargetCount() > 0 ? source.GetTarget(0) : nullptr) {
        // Building this visitor already clears the store, so there is no separate ClearColors call
        // here.
        KMorphTarget::CopyToColorCallback copy(&store);
        first->Traverse(copy, 0, -1);
    }
    ApplyTracksAndGroups(store, source, frame, tracksOnly, interpolate);
    return true;
}

void KColorTargetEval::ApplyTracksAndGroups(KColorDelta& store, KColorTargetSource& source, int frame,
                                            bool tracksOnly, bool interpolate)
{
    bool rangeReset = false;
    if (KControlCollection* tracks = source.GetControls()) {
        // Step evaluation skips the tracks while the frame stays inside the
        // range over which their last answer holds.
        bool run = interpolate || frame < store.GetValidFrom() || frame > store.GetValidTo();
        if (run) {
            SetFullRange(store);
            rangeReset = true;
            for (int i = 0; i < tracks->GetCount(); ++i) {
                // IsEnabled also answers false for an index that holds no track, which is why
                // GetControl's result can be dereferenced below without a null test. A disabled
                // track neither colours nor narrows the range.
                if (!tracks->IsEnabled(i)) continue;
                if (interpolate)
                    ApplyTrack(store, source, frame, *tracks->GetControl(i));
                else
                    ApplyTrackStep(store, source, frame, *tracks->GetControl(i));
            }
        }
    }
    if (tracksOnly || !source.GetGroupAnimOn()) return;

    if (!rangeReset) SetFullRange(store);
    for (int k = 0; k < source.GetMorphGroupCount(); ++k) {
        KGroupControl* track = source.GetGroupControl(k);
        // Without keys, Evaluate would leave the point at (0, 0) and the group would be laid in
        // for that point, so such a track is passed over.
        if (!track || !track->HasKeys()) continue;
        if (KGroupKey* key = track->FindKey(frame, 0)) {
            source.ApplyGroupToColor(k, key->x, key->y, &store);
            NarrowFrom(store, key->time);
            NarrowTo(store, key->time);
        } else {
            // The zeros matter: Evaluate leaves its outputs alone before the first key, so the
            // group is then applied at (0, 0).
            float x = 0.0f, y = 0.0f;
            track->Evaluate(frame, x, y);
            source.ApplyGroupToColor(k, x, y, &store);
            store.SetFrameRange(frame, frame);
        }
    }
}

void KColorTargetEval::ApplyTrack(KColorDelta& store, KColorTargetSource& source, int frame, KMorphControl2& track)
{
    KMorphKey* k1 = KeyAtOrBefore(track, frame);
    if (!k1) {
        // Before the first key nothing shows; the answer holds up to it.
        KMorphKey* k = KeyAtOrAfter(track, frame);
        // A track with no keys gives INT_MAX here, which leaves the upper end as it was.
        NarrowTo(store, k ? k->time : INT_MAX);
        return;
    }
    KMorphKey* k2 = k1->next;
    if (!k2) {
        // After the last key its target is held at full effect. A key of -1 lays nothing here,
        // although TargetOfKey would answer the neutral target.
        if (k1->value != -1) BlendTarget(store, source.TargetOfKey(k1));
        NarrowFrom(store, k1->time);
        return;
    }
    KMorphKey* keys[4] = {k1->prev, k1, k2, k2->next};
    // Two keys at one time would make the parameter 0/0 and the colours
    // NaN; the later key then simply has no weight.
    double span = (double)k2->time - (double)k1->time;
    // Keys at 1000 and 3000 with frame 1500 give t = 500 / 2000 = 0.25. The times are widened to
    // double before subtracting because the difference of two far-apart ints could overflow.
    float t = span != 0.0 ? (float)(((double)frame - (double)k1->time) / span) : 0.0f;
    float w[4];
    CatmullRomWeights(t, w);
    // Each walk blends the current colours toward its target, so the four
    // steps compose one after another.
    for (int j = 0; j < 4; ++j) {
        // A neighbour missing at either end of the track, or a key of -1, drops its step, and its
        // weight is not shared out among the others.
        if (!keys[j] || keys[j]->value == -1) continue;
        KMorphTarget* target = source.TargetOfKey(keys[j]);
        if (!target) continue;
        // The result is not a plain weighted sum. At t = 0.5 both middle weights are 0.5625, so
        // once k2's step is done only 0.5625 * 0.4375, about 0.25, of k1's colour remains.
        KMorphTarget::MultAndApplyToColorClallback mult(&store, w[j]);
        target->Traverse(mult, 0, -1);
    }
    // The weights change with the frame, so the blend holds for this frame alone.
    store.SetFrameRange(frame, frame);
}

void KColorTargetEval::ApplyTrackStep(KColorDelta& store, KColorTargetSource& source, int frame,
                                      KMorphControl2& track)
{
    KMorphKey* k1 = KeyAtOrBefore(track, frame);
    KMorphKey* k2 = k1 ? k1->next : KeyAtOrAfter(track, frame);
    if (!k1) {
        NarrowTo(store, k2 ? k2->time : INT_MAX);
        return;
    }
    NarrowFrom(store, k1->time);
    NarrowTo(store, k2 ? k2->time : INT_MAX);
    // Unlike in ApplyTrack, a key of -1 is not filtered out: the neutral target is blended over
    // whatever earlier tracks left.
    BlendTarget(store, source.TargetOfKey(k1));
}

}  // namespace DorvantaSDK
