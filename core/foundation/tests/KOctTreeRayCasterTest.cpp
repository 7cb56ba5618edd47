#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "core/foundation/KOctTreeRayCaster.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/tests/OctTreeTestMeshes.h"

using namespace octtest;

namespace {

struct Ray {
    KPoint3 origin, dir;
};

// Rays of every kind: from outside towards the middle, from inside in any
// direction, from on the sphere along its rough normal both ways, and axis
// rays.
std::vector<Ray> MakeRays(int n, uint32_t seed)
{
    Rng rng(seed);
    std::vector<Ray> rays;
    for (int i = 0; i < n; ++i) {
        switch (i % 4) {
        case 0: {
            const KPoint3 o = rng.Point(-1.0f, 1.0f).Normalized() * 3.0f;
            rays.push_back({o, rng.Point(-0.8f, 0.8f) - o});
            break;
        }
        case 1: rays.push_back({rng.Point(-0.5f, 0.5f), rng.Point(-1.0f, 1.0f)}); break;
        case 2: {
            const KPoint3 n = rng.Point(-1.0f, 1.0f).Normalized();
            rays.push_back({n * 1.02f, (i / 4) % 2 ? n : -n});
            break;
        }
        default: {
            KPoint3 d;
            d[(i / 4) % 3] = (i / 12) % 2 ? 1.0f : -1.0f;
            rays.push_back({rng.Point(-0.7f, 0.7f), d});
        }
        }
    }
    return rays;
}

void ExpectSameHit(bool hit, int face, float dist, const KPoint3& point, const KPoint3& bary, bool castHit,
                   const KOctTreeRayCaster::Hit& h)
{
    ASSERT_EQ(hit, castHit);
    if (!hit) return;
    EXPECT_EQ(face, h.face);
    EXPECT_EQ(dist, h.distance);
    EXPECT_EQ(0, std::memcmp(&point, &h.point, sizeof(KPoint3)));
    EXPECT_EQ(0, std::memcmp(&bary, &h.barycentric, sizeof(KPoint3)));
}

}  // namespace

TEST(OctTreeRayCaster, AnswersWhatTheTreeAnswers)
{
    // The lumpy sphere and a soup of crossing triangles, with and without
    // back faces, small leaves and the usual ones.
    for (int leaf : {10, 70}) {
        LeafSizeScope scope(leaf);
        KMesh sphere, soup;
        MakeLumpySphere(sphere, 40, 50);
        MakeSoup(soup, 3000, 7);
        for (KMesh* m : {&sphere, &soup}) {
            KOctTree tree(*m);
            const KOctTreeRayCaster caster(tree);
            KOctTree::NodeStack nodes;
            KOctTreeRayCaster::Stack stack;
            for (bool cull : {false, true}) {
                for (const Ray& r : MakeRays(400, 11)) {
                    SCOPED_TRACE(::testing::Message() << "leaf " << leaf << " cull " << cull);
                    int face = -1;
                    float dist = 0;
                    KPoint3 point, bary;
                    const bool hit = tree.IntersectRayNearest(r.origin, r.dir, cull, nodes, face, dist, point, bary);
                    KOctTreeRayCaster::Hit h;
                    const bool castHit = caster.Nearest(r.origin, r.dir, cull, FLT_MAX, stack, h);
                    ExpectSameHit(hit, face, dist, point, bary, castHit, h);
                }
            }
        }
    }
}

TEST(OctTreeRayCaster, DistanceLimitTiesAndEmptyTrees)
{
    // Sheets at z = 1 and z = 3 over the same square, and a copy of the
    // first sheet with the higher face indices.
    KMesh m;
    m.Allocate(12, 6);
    const float zs[3] = {1.0f, 3.0f, 1.0f};
    for (int s = 0; s < 3; ++s) {
        const KPoint3 c[4] = {{-2, -2, zs[s]}, {2, -2, zs[s]}, {2, 2, zs[s]}, {-2, 2, zs[s]}};
        for (int k = 0; k < 4; ++k) m.SetVert(4 * s + k, c[k]);
        m.SetFace(2 * s, KMeshFace(4 * s, 4 * s + 1, 4 * s + 2, 2 * s));
        m.SetFace(2 * s + 1, KMeshFace(4 * s, 4 * s + 2, 4 * s + 3, 2 * s + 1));
    }
    KOctTree tree(m);
    const KOctTreeRayCaster caster(tree);
    KOctTreeRayCaster::Stack stack;
    KOctTreeRayCaster::Hit h;
    const KPoint3 o(0.5f, -0.3f, 0.0f), up(0, 0, 1);
    // Without a limit the nearer sheet; of its two copies the lower index.
    ASSERT_TRUE(caster.Nearest(o, up, false, FLT_MAX, stack, h));
    EXPECT_EQ(h.face, 0);
    EXPECT_FLOAT_EQ(h.distance, 1.0f);
    // Only hits nearer than the limit count: the nearest is either below
    // it or there is none.
    EXPECT_TRUE(caster.Nearest(o, up, false, 1.01f, stack, h));
    EXPECT_FALSE(caster.Nearest(o, up, false, 1.0f, stack, h));
    EXPECT_FALSE(caster.Nearest(o, up, false, 0.5f, stack, h));
    // From between the sheets, downwards and upwards.
    ASSERT_TRUE(caster.Nearest(KPoint3(0, 0, 2), -up, false, 2.0f, stack, h));
    EXPECT_EQ(h.face / 2 % 2, 0);
    ASSERT_TRUE(caster.Nearest(KPoint3(0, 0, 2), up, false, FLT_MAX, stack, h));
    EXPECT_EQ(h.face / 2, 1);

    KMesh none;
    KOctTree empty(none);
    const KOctTreeRayCaster nothing(empty);
    EXPECT_TRUE(nothing.IsEmpty());
    EXPECT_FALSE(nothing.Nearest(o, up, false, FLT_MAX, stack, h));
}

// Many threads casting on one caster, each with its own stack, answer what
// one thread answers.
TEST(OctTreeRayCasterParallel, ConcurrentCastsMatchSerialOnes)
{
    KMesh sphere;
    MakeLumpySphere(sphere, 60, 80);
    KOctTree tree(sphere);
    const KOctTreeRayCaster caster(tree);
    const std::vector<Ray> rays = MakeRays(4000, 5);
    std::vector<KOctTreeRayCaster::Hit> serial(rays.size()), pooled(rays.size());
    std::vector<char> serialHit(rays.size()), pooledHit(rays.size());
    KOctTreeRayCaster::Stack stack;
    for (size_t i = 0; i < rays.size(); ++i)
        serialHit[i] = caster.Nearest(rays[i].origin, rays[i].dir, false, FLT_MAX, stack, serial[i]);
    KParallelFor((int)rays.size(), 64, [&](int begin, int end) {
        KOctTreeRayCaster::Stack own;
        for (int i = begin; i < end; ++i)
            pooledHit[i] = caster.Nearest(rays[i].origin, rays[i].dir, false, FLT_MAX, own, pooled[i]);
    });
    for (size_t i = 0; i < rays.size(); ++i) {
        ASSERT_EQ(serialHit[i], pooledHit[i]);
        if (!serialHit[i]) continue;
        EXPECT_EQ(serial[i].face, pooled[i].face);
        EXPECT_EQ(serial[i].distance, pooled[i].distance);
    }
}
