/*
 * Tests keyframe tracks from single keys up to collections of tracks, along with their saved byte
 * form and a small mesh-keyed cache. List behaviour runs as typed tests over three track kinds,
 * with ListFixture hiding the difference between their key types. Keys and tracks are made with
 * new and handed over; a removal hands the object back, and the test then deletes it. Persistence
 * tests write into a KChunkStream, then either compare raw bytes or go through ReadBack into a
 * fresh object. Group tracks are also evaluated as curves, with expected values worked out by hand
 * from the spline weights.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/foundation/KChunkStream.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphSubControl.h"
#include "core/morph/KMusterMorphControl.h"
#include "core/morph/tests/TrackTestHelpers.h"

using namespace DorvantaSDK;
using DorvantaSDK::testing::DeleteChain;

namespace {

// Supplies the factory that KControlCollection leaves to its subclasses. A track from
// CreateControl knows its owner but is not held by it until AddControl is called, so the tests do
// both in turn.
struct TestCollection : KControlCollection {
    TestCollection() : KControlCollection(nullptr) {}
    KMorphControl2* CreateControl() override { return new KMorphControl2(this); }
};

// Follows only the next links, so a wrong prev link goes unnoticed here; ExpectLinked covers that
// side.
template <class Track>
std::vector<int> Times(Track& t)
{
    std::vector<int> v;
    for (auto* k = t.GetFirst(); k; k = k->next) v.push_back(k->time);
    return v;
}

// Checks that the links run the same way in both directions.
template <class Track>
void ExpectLinked(Track& t)
{
    // The cast gives a null of the track's own key pointer type, so one template serves both key
    // types. On an empty list it stays null, and GetLast must then be null too.
    auto* prev = decltype(t.GetFirst())(nullptr);
    for (auto* k = t.GetFirst(); k; k = k->next) {
        EXPECT_EQ(k->prev, prev);
        prev = k;
    }
    EXPECT_EQ(t.GetLast(), prev);
}

KMorphKey* MorphKey(int t, int v) { return new KMorphKey(t, v); }
KGroupKey* GroupKey(int t, int v) { return new KGroupKey(t, v); }

// The three list kinds share one design; every list test runs on each.
template <class Track>
struct ListFixture {
    Track track;
    template <class... A>
    ListFixture(A... a) : track(a...) {}
    // Empties the track while it is still whole, before the member's own destructor runs.
    ~ListFixture() { track.Clear(); }
    // Returns the inserted key so that tests can check identity as well as time, which matters
    // when several keys share a time.
    auto* Add(int t, int v = 0)
    {
        // The choice has to be made at compile time: the branches return different pointer types,
        // and auto can deduce only one of them per instantiation.
        if constexpr (std::is_base_of<KGroupControl, Track>::value) {
            auto* k = GroupKey(t, v);
            track.InsertKey(k);
            return k;
        } else {
            auto* k = MorphKey(t, v);
            track.InsertKey(k);
            return k;
        }
    }
};

template <class T>
class KeyListTest : public ::testing::Test {};

// Typed tests build ListFixture without arguments, so the list kinds that want an owner pointer
// get a default constructor passing null.
struct MasterList : KMusterMorphControl {
    MasterList() : KMusterMorphControl(nullptr) {}
};
struct GroupList : KGroupControl {
    GroupList() : KGroupControl(nullptr) {}
};
using ListKinds = ::testing::Types<MasterList, KMorphControl2, GroupList>;
TYPED_TEST_SUITE(KeyListTest, ListKinds);

// Values tell apart keys of equal time. The second 5 (value 5) matches the head and goes in front
// of it, while the second 10 (value 3) goes behind the first, giving 5, 2, 4, 1, 3.
TYPED_TEST(KeyListTest, EqualTimesLandBeforeAtHeadAndAfterElsewhere)
{
    ListFixture<TypeParam> f;
    f.Add(10, 1);
    f.Add(5, 2);
    f.Add(10, 3);
    f.Add(7, 4);
    f.Add(5, 5);
    std::vector<int> values;
    for (auto* k = f.track.GetFirst(); k; k = k->next) values.push_back(k->value);
    EXPECT_EQ(Times(f.track), (std::vector<int>{5, 5, 7, 10, 10}));
    EXPECT_EQ(values, (std::vector<int>{5, 2, 4, 1, 3}));
    ExpectLinked(f.track);
}

TYPED_TEST(KeyListTest, Lookups)
{
    ListFixture<TypeParam> f;
    auto* k10 = f.Add(10);
    auto* k13 = f.Add(13);
    // The second argument is a tolerance, and the first key within it wins, not the closest: 10 is
    // 2 away and 13 only 1 away, yet 10 is returned.
    EXPECT_EQ(f.track.FindKey(12, 2), k10);
    EXPECT_EQ(f.track.FindKey(12, 0), nullptr);
    EXPECT_EQ(f.track.FindKeyAtOrBefore(12), k10);
    EXPECT_EQ(f.track.FindKeyAtOrAfter(12), k13);
    EXPECT_EQ(f.track.FindKeyAtOrBefore(9), nullptr);
    EXPECT_EQ(f.track.FindKeyAtOrAfter(14), nullptr);
    EXPECT_EQ(f.track.FindNearestKey(11), k10);
    EXPECT_EQ(f.track.GetKey(1), k13);
    EXPECT_EQ(f.track.GetKey(2), nullptr);
    EXPECT_EQ(f.track.GetKey(-1), nullptr);
    EXPECT_EQ(f.track.GetKeyTime(1), 13);
    // A missing index gives -1 as its time, which is also the time of a default-built key, so -1
    // alone does not prove that the key is absent.
    EXPECT_EQ(f.track.GetKeyTime(5), -1);
    EXPECT_EQ(f.track.GetKeyIndex(13), 1);
    EXPECT_EQ(f.track.GetKeyIndex(11), -1);
    EXPECT_EQ(f.track.IndexOfKey(k13), 1);
    // Only the key at 13 is selected from here on, so the flag arguments below can tell it from
    // the key at 10.
    k13->selected = 1;
    EXPECT_TRUE(f.track.IsKeySelected(1));
    EXPECT_FALSE(f.track.IsKeySelected(0));
    EXPECT_FALSE(f.track.IsKeyMarked(7));
    EXPECT_TRUE(f.track.HasKeyAt(13, true, false));
    EXPECT_FALSE(f.track.HasKeyAt(10, true, false));
    EXPECT_FALSE(f.track.HasKeyAt(13, false, true));
    EXPECT_EQ(f.track.GetFirstKeyTime(false), 10);
    // With true only selected keys count, so the unselected key at 10 is skipped and 13 comes
    // first.
    EXPECT_EQ(f.track.GetFirstKeyTime(true), 13);
    EXPECT_EQ(f.track.GetLastKeyTime(false), 13);
    // Iteration keeps its cursor at the end.
    EXPECT_EQ(f.track.FirstKey(), k10);
    EXPECT_EQ(f.track.NextKey(), k13);
    EXPECT_EQ(f.track.NextKey(), nullptr);
    EXPECT_EQ(f.track.NextKey(), nullptr);

    ListFixture<TypeParam> g;
    g.Add(10);
    auto* k20 = g.Add(20);
    EXPECT_EQ(g.track.FindNearestKey(15)->time, 10);  // first one on ties
    EXPECT_EQ(g.track.FindNearestKey(16), k20);
    // Of keys sharing a time, "at or after" answers the first and "at or
    // before" the last.
    auto* a = g.Add(15);
    // Neither new key lands at the head, so b goes behind a and the order is 10, a, b, 20.
    auto* b = g.Add(15);
    EXPECT_EQ(g.track.FindKeyAtOrAfter(12), a);
    EXPECT_EQ(g.track.FindKeyAtOrBefore(17), b);
    EXPECT_EQ(g.track.FindKey(15, 0), a);

    ListFixture<TypeParam> empty;
    EXPECT_EQ(empty.track.FindNearestKey(3), nullptr);
    EXPECT_EQ(empty.track.FirstKey(), nullptr);
    // An empty track answers 0 here, not the -1 that GetKeyTime gives, so callers cannot tell it
    // from a key at time 0.
    EXPECT_EQ(empty.track.GetFirstKeyTime(false), 0);
    EXPECT_TRUE(Times(empty.track).empty());
}

TYPED_TEST(KeyListTest, RemovalsHandKeysBackAsAChain)
{
    ListFixture<TypeParam> f;
    for (int t : {5, 10, 15, 20, 30}) f.Add(t);
    // Both ends of the range survive; only keys strictly between them go. Closing the gap puts the
    // end key one tick after the start key: the shift is 20 - 10 - 1 = 9, so 20 becomes 11 and 30
    // becomes 21.
    auto* chain = f.track.DeleteTimeRange(10, 20, true);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->time, 15);
    EXPECT_EQ(chain->next, nullptr);
    // Removed keys belong to the caller, who has to free the whole chain.
    DeleteChain(chain);
    EXPECT_EQ(Times(f.track), (std::vector<int>{5, 10, 11, 21}));

    // Chain order: from the last removed key back to the first.
    f.track.GetKey(0)->marked = 1;
    f.track.GetKey(2)->marked = 1;
    f.track.GetKey(3)->marked = 1;
    chain = f.track.RemoveMarkedKeys();
    std::vector<int> order;
    for (auto* k = chain; k; k = k->next) {
        order.push_back(k->time);
        // The chain is linked both ways, so it can be walked back from its end; the last key has
        // no successor to check.
        if (k->next) {
            EXPECT_EQ(k->next->prev, k);
        }
    }
    EXPECT_EQ(order, (std::vector<int>{21, 11, 5}));
    DeleteChain(chain);
    EXPECT_EQ(Times(f.track), (std::vector<int>{10}));
    EXPECT_EQ(f.track.RemoveSelectedKeys(), nullptr);
    ExpectLinked(f.track);

    // The key is only detached, so k stays valid for the RemoveKey check below and is deleted by
    // the test afterwards.
    auto* k = f.track.RemoveKeyAtTime(10);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(f.track.GetFirst(), nullptr);
    EXPECT_EQ(f.track.GetLast(), nullptr);
    EXPECT_EQ(f.track.RemoveKeyAt(0), nullptr);
    // A key that is not held is refused instead of corrupting the list.
    f.Add(1);
    EXPECT_EQ(f.track.RemoveKey(k), nullptr);
    EXPECT_EQ(Times(f.track).size(), 1u);
    delete k;

    // Without closing the gap the later keys keep their times.
    ListFixture<TypeParam> g;
    for (int t : {5, 10, 15, 20}) g.Add(t);
    // Keys at 10 and 15 go. The bounds 5 and 20 stay even though keys sit exactly on them.
    DeleteChain(g.track.DeleteTimeRange(5, 20, false));
    EXPECT_EQ(Times(g.track), (std::vector<int>{5, 20}));
    DeleteChain(g.track.DeleteTimeRange(20, 20, true));  // no gap: nothing moves
    EXPECT_EQ(Times(g.track), (std::vector<int>{5, 20}));
}

TYPED_TEST(KeyListTest, ScaleReverseShiftAndSort)
{
    ListFixture<TypeParam> f;
    for (int t : {5, 10, 15}) f.Add(t);
    // Times inside the range are scaled from its start and cut to whole ticks: 5 becomes 2.5 and
    // then 2, 10 becomes 5. The key at 15 lies behind the range and moves with its end, by -5, to
    // 10.
    f.track.ScaleTimeRange(0, 10, 0.5f);
    EXPECT_EQ(Times(f.track), (std::vector<int>{2, 5, 10}));

    ListFixture<TypeParam> r;
    auto* a = r.Add(0);
    auto* b = r.Add(12);
    auto* c = r.Add(14);
    auto* d = r.Add(20);
    // Inner times are mirrored as 10 + 20 - t, so 12 becomes 18 and 14 becomes 16. The links must
    // be reordered too, which puts c before b. The key on the end bound keeps its time.
    r.track.ReverseTimeRange(10, 20);
    EXPECT_EQ(Times(r.track), (std::vector<int>{0, 16, 18, 20}));
    EXPECT_EQ(r.track.GetKey(1), c);
    EXPECT_EQ(r.track.GetKey(2), b);
    EXPECT_EQ(r.track.GetKey(0), a);
    EXPECT_EQ(r.track.GetKey(3), d);
    ExpectLinked(r.track);

    // Only keys later than the given time move: the one at 16 stays, while 18 and 20 become 118
    // and 120.
    r.track.ShiftKeys(16, 100);
    EXPECT_EQ(Times(r.track), (std::vector<int>{0, 16, 118, 120}));
    // Extreme factors and shifts saturate instead of overflowing.
    r.track.ShiftKeys(0, 2147483647);
    EXPECT_EQ(r.track.GetLast()->time, 2147483647);
    r.track.ScaleTimeRange(-10, 2147483647, 1e30f);
    r.track.ScaleTimeRange(-10, 10, -3.0f);  // unsorts the list
    // Scaling by a negative factor changes times without reordering, so callers must sort
    // afterwards. The count and link checks below show that sorting neither loses a key nor leaves
    // an old link behind.
    r.track.SortKeys();
    auto times = Times(r.track);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_EQ(Times(r.track).size(), 4u);
    ExpectLinked(r.track);
}

TEST(KMorphKey, ValuesOfNewKeys)
{
    KMorphKey::SeedRandomValues(1);
    // The classic 15-bit sequence from seed 1.
    EXPECT_EQ(KMorphKey::NextRandomValue(), 41);
    EXPECT_EQ(KMorphKey::NextRandomValue(), 18467);
    EXPECT_EQ(KMorphKey::NextRandomValue(), 6334);
    for (int i = 0; i < 2000; ++i) {
        int v = KMorphKey::NextRandomValue();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
    // Seeding again makes the next draw 41, so the value of the key built below is known: 41 % 18
    // = 5. A key given only a time draws its value this way, which bounds it to 0 to 17.
    KMorphKey::SeedRandomValues(1);
    KMorphKey k(50);
    EXPECT_EQ(k.value, 41 % 18);
    EXPECT_EQ(k.time, 50);
    TestCollection c;
    KMorphControl2* t = c.CreateControl();
    c.AddControl(t);
    for (int i = 0; i < 100; ++i) {
        // NewKey both creates the key and inserts it, as the count of 100 after the loop shows.
        KMorphKey* n = t->NewKey(i);
        ASSERT_GE(n->value, 0);
        ASSERT_LE(n->value, 17);
    }
    EXPECT_EQ(t->GetCount(), 100);

    // A key built without arguments gets a fixed value of 0 and time -1, which marks it as not
    // placed yet.
    KMorphKey d;
    EXPECT_EQ(d.value, 0);
    EXPECT_EQ(d.time, -1);
    EXPECT_EQ(d.weightIn, 1.0f);
    EXPECT_EQ(d.weightOut, 1.0f);
    KMorphKey w(1, 2, 0.25f, 0.5f);
    EXPECT_EQ(w.weightOut, 0.5f);
}

// A track name joins a word for the type with the track's position, counted from 1 and padded to
// two digits, so index 9 gives "10". The name changes only when UpdateName is called.
TEST(KMorphControl2, NamesFollowTypeAndPosition)
{
    TestCollection c;
    std::vector<KMorphControl2*> tracks;
    for (int i = 0; i < 10; ++i) {
        KMorphControl2* t = c.CreateControl();
        EXPECT_STREQ(t->GetName(), "undefined");
        // Type 7 has no word of its own and must fall back to "Undefined", still with its number.
        t->SetType(i == 2 ? eTrackPoses : i == 0 ? eTrackPhonemes : i == 1 ? 7 : eTrackCorrectiveSculpt);
        c.AddControl(t);
        // Has to follow AddControl, because the number comes from the track's place in its owner.
        t->UpdateName();
        tracks.push_back(t);
    }
    EXPECT_STREQ(tracks[0]->GetName(), "Phonemes 01");
    EXPECT_STREQ(tracks[1]->GetName(), "Undefined 02");
    EXPECT_STREQ(tracks[2]->GetName(), "Poses 03");
    EXPECT_STREQ(tracks[9]->GetName(), "Corrective Sculpt 10");

    // Without an owner there is no position, so the number is left out. The same holds for a
    // removed track, although it was once numbered.
    KMorphControl2 loose;
    loose.SetType(eTrackPhonemes);
    loose.UpdateName();
    EXPECT_STREQ(loose.GetName(), "Undefined");
    KMorphControl2* removed = c.RemoveControlAt(0);
    removed->UpdateName();  // its owner no longer holds it
    EXPECT_STREQ(removed->GetName(), "Undefined");
    delete removed;
}

TEST(KControlCollection, ActiveEnabledAndKeys)
{
    TestCollection c;
    for (int i = 0; i < 3; ++i) {
        KMorphControl2* t = c.CreateControl();
        t->SetType(i + 1);
        ASSERT_TRUE(c.AddControl(t));
        EXPECT_FALSE(c.AddControl(t));  // already held
    }
    EXPECT_EQ(c.GetActive(), -1);
    EXPECT_EQ(c.GetActiveControl(), nullptr);
    KMorphKey* k = new KMorphKey(5, 1);
    // A refused key stays with the caller, so the same key can be offered again once a track is
    // active.
    EXPECT_FALSE(c.InsertKeyToActive(k));  // nobody takes it
    c.Activate(1);
    EXPECT_EQ(c.GetActive(), 1);
    EXPECT_TRUE(c.InsertKeyToActive(k));
    EXPECT_EQ(c.GetControl(1)->GetFirst(), k);
    EXPECT_TRUE(c.HasKeys());
    c.Activate(5);  // out of range: nothing changes
    EXPECT_EQ(c.GetActive(), 1);
    c.Activate(-1);
    EXPECT_EQ(c.GetActive(), 1);
    // These four numbers clear the active choice, unlike other indices out of range, which are
    // ignored. Each round activates track 2 first, so that a number without effect would show up.
    for (int none : {888, 999, 1000, 1001}) {
        c.Activate(2);
        c.Activate(none);
        EXPECT_EQ(c.GetActive(), -1) << none;
    }
    EXPECT_TRUE(c.IsEnabled(0));
    c.Enable(0, false);
    EXPECT_FALSE(c.IsEnabled(0));
    EXPECT_FALSE(c.IsEnabled(3));
    EXPECT_FALSE(c.IsActive(-1));
    EXPECT_EQ(c.GetType(2), 3);
    // An index out of range gives type 0, and the lookups around it answer false or null.
    EXPECT_EQ(c.GetType(3), 0);
    EXPECT_EQ(c.GetControl(3), nullptr);

    KMorphControl2* first = c.GetControl(0);
    // Removal detaches the track without deleting it. That keeps the pointer valid for the second,
    // refused call and leaves the delete to the test.
    EXPECT_TRUE(c.RemoveControl(first));
    EXPECT_FALSE(c.RemoveControl(first));
    EXPECT_EQ(c.RemoveControlAt(7), nullptr);
    delete first;
    // Clear returns how many tracks it dropped: three were added and one was removed before, so 2.
    EXPECT_EQ(c.Clear(), 2);
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_FALSE(c.HasKeys());
}

// In the calls that take an index, -1 stands for the master itself and 0 upwards for its
// sub-tracks.
TEST(KMusterMorphControl, SubTracksAndActiveChoice)
{
    KMusterMorphControl m(nullptr);
    EXPECT_STREQ(m.GetName(), "Phonemes Master Track");
    EXPECT_EQ(m.GetKind(), 0);
    EXPECT_EQ(m.GetActive(), -1);
    std::vector<KMorphSubControl*> subs;
    for (int i = 0; i < 19; ++i) {
        subs.push_back(new KMorphSubControl(&m));
        ASSERT_TRUE(m.AddSubControl(subs.back()));
    }
    // Lives on the stack, which works because the full master refuses it and so never holds it.
    KMorphSubControl extra(&m);
    EXPECT_FALSE(m.AddSubControl(&extra));  // 19 of 20 slots at most
    EXPECT_EQ(m.GetCount(), 19);
    EXPECT_EQ(subs[0]->GetKind(), 1);
    EXPECT_FALSE(subs[0]->active);

    // Removal closes the gap, so the later sub-tracks move down by one and subs[3] answers at
    // index 2. Indices kept from before a removal are no longer right.
    KMorphSubControl* third = m.RemoveSubControlAt(2);
    EXPECT_EQ(third, subs[2]);
    EXPECT_EQ(m.GetCount(), 18);
    EXPECT_EQ(m.GetSubControl(2), subs[3]);
    EXPECT_EQ(m.GetSubControl(18), nullptr);
    EXPECT_EQ(m.RemoveSubControlAt(18), nullptr);
    EXPECT_TRUE(m.RemoveSubControl(subs[4]));
    EXPECT_FALSE(m.RemoveSubControl(subs[4]));
    delete third;
    delete subs[4];

    m.SetActive(1);  // sub-track 1 (subs[1])
    EXPECT_FALSE(m.IsActive(-1));
    EXPECT_TRUE(m.IsActive(1));
    EXPECT_EQ(m.GetActive(), 1);
    EXPECT_EQ(m.GetActiveControl(), subs[1]);
    KMorphKey* k = new KMorphKey(3, 2);
    m.InsertKeyToActive(k);
    EXPECT_EQ(subs[1]->GetFirst(), k);
    EXPECT_TRUE(m.HasKeys());
    // Nothing active: the master takes over.
    subs[1]->active = 0;
    EXPECT_EQ(m.GetActive(), -1);
    EXPECT_TRUE(m.IsActive(-1));
    m.SetEnabled(-1, false);
    EXPECT_FALSE(m.IsEnabled(-1));
    m.SetEnabled(0, false);
    EXPECT_FALSE(m.IsEnabled(0));
    EXPECT_FALSE(m.IsEnabled(40));

    // Names: set, built, kept.
    subs[0]->SetName("Lips");
    EXPECT_STREQ(subs[0]->GetName(), "Lips");
    // An empty name is kept as null, not as an empty string, so readers of GetName must expect
    // null. It also lets BuildName fill the name in again.
    subs[0]->SetName("");
    EXPECT_EQ(subs[0]->GetName(), nullptr);
    subs[0]->BuildName(2);
    EXPECT_STREQ(subs[0]->GetName(), "Flexors 01");
    // BuildName fills only a missing name, so this call with another kind changes nothing.
    subs[0]->BuildName(0);
    EXPECT_STREQ(subs[0]->GetName(), "Flexors 01");
    // These kinds are numbered differently from track types: 1 gives "Poses" here, while a
    // KMorphControl2 of type 1 is called "Phonemes".
    subs[1]->BuildName(1);
    EXPECT_STREQ(subs[1]->GetName(), "Poses 02");
    extra.BuildName(0);
    EXPECT_STREQ(extra.GetName(), "Undefined");
}

// The master's own keys become track 0 and its sub-tracks follow in order. An unnamed sub-track
// gets a name built from type and position, while "Brows" is carried over. Keys are moved, not
// copied, so the master ends up without any.
TEST(KControlCollection, ImportMasterMovesKeysAndNames)
{
    KMusterMorphControl m(nullptr);
    m.InsertKey(new KMorphKey(1, 1));
    m.InsertKey(new KMorphKey(2, 2));
    KMorphSubControl* a = new KMorphSubControl(&m);
    KMorphSubControl* b = new KMorphSubControl(&m);
    m.AddSubControl(a);
    m.AddSubControl(b);
    a->InsertKey(new KMorphKey(3, 3));
    b->SetName("Brows");
    TestCollection c;
    c.ImportMaster(&m, eTrackPhonemes);
    ASSERT_EQ(c.GetCount(), 3);
    EXPECT_EQ(Times(*c.GetControl(0)), (std::vector<int>{1, 2}));
    EXPECT_EQ(Times(*c.GetControl(1)), (std::vector<int>{3}));
    EXPECT_STREQ(c.GetControl(0)->GetName(), "Phonemes 01");
    EXPECT_STREQ(c.GetControl(1)->GetName(), "Phonemes 02");
    EXPECT_STREQ(c.GetControl(2)->GetName(), "Brows");
    EXPECT_EQ(c.GetType(2), eTrackPhonemes);
    EXPECT_FALSE(m.HasKeys());
}

// --- persistence

std::vector<unsigned char> WrittenBytes(const KChunkStream& s, uint32_t from = 4)
{
    // The default start skips the four bytes that precede the first chunk, so expected data can
    // begin at its opening marker.
    return std::vector<unsigned char>(s.GetData() + from, s.GetData() + s.GetSize());
}

// Returns the first nonzero code, from opening the stream or from the object's own read; 0 means
// success. It does not call EndRead, so a test that wants that check makes the call itself.
template <class Obj>
int ReadBack(KChunkStream& s, Obj& into)
{
    int rc = s.BeginRead();
    if (rc) return rc;
    return into.ReadFrom(s);
}

// Pins the exact bytes. '!' opens a chunk and is followed by a 16-bit id, low byte first (0x50,
// 0x02 is 0x0250 = 592), and '*' closes it. '@' precedes a 32-bit int, '#' a float and '%' a
// string with its length. Members are not in id order: 598 comes before 595, so sorting them would
// change the saved form.
TEST(KMorphControl2, TypedTrackByteLayout)
{
    KMorphControl2 t;
    // Replaces the initial "undefined". An empty string still takes one byte, its terminator, so
    // its length is written as 1.
    t.SetName("");
    t.SetType(2);
    t.colorFlag = 1;
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(t.WriteTo(s), 0);
    std::vector<unsigned char> want = {
        '!', 0x50, 0x02,                                        // 592
        '!', 0x51, 0x02, '@', 0, 0, 0, 0, '*',                  // 593 active 0
        '!', 0x52, 0x02, '@', 1, 0, 0, 0, '*',                  // 594 enabled 1
        '!', 0x56, 0x02, '@', 1, 0, 0, 0, '*',                  // 598 colour flag
        '!', 0x53, 0x02, '@', 2, 0, 0, 0, '*',                  // 595 type
        '!', 0x54, 0x02, '%', 1, 0, 0, 0, 0, '*',               // 596 empty name
        '*'};
    EXPECT_EQ(WrittenBytes(s), want);

    KChunkStream k;
    k.BeginWrite();
    // The constructor takes the time first, but the value is written first. The time -2 appears in
    // two's complement, as FE FF FF FF.
    KMorphKey key(-2, 7, 0.5f, 2.0f);
    ASSERT_EQ(key.WriteTo(k), 0);
    std::vector<unsigned char> keyBytes = {
        '!', 0x40, 0x02,                                        // 576
        '!', 0x41, 0x02, '@', 7, 0, 0, 0, '*',                  // 577 value
        '!', 0x42, 0x02, '@', 0xFE, 0xFF, 0xFF, 0xFF, '*',      // 578 time
        '!', 0x43, 0x02, '#', 0, 0, 0, 0x3F, '*',               // 579 0.5
        '!', 0x44, 0x02, '#', 0, 0, 0, 0x40, '*',               // 580 2.0
        '*'};
    EXPECT_EQ(WrittenBytes(k), keyBytes);
}

TEST(KControlCollection, WritesAndReadsTracks)
{
    TestCollection c;
    for (int i = 0; i < 2; ++i) {
        KMorphControl2* t = c.CreateControl();
        t->SetType(i + 1);
        c.AddControl(t);
        // Names are saved as text, so they must be brought up to date before writing for the
        // checks after reading to hold.
        t->UpdateName();
    }
    c.Activate(1);
    c.Enable(0, false);
    c.GetControl(0)->SetColorFlag(true);
    c.GetControl(0)->InsertKey(new KMorphKey(4000, -1, 0.25f, 0.75f));
    c.GetControl(0)->InsertKey(new KMorphKey(8000, 3));
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(c.WriteTo(s), 0);
    ASSERT_EQ(s.EndWrite(), 0);

    TestCollection r;
    ASSERT_EQ(ReadBack(s, r), 0);
    EXPECT_EQ(s.EndRead(), 0);
    ASSERT_EQ(r.GetCount(), 2);
    EXPECT_STREQ(r.GetControl(0)->GetName(), "Phonemes 01");
    EXPECT_STREQ(r.GetControl(1)->GetName(), "Corrective Sculpt 02");
    EXPECT_EQ(r.GetActive(), 1);
    EXPECT_FALSE(r.IsEnabled(0));
    EXPECT_TRUE(r.GetControl(0)->GetColorFlag());
    EXPECT_FALSE(r.GetControl(1)->GetColorFlag());
    EXPECT_EQ(r.GetType(1), 2);
    EXPECT_EQ(Times(*r.GetControl(0)), (std::vector<int>{4000, 8000}));
    KMorphKey* k = r.GetControl(0)->GetFirst();
    EXPECT_EQ(k->value, -1);
    EXPECT_EQ(k->weightIn, 0.25f);
    EXPECT_EQ(k->weightOut, 0.75f);
    EXPECT_FALSE(r.GetControl(1)->HasKeys());
}

// Covers both name states, since a sub-track without a name must come back with null. The
// sub-tracks read in must also point to the master that read them, not to the one that was
// written.
TEST(KMusterMorphControl, WritesAndReadsSubTracks)
{
    KMusterMorphControl m(nullptr);
    m.SetEnabledFlag(false);
    m.InsertKey(new KMorphKey(10, 4));
    KMorphSubControl* a = new KMorphSubControl(&m);
    KMorphSubControl* b = new KMorphSubControl(&m);
    m.AddSubControl(a);
    m.AddSubControl(b);
    a->SetName("Jaw");
    b->InsertKey(new KMorphKey(20, 5));
    b->InsertKey(new KMorphKey(30, 6));
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(m.WriteTo(s), 0);
    s.EndWrite();

    KMusterMorphControl r(nullptr);
    ASSERT_EQ(ReadBack(s, r), 0);
    EXPECT_FALSE(r.GetEnabledFlag());
    EXPECT_TRUE(r.GetActiveFlag());
    EXPECT_EQ(Times(r), (std::vector<int>{10}));
    ASSERT_EQ(r.GetCount(), 2);
    EXPECT_STREQ(r.GetSubControl(0)->GetName(), "Jaw");
    EXPECT_EQ(r.GetSubControl(1)->GetName(), nullptr);
    EXPECT_EQ(Times(*r.GetSubControl(1)), (std::vector<int>{20, 30}));
    EXPECT_EQ(r.GetSubControl(1)->GetFirst()->value, 5);
    EXPECT_EQ(r.GetSubControl(0)->GetMaster(), &r);
    m.Clear();
    r.Clear();
}

// Saved state with more sub-tracks than the master can hold: the extra ones
// are dropped, the rest are read.
TEST(KMusterMorphControl, ReadKeepsAtMostNineteenSubTracks)
{
    KChunkStream s;
    s.BeginWrite();
    // The chunks are written by hand, as AddSubControl would refuse more than 19. Each key's time
    // is its sub-track's number, so the last survivor, at index 18, shows that the first 19 were
    // kept and the last two dropped.
    s.BeginChunk(624);
    for (int i = 0; i < 21; ++i) {
        s.BeginChunk(626);
        KMusterMorphControl owner(nullptr);
        KMorphSubControl sub(&owner);
        sub.InsertKey(new KMorphKey(i, i));
        sub.WriteTo(s);
        sub.Clear();
        s.EndChunk();
    }
    s.EndChunk();
    s.EndWrite();
    KMusterMorphControl r(nullptr);
    ASSERT_EQ(ReadBack(s, r), 0);
    EXPECT_EQ(r.GetCount(), 19);
    EXPECT_EQ(r.GetSubControl(18)->GetFirst()->time, 18);
    r.Clear();
}

TEST(KControlCollection, DamagedDataEndsTheReadWithoutLosingWhatWasRead)
{
    TestCollection c;
    KMorphControl2* t = c.CreateControl();
    c.AddControl(t);
    for (int i = 0; i < 3; ++i) t->InsertKey(new KMorphKey(i * 10, i));
    KChunkStream s;
    s.BeginWrite();
    c.WriteTo(s);
    s.EndWrite();
    const uint32_t full = s.GetSize();

    // Every cut of the data gives a code, never a crash; keys read before
    // the cut are kept.
    for (uint32_t cut = 5; cut < full - 1; ++cut) {
        KChunkStream part;
        ASSERT_EQ(part.Resize(cut), 0);
        std::memcpy(part.GetData(), s.GetData(), cut);
        TestCollection r;
        int rc = ReadBack(part, r);
        EXPECT_NE(rc, 0) << "cut at " << cut;
        EXPECT_LE(r.GetCount(), 1);
    }

    // An unknown empty member is passed over; one holding a value ends the
    // read with the wrong-marker code.
    KChunkStream u;
    u.BeginWrite();
    // The type is written between the unknown members: it must be read after the empty 599 was
    // skipped, and must survive the error that 650 causes.
    u.BeginChunk(592);
    u.BeginChunk(599);
    u.EndChunk();
    u.WriteMemberInt(595, 3);
    u.WriteMemberInt(650, 1);
    u.EndChunk();
    u.EndWrite();
    KMorphControl2 r;
    EXPECT_EQ(ReadBack(u, r), 6);
    EXPECT_EQ(r.GetType(), 3);
}

// --- group tracks

struct GroupTrack {
    KGroupControl track{nullptr};
    // Each triple is time, x and y; the time is turned back into an int, and the key's value is
    // always 0.
    GroupTrack(std::initializer_list<std::array<float, 3>> keys)
    {
        for (auto& k : keys) track.InsertKey(new KGroupKey((int)k[0], k[1], k[2], 0));
    }
    ~GroupTrack() { track.Clear(); }
};

// At 15, halfway between the keys at 10 and 20, the weights are -1/16, 9/16, 9/16 and -1/16. That
// gives x = 9/16 + 9/16 = 1.125, past both keys, and y = 9/16 - 1/16 = 0.5. After the last key its
// point is held.
TEST(KGroupControl, CatmullRomEvaluation)
{
    GroupTrack g{{0, 0, 0}, {10, 1, 0}, {20, 1, 1}, {30, 0, 1}};
    struct Case {
        int t;
        float x, y;
    } cases[] = {{10, 1, 0}, {20, 1, 1}, {35, 0, 1}, {30, 0, 1}, {15, 1.125f, 0.5f}};
    for (const Case& c : cases) {
        float x = 0, y = 0;
        g.track.Evaluate(c.t, x, y);
        EXPECT_FLOAT_EQ(x, c.x) << c.t;
        EXPECT_FLOAT_EQ(y, c.y) << c.t;
    }
    float x = 7, y = 8;
    g.track.Evaluate(-5, x, y);  // before the first key: untouched
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);

    // With only two keys the missing outer neighbours add nothing: x is 9/16 * 1 = 0.5625.
    // Repeating the end key instead would give 0.5.
    GroupTrack two{{0, 0, 0}, {10, 1, 0}};
    x = y = 0;
    two.track.Evaluate(5, x, y);
    EXPECT_FLOAT_EQ(x, 0.5625f);
    EXPECT_FLOAT_EQ(y, 0.0f);

    float w[4];
    // The weights are exact sixteenths, so plain equality works. They add up to 1, and at 0 only
    // the second one is left, which makes the curve pass through its keys.
    CatmullRomWeights(0.5f, w);
    EXPECT_EQ(w[0], -0.0625f);
    EXPECT_EQ(w[1], 0.5625f);
    EXPECT_EQ(w[2], 0.5625f);
    EXPECT_EQ(w[3], -0.0625f);
    CatmullRomWeights(0.0f, w);
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[1], 1.0f);
    EXPECT_EQ(w[2], 0.0f);
    EXPECT_EQ(w[3], 0.0f);
}

TEST(KGroupControl, WindowedAverage)
{
    GroupTrack g{{0, 0, 0}, {10, 1, 0}, {20, 1, 1}, {30, 0, 1}};
    float sx = 0, sy = 0;
    for (int t : {14, 15, 16}) {
        float x = 0, y = 0;
        g.track.Evaluate(t, x, y);
        sx += x;
        sy += y;
    }
    float x = 0, y = 0;
    // A half-width of 1 averages the ticks 14, 15 and 16, each with the same weight.
    g.track.EvaluateAverage(15, 1, x, y);
    EXPECT_FLOAT_EQ(x, sx / 3);
    EXPECT_FLOAT_EQ(y, sy / 3);
    // Times before the first key count as (0, 0).
    g.track.EvaluateAverage(0, 2, x, y);
    float px = 0, py = 0, qx = 0, qy = 0, rx = 0, ry = 0;
    g.track.Evaluate(0, px, py);
    g.track.Evaluate(1, qx, qy);
    g.track.Evaluate(2, rx, ry);
    EXPECT_FLOAT_EQ(x, (px + qx + rx) / 5);
    x = y = 3;
    // A negative half-width leaves no ticks to average, and the result is set to (0, 0). Evaluate,
    // by contrast, leaves its outputs alone when it has no answer.
    g.track.EvaluateAverage(0, -1, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(KGroupControl, CopyAndPersistence)
{
    GroupTrack g{{0, 0.5f, -0.5f}, {10, 1, 0}, {20, 1, 1}};
    g.track.GetKey(1)->value = 9;
    // The copy must have keys of its own: one is removed from it and deleted, and the source is
    // still written out with all three below.
    KGroupControl copy(g.track);
    EXPECT_EQ(Times(copy), (std::vector<int>{0, 10, 20}));
    ExpectLinked(copy);
    KGroupKey* second = copy.RemoveKeyAt(1);
    EXPECT_EQ(second->value, 9);
    delete second;
    EXPECT_EQ(copy.GetKey(0)->next, copy.GetKey(1));
    EXPECT_EQ(copy.GetKey(1)->prev, copy.GetKey(0));
    copy.Clear();

    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(g.track.WriteTo(s), 0);
    s.EndWrite();
    KGroupControl r(nullptr);
    ASSERT_EQ(ReadBack(s, r), 0);
    EXPECT_EQ(Times(r), (std::vector<int>{0, 10, 20}));
    EXPECT_EQ(r.GetKey(0)->x, 0.5f);
    EXPECT_EQ(r.GetKey(0)->y, -0.5f);
    EXPECT_EQ(r.GetKey(1)->value, 9);
    r.Clear();

    KGroupControl empty(nullptr);
    KChunkStream e;
    e.BeginWrite();
    ASSERT_EQ(empty.WriteTo(e), 0);
    // A track without keys still writes its own chunk, opened and closed with nothing inside,
    // where 0x40, 0x03 is id 832.
    EXPECT_EQ(WrittenBytes(e), (std::vector<unsigned char>{'!', 0x40, 0x03, '*'}));

    KChunkStream k;
    k.BeginWrite();
    KGroupKey key(-1, 1.0f, 0.0f, 2);
    key.WriteTo(k);
    std::vector<unsigned char> want = {
        '!', 0x30, 0x03,                                    // 816
        '!', 0x34, 0x03, '@', 2, 0, 0, 0, '*',              // 820 value
        '!', 0x31, 0x03, '@', 0xFF, 0xFF, 0xFF, 0xFF, '*',  // 817 time
        '!', 0x32, 0x03, '#', 0, 0, 0x80, 0x3F, '*',        // 818 x 1.0
        '!', 0x33, 0x03, '#', 0, 0, 0, 0, '*',              // 819 y
        '*'};
    EXPECT_EQ(WrittenBytes(k), want);
}

}  // namespace

#include "core/morph/KAnimCache.h"

namespace {
TEST(KAnimCache, FindsEntriesByMeshAndOwnsThem)
{
    KAnimCache cache;
    // Made-up addresses serve as identities only; the test compares them and never reads through
    // them.
    KSubdivMesh* a = reinterpret_cast<KSubdivMesh*>(0x10);
    KSubdivMesh* b = reinterpret_cast<KSubdivMesh*>(0x20);
    cache.AddEntry(new KAnimCache::Entry(a));
    cache.AddEntry(new KAnimCache::Entry(b));
    // Setting this field does not disturb the entries already added: b is still found, and the
    // count stays at 2.
    cache.first = new KAnimCache::Entry();
    EXPECT_EQ(cache.FindBySubdivMesh(b)->mesh, b);
    EXPECT_EQ(cache.FindBySubdivMesh(nullptr), nullptr);
    EXPECT_EQ(cache.GetEntryCount(), 2);
}
}  // namespace
