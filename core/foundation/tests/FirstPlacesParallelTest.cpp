#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KFirstPlaces.h"

using namespace DorvantaSDK;

namespace {

using BookkeepingScope = KSettingScope<GetStepBookkeepingRange, SetStepBookkeepingRange>;
using SharingScope = KSettingScope<GetStepSharingProcessors, SetStepSharingProcessors>;

const int kKeys = 1 << 16;  // keys of the lists below lie in [0, kKeys)

// A list of distinct keys that jumps about the whole key range (every part
// of the bitset, in no order), with a skipped key (-1) every 37 places.
std::vector<int> ScatteredList(size_t n)
{
    std::vector<int> list;
    uint32_t x = 12345;
    std::set<int> used;
    while (list.size() < n) {
        if (list.size() % 37 == 36) {
            list.push_back(-1);
            continue;
        }
        x = x * 1664525u + 1013904223u;
        const int key = int((x >> 8) % kKeys);
        if (used.insert(key).second) list.push_back(key);
    }
    return list;
}

std::vector<uint64_t> BitsOf(const std::set<int>& keys)
{
    std::vector<uint64_t> bits(kKeys / 64, 0);
    for (int k : keys) bits[size_t(k) >> 6] |= uint64_t(1) << (k & 63);
    return bits;
}

}  // namespace

// The marking on the workers sets exactly the listed keys' bits, copies the
// list, and tells skips and repeats (a repeat anywhere: in one stretch, or
// stretches apart); after a repeat the bits are clear again, and a marking
// after it sees nothing of the marking before. Without a bitset it tells the
// same.
TEST(FirstPlacesParallel, SharedMarkingSetsTheListedBitsAndTellsRepeats)
{
    const SharingScope sharing(1);
    const BookkeepingScope range(64);
    const std::vector<int> distinct = ScatteredList(5000);
    struct Case {
        const char* name;
        size_t repeatAt;  // the place given the key of place 10 (0: none)
    };
    const Case cases[] = {{"distinct", 0},
                          {"repeat in the first stretch", 20},
                          {"repeat far on", 4321},
                          {"distinct after repeats", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> list = distinct;
        if (c.repeatAt) list[c.repeatAt] = list[10];
        std::vector<uint64_t> bits(kKeys / 64, 0);
        std::vector<int> copy(list.size(), -7);
        KSharedMarks met;
        ASSERT_TRUE(KMarkKeysShared(
            list.size(), [&](size_t k) { return list[k]; }, bits.data(), copy.data(), met));
        EXPECT_EQ(copy, list);
        EXPECT_TRUE(met.skips);
        EXPECT_EQ(met.repeats, c.repeatAt != 0);
        if (c.repeatAt) {
            EXPECT_EQ(bits, std::vector<uint64_t>(kKeys / 64, 0));
        } else {
            std::set<int> keys(list.begin(), list.end());
            keys.erase(-1);
            EXPECT_EQ(bits, BitsOf(keys));
        }
        // Without a bitset: the same list copied, the same repeats and skips.
        std::vector<int> told(list.size(), -7);
        KSharedMarks check;
        ASSERT_TRUE(KMarkKeysShared(
            list.size(), [&](size_t k) { return list[k]; }, nullptr, told.data(), check));
        EXPECT_EQ(told, list);
        EXPECT_EQ(check.repeats, met.repeats);
        EXPECT_EQ(check.skips, met.skips);
    }
    // A list shorter than two stretches is left to the caller.
    std::vector<uint64_t> bits(kKeys / 64, 0);
    KSharedMarks met;
    EXPECT_FALSE(KMarkKeysShared(
        100, [&](size_t k) { return distinct[k]; }, bits.data(), nullptr, met));
}

// KFirstPlacesShared gives what the one-thread KFirstPlaces gives, on a
// bitset already holding keys, with repeats, skipped keys and keys the
// caller refuses, appending to a list that is not empty: each key that is
// neither marked nor refused at its first place in list order.
TEST(FirstPlacesParallel, SharedFirstPlacesAreTheOneThreadFirstPlaces)
{
    const SharingScope sharing(1);
    const std::vector<int> distinct = ScatteredList(6000);
    std::vector<int> list = distinct;
    // Repeats of earlier keys, some of them of marked or refused keys.
    for (size_t k = 100; k < list.size(); k += 97) list[k] = list[k - 90];
    auto keyAt = [&](size_t k) { return list[k]; };
    auto unheld = [](int key) { return key % 7 != 0; };
    std::set<int> marked;
    for (size_t k = 0; k < list.size(); k += 5)
        if (list[k] >= 0) marked.insert(list[k]);
    for (int range : {16, 64, 2048, 4096}) {
        SCOPED_TRACE(range);
        const BookkeepingScope bookkeeping(range);
        std::vector<uint64_t> oneBits = BitsOf(marked), sharedBits = BitsOf(marked);
        std::vector<int> one = {3, 1, 2}, shared = {3, 1, 2};
        KFirstPlaces(list.size(), keyAt, unheld, oneBits.data(), one);
        ASSERT_EQ(KFirstPlacesShared(list.size(), keyAt, unheld, sharedBits.data(), shared), range < 4096);
        EXPECT_GT(one.size(), 3u + list.size() / 2);  // the case takes most keys, not none
        if (range < 4096) {
            EXPECT_EQ(shared, one);
            EXPECT_EQ(sharedBits, oneBits);
        }

        // Taking with a take gives the same, and hands the taken keys to
        // the take each once when many are taken (twice the range or more),
        // none when few.
        std::vector<uint64_t> takeBits = BitsOf(marked);
        std::vector<int> withTake = {3, 1, 2};
        std::mutex lock;
        std::multiset<int> handed;
        auto take = [&](const int* keys, uint32_t count) {
            std::lock_guard<std::mutex> held(lock);
            for (uint32_t k = 0; k < count; ++k)
                if (keys[k] >= 0) handed.insert(keys[k]);
        };
        const bool took = KFirstPlacesTaking(list.size(), keyAt, unheld, takeBits.data(), withTake, take);
        EXPECT_EQ(withTake, one);
        EXPECT_EQ(takeBits, oneBits);
        const size_t added = one.size() - 3;
        EXPECT_EQ(took, added >= 2 * size_t(range));
        if (took)
            EXPECT_EQ(handed, std::multiset<int>(one.begin() + 3, one.end()));
        else
            EXPECT_TRUE(handed.empty());
    }
}
