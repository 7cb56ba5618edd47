#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "core/foundation/KParallelFor.h"
#include "core/foundation/KPoint3.h"
#include "core/foundation/KTouchedAllocator.h"

using namespace DorvantaSDK;

namespace {

// Sizes below, at and past the block size from which pages are touched on the pool.
const size_t kSizes[] = {0, 1, 1000, (size_t(512) << 10) / sizeof(KPoint3) - 1, (size_t(512) << 10) / sizeof(KPoint3) + 1,
                         (size_t(3) << 20) / sizeof(KPoint3) + 7};

// Values that differ from element to element and are never zero.
KPoint3 ValueAt(size_t i) { return KPoint3(float(i) + 0.5f, -float(i), 1.0f); }

// What a vector of the standard allocator holds after the same steps: made at n zeroed elements,
// the first half written, grown to 2n + 3 (the new tail zeroed, the half kept), and shrunk to n.
template <class Vector>
Vector Steps(size_t n)
{
    Vector v(n);
    for (size_t i = 0; i < n / 2; ++i) v[i] = ValueAt(i);
    v.resize(2 * n + 3);
    v.resize(n);
    return v;
}

}  // namespace

TEST(TouchedAllocator, HoldsWhatTheStandardVectorHolds)
{
    for (size_t n : kSizes) {
        const std::vector<KPoint3> plain = Steps<std::vector<KPoint3>>(n);
        const KTouchedVector<KPoint3> touched = Steps<KTouchedVector<KPoint3>>(n);
        ASSERT_EQ(touched.size(), plain.size()) << n;
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), touched.begin())) << n;
    }
    // assign with a value other than zero, over a block large enough to be touched on the pool
    KTouchedVector<int> filled;
    filled.assign(size_t(1) << 20, -7);
    EXPECT_EQ(std::count(filled.begin(), filled.end(), -7), std::ptrdiff_t(1) << 20);
}

TEST(TouchedAllocator, LargeBlockInsideAPassOfThePool)
{
    // While the pool runs a pass, a large block made in a body has its pages touched on that
    // thread alone (the nested pass runs inline); every body gets its own zeroed vector.
    const size_t n = (size_t(2) << 20) / sizeof(int);
    std::vector<long long> sums(8, -1);
    KParallelFor(8, 1, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            KTouchedVector<int> v(n);
            long long s = 0;
            for (int x : v) s += x;
            v[n - 1] = k;
            sums[size_t(k)] = s + v[n - 1];
        }
    });
    for (int k = 0; k < 8; ++k) EXPECT_EQ(sums[size_t(k)], k);
}

TEST(TouchedAllocator, RefusesACountPastTheAddressSpace)
{
    KTouchedAllocator<KPoint3> a;
    EXPECT_THROW(a.allocate(static_cast<size_t>(-1) / sizeof(KPoint3) + 1), std::bad_array_new_length);
}
