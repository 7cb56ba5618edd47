#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/engine/tests/EngineFixtures.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMeshComp.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// An engine over a 2 x 2 grid with two triangle levels whose sculpt delta
// holds a different offset at every global vertex.
struct Sculpt {
    EngineNode node;
    KSubdivMesh* delta = nullptr;
    int nv = 0;
    explicit Sculpt(int grid = 2)
    {
        node.SetMeshObject(GridObject(&node, grid, 2).release());
        node.CreateMorphDelta();
        delta = node.GetDeltaMesh();
        nv = delta->GetLevelVertCount(2);
        for (int i = 0; i < nv; ++i)
            delta->SetGlobalVert(i, KPoint3(0.01f * i, std::sin(float(i)), 0.5f - 0.02f * i));
    }
    std::vector<KPoint3> Finest() const
    {
        std::vector<KPoint3> out(nv);
        for (int i = 0; i < nv; ++i) out[i] = delta->GetGlobalVert(i);
        return out;
    }
};

void ExpectNear(const std::vector<KPoint3>& a, const std::vector<KPoint3>& b, float tol)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, tol) << i;
        EXPECT_NEAR(a[i].y, b[i].y, tol) << i;
        EXPECT_NEAR(a[i].z, b[i].z, tol) << i;
    }
}

TEST(FullResDetails, NothingIsCachedAtTheTopLevel)
{
    Sculpt s;
    KMorphDelta* d = s.node.GetMorphDelta();
    s.delta->SetCurrentLevel(2);
    d->SetRefresh(false);
    EXPECT_FALSE(d->CacheFullRes());
    EXPECT_TRUE(d->NeedsRefresh());
    EXPECT_EQ(d->LeaderCache(), nullptr);
}

TEST(FullResDetails, CacheThenUpdateGivesTheTopLevelBack)
{
    Sculpt s;
    KMorphDelta* d = s.node.GetMorphDelta();
    const std::vector<KPoint3> before = s.Finest();
    s.delta->SetCurrentLevel(1);
    ASSERT_TRUE(d->CacheFullRes());
    EXPECT_FALSE(d->NeedsRefresh());
    ASSERT_TRUE(d->UpdateFullRes());
    EXPECT_EQ(d->LeaderCache(), nullptr);
    ExpectNear(s.Finest(), before, 1e-5f);

    // The cache is used once: a second update fails and changes nothing.
    const std::vector<KPoint3> after = s.Finest();
    EXPECT_FALSE(d->UpdateFullRes());
    EXPECT_EQ(s.Finest(), after);
}

// A mesh large enough that the per-vertex loops run on the worker pool.
TEST(FullResDetailsParallel, LargeMeshRoundTrip)
{
    Sculpt s(24);
    ASSERT_GT(s.nv, 8000);
    KMorphDelta* d = s.node.GetMorphDelta();
    const std::vector<KPoint3> before = s.Finest();
    s.delta->SetCurrentLevel(0);
    ASSERT_TRUE(d->CacheFullRes());
    ASSERT_TRUE(d->UpdateFullRes());
    ExpectNear(s.Finest(), before, 1e-4f);
}

// An edit of the active level carries the finer detail along: moving every
// level-1 offset by the same amount moves every finest offset by it.
TEST(FullResDetails, DetailFollowsAnEditOfTheActiveLevel)
{
    Sculpt s;
    KMorphDelta* d = s.node.GetMorphDelta();
    const std::vector<KPoint3> before = s.Finest();
    s.delta->SetCurrentLevel(1);
    ASSERT_TRUE(d->CacheFullRes());
    const KPoint3 shift(0.0f, 0.0f, 0.25f);
    for (int i = 0; i < s.delta->GetVertCount(); ++i) s.delta->AddToVert(i, shift);
    ASSERT_TRUE(d->UpdateFullRes());
    std::vector<KPoint3> expected = before;
    for (KPoint3& p : expected) p += shift;
    ExpectNear(s.Finest(), expected, 1e-5f);
}

// A cache made before the finest level changed lays the old detail back;
// rebuilt, it lays back the finest level as it is now. At the top level the
// rebuild leaves no cache.
TEST(FullResDetails, RebuildCacheRecordsTheDeltaAsItIsNow)
{
    Sculpt s;
    KMorphDelta* d = s.node.GetMorphDelta();
    s.delta->SetCurrentLevel(1);
    ASSERT_TRUE(d->CacheFullRes());
    const int below = s.delta->GetLevelVertCount(1);
    for (int i = below; i < s.nv; ++i) s.delta->AddToGlobalVert(i, KPoint3(0.0f, 0.125f, -0.25f));
    const std::vector<KPoint3> now = s.Finest();
    ASSERT_TRUE(d->RebuildCache());
    EXPECT_FALSE(d->NeedsRefresh());
    ASSERT_TRUE(d->UpdateFullRes());
    ExpectNear(s.Finest(), now, 1e-5f);

    s.delta->SetCurrentLevel(1);
    ASSERT_TRUE(d->CacheFullRes());
    s.delta->SetCurrentLevel(2);
    EXPECT_FALSE(d->RebuildCache());
    EXPECT_EQ(d->LeaderCache(), nullptr);
    EXPECT_TRUE(d->NeedsRefresh());
    EXPECT_FALSE(KMorphDelta(&s.node).RebuildCache());
}

TEST(FullResDetails, SetLevelClearsUndoAndCachesBelowTheTop)
{
    Sculpt s;
    KMorphDelta* d = s.node.GetMorphDelta();
    d->PrepareUndo();
    d->StoreUndoVertex(0);
    d->PushUndo();
    ASSERT_EQ(d->GetUndoCount(), 1);
    s.delta->SetCurrentLevel(2);
    ASSERT_TRUE(d->SetLevel(1, true));  // refresh is set after construction
    EXPECT_EQ(d->GetUndoCount(), 0);
    EXPECT_EQ(s.delta->GetCurrentLevel(), 1);
    EXPECT_NE(d->LeaderCache(), nullptr);
    EXPECT_FALSE(d->SetLevel(7, false));

    KMorphDelta bare(&s.node);
    EXPECT_FALSE(bare.SetLevel(0, true));
    EXPECT_FALSE(bare.CacheFullRes());
    EXPECT_FALSE(bare.UpdateFullRes());
}

// With a composite each member gets its own cache from its own engine.
TEST(FullResDetails, CompositeBuildsOneCachePerMember)
{
    Sculpt leader, f1, f2;
    leader.node.FollowersRef() = {&f1.node, &f2.node};
    KSubdivMeshComp comp(leader.delta);
    ASSERT_TRUE(comp.AddMesh(f1.delta));
    ASSERT_TRUE(comp.AddMesh(f2.delta));
    comp.SetCurrentLevel(1);
    KMorphDelta* d = leader.node.GetMorphDelta();
    d->SetMeshComp(&comp);
    EXPECT_TRUE(d->CacheFullRes());
    EXPECT_NE(d->LeaderCache(), nullptr);
    ASSERT_EQ(d->FollowerCaches().size(), 2u);
    EXPECT_NE(d->FollowerCaches()[1], nullptr);
    EXPECT_TRUE(d->UpdateFullRes());

    leader.node.FollowersRef() = {&f1.node};  // the third member has no engine
    EXPECT_FALSE(d->CacheFullRes());
    EXPECT_TRUE(d->NeedsRefresh());
    d->SetMeshComp(nullptr);
}

}  // namespace

namespace {

// Quad levels come back through the sculpt object's topology caches.
TEST(FullResDetails, QuadLevelsRoundTrip)
{
    EngineNode node;
    auto object = GridObject(&node, 2);
    ASSERT_TRUE(object->AddQuadLevel(true, true, false));
    ASSERT_TRUE(object->AddQuadLevel(true, true, false));
    node.SetMeshObject(object.release());
    ASSERT_TRUE(node.CreateMorphDelta());
    KSubdivMesh* delta = node.GetDeltaMesh();
    const int nv = delta->GetLevelVertCount(2);
    std::vector<KPoint3> before(nv);
    for (int i = 0; i < nv; ++i) delta->SetGlobalVert(i, before[i] = KPoint3(0.0f, 0.0f, 0.1f * (i % 7)));
    delta->SetCurrentLevel(1);
    KMorphDelta* d = node.GetMorphDelta();
    ASSERT_TRUE(d->CacheFullRes());
    const KPoint3 shift(0.5f, 0.0f, 0.0f);
    for (int i = 0; i < delta->GetVertCount(); ++i) delta->AddToVert(i, shift);
    ASSERT_TRUE(d->UpdateFullRes());
    for (KPoint3& p : before) p += shift;
    std::vector<KPoint3> after(nv);
    for (int i = 0; i < nv; ++i) after[i] = delta->GetGlobalVert(i);
    ExpectNear(after, before, 1e-5f);
}

}  // namespace

namespace {

// With a UV set the detail goes through the tangent frames of the sculpted
// surface and comes back out unchanged.
TEST(FullResDetails, DetailThroughTangentFramesRoundTrips)
{
    EngineNode node;
    auto owned = GridObject(&node, 2);
    TestMeshObject* object = owned.get();
    AddGridUVs(*object, 2);
    ASSERT_TRUE(object->AddQuadLevel(true, true, true));
    ASSERT_TRUE(object->AddQuadLevel(true, true, true));
    node.SetMeshObject(owned.release());
    ASSERT_TRUE(node.CreateMorphDelta());
    ASSERT_TRUE(object->RebuildBases());
    ASSERT_TRUE(object->GetBases());
    ASSERT_TRUE(object->GetNeutralShapeBases());

    KSubdivMesh* delta = node.GetDeltaMesh();
    const int nv = delta->GetLevelVertCount(2);
    std::vector<KPoint3> before(nv);
    for (int i = 0; i < nv; ++i)
        delta->SetGlobalVert(i, before[i] = KPoint3(0.01f * (i % 5), 0.02f * (i % 3), 0.3f * std::sin(0.7f * i)));
    delta->SetCurrentLevel(1);
    KMorphDelta* d = node.GetMorphDelta();
    ASSERT_TRUE(d->CacheFullRes());
    ASSERT_TRUE(d->UpdateFullRes());
    std::vector<KPoint3> after(nv);
    for (int i = 0; i < nv; ++i) after[i] = delta->GetGlobalVert(i);
    ExpectNear(after, before, 1e-4f);
}

}  // namespace

namespace {

// A node over a grid with a UV set and two quad levels, whose detail goes through the tangent
// frames of the sculpted surface (so that a rebuild rounds), level 1 active with its detail kept.
struct FramedSculpt {
    EngineNode node;
    KSubdivMesh* delta = nullptr;
    KMorphDelta* d = nullptr;
    int nv = 0;
    FramedSculpt()
    {
        auto owned = GridObject(&node, 3);
        TestMeshObject* object = owned.get();
        AddGridUVs(*object, 3);
        object->AddQuadLevel(true, true, true);
        object->AddQuadLevel(true, true, true);
        node.SetMeshObject(owned.release());
        node.CreateMorphDelta();
        object->RebuildBases();
        delta = node.GetDeltaMesh();
        d = node.GetMorphDelta();
        nv = delta->GetLevelVertCount(2);
        for (int i = 0; i < nv; ++i)
            delta->SetGlobalVert(i, KPoint3(0.013f * (i % 7), 0.021f * (i % 5), 0.3f * std::sin(0.7f * i)));
        delta->SetCurrentLevel(1);
        d->CacheFullRes();
    }
    // Every global vertex of the delta and of the kept detail.
    std::vector<KPoint3> State() const
    {
        std::vector<KPoint3> out;
        for (int i = 0; i < nv; ++i) out.push_back(delta->GetGlobalVert(i));
        if (const KSubdivMesh* cache = d->LeaderCache())
            for (int i = 0; i < nv; ++i) out.push_back(cache->GetGlobalVert(i));
        return out;
    }
    // A stroke moving every other vertex of the active level.
    void Stroke(float dz)
    {
        std::vector<int> moved;
        for (int i = 0; i < delta->GetVertCount(); i += 2) moved.push_back(i);
        d->PrepareUndo();
        d->StoreUndoVertices(moved);
        for (int i : moved) delta->AddToVert(i, KPoint3(0.0f, 0.0f, dz));
        d->PushUndo();
    }
    // The rebuild a time change makes: the detail laid back on the level, then kept anew.
    void Rebuild()
    {
        ASSERT_TRUE(d->UpdateFullRes());
        ASSERT_TRUE(d->CacheFullRes());
    }
};

bool SameBits(const std::vector<KPoint3>& a, const std::vector<KPoint3>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(KPoint3)) == 0;
}

// Strokes on a coarser level with the finer level rebuilt after each: each undo gives the delta on
// every level and the kept detail back bit for bit as the stroke found them, and says that nothing
// is left to rebuild. The strokes made before one rebuild share one copy of what it replaced, which
// goes with the last of them.
TEST(FullResDetails, AStrokeUndoneAcrossRebuildsGivesBackTheFinerLevelsExactly)
{
    FramedSculpt s;
    ASSERT_NE(s.d->LeaderCache(), nullptr);
    const std::vector<KPoint3> before = s.State();
    s.Stroke(0.25f);
    s.Stroke(-0.125f);
    EXPECT_EQ(s.d->KeptFinerLevelBytes(), 0u) << "nothing is kept while nothing rebuilds";
    s.Rebuild();
    const size_t oneCopy = s.d->KeptFinerLevelBytes();
    EXPECT_GT(oneCopy, 0u);
    EXPECT_LT(oneCopy, 3 * s.nv * sizeof(KPoint3)) << "one copy for both strokes";
    const std::vector<KPoint3> afterTwo = s.State();
    ASSERT_FALSE(SameBits(afterTwo, before)) << "the rebuild carried the strokes to the finest level";
    s.Stroke(0.5f);
    s.Rebuild();
    s.Rebuild();

    ASSERT_TRUE(s.d->Undo());
    EXPECT_TRUE(s.d->UndoneOverKeptDetails());
    EXPECT_TRUE(SameBits(s.State(), afterTwo)) << "the third stroke undone";
    ASSERT_TRUE(s.d->Undo());
    EXPECT_TRUE(s.d->UndoneOverKeptDetails());
    ASSERT_TRUE(s.d->Undo());
    EXPECT_TRUE(s.d->UndoneOverKeptDetails());
    EXPECT_TRUE(SameBits(s.State(), before)) << "the first two strokes undone";
    EXPECT_EQ(s.d->KeptFinerLevelBytes(), 0u);
}

// In a multi-mesh composite a stroke over the leader and the follower, the finer levels of both
// rebuilt, is undone on both bit for bit, the follower's kept detail too.
TEST(FullResDetails, AStrokeUndoneAcrossARebuildGivesBackEveryMembersFinerLevels)
{
    FramedSculpt leader, follower;
    leader.node.FollowersRef() = {&follower.node};
    KSubdivMeshComp comp(leader.delta);
    ASSERT_TRUE(comp.AddMesh(follower.delta));
    comp.SetCurrentLevel(1);
    leader.d->SetMeshComp(&comp);
    ASSERT_TRUE(leader.d->CacheFullRes());
    auto state = [&] {
        std::vector<KPoint3> out = leader.State();
        for (int i = 0; i < follower.nv; ++i) out.push_back(follower.delta->GetGlobalVert(i));
        for (int i = 0; i < follower.nv; ++i) out.push_back(leader.d->FollowerCaches()[0]->GetGlobalVert(i));
        return out;
    };
    const std::vector<KPoint3> before = state();
    std::vector<int> moved;
    for (int i = 0; i < comp.GetVertCount(); i += 3) moved.push_back(i);
    leader.d->PrepareUndo();
    leader.d->StoreUndoVertices(moved);
    for (int i : moved) comp.AddToVert(i, KPoint3(0.1f, 0.0f, 0.2f));
    leader.d->PushUndo();
    ASSERT_TRUE(leader.d->UpdateFullRes());
    ASSERT_TRUE(leader.d->CacheFullRes());
    ASSERT_FALSE(SameBits(state(), before));

    ASSERT_TRUE(leader.d->Undo());
    EXPECT_TRUE(leader.d->UndoneOverKeptDetails());
    EXPECT_TRUE(SameBits(state(), before));
    leader.d->SetMeshComp(nullptr);
}

} // namespace
