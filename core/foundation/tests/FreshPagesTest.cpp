#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/foundation/KFreshPages.h"

using namespace DorvantaSDK;

namespace {
uint32_t Pattern(size_t i) { return uint32_t((i * 2654435761u) >> 7); }
}  // namespace

// Populating the pages of a block never changes what it holds, whole pages or not, inside the block
// or next to it; too small a block, or none, is left alone.
TEST(FreshPages, PrefaultKeepsEveryByte) {
    const size_t mb = size_t(1) << 20;
    for (size_t words : {size_t(0), size_t(100), kFreshPagesLeast / 4 + 1, 9 * mb / 4 + 333}) {
        SCOPED_TRACE(words);
        std::vector<uint32_t> block(words + 64);
        for (size_t i = 0; i < block.size(); ++i) block[i] = Pattern(i);
        // From an address inside a page, to one inside another.
        KPrefault(block.data() + 7, words * sizeof(uint32_t));
        for (size_t i = 0; i < block.size(); ++i) ASSERT_EQ(block[i], Pattern(i)) << i;
    }
    KPrefault(nullptr, 64 * mb);
}

// A fresh block of tens of megabytes (large pages asked for) of which some pages were written
// already: populated from inside its first page to inside its last, the written pages keep their
// bytes, the others read as zeros, and the bytes past the block stay.
TEST(FreshPages, PrefaultOfAPartlyWrittenLargeBlockKeepsEveryByte) {
    const size_t page = 4096, bytes = (size_t(37) << 20) + 3 * page;
    unsigned char* block = static_cast<unsigned char*>(
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    // Every fifth page written, but not the first, middle or last (the block is not all there).
    auto written = [&](size_t i) {
        const size_t p = i / page, pages = bytes / page;
        return p % 5 == 3 && p != 0 && p != pages / 2 && p + 1 != pages;
    };
    for (size_t i = 0; i < bytes; ++i)
        if (written(i)) block[i] = static_cast<unsigned char>(Pattern(i));
    KPrefault(block + 100, bytes - 200);
    for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(block[i], written(i) ? static_cast<unsigned char>(Pattern(i)) : 0) << i;
    munmap(block, bytes);
}

// The fresh resize and assign give what resize and assign give: kept entries, new ones
// value-initialised (or the value given), at sizes below and above the populated size, growing from
// empty, from a held array and from one with room to spare, and shrinking.
TEST(FreshPages, ResizeAndAssignGiveTheSameEntries) {
    const size_t large = kFreshPagesLeast / sizeof(int) * 3 + 17;
    struct Case {
        size_t held, reserved, wanted;
    } cases[] = {{0, 0, 10}, {0, 0, large}, {1000, 0, large}, {large, 0, 2 * large},
                 {5, large, large}, {large, 0, 3}, {large, 0, large}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.held << " " << c.reserved << " " << c.wanted);
        std::vector<int> fresh, plain;
        fresh.reserve(c.reserved);
        for (size_t i = 0; i < c.held; ++i) {
            fresh.push_back(int(Pattern(i)));
            plain.push_back(int(Pattern(i)));
        }
        std::vector<int> filled = fresh, plainFilled = plain;
        KResizeFresh(fresh, c.wanted);
        plain.resize(c.wanted);
        EXPECT_EQ(fresh, plain);
        EXPECT_GE(fresh.capacity(), c.wanted);
        KResizeFresh(filled, c.wanted, -1);
        plainFilled.resize(c.wanted, -1);
        EXPECT_EQ(filled, plainFilled);
        KAssignFresh(fresh, c.wanted + 5, -3);
        plain.assign(c.wanted + 5, -3);
        EXPECT_EQ(fresh, plain);
    }
    // Entries that own memory of their own are moved, not lost.
    std::vector<std::vector<int>> lists(3, std::vector<int>{1, 2, 3});
    KResizeFresh(lists, kFreshPagesLeast / sizeof(std::vector<int>) + 9);
    EXPECT_EQ(lists[2], (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(lists.back().empty());
    KAssignFresh(lists, lists.size() * 2, std::vector<int>{4});
    EXPECT_TRUE(std::all_of(lists.begin(), lists.end(), [](const std::vector<int>& l) { return l == std::vector<int>{4}; }));
}

// Giving a large block's pages back touches only its whole pages: the bytes of the pages it
// shares with its neighbours at either end stay, and a block below the least is left alone.
TEST(FreshPages, ReleaseLeavesThePagesSharedWithNeighbours) {
    const size_t words = kReleasePagesLeast / sizeof(uint32_t) + 1000;
    std::vector<uint32_t> block(words + 2048);
    for (size_t i = 0; i < block.size(); ++i) block[i] = Pattern(i) | 1;
    const size_t first = 7, count = words;
    KReleasePages(block.data() + first, count * sizeof(uint32_t));
    const size_t page = 4096 / sizeof(uint32_t);
    size_t zeros = 0;
    for (size_t i = 0; i < block.size(); ++i) {
        if (block[i] == 0) {
            ASSERT_TRUE(i >= first && i < first + count) << i;
            ++zeros;
            continue;
        }
        ASSERT_EQ(block[i], Pattern(i) | 1) << i;
    }
    // Nearly all the block's pages were given back.
    EXPECT_GT(zeros, count - 2 * page);

    std::vector<uint32_t> small(kReleasePagesLeast / sizeof(uint32_t) / 2, 5u);
    KReleasePages(small.data(), small.size() * sizeof(uint32_t));
    EXPECT_EQ(std::count(small.begin(), small.end(), 5u), (std::ptrdiff_t)small.size());
}
