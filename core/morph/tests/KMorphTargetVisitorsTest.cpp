/*
 * Checks the visitors that write a morph target's stored values into meshes, colour stores and
 * streams. A test builds a destination, hands it to a visitor's constructor, passes the visitor to
 * Traverse and compares the vertices or counters left behind. Construction is a step of its own,
 * since the copying visitors clear their destination there and a level argument settles which
 * store is walked and how many vertices are covered. One fixture supplies a flat target of four
 * vertices, the other a subdivided one with separate proxy values. The parallel test holds the
 * target's own ApplyToMesh and CopyToSubdivMesh to the visitors' results, byte for byte.
 */
#include "core/morph/KMorphTargetVisitors.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/tests/LeveledMesh.h"
#include "core/morph/tests/StreamBytes.h"
#include "core/morph/tests/TestTarget.h"
#include "core/subdiv/KSubdivMesh.h"

using namespace DorvantaSDK;
using DorvantaSDK::testing::LoadForRead;
using DorvantaSDK::testing::WriteThenRead;
using DorvantaSDK::testing::Written;
using DorvantaSDK::testing::TestTarget;
using Target = KMorphTarget;

namespace {

// Builds a mesh with a single level whose vertex i is values[i]. The caller owns it, and the
// visitors get only the raw pointer, so it has to outlive them.
std::unique_ptr<KSubdivMesh> Mesh(const std::vector<KPoint3>& values)
{
    std::unique_ptr<KSubdivMesh> m(new KSubdivMesh(static_cast<int>(values.size()), 1));
    m->ZeroAllLevels();
    for (size_t i = 0; i < values.size(); ++i) m->SetVert(static_cast<int>(i), values[i]);
    return m;
}

// Deltas (1,0,0) at vertex 1 and (0,2,0) at vertex 3 on a four-vertex base.
struct TargetFixture : ::testing::Test {
    // The offsets mesh dies when this constructor returns, so the tests depend on the target
    // holding its own deltas by then.
    TargetFixture() : target(nullptr, 4)
    {
        auto off = Mesh({KPoint3(), KPoint3(1, 0, 0), KPoint3(), KPoint3(0, 2, 0)});
        target.SetFromSubdivMesh(off.get());
    }
    TestTarget target;
};

std::vector<KPoint3> Verts(KMesh& m)
{
    std::vector<KPoint3> v;
    for (int i = 0; i < m.GetVertCount(); ++i) v.push_back(*m.GetVert(i));
    return v;
}

// The zero point in the expected lists: a vertex that was cleared, or that no delta reached.
const KPoint3 O;

} // namespace

using TargetVisitors = TargetFixture;

TEST_F(TargetVisitors, CopiesZeroTheDestinationWhenMade)
{
    // The visitor is built and dropped without a Traverse, so the zeros come from making it and
    // not from any visited delta.
    auto a = Mesh({KPoint3(5, 5, 5), KPoint3(5, 5, 5), KPoint3(5, 5, 5), KPoint3(5, 5, 5)});
    { Target::CopyToSubdivMeshProxyCallback made(a.get(), 1); }
    EXPECT_EQ(Verts(*a), (std::vector<KPoint3>{O, O, O, O}));

    // Starting from fives shows both halves of a copy: vertices 0 and 2 have no delta and must
    // still fall to zero, while 1 and 3 end as the bare delta instead of 5 plus the delta.
    auto b = Mesh({KPoint3(5, 5, 5), KPoint3(5, 5, 5), KPoint3(5, 5, 5), KPoint3(5, 5, 5)});
    Target::CopyToMeshCallback copy(b.get());
    target.Traverse(copy, 1, -1);
    EXPECT_EQ(Verts(*b), (std::vector<KPoint3>{O, KPoint3(1, 0, 0), O, KPoint3(0, 2, 0)}));

    auto c = Mesh({KPoint3(5, 5, 5), KPoint3(5, 5, 5), KPoint3(5, 5, 5), KPoint3(5, 5, 5)});
    Target::CopyToSubdivMeshCallback whole(c.get());
    target.Traverse(whole, 1, -1);
    EXPECT_EQ(Verts(*c), (std::vector<KPoint3>{O, KPoint3(1, 0, 0), O, KPoint3(0, 2, 0)}));
}

// On a mesh without finer levels, level 1 is the whole mesh and the delta
// store is walked; a level past the stack counts as the finest.
TEST_F(TargetVisitors, LevelNumbersClampToTheStack)
{
    // Level 0 is tried as well, and like 7 it has to end up covering all four vertices.
    for (int level : {1, 7, 0}) {
        auto m = Mesh({O, O, O, O});
        Target::CopyToSubdivMeshProxyCallback copy(m.get(), level);
        EXPECT_FALSE(copy.UseProxy());
        EXPECT_EQ(copy.count, 4);
        target.Traverse(copy, 1, -1);
        EXPECT_EQ(Verts(*m), (std::vector<KPoint3>{O, KPoint3(1, 0, 0), O, KPoint3(0, 2, 0)})) << level;
    }
}

TEST_F(TargetVisitors, LimitedVisitorsSkipVerticesPastTheirMesh)
{
    // Two vertices against deltas at 1 and 3: the delta at 3 has no vertex here and must be passed
    // over, not written beyond the end. Vertex 1 gets 0.5 * (1, 0, 0).
    KMesh small(2, 1);
    small.ZeroVerts();
    Target::MultAndApplyToMeshClallback mult(&small, 0.5f);
    target.Traverse(mult, 1, -1);
    EXPECT_EQ(Verts(small), (std::vector<KPoint3>{O, KPoint3(0.5f, 0, 0)}));

    Target::ApplyToMeshCallback apply(&small);
    target.Traverse(apply, 1, -1);
    // Only deltas that land on a vertex are counted, so the one at vertex 3 leaves applied at 1.
    EXPECT_EQ(apply.applied, 1);

    KMesh source(4, 1), dest(2, 1);
    source.ZeroVerts();
    dest.ZeroVerts();
    Target::ApplyToMeshCallback2 both(&source, &dest);
    target.Traverse(both, 1, -1);
    // Unlike applied above, visited reaches 2 although only vertex 1 fits in dest. The source is
    // all zeros, so dest shows the bare delta.
    EXPECT_EQ(both.visited, 2);
    EXPECT_EQ(Verts(dest), (std::vector<KPoint3>{O, KPoint3(1, 0, 0)}));
}

TEST_F(TargetVisitors, WeightedAndCountedAdds)
{
    // One mesh collects the adds of all the visitors below, so removing or reordering a visitor
    // changes the totals checked further down. Vertex 1 starts at (1, 1, 1), which is why its x
    // ends at 1 + 6 = 7 while vertex 3 ends at 6 * 2 = 12.
    auto m = Mesh({O, KPoint3(1, 1, 1), O, O});
    Target::MultAndApplyToSudivMeshProxyCallback zero(m.get(), 0.0f, 1);
    target.Traverse(zero, 1, -1);
    EXPECT_EQ(Verts(*m), (std::vector<KPoint3>{O, KPoint3(1, 1, 1), O, O}));

    Target::MultAndApplyToSudivMeshLvlsCallback lvls(m.get(), 2.0f, 1);
    target.Traverse(lvls, 1, -1);
    EXPECT_EQ(lvls.applied, 2);
    Target::ApplyToSudivMeshLvlsCallback plain(m.get(), 1);
    target.Traverse(plain, 1, -1);
    EXPECT_EQ(plain.applied, 2);
    Target::ApplyToSubdivMeshProxyCallback unlimited(m.get(), false);
    target.Traverse(unlimited, 1, -1);
    EXPECT_EQ(unlimited.applied, 2);
    Target::ApplyToSudivMeshProxyCallback once(m.get(), 1);
    target.Traverse(once, 1, -1);
    Target::ApplyToSubdivMeshCallback counted(m.get());
    target.Traverse(counted, 1, -1);
    // Here count is the number of deltas added, 2, whereas in CopyToSubdivMeshProxyCallback it is
    // the number of vertices covered, 4 on such a mesh.
    EXPECT_EQ(counted.count, 2);
    // Weights 0, 2, 1, 1, 1, 1: six times each delta in all.
    EXPECT_EQ(Verts(*m), (std::vector<KPoint3>{O, KPoint3(7, 1, 1), O, KPoint3(0, 12, 0)}));

    // Takes one whole delta off again: x goes from 7 to 6 at vertex 1.
    Target::SubstructDeltaCallback sub(m.get());
    target.Traverse(sub, 1, -1);
    EXPECT_EQ(*m->GetVert(1), KPoint3(6, 1, 1));
}

TEST_F(TargetVisitors, CopyProxyWalksTheBaseCageStore)
{
    // The proxy value sits at vertex 0, where the fixture has no delta. A walk over the wrong
    // store would therefore show up twice, as a missing (3, 0, 0) and as stray values at vertices
    // 1 and 3.
    auto proxy = Mesh({KPoint3(3, 0, 0), O, O, O});
    target.SetProxyFromSubdivMesh(proxy.get());
    auto m = Mesh({KPoint3(9, 9, 9), O, O, O});
    Target::CopyProxyCallback copy(m.get());
    EXPECT_TRUE(copy.UseProxy());
    target.Traverse(copy, 1, 0);
    EXPECT_EQ(Verts(*m), (std::vector<KPoint3>{KPoint3(3, 0, 0), O, O, O}));
}

TEST_F(TargetVisitors, PoseByMaskScalesByMaskTimesWeight)
{
    // Only the x of a mask vertex counts; the nines in y and z must have no effect. Vertex 1 gets
    // 0.25 * 0.5 = 0.125 of its delta and vertex 3 gets 1 * 0.5, turning (0, 2, 0) into (0, 1, 0).
    auto mask = Mesh({O, KPoint3(0.25f, 9, 9), O, KPoint3(1, 0, 0)});
    auto dest = Mesh({O, O, O, O});
    Target::KApplyPoseByMaskProxyCbk masked(0.5f, mask.get(), dest.get(), 0);
    EXPECT_FALSE(masked.UseProxy());
    target.Traverse(masked, 1, -1);
    EXPECT_EQ(Verts(*dest), (std::vector<KPoint3>{O, KPoint3(0.125f, 0, 0), O, KPoint3(0, 1, 0)}));

    auto plain = Mesh({O, O, O, O});
    // A null mask acts as a mask of 1 everywhere, leaving the weight of 0.5 alone.
    Target::KApplyPoseByMaskProxyCbk unmasked(0.5f, nullptr, plain.get(), 0);
    target.Traverse(unmasked, 1, -1);
    EXPECT_EQ(Verts(*plain), (std::vector<KPoint3>{O, KPoint3(0.5f, 0, 0), O, KPoint3(0, 1, 0)}));
}

TEST_F(TargetVisitors, ColourWriterWritesNothingWithoutColours)
{
    KChunkStream s;
    s.BeginWrite();
    // The size is read after BeginWrite, so whatever that call puts in the stream does not count
    // as output of the writer.
    uint32_t before = s.GetSize();
    Target::WriteColorToBlindDataCallback writer(s);
    target.Traverse(writer, 0, -1);
    EXPECT_EQ(writer.error, 0);
    EXPECT_EQ(s.GetSize(), before);
}

// ------------------------------------------------------- meshes with levels

namespace {

// A target over a mesh with two levels above its base triangle (3, 6 and 15
// vertices): delta i = (i, 0, 0) for every vertex, and proxy values (0, 0, 1)
// on the three base vertices.
struct LeveledFixture : ::testing::Test {
    LeveledFixture() : target(nullptr, 3)
    {
        // The + 1 gives vertex 0 a non-zero offset too, so a skipped first vertex would be
        // noticed; vertex 14 holds (15, 0, 0).
        auto offsets = DorvantaSDK::testing::LeveledMesh(2, [](int i) { return KPoint3(i + 1, 0, 0); });
        target.SetFromSubdivMesh(offsets.get());
        auto cage = DorvantaSDK::testing::LeveledMesh(2, [](int i) { return KPoint3(0, 0, 1); });
        target.SetProxyFromSubdivMesh(cage.get());
    }
    TestTarget target;
};

// Reads the whole stack whichever level is current: global numbering runs through the levels, and
// the vertex count of the finest one is the total, 15 for the fixture's shape.
std::vector<KPoint3> Globals(KSubdivMesh& m)
{
    std::vector<KPoint3> v;
    for (int i = 0; i < m.GetLevelVertCount(m.GetLevelCount() - 1); ++i) v.push_back(m.GetGlobalVert(i));
    return v;
}

} // namespace

using LeveledTargetVisitors = LeveledFixture;

TEST_F(LeveledTargetVisitors, LevelOneOfASubdividedMeshTakesTheCage)
{
    // Expected store and vertex limit for each level number. Level 1 is the base cage and comes
    // from the proxy values; higher levels come from the deltas, with 7 held to the finest level.
    struct Case {
        int level;
        bool proxy;
        int count;
    } cases[] = {{1, true, 3}, {2, false, 6}, {3, false, 15}, {7, false, 15}};
    for (const Case& c : cases) {
        auto m = DorvantaSDK::testing::LeveledMesh(2, [](int) { return KPoint3(9, 9, 9); });
        Target::CopyToSubdivMeshProxyCallback copy(m.get(), c.level);
        EXPECT_EQ(copy.UseProxy(), c.proxy) << c.level;
        EXPECT_EQ(copy.count, c.count) << c.level;
        target.Traverse(copy, 1, -1);
        std::vector<KPoint3> v = Globals(*m);
        for (int i = 0; i < 15; ++i) {
            // The whole mesh is cleared even if the copy covers only part of it. For level 2,
            // vertices 0 to 5 become (1, 0, 0) to (6, 0, 0) and vertices 6 to 14 drop from nines
            // to zero.
            KPoint3 expected = i >= c.count ? O : c.proxy ? KPoint3(0, 0, 1) : KPoint3(i + 1, 0, 0);
            ASSERT_EQ(v[i], expected) << "level " << c.level << " vertex " << i;
        }
    }

    auto m = DorvantaSDK::testing::LeveledMesh(2);
    Target::ApplyToSudivMeshProxyCallback apply(m.get(), 1);
    Target::MultAndApplyToSudivMeshProxyCallback mult(m.get(), 2.0f, 1);
    // The Lvls visitor has the same limit of three vertices at level 1 but walks the deltas, not
    // the proxy values.
    Target::MultAndApplyToSudivMeshLvlsCallback lvls(m.get(), 2.0f, 1);
    EXPECT_TRUE(apply.UseProxy());
    EXPECT_TRUE(mult.UseProxy());
    EXPECT_FALSE(lvls.UseProxy());
    EXPECT_EQ(lvls.count, 3);

    // The mask visitor numbers levels from 0, so its 0 matches level 1 of the visitors above and
    // its 1 matches their level 2.
    Target::KApplyPoseByMaskProxyCbk base(1.0f, nullptr, m.get(), 0);
    Target::KApplyPoseByMaskProxyCbk first(1.0f, nullptr, m.get(), 1);
    EXPECT_TRUE(base.UseProxy());
    EXPECT_EQ(base.count, 3);
    EXPECT_FALSE(first.UseProxy());
    EXPECT_EQ(first.count, 6);
}

TEST_F(LeveledTargetVisitors, WholeMeshCopyCoversEveryLevel)
{
    auto m = DorvantaSDK::testing::LeveledMesh(2, [](int) { return KPoint3(9, 9, 9); });
    // Makes the base level current to show that the copy still reaches all 15 vertices.
    m->SetCurrentLevel(0);
    Target::CopyToSubdivMeshCallback copy(m.get());
    EXPECT_EQ(copy.count, 15);
    target.Traverse(copy, 1, -1);
    EXPECT_EQ(m->GetGlobalVert(14), KPoint3(15, 0, 0));
}

// The stored deltas added to, and copied into, a subdivided mesh by ranges on the workers: the
// same bits as the one-vertex-at-a-time visitors give, on a mesh of many ranges (zeros of both
// signs, vertices without a delta, a store longer than the mesh) and on each level of a stack.
TEST(TargetVisitorsParallel, AddAndCopyGiveTheVisitorsBits)
{
    // Compares raw bytes because -0.0f == 0.0f holds, so an ordinary comparison would miss a lost
    // sign. With global set it covers all levels, otherwise the current one.
    auto bits = [](KSubdivMesh& m, bool global) {
        std::vector<unsigned char> out;
        const int n = global ? m.GetLevelVertCount(m.GetLevelCount() - 1) : m.GetVertCount();
        for (int i = 0; i < n; ++i) {
            const KPoint3 p = global ? m.GetGlobalVert(i) : *m.GetVert(i);
            const unsigned char* b = reinterpret_cast<const unsigned char*>(&p);
            out.insert(out.end(), b, b + sizeof p);
        }
        return out;
    };
    // Mixes signed zeros with real offsets. The default case also gives a zero vector when i % 7
    // is 3, as at i = 3, while i = 4 gives x = 1.
    auto value = [](int i) {
        switch (i % 5) {
        case 0: return KPoint3(-0.0f, float(i), 0.0f);
        case 1: return KPoint3(0.0f, -0.0f, -0.0f);   // no delta stored
        case 2: return KPoint3(0.25f, -0.0f, -1.5f);
        default: return KPoint3(float(i % 7) - 3.0f, 0.0f, -0.0f);
        }
    };
    const int slots = 200003;
    std::vector<KPoint3> offsets(slots);
    for (int i = 0; i < slots; ++i) offsets[size_t(i)] = value(i);
    auto flat = [](int n, KPoint3 p) {
        std::unique_ptr<KSubdivMesh> m(new KSubdivMesh(n, 1));
        m->ZeroAllLevels();
        for (int i = 0; i < n; ++i) m->SetVert(i, p);
        return m;
    };
    std::unique_ptr<KSubdivMesh> source = flat(slots, KPoint3());
    for (int i = 0; i < slots; ++i) source->SetVert(i, offsets[size_t(i)]);
    TestTarget target(nullptr, slots);
    ASSERT_TRUE(target.SetFromSubdivMesh(source.get()));

    for (int n : {slots, 150001, 5}) {
        // A start of -0.0f reveals whether a vertex was touched: -0.0f + 0.0f is +0.0f, so adding
        // a zero delta flips the sign bit where skipping the vertex keeps it.
        for (KPoint3 start : {KPoint3(-0.0f, -0.0f, -0.0f), KPoint3(1.0f, 0.0f, -2.0f)}) {
            auto walked = flat(n, start), ranged = flat(n, start);
            Target::ApplyToMeshCallback apply(walked.get());
            target.Traverse(apply, 1, -1);
            EXPECT_EQ(target.ApplyToMesh(ranged.get()), apply.applied) << n;
            EXPECT_TRUE(ranged->IsDirty()) << n;
            EXPECT_EQ(bits(*ranged, false), bits(*walked, false)) << n;

            // The copy runs over the meshes the add has just changed, so old values have to be
            // cleared alike on both sides.
            Target::CopyToSubdivMeshCallback copy(walked.get());
            target.Traverse(copy, 1, -1);
            target.CopyToSubdivMesh(ranged.get());
            EXPECT_EQ(bits(*ranged, true), bits(*walked, true)) << n;
        }
    }

    // A stack of levels: each level's vertices through its own numbering, the copy over all of them.
    auto leveled = [](int) { return DorvantaSDK::testing::LeveledMesh(3, [](int i) { return KPoint3(-0.0f, float(i), 0.0f); }); };
    auto stackOffsets = DorvantaSDK::testing::LeveledMesh(3, [&](int i) { return value(i); });
    TestTarget small(nullptr, 3);
    ASSERT_TRUE(small.SetFromSubdivMesh(stackOffsets.get()));
    // The add goes through the current level, yet the bytes of the entire stack are compared, so a
    // write landing in another level is caught too.
    for (int level = 0; level < 4; ++level) {
        auto walked = leveled(0), ranged = leveled(0);
        walked->SetCurrentLevel(level);
        ranged->SetCurrentLevel(level);
        Target::ApplyToMeshCallback apply(walked.get());
        small.Traverse(apply, 1, -1);
        EXPECT_EQ(small.ApplyToMesh(ranged.get()), apply.applied) << level;
        EXPECT_EQ(bits(*ranged, true), bits(*walked, true)) << level;
        Target::CopyToSubdivMeshCallback copy(walked.get());
        small.Traverse(copy, 1, -1);
        small.CopyToSubdivMesh(ranged.get());
        EXPECT_EQ(bits(*ranged, true), bits(*walked, true)) << level;
    }
}

TEST(TargetColourVisitors, CopyIntoAColourStoreClearsItFirst)
{
    TestTarget t(nullptr, 3);
    KChunkStream s;
    // The second record names index 9, beyond the three colours, and Read must still return 0.
    LoadForRead(s, DorvantaSDK::testing::Bytes()
                       .Begin(16)
                       .Begin(22).Begin(18).Int(1).End().Begin(23).Float4(0.5f, 0.25f, 0, 0.5f).End().End()
                       .Begin(22).Begin(18).Int(9).End().Begin(23).Float4(1, 1, 1, 1).End().End()
                       .End());
    ASSERT_EQ(t.Read(s), 0);

    KColorDelta colors(nullptr, 3, 1);
    colors.SetColorGlobal(0, KPoint4(1, 1, 1, 1));
    Target::CopyToSubdivColorCallback copy(&colors);
    KPoint4 c;
    // Read before Traverse, so the zero alpha shows that making the visitor cleared the colour set
    // above.
    colors.GetColorGlobal(0, c);
    EXPECT_EQ(c.a, 0.0f);
    t.Traverse(copy, 1, -1);
    colors.GetColorGlobal(1, c);
    EXPECT_EQ(c.r, 0.5f);
    EXPECT_EQ(c.g, 0.25f);
    EXPECT_EQ(c.a, 0.5f);
}
