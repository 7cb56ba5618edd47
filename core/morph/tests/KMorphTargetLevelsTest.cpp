#include "core/morph/KMorphTarget.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/engine/tests/EngineFixtures.h"
#include "core/morph/tests/TestTarget.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KTopoCaches.h"

using namespace DorvantaSDK;
using DorvantaSDK::testing::TestTarget;

namespace {

// A 2 x 2 grid (9 base vertices) with quad levels made through topology
// caches, as the sculpt object keeps them.
struct QuadLevels : ::testing::Test {
    QuadLevels() : object(DorvantaSDK::testing::GridMesh(2)) {}

    void AddLevel()
    {
        KQuadLevelTopoCache* cache = new KQuadLevelTopoCache(object.GetLevelCount() - 1, true, false);
        ASSERT_TRUE(object.SubdivideQuadsCached(true, false, cache));
        caches.Append(cache);
    }

    // The target holds `value` on every vertex up to the current finest level.
    void Fill(TestTarget& t, const KPoint3& value)
    {
        KSubdivMesh offsets(object, false);
        int n = offsets.GetLevelVertCount(offsets.GetLevelCount() - 1);
        for (int i = 0; i < n; ++i) offsets.SetGlobalVert(i, value);
        ASSERT_TRUE(t.SetFromSubdivMesh(&offsets));
    }

    int Finest() const { return object.GetLevelVertCount(object.GetLevelCount() - 1); }

    KSubdivMesh object;
    KTopoCaches caches;
};

void ExpectAll(const TestTarget& t, int n, const KPoint3& value)
{
    ASSERT_EQ(static_cast<int>(t.GetDeltaMap().size()), n);
    for (int i = 0; i < n; ++i) {
        ASSERT_NE(t.GetDeltaMap()[i], -1) << i;
        EXPECT_NEAR(t.GetDelta(i).x, value.x, 1e-6f) << i;
        EXPECT_NEAR(t.GetDelta(i).y, value.y, 1e-6f) << i;
        EXPECT_NEAR(t.GetDelta(i).z, value.z, 1e-6f) << i;
    }
}

} // namespace

// Subdividing offsets like positions keeps an even offset even on the new
// level, smoothing included.
TEST_F(QuadLevels, AnEvenOffsetStaysEvenOnANewLevel)
{
    TestTarget t(nullptr, 9);
    Fill(t, KPoint3(1, 2, 3));
    AddLevel();
    KSubdivMesh scratch(object, false);
    ASSERT_TRUE(t.Subdivide(&scratch, &caches));
    ExpectAll(t, Finest(), KPoint3(1, 2, 3));

    TestTarget framed(nullptr, 9);
    KSubdivMesh before(object, false);
    before.RemoveTopLevel();
    KSubdivMesh offsets(before, false);
    for (int i = 0; i < 9; ++i) offsets.SetGlobalVert(i, KPoint3(1, 2, 3));
    framed.SetFromSubdivMesh(&offsets);
    KSubdivMesh scratch2(object, false);
    KSubdivMesh* shape = nullptr;
    ASSERT_TRUE(framed.SubdivideXfn(&scratch2, nullptr, &caches, &shape));
    ExpectAll(framed, Finest(), KPoint3(1, 2, 3));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetLevelCount(), 1);
    delete shape;

    TestTarget none(nullptr, 9);
    KSubdivMesh scratch3(object, false);
    EXPECT_TRUE(none.Subdivide(&scratch3, &caches));
    EXPECT_FALSE(none.HasDeltas());
}

TEST_F(QuadLevels, DroppingTheFinestLevelKeepsTheCoarserOffsets)
{
    AddLevel();
    AddLevel();
    int coarse = object.GetLevelVertCount(1);
    TestTarget cropped(nullptr, 9);
    Fill(cropped, KPoint3(0, 0, 1));
    ASSERT_TRUE(cropped.DeleteTopLevel(&object, nullptr, &caches));
    ExpectAll(cropped, coarse, KPoint3(0, 0, 1));

    // With base positions the offsets go through the target's own shape.
    TestTarget shaped(nullptr, 9);
    Fill(shaped, KPoint3(0, 0, 1));
    std::vector<KPoint3> base(9, KPoint3(5, 5, 5));
    shaped.SetBaseVerts(base.data(), 9);
    ASSERT_TRUE(shaped.DeleteTopLevel(&object, nullptr, &caches));
    ExpectAll(shaped, coarse, KPoint3(0, 0, 1));

    KSubdivMesh neutral(object, false);
    neutral.ZeroAllLevels();
    TestTarget xfn(nullptr, 9);
    Fill(xfn, KPoint3(0, 0, 1));
    xfn.SetBaseVerts(base.data(), 9);
    ASSERT_TRUE(xfn.DeleteTopLevelXfn(&neutral, &object, nullptr, &caches));
    ExpectAll(xfn, coarse, KPoint3(0, 0, 1));
}

TEST_F(QuadLevels, PosedSubdivisionNeedsBasePositions)
{
    TestTarget t(nullptr, 9);
    Fill(t, KPoint3(1, 0, 0));
    AddLevel();
    KSubdivMesh oldNeutral(object, false);
    oldNeutral.RemoveTopLevel();
    oldNeutral.ZeroAllLevels();
    KSubdivMesh newNeutral(object, false);
    newNeutral.ZeroAllLevels();
    EXPECT_FALSE(t.SubdivideXfnPosed(&oldNeutral, &newNeutral, nullptr, &caches));

    std::vector<KPoint3> base(9);
    for (int i = 0; i < 9; ++i) base[i] = *object.GetLevelVert(i, 0);
    t.SetBaseVerts(base.data(), 9);
    ASSERT_TRUE(t.SubdivideXfnPosed(&oldNeutral, &newNeutral, nullptr, &caches));
    ExpectAll(t, Finest(), KPoint3(1, 0, 0));
}
