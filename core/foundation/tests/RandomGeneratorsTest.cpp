#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

#include "core/foundation/KRandomMersenne.h"
#include "core/foundation/KRandomMother.h"

using namespace DorvantaSDK;

// Reference words and outputs come from an independent implementation of the
// seeding and the multiply-with-carry step.
TEST(KRandomMother, SeedAndSequenceMatchReference)
{
    struct Case {
        int seed;
        uint32_t state[5];
        uint32_t next[5];
    } cases[] = {
        {1,
         {3612991399u, 4169091516u, 989215705u, 2340863470u, 1207937743u},
         {3672204162u, 2131177473u, 2518281962u, 733136712u, 3115709642u}},
        {-7,
         {2207973343u, 4266349587u, 2450767779u, 617047111u, 1997863906u},
         {1885944452u, 2921767999u, 1598780151u, 1357185802u, 3246178215u}},
    };
    for (const Case& c : cases) {
        KRandomMother r;
        r.Seed(c.seed);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(r.GetWord(i), c.state[i]) << "seed " << c.seed << " word " << i;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(r.NextValue(), c.next[i]) << "seed " << c.seed << " draw " << i;
    }
}

TEST(KRandomMother, ConstructionEqualsSeedOneAndSameSeedsAgree)
{
    KRandomMother fresh, reseeded, a, b;
    reseeded.NextValue();
    reseeded.Seed(1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fresh.GetWord(i), reseeded.GetWord(i));
    a.Seed(987654);
    b.Seed(987654);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a.NextValue(), b.NextValue());
}

TEST(KRandomMother, FloatDrawsFollowTheScaling)
{
    KRandomMother r;
    const double u = 3672204162.0 / 4294967296.0;
    EXPECT_EQ(r.Random(0.0f, 1.0f), (float)u);
    KRandomMother s;
    EXPECT_EQ(s.Random(2.0f, 4.0f), (float)(u * 2.0 + 2.0));

    KRandomMother t;
    t.Seed(42);
    for (int i = 0; i < 20000; ++i) {
        float unit = t.Random(0.0f, 1.0f);
        ASSERT_GE(unit, 0.0f);
        ASSERT_LT(unit, 1.0f);
        float v = t.Random(2.0f, 4.0f);
        ASSERT_GE(v, 2.0f);
        ASSERT_LT(v, 4.0f);
    }
}

// The largest raw outputs round to exactly b in single precision; the result
// must still stay inside [a, b).
TEST(KRandomMother, RoundingNeverReachesUpperBound)
{
    const double top = 4294967295.0 / 4294967296.0;
    EXPECT_EQ((float)top, 1.0f);  // the case that needs care
    EXPECT_LT(RandomFloatInRange(top, 0.0f, 1.0f), 1.0f);
    EXPECT_LT(RandomFloatInRange(top, 2.0f, 4.0f), 4.0f);
    EXPECT_EQ(RandomFloatInRange(0.0, 2.0f, 4.0f), 2.0f);
}

TEST(KRandomMother, IntegerDraws)
{
    KRandomMother r;
    EXPECT_EQ(r.IRandom(5, 5), 5);
    EXPECT_EQ(r.IRandom(6, 5), INT_MIN);
    // Neither special answer draws: the sequence is untouched.
    KRandomMother fresh;
    EXPECT_EQ(r.NextValue(), fresh.NextValue());

    KRandomMother s;
    // First draw 3672204162 / 2^32 = 0.855..., times 10 -> 8.
    EXPECT_EQ(s.IRandom(0, 9), 8);
    bool seen[10] = {};
    for (int i = 0; i < 5000; ++i) {
        int v = s.IRandom(0, 9);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 9);
        seen[v] = true;
    }
    for (bool b : seen)
        EXPECT_TRUE(b);
    // The widest interval must not overflow.
    for (int i = 0; i < 100; ++i)
        (void)s.IRandom(INT_MIN, INT_MAX);
    EXPECT_EQ(RandomIntFromUnit(0.0, INT_MIN, INT_MAX), INT_MIN);
    EXPECT_EQ(RandomIntFromUnit(0.9999999999, INT_MIN, INT_MAX), INT_MAX);
    EXPECT_EQ(RandomIntFromUnit(1.0, 0, 9), 9);  // limited to b
}

// A subclass's Random is what IRandom scales.
TEST(KRandomMother, IntegerDrawGoesThroughVirtualRandom)
{
    struct Fixed : KRandomMother {
        float Random(float, float) override { return 0.5f; }
    } f;
    EXPECT_EQ(f.IRandom(10, 13), 12);
}

TEST(KRandomMersenne, WordSeedMatchesStandardGeneratorAfterWarmUp)
{
    for (int seed : {5489, 1, -3}) {
        std::mt19937 ref((uint32_t)seed);
        ref.discard(37);
        KRandomMersenne mt(seed);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(mt.BRandom(), (uint32_t)ref()) << "seed " << seed << " draw " << i;
    }
}

TEST(KRandomMersenne, ArraySeedIsDeterministicAndDiffersFromWordSeed)
{
    const uint32_t key[4] = {0x123, 0x234, 0x345, 0x456};
    KRandomMersenne a, b, c;
    a.SeedByArray(key, 4);
    b.SeedByArray(key, 4);
    c.Seed(0x123);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        uint32_t va = a.BRandom();
        ASSERT_EQ(va, b.BRandom());
        differs |= va != c.BRandom();
    }
    EXPECT_TRUE(differs);
}

TEST(KRandomMersenne, DoubleAndIntegerDraws)
{
    KRandomMersenne a(77), b(77);
    uint32_t raw = a.BRandom();
    EXPECT_EQ(b.Random(), raw / 4294967296.0);

    KRandomMersenne r(5);
    EXPECT_EQ(r.IRandom(3, 3), 3);
    EXPECT_EQ(r.IRandom(4, 3), INT_MIN);
    EXPECT_EQ(r.IRandomX(3, 3), 3);
    EXPECT_EQ(r.IRandomX(4, 3), INT_MIN);
    int counts[7] = {};
    for (int i = 0; i < 7000; ++i) {
        int v = r.IRandomX(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        counts[v + 3]++;
        int w = r.IRandom(-3, 3);
        ASSERT_GE(w, -3);
        ASSERT_LE(w, 3);
    }
    for (int n : counts)
        EXPECT_GT(n, 800);
    int wide = r.IRandomX(INT_MIN, INT_MAX);
    (void)wide;
}

#include "core/foundation/KMesh.h"
#include "core/foundation/KNeighbourhoodAverage.h"
#include "core/foundation/KOctTree.h"
#include "core/foundation/tests/OctTreeTestMeshes.h"

TEST(KNeighbourhoodAverage, PullsTowardNearVertices)
{
    KMesh grid;
    octtest::MakeGrid(grid, 4);
    KOctTree tree(grid);
    KNeighbourhoodAverage avg(&tree);

    // Radius 1.25 reaches 1.0: the vertex at p counts as p, and its grid
    // neighbours at exactly that distance pull with weight 0.
    KPoint3 out;
    EXPECT_TRUE(avg.Average(KPoint3(2, 2, 0), 1.25f, out));
    EXPECT_EQ(out, KPoint3(2, 2, 0));

    // Above the grid at height 0.5 with radius 1: r = 0.8 reaches only the
    // vertex (2, 2, 0) at distance 0.5; t^2 = 0.390625.
    EXPECT_TRUE(avg.Average(KPoint3(2, 2, 0.5f), 1.0f, out));
    float t2 = (0.5f / 0.8f) * (0.5f / 0.8f);
    EXPECT_FLOAT_EQ(out.z, 0.5f * t2);
    EXPECT_FLOAT_EQ(out.x, 2.0f);

    // Nothing in reach, or no tree: the point comes back unchanged.
    EXPECT_TRUE(avg.Average(KPoint3(2, 2, 5), 1.0f, out));
    EXPECT_EQ(out, KPoint3(2, 2, 5));
    KNeighbourhoodAverage none;
    EXPECT_TRUE(none.Average(KPoint3(1, 1, 1), 1.0f, out));
    EXPECT_EQ(out, KPoint3(1, 1, 1));
}
