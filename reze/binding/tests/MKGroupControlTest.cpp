// A performance group's track with host times: ceiling finds, truncated
// edits, and times back in seconds.
#include "reze/binding/MKGroupControl.h"

#include <gtest/gtest.h>

#include <vector>

#include "reze/binding/MKGroupKey.h"

using namespace DorvantaSDK;

namespace {

MTime Sec(double s) { return MTime(s, MTime::kSeconds); }

std::vector<int> Times(MKGroupControl& c)
{
    // Walks the links in track order, so the tests check order as well as times; an empty track
    // gives an empty vector.
    std::vector<int> out;
    for (KGroupKey* k = c.FirstKey(); k; k = c.NextKey()) out.push_back(k->time);
    return out;
}

// Keys at 1/24 s (167 ticks), 1.5 s, 2 s and 3 s.
struct GroupTrack {
    MKGroupControl track{nullptr};
    GroupTrack()
    {
        // 1/24 s is 166.67 ticks at 4000 a second, hence 167; the 2.0 is out of range on purpose.
        track.InsertKey(new MKGroupKey(Sec(1.0 / 24.0), 0.5f, 2.0f, 1));
        for (double s : {1.5, 2.0, 3.0}) track.InsertKey(new MKGroupKey(Sec(s), 0));
    }
    ~GroupTrack() { track.Clear(); }
};

TEST(GroupControlTest, QueriesUseTheCeilingAndTimesComeBackInSeconds)
{
    GroupTrack g;
    KGroupKey* first = g.track.KeyAt(0);
    EXPECT_EQ(first->time, 167);
    EXPECT_FLOAT_EQ(first->y, 1.0f);  // limited by the core
    EXPECT_EQ(g.track.FindKey(Sec(1.0 / 24.0), 0), first);
    EXPECT_EQ(g.track.NearestKey(Sec(0.0)), first);
    EXPECT_EQ(g.track.KeyAtOrAfter(Sec(1.0 / 24.0)), first);
    EXPECT_EQ(g.track.KeyAtOrBefore(Sec(1.9)), g.track.KeyAt(1));
    EXPECT_FLOAT_EQ(g.track.TimeAt(1), 1.5f);
    // Four keys end at index 3, so index 4 has none and gives -1 tick, -1/4000 s.
    EXPECT_FLOAT_EQ(g.track.TimeAt(4), -0.00025f);
    // Truncation misses the key made by the ceiling.
    EXPECT_EQ(g.track.UnlinkKeyAtTime(Sec(1.0 / 24.0)), nullptr);

    MKGroupKey k(Sec(0.25), 3);
    EXPECT_EQ(k.time, 1000);
    k.SetTime(Sec(1.0 / 24.0));
    EXPECT_EQ(k.time, 167);
}

TEST(GroupControlTest, EditsTruncateAndCutAlwaysClosesTheGap)
{
    GroupTrack g;
    // The key at 6000 goes. The one at 8000, on the range's end, stays, and later keys move back
    // 3999 ticks, not 4000: 8000 becomes 4001.
    MKGroupControl::DeleteKeys(g.track.CutRange(Sec(1.0), Sec(2.0), false));
    EXPECT_EQ(Times(g.track), (std::vector<int>{167, 4001, 8001}));

    g.track.ShiftAfter(Sec(1.0), Sec(0.5));
    EXPECT_EQ(Times(g.track), (std::vector<int>{167, 6001, 10001}));
    // Times mirror within 0 to 8000: 167 becomes 7833 and 6001 becomes 1999, so the two keys swap
    // order.
    g.track.ReverseRange(Sec(0.0), Sec(2.0));
    EXPECT_EQ(Times(g.track), (std::vector<int>{1999, 7833, 10001}));
    // 7833 becomes 4000 + 2 * 3833 = 11666; 10001, past the range, moves by the 4000 ticks the
    // range grew.
    g.track.ScaleRange(Sec(1.0), Sec(2.0), 2.0f);
    EXPECT_EQ(Times(g.track), (std::vector<int>{1999, 11666, 14001}));

    MKGroupControl copy(g.track);
    EXPECT_EQ(Times(copy), Times(g.track));
    EXPECT_NE(copy.KeyAt(0), g.track.KeyAt(0));
    // Emptying the copy must leave the source's three keys, which the last check relies on.
    MKGroupControl::DeleteKeys(copy.UnlinkRange(Sec(0.0), Sec(100.0)));
    EXPECT_EQ(copy.KeyAt(0), nullptr);
    MKGroupControl::DeleteKeys(g.track.UnlinkKeyAt(0));
    EXPECT_EQ(Times(g.track).size(), 2u);
}

} // namespace
