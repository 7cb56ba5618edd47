/*
 * Tests how KColorTargetEval works out the colours of a store for one frame. An evaluation starts
 * from the neutral's colours, blends in the targets named by the track keys and hands group
 * positions to the source. It also sets the range of frames for which the result holds: long for a
 * held key, a single frame for a blend. Source plays the morph object with targets, tracks and
 * switches kept in memory, and Scene joins it to a four-vertex store.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "core/subdiv/KColorDelta.h"
#include "core/morph/KColorTargetEval.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/tests/ColorDeltaLevels.h"
#include "core/morph/tests/TrackTestHelpers.h"
#include "core/subdiv/KSubdivCollection.h"

using namespace DorvantaSDK;
using DorvantaSDK::testing::ColorTarget;

namespace {

// Add takes pairs of key time and target index, with -1 for the neutral. The track gets its type
// and joins the collection before its keys go in, and the returned pointer lets a test evaluate
// that one track directly.
struct Tracks : KControlCollection {
    Tracks() : KControlCollection(nullptr) {}
    KMorphControl2* CreateControl() override { return new KMorphControl2(this); }
    KMorphControl2* Add(std::initializer_list<std::pair<int, int>> keys)
    {
        KMorphControl2* t = CreateControl();
        t->SetType(eTrackPhonemes);
        AddControl(t);
        for (auto& k : keys) t->InsertKey(new KMorphKey(k.first, k.second));
        return t;
    }
};

// The flags let a test take away the neutral, the tracks or the group animation without rebuilding
// the rest. Three targets are always reported, so the valid key indices are 0 to 2.
struct Source : KColorTargetSource {
    ColorTarget neutral;
    ColorTarget targets[3];
    bool hasNeutral = true;
    Tracks tracks;
    bool useTracks = true;
    bool groupAnimOn = true;
    std::vector<KGroupControl*> groups;
    struct Call {
        int k;
        float x, y;
    };
    std::vector<Call> groupCalls;

    // The source owns the groups pushed into it as raw pointers, so they are cleared and deleted
    // here. Null entries are allowed because one test leaves a gap in the list.
    ~Source() override
    {
        for (KGroupControl* g : groups) {
            if (g) g->Clear();
            delete g;
        }
    }
    KMorphTarget* GetNeutralTarget() override { return hasNeutral ? &neutral : nullptr; }
    int GetTargetCount() override { return 3; }
    KMorphTarget* GetTarget(int i) override { return &targets[i]; }
    KControlCollection* GetControls() override { return useTracks ? &tracks : nullptr; }
    bool GetGroupAnimOn() override { return groupAnimOn; }
    int GetMorphGroupCount() override { return (int)groups.size(); }
    KGroupControl* GetGroupControl(int k) override { return groups[k]; }
    // Records the call and leaves the store alone, so group tests read groupCalls and not colours.
    // The list keeps growing until a test clears it.
    int ApplyGroupToColor(int k, float x, float y, KColorDelta*) override
    {
        groupCalls.push_back({k, x, y});
        return 1;
    }
};

// Colours: the neutral greys every vertex, the targets are red, green and
// blue, each fully opaque.
struct Scene {
    // The neutral's alpha of 0.5 differs from the targets' 1, so alpha as well as colour tells
    // which of them was applied.
    Source src;
    KColorDelta store{nullptr, 4, 2};
    Scene()
    {
        src.neutral.Fill(4, KPoint4(0.5f, 0.5f, 0.5f, 0.5f));
        src.targets[0].Fill(4, KPoint4(1, 0, 0, 1));
        src.targets[1].Fill(4, KPoint4(0, 1, 0, 1));
        src.targets[2].Fill(4, KPoint4(0, 0, 1, 1));
    }
    // The level limit comes last here but before the two switches in ApplyTargets. Its default of
    // -1 sets no limit.
    bool Apply(int frame, bool tracksOnly = false, bool interpolate = true, int levels = -1)
    {
        return KColorTargetEval::ApplyTargets(store, src, frame, levels, tracksOnly, interpolate);
    }
    KPoint3 Color(int v = 0) const { return store.GetColor(v); }
    float Alpha(int v = 0) const { return store.GetAlpha(v); }
};

// Allows a few units of float rounding, since blended values are computed in steps. Alpha is not
// covered and has to be checked separately.
void ExpectColor(const KPoint3& got, const KPoint3& want)
{
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    EXPECT_FLOAT_EQ(got.z, want.z);
}

TEST(ColorTargetEval, NeedsANeutralWithColours)
{
    Scene s;
    s.store.SetColor(0, KPoint3(0.1f, 0.2f, 0.3f));
    // A range no evaluation below would produce: if 1 is still its start after the refusals, they
    // returned before touching the store.
    s.store.SetFrameRange(1, 2);
    s.src.hasNeutral = false;
    EXPECT_FALSE(s.Apply(0));
    ColorTarget bare;
    // Covers the second way to fail: a neutral that exists but carries no colours, as opposed to
    // none at all.
    struct Bare : Source {
        ColorTarget* n;
        KMorphTarget* GetNeutralTarget() override { return n; }
    } src2;
    src2.n = &bare;
    EXPECT_FALSE(KColorTargetEval::ApplyTargets(s.store, src2, 0, -1, false, true));
    // Untouched: no clearing happened.
    ExpectColor(s.Color(), KPoint3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(s.store.GetValidFrom(), 1);

    s.src.hasNeutral = true;
    EXPECT_TRUE(s.Apply(0));
    ExpectColor(s.Color(), KPoint3(0.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(s.Alpha(), 0.5f);
}

TEST(ColorTargetEval, InterpolatedTrack)
{
    Scene s;
    s.src.tracks.Add({{0, 0}, {10, 1}});
    // On a key with a following key the weights are (0, 1, 0, 0): the
    // colours become that key's target.
    ASSERT_TRUE(s.Apply(0));
    ExpectColor(s.Color(), KPoint3(1, 0, 0));
    EXPECT_FLOAT_EQ(s.Alpha(), 1.0f);
    // An interpolated result holds for its own frame only, even when that frame lies exactly on a
    // key.
    EXPECT_EQ(s.store.GetValidFrom(), 0);
    EXPECT_EQ(s.store.GetValidTo(), 0);

    // Half-way, the two walks compose: first toward red by 0.5625, then
    // toward green by 0.5625.
    ASSERT_TRUE(s.Apply(5));
    // Halfway between two keys the cubic weight is 9/16 = 0.5625 for each, so the two do not add
    // up to 1 and the order of blending counts. Grey goes to (0.78125, 0.21875, 0.21875) after red
    // and to about (0.342, 0.658, 0.096) after green. Alpha goes from 0.5 to 0.78125 and then to
    // about 0.904.
    const float w = 0.5625f;
    KPoint3 c = KPoint3(0.5f, 0.5f, 0.5f) * (1 - w) + KPoint3(1, 0, 0) * w;
    c = c * (1 - w) + KPoint3(0, 1, 0) * w;
    ExpectColor(s.Color(), c);
    float a = (0.5f * (1 - w) + w) * (1 - w) + w;
    EXPECT_FLOAT_EQ(s.Alpha(), a);

    // At and after the last key its target is laid over by its alpha.
    ASSERT_TRUE(s.Apply(20));
    // Green has alpha 1, so laying it over hides the neutral completely. Nothing follows the key
    // at 10, which leaves the range open to INT_MAX.
    ExpectColor(s.Color(), KPoint3(0, 1, 0));
    EXPECT_EQ(s.store.GetValidFrom(), 10);
    EXPECT_EQ(s.store.GetValidTo(), INT_MAX);

    // Before the first key nothing is applied and the answer holds until it.
    Scene b;
    b.src.tracks.Add({{100, 0}, {200, 1}});
    ASSERT_TRUE(b.Apply(50));
    ExpectColor(b.Color(), KPoint3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(b.store.GetValidFrom(), INT_MIN);
    EXPECT_EQ(b.store.GetValidTo(), 100);
}

TEST(ColorTargetEval, NeutralKeysAndDisabledTracksAddNothing)
{
    Scene s;
    s.src.tracks.Add({{0, -1}, {10, -1}, {20, -1}});
    // The frames cover a key, two gaps between keys and the time after the last key.
    for (int f : {0, 5, 15, 25}) {
        ASSERT_TRUE(s.Apply(f));
        ExpectColor(s.Color(), KPoint3(0.5f, 0.5f, 0.5f));
    }
    // A key naming no target contributes nothing either.
    s.src.tracks.Add({{0, 7}, {10, -5}});
    ASSERT_TRUE(s.Apply(3));
    ExpectColor(s.Color(), KPoint3(0.5f, 0.5f, 0.5f));

    Scene d;
    // With a single key at 0, frame 5 would show blue. Grey while the track is off and blue once
    // it is on again come from the same key.
    d.src.tracks.Add({{0, 2}});
    d.src.tracks.Enable(0, false);
    ASSERT_TRUE(d.Apply(5));
    ExpectColor(d.Color(), KPoint3(0.5f, 0.5f, 0.5f));
    d.src.tracks.Enable(0, true);
    ASSERT_TRUE(d.Apply(5));
    ExpectColor(d.Color(), KPoint3(0, 0, 1));
}

// Two keys at one time used to give 0/0 and NaN colours.
TEST(ColorTargetEval, KeysSharingATimeGiveFiniteColours)
{
    Scene s;
    // The keys at 10 leave an interval of length zero. Frame 5 approaches it, 10 lies on it and 15
    // leaves it, so each side of the interval is evaluated.
    s.src.tracks.Add({{0, 2}, {10, 0}, {10, 1}, {20, 2}});
    for (int f : {5, 10, 15}) {
        ASSERT_TRUE(s.Apply(f));
        KPoint3 c = s.Color();
        EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z)) << f;
        EXPECT_TRUE(std::isfinite(s.Alpha())) << f;
    }
    // At 10 the first of the two keys shows; the second has no weight.
    ASSERT_TRUE(s.Apply(10));
    ExpectColor(s.Color(), KPoint3(1, 0, 0));
}

TEST(ColorTargetEval, StepEvaluationHoldsEachKey)
{
    Scene s;
    // In step mode a key holds until the next one, without blending. The end of a range is the
    // next key's time, so 20 ends the range for frame 15 and starts the one for frame 20, where
    // the new key already applies.
    KMorphControl2* t = s.src.tracks.Add({{10, 0}, {20, -1}, {30, 2}});
    struct Case {
        int frame;
        KPoint3 colour;
        int from, to;
    } cases[] = {
        {5, KPoint3(0.5f, 0.5f, 0.5f), INT_MIN, 10},
        {10, KPoint3(1, 0, 0), 10, 20},
        {15, KPoint3(1, 0, 0), 10, 20},
        // The neutral is laid over again in step mode.
        {20, KPoint3(0.5f, 0.5f, 0.5f), 20, 30},
        {40, KPoint3(0, 0, 1), 30, INT_MAX},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(s.Apply(c.frame, false, false));
        ExpectColor(s.Color(), c.colour);
        EXPECT_EQ(s.store.GetValidFrom(), c.from) << c.frame;
        EXPECT_EQ(s.store.GetValidTo(), c.to) << c.frame;
    }
    // Directly: the range narrows from whatever it was.
    s.store.SetFrameRange(12, 18);
    KColorTargetEval::ApplyTrackStep(s.store, s.src, 15, *t);
    EXPECT_EQ(s.store.GetValidFrom(), 12);
    EXPECT_EQ(s.store.GetValidTo(), 18);
}

TEST(ColorTargetEval, GroupsFollowTheirTracks)
{
    Scene s;
    s.src.groups.push_back(new KGroupControl(nullptr));
    // The null slot must be skipped without shifting the others, since the index passed to the
    // source is the group's place in this list.
    s.src.groups.push_back(nullptr);
    s.src.groups.push_back(new KGroupControl(nullptr));  // no keys: skipped
    s.src.groups[0]->InsertKey(new KGroupKey(0, 0.0f, 0.0f, 0));
    s.src.groups[0]->InsertKey(new KGroupKey(10, 1.0f, 0.5f, 0));

    ASSERT_TRUE(s.Apply(10));
    ASSERT_EQ(s.src.groupCalls.size(), 1u);
    EXPECT_EQ(s.src.groupCalls[0].k, 0);
    EXPECT_EQ(s.src.groupCalls[0].x, 1.0f);
    EXPECT_EQ(s.src.groupCalls[0].y, 0.5f);
    EXPECT_EQ(s.store.GetValidFrom(), 10);
    // Unlike a target track, whose last key holds to INT_MAX, a group limits the range to the
    // evaluated frame even on its last key.
    EXPECT_EQ(s.store.GetValidTo(), 10);

    s.src.groupCalls.clear();
    ASSERT_TRUE(s.Apply(5));
    ASSERT_EQ(s.src.groupCalls.size(), 1u);
    // The x value runs from 0 to 1 between the keys, so halfway it equals the weight 0.5625 of the
    // later key.
    EXPECT_FLOAT_EQ(s.src.groupCalls[0].x, 0.5625f);
    EXPECT_EQ(s.store.GetValidFrom(), 5);
    EXPECT_EQ(s.store.GetValidTo(), 5);

    // Before the group's first key the evaluated point stays (0, 0).
    s.src.groupCalls.clear();
    ASSERT_TRUE(s.Apply(-4));
    ASSERT_EQ(s.src.groupCalls.size(), 1u);
    EXPECT_EQ(s.src.groupCalls[0].x, 0.0f);

    // Tracks only, or group animation off: no group is applied.
    s.src.groupCalls.clear();
    // The three calls show that either switch is enough to stop the groups: tracks only with
    // animation on, animation off by itself, and both together.
    s.src.groupAnimOn = true;
    ASSERT_TRUE(s.Apply(5, true));
    s.src.groupAnimOn = false;
    ASSERT_TRUE(s.Apply(5, false));
    ASSERT_TRUE(s.Apply(5, true));
    EXPECT_TRUE(s.src.groupCalls.empty());
}

TEST(ColorTargetEval, LevelLimitBoundsTheNeutralCopy)
{
    Source src;
    // Vertex 2 belongs to the four base vertices, while vertex 12 lies beyond the first added
    // level. Reading both at level 2 shows how far the neutral was copied.
    src.neutral.SetColorDelta(2, KPoint4(0.5f, 0.5f, 0.5f, 1));
    src.neutral.SetColorDelta(12, KPoint4(0.25f, 0.25f, 0.25f, 1));
    src.useTracks = false;
    DorvantaSDK::testing::LeveledColorDelta store(nullptr, 4, 2);
    store.AddLevel(5);
    store.AddLevel(7);
    struct Case {
        int limit;
        bool reaches12;
    } cases[] = {{-1, true}, {3, true}, {2, false}};
    // The limit counts levels including the base, so 3 covers this whole store and 2 stops short
    // of vertex 12. The store is reused and the earlier cases leave alpha 1 there, so the 0 in the
    // last case also shows that old colours are cleared beyond the limit.
    for (const Case& c : cases) {
        ASSERT_TRUE(KColorTargetEval::ApplyTargets(store, src, 0, c.limit, true, true));
        EXPECT_FLOAT_EQ(store.GetAlphaAt(2, 2), 1.0f);
        EXPECT_FLOAT_EQ(store.GetAlphaAt(12, 2), c.reaches12 ? 1.0f : 0.0f) << c.limit;
    }
}

TEST(ColorTargetEval, OlderFormStartsFromTheFirstTarget)
{
    Scene s;
    s.src.useTracks = false;
    // With no tracks to apply, the starting colours are the result: red from target 0, where
    // ApplyTargets would give the neutral's grey.
    ASSERT_TRUE(KColorTargetEval::ApplyTargetsFromFirst(s.store, s.src, 0, true, true));
    ExpectColor(s.Color(), KPoint3(1, 0, 0));
}

}  // namespace
