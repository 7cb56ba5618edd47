#include <gtest/gtest.h>

#include <cmath>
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
