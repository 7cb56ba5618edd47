#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KConnectSmoothCache.h"
#include "core/foundation/KConnectSmoothCache2.h"
#include "core/foundation/KLoopSmoothCache.h"
#include "core/foundation/KMesh.h"

using namespace DorvantaSDK;

namespace {

// An n x n grid of unit squares split along one diagonal: interior
// vertices have six neighbours; z varies so that averages move.
void MakeGrid(KMesh& m, int n) {
    m.Allocate((n + 1) * (n + 1), 2 * n * n);
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) m.SetVert(y * (n + 1) + x, KPoint3((float)x, (float)y, (float)((x * 3 + y) % 4)));
    int f = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            m.SetFace(f++, KMeshFace(a, b, d));
            m.SetFace(f++, KMeshFace(a, d, c));
        }
}

KPoint3 Mean(const KMesh& m, const std::vector<int>& vs) {
    KPoint3 s;
    for (int v : vs) s += *m.GetVert(v);
    return s / (float)vs.size();
}

void ExpectNear(const KPoint3& a, const KPoint3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

}  // namespace

TEST(ConnectSmoothCache, RingAveragesAndBorders) {
    KMesh m;
    MakeGrid(m, 4);  // 5 x 5 vertices; vertex 12 is the centre
    KConnectSmoothCache held(&m, true);
    EXPECT_EQ(held.CountCollected(12, 1), 7);
    EXPECT_EQ(held.CountCollected(12, 2), 19);
    held.RingAverage(1, {12, 0});
    ExpectNear(held.GetResult(12), Mean(m, {12, 13, 18, 7, 6, 11, 17}));
    EXPECT_EQ(held.GetResult(0), *m.GetVert(0));  // open seed held
    KConnectSmoothCache loose(&m, false);
    loose.RingAverage(1, {0});
    ExpectNear(loose.GetResult(0), Mean(m, {0, 1, 6, 5}));
    // Weighted, two rings around (1, 1): the grid's neighbours of (x, y) are
    // (x +- 1, y), (x, y +- 1), (x + 1, y + 1) and (x - 1, y - 1); border
    // vertices count twice.
    KConnectSmoothCache weighted(&m, true);
    weighted.WeightedRingAverage(1, 2, {6});
    KPoint3 sum;
    float divisor = 0;
    for (int y = 0; y <= 4; ++y)
        for (int x = 0; x <= 4; ++x) {
            int dx = x - 1, dy = y - 1;
            int hops = (dx >= 0) == (dy >= 0) ? std::max(std::abs(dx), std::abs(dy)) : std::abs(dx) + std::abs(dy);
            if (hops > 2) continue;
            float w = (x == 0 || y == 0 || x == 4 || y == 4) ? 2.0f : 1.0f;
            sum += *m.GetVert(y * 5 + x) * w;
            divisor += w;
        }
    ExpectNear(weighted.GetResult(6), sum / divisor);
    // A mask stops growth after the first ring: with nothing masked, two
    // rings collect only the first.
    std::vector<unsigned char> all(25, 1);
    KConnectSmoothCache masked(&m, false);
    masked.MaskedRingAverage(1, 2, {12}, all.data());
    ExpectNear(masked.GetResult(12), [&] {
        KConnectSmoothCache plain(&m, false);
        plain.RingAverage(2, {12});
        return plain.GetResult(12);
    }());
    // Blending moves the source three tenths of the way at weight 1.
    KConnectSmoothCache blend(&m, false);
    blend.BlendedRingAverage(1, 1, {12}, {1.0f});
    const KPoint3 target = Mean(m, {12, 13, 18, 7, 6, 11, 17});
    ExpectNear(blend.GetSource(12), *m.GetVert(12) + (target - *m.GetVert(12)) * 0.3f);
    // Seeds out of range are passed over.
    blend.RingAverage(1, {-1, 25});
}

TEST(ConnectSmoothCache, CollectionStopsAtTwoThousand) {
    KMesh m;
    MakeGrid(m, 60);  // 3721 vertices
    KConnectSmoothCache c(&m, false);
    EXPECT_EQ(c.CountCollected(30 * 61 + 30, 100), KRingCollector::kMaxCollected);
    EXPECT_EQ(c.CountCollected(30 * 61 + 30, 1), 7);
    c.RingAverage(100, {30 * 61 + 30});
}

TEST(ConnectSmoothCache2, LoopAveragesOverTheRings) {
    KMesh m;
    MakeGrid(m, 4);
    KAdjFaceList faces(&m, nullptr, nullptr);
    KAdjVertList verts(&faces, &m);
    KLoopSmoothCache loop(&verts, &m, nullptr);
    KConnectSmoothCache2 c(&m, false);
    // With no rings a seed takes its own Loop average.
    c.Smooth(1, 0, {12, 0});
    ExpectNear(c.GetResult(12), *loop.GetPosition(12));
    ExpectNear(c.GetResult(0), *loop.GetPosition(0));
    // One ring: the mean of the Loop averages of the seed and its ring.
    c.Smooth(1, 1, {12});
    KPoint3 sum;
    for (int v : {12, 13, 18, 7, 6, 11, 17}) sum += *loop.GetPosition(v);
    ExpectNear(c.GetResult(12), sum / 7.0f);
    float alpha, divisor;
    KLoopSmoothCache::GetWeights(6, alpha, divisor);
    EXPECT_EQ(c.GetAlpha(12), alpha);
    // A seed outside the mask and an open seed keep their positions.
    std::vector<unsigned char> mask(25, 1);
    mask[12] = 0;
    KConnectSmoothCache2 masked(&m, true);
    masked.Smooth(2, 1, {12, 0}, mask.data());
    EXPECT_EQ(masked.GetResult(12), *m.GetVert(12));
    EXPECT_EQ(masked.GetResult(0), *m.GetVert(0));
}
