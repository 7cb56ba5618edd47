// Host morph keys and tracks: seconds in, ticks by each operation's rule, and
// the key-list operations passed on to the core.
#include "reze/binding/MKMorphTrack.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "reze/binding/MKControlCollection.h"
#include "reze/binding/MKKeyTime.h"
#include "reze/binding/MKMorphControl2.h"
#include "reze/binding/MKMorphKey.h"
#include "reze/binding/MKMorphSubControl.h"
#include "reze/binding/MKMusterMorphControl.h"

using namespace DorvantaSDK;

namespace {

// Checks how host times become key ticks, 4000 to the second, and how the three kinds of track
// then use those ticks. Conversion in both directions comes first, then single keys, then tracks
// that make, find, cut, walk and unlink keys, and last the holders of tracks. New keys take the
// ceiling while some lookups truncate, so a key can be missed at the very time it was made from.
// Unlinked keys and removed controls are handed back to the test, which deletes them.
MTime Sec(double s) { return MTime(s, MTime::kSeconds); }

TEST(KeyTimeTest, EachRuleGivesItsTicks)
{
    // 1/24 s is 166.67 ticks, hence 167 and 166. Below zero both rules move toward zero, so
    // -166.67 gives -166 twice. Times too large for an int stop at its limits instead of wrapping.
    struct Row {
        const char* label;
        MTime time;
        int ceiling, truncation;
    } rows[] = {
        {"1/24 s", Sec(1.0 / 24.0), 167, 166},
        {"one film frame", MTime(1.0, MTime::kFilm), 167, 166},
        {"whole seconds", Sec(2.0), 8000, 8000},
        {"before zero", Sec(-1.0 / 24.0), -166, -166},
        {"far past the range", Sec(1.0e9), INT_MAX, INT_MAX},
        {"far before it", Sec(-1.0e9), INT_MIN, INT_MIN},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MKKeyTime::Ceiling(r.time), r.ceiling) << r.label;
        EXPECT_EQ(MKKeyTime::Truncation(r.time), r.truncation) << r.label;
    }
    EXPECT_FLOAT_EQ(MKKeyTime::Seconds(-1), -0.00025f);
}

// A key's ticks by either rule are shown at the frame they were taken at; ticks that are no whole
// frame keep their own time.
TEST(KeyTimeTest, KeysShowAtTheFrameTheirTicksWereTakenAt)
{
    // Film 20 is 3333.33 ticks, so 3333 and 3334 both go back to frame 20. Film 20.5 is 3416.67;
    // its ceiling 3417 belongs to no whole frame, so the result stays 3417 / 4000 s.
    struct Row {
        const char* label;
        int ticks;
        MTime::Unit unit;
        double frame;  // in the unit; NaN: ticks / 4000 s
    } rows[] = {
        {"film 20 by truncation", 3333, MTime::kFilm, 20.0},
        {"film 20 by ceiling", 3334, MTime::kFilm, 20.0},
        {"film 12, whole ticks", 2000, MTime::kFilm, 12.0},
        {"film -1", -166, MTime::kFilm, -1.0},
        {"NTSC 20 by ceiling", 2667, MTime::kNTSCFrame, 20.0},
        {"PAL 20", 3200, MTime::kPALFrame, 20.0},
        {"film 20.5 by ceiling", 3417, MTime::kFilm, NAN},
        {"two ticks after film 20", 3335, MTime::kFilm, NAN},
    };
    for (const Row& r : rows) {
        const MTime t = MKKeyTime::HostTime(r.ticks, r.unit);
        // NaN is unequal even to itself, so this marker can only be found with isnan.
        if (std::isnan(r.frame))
            EXPECT_DOUBLE_EQ(t.as(MTime::kSeconds), r.ticks / 4000.0) << r.label;
        else
            EXPECT_DOUBLE_EQ(t.as(r.unit), r.frame) << r.label;
    }
}

TEST(MorphKeyTest, KeysTakeCeilingTicks)
{
    MKMorphKey a(Sec(1.0 / 24.0));
    EXPECT_EQ(a.time, 167);
    // With no value given the key still gets one from 0 to 17, so only the range is checked.
    EXPECT_GE(a.value, 0);
    EXPECT_LE(a.value, 17);
    MKMorphKey b(Sec(0.5), 3, 0.25f, 0.75f);
    EXPECT_EQ(b.time, 2000);
    EXPECT_EQ(b.value, 3);
    KMorphKey core(41, 5, 0.5f, 2.0f);
    MKMorphKey c(core);
    EXPECT_EQ(c.time, 41);
    EXPECT_EQ(c.value, 5);
    EXPECT_FLOAT_EQ(c.weightOut, 2.0f);
    c.SetTime(Sec(1.0 / 24.0));
    EXPECT_EQ(c.time, 167);
    EXPECT_EQ(MKMorphKey().time, -1);
}

class TestCollection : public MKControlCollection {
public:
    TestCollection() : MKControlCollection(nullptr) {}
    ~TestCollection() override { Clear(); }
    // The new control is given its collection but is not listed there until AddControl is called.
    KMorphControl2* CreateControl() override { return new MKMorphControl2(this); }
};

// One track of each host kind with a key made at 1/24 s (167 ticks).
struct Tracks {
    // Members are destroyed in reverse order, so a track goes before the member it points to. Keep
    // master ahead of sub and collection ahead of named.
    MKMusterMorphControl master{nullptr};
    MKMorphSubControl sub{&master};
    TestCollection collection;
    MKMorphControl2 named{&collection};
};

TEST(MorphTrackTest, FindAndUnlinkAtOneFrameFollowEachTracksRule)
{
    Tracks t;
    const MTime frame = Sec(1.0 / 24.0);
    KMorphKey* m = t.master.NewKey(frame);
    KMorphKey* s = t.sub.NewKey(frame);
    KMorphKey* n = t.named.NewKey(frame);
    EXPECT_EQ(m->time, 167);
    EXPECT_EQ(s->time, 167);

    EXPECT_EQ(t.master.FindKey(frame, 0), m);
    EXPECT_EQ(t.named.FindKey(frame, 0), n);
    // The sub track searches at 166 while its key is at 167: tolerance 0 misses it, 1 tick reaches
    // it.
    EXPECT_EQ(t.sub.FindKey(frame, 0), nullptr);
    EXPECT_EQ(t.sub.FindKey(frame, 1), s);
    EXPECT_EQ(t.sub.NearestKey(frame), s);

    EXPECT_EQ(t.sub.UnlinkKeyAtTime(frame), nullptr);
    // The named track finds by the ceiling but unlinks by truncation, so the key it found above
    // stays linked here. The master uses the ceiling for both.
    EXPECT_EQ(t.named.UnlinkKeyAtTime(frame), nullptr);
    KMorphKey* gone = t.master.UnlinkKeyAtTime(frame);
    EXPECT_EQ(gone, m);
    EXPECT_FALSE(t.master.HasKeys());
    MKMusterMorphControl::DeleteKeys(gone);
}

TEST(MorphTrackTest, CutRangeClosesTheGapByTheRangeLessOne)
{
    MKMorphControl2 named(nullptr);
    for (double s : {0.5, 1.0, 1.5, 2.0, 3.0}) named.NewKey(Sec(s));
    // The keys are at 2000, 4000, 6000, 8000 and 12000. Those on the bounds 4000 and 8000 stay, so
    // only 6000 is cut.
    KMorphKey* cut = named.CutRange(Sec(1.0), Sec(2.0), true);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->time, 6000);
    EXPECT_EQ(cut->next, nullptr);
    MKMorphControl2::DeleteKeys(cut);
    std::vector<int> times;
    for (KMorphKey* k = named.FirstKey(); k; k = named.NextKey()) times.push_back(k->time);
    // Later keys move back by 4000 - 1 = 3999: 8000 becomes 4001 and 12000 becomes 8001. A full
    // 4000 would put the first of them on the key at 4000.
    EXPECT_EQ(times, (std::vector<int>{2000, 4000, 4001, 8001}));

    // Left open, the later keys stay.
    MKMorphSubControl sub(nullptr);
    for (double s : {1.5, 3.0}) sub.NewKey(Sec(s));
    MKMorphSubControl::DeleteKeys(sub.CutRange(Sec(1.0), Sec(2.0), false));
    EXPECT_EQ(sub.KeyAt(0)->time, 12000);
    EXPECT_EQ(sub.KeyAt(1), nullptr);
}

TEST(MorphTrackTest, WalksUnlinksAndClears)
{
    MKMorphControl2 named(nullptr);
    std::vector<KMorphKey*> keys;
    for (int f = 1; f <= 4; ++f) keys.push_back(named.NewKey(MTime((double)f, MTime::kFilm)));
    struct StopAt : MKMorphKeyVisitor {
        KMorphKey* stop;
        bool Test(KMorphKey* k) override { return k == stop; }
    } visitor;
    visitor.stop = keys[1];
    // The count includes the key that stops the walk: forward it is the second of four, backward
    // the third.
    EXPECT_EQ(named.ForEachKey(visitor, true), 2);
    EXPECT_EQ(named.ForEachKey(visitor, false), 3);
    visitor.stop = nullptr;
    EXPECT_EQ(named.ForEachKey(visitor, true), 4);

    keys[0]->SetSelected(true);
    keys[2]->SetSelected(true);
    KMorphKey* chain = named.UnlinkSelected();
    // The chain comes back in reverse time order, the later selected key first.
    EXPECT_EQ(chain, keys[2]);
    EXPECT_EQ(chain->next, keys[0]);
    MKMorphControl2::DeleteKeys(chain);
    EXPECT_EQ(named.IndexOfKey(keys[3]), 1);
    EXPECT_EQ(named.UnlinkKeyAt(0), keys[1]);
    delete keys[1];
    EXPECT_EQ(named.UnlinkRange(Sec(0.0), Sec(1.0)), keys[3]);
    delete keys[3];
    EXPECT_FALSE(named.HasKeys());

    // After ClearKeys the cursor reaches no deleted key.
    named.NewKey(Sec(1.0));
    named.NewKey(Sec(2.0));
    // Puts the cursor on a live key, so that ClearKeys has a position to reset.
    ASSERT_NE(named.FirstKey(), nullptr);
    named.ClearKeys();
    EXPECT_EQ(named.NextKey(), nullptr);
    EXPECT_EQ(named.FirstKey(), nullptr);
    // Keys left in a track are deleted with it (the leak check sees them).
    named.NewKey(Sec(5.0));
}

TEST(MorphTrackTest, TheMasterFindsInItsActiveTrackByTruncation)
{
    MKMusterMorphControl master(nullptr);
    MKMorphSubControl* sub = new MKMorphSubControl(&master);
    ASSERT_TRUE(master.AddSubControl(sub));
    KMorphKey* k = sub->NewKey(Sec(1.0 / 24.0));  // 167
    // The searches and the insertion below work on the active track, so one must be chosen first.
    master.SetActive(0);
    EXPECT_EQ(master.FindKeyInActive(Sec(1.0 / 24.0), Sec(0.0)), nullptr);  // 166, tolerance 0
    EXPECT_EQ(master.FindKeyInActive(Sec(1.0 / 24.0), Sec(0.0003)), k);    // tolerance 1 tick
    MKMorphKey* into = new MKMorphKey(Sec(2.0), 1);
    master.InsertKeyInActive(into);
    EXPECT_EQ(sub->KeyAt(1), into);
    EXPECT_EQ(master.GetSubControl(0), sub);
    // Removal hands the track back without deleting it, and the keys still in it go with it when
    // the test deletes it.
    KMorphSubControl* removed = master.RemoveSubControlAt(0);
    EXPECT_EQ(removed, sub);
    delete removed;
    EXPECT_EQ(master.RemoveSubControlAt(0), nullptr);
}

TEST(MorphTrackTest, NamesFromHostStrings)
{
    Tracks t;
    t.sub.SetName(MString("Jaw"));
    EXPECT_STREQ(t.sub.GetName(), "Jaw");
    t.sub.SetName(MString(""));
    EXPECT_EQ(t.sub.GetName(), nullptr);
    t.named.SetName(MString("Brows"));
    EXPECT_STREQ(t.named.GetName(), "Brows");
}

TEST(MorphTrackTest, TheCollectionAddsOnceAndRemovesByIndex)
{
    TestCollection c;
    KMorphControl2* a = c.CreateControl();
    KMorphControl2* b = c.CreateControl();
    EXPECT_TRUE(c.AddControl(a));
    EXPECT_FALSE(c.AddControl(a));
    EXPECT_TRUE(c.AddControl(b));
    // Adding a control does not make it active; the collection reports one once the control's own
    // flag is set.
    EXPECT_EQ(c.GetActiveControl(), nullptr);
    b->SetActive(true);
    EXPECT_EQ(c.GetActiveControl(), b);
    EXPECT_EQ(c.GetControl(1), b);
    // Two controls are listed, so index 2 is past the end and gives null.
    EXPECT_EQ(c.RemoveControl(2), nullptr);
    EXPECT_EQ(c.RemoveControl(0), a);
    EXPECT_EQ(c.GetCount(), 1);
    delete a;
}

} // namespace
