#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core/engine/tests/EngineFixtures.h"
#include "core/foundation/KIndexCache.h"
#include "core/foundation/KParallelFor.h"
#include "core/morph/KMorphDelta.h"
#include "display/core/KStencilProjection.h"
#include "display/core/tests/TestStencil.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

KMat4 Translation(float x, float y, float z)
{
    KMat4 m;
    m.Set(12, x);
    m.Set(13, y);
    m.Set(14, z);
    return m;
}

// A node over an n x n grid (vertex (x, y, 0) at index y (n + 1) + x) with
// its sculpt delta.
struct GridNode : EngineNode {
    explicit GridNode(int n)
    {
        SetMeshObject(GridObject(this, n).release());
        CreateMorphDelta();
    }
};

}  // namespace

TEST(KStencilProjection, ProjectsThroughTheFrame)
{
    TestStencil s;
    struct Case {
        const char* what;
        KPoint3 p;
        bool hit;
        float x, y;
    } cases[] = {
        // The ray meets the frame half-way: (0.5, 0.5) behind it is (0.25,
        // 0.25) on it, 0.375 of the way from corner 0 in both directions.
        {"inside", KPoint3(0.5f, 0.5f, 0), true, 0.375f, 0.375f},
        {"corner 0 exactly", KPoint3(2, 2, 0), true, 0.0f, 0.0f},
        {"corner 2 exactly", KPoint3(-2, -2, 0), true, 1.0f, 1.0f},
        {"edge between corners 0 and 1", KPoint3(2, 0, 0), true, 0.0f, 0.5f},
        {"beside the frame", KPoint3(3, 0, 0), false, 0, 0},
        {"ray parallel to the frame", KPoint3(1, 0, 10), false, 0, 0},
        {"frame behind the camera", KPoint3(0, 0, 20), false, 0, 0},
    };
    for (const Case& c : cases) {
        KPoint2 xy(-7, -7);
        EXPECT_EQ(s.Project(c.p, xy), c.hit) << c.what;
        if (c.hit) {
            EXPECT_FLOAT_EQ(xy.x, c.x) << c.what;
            EXPECT_FLOAT_EQ(xy.y, c.y) << c.what;
        }
    }
    // The object-to-world matrix moves the point before it is projected.
    s.objToWorld = Translation(2.5f, 0, 0);
    KPoint2 xy;
    EXPECT_FALSE(s.Project(KPoint3(0.5f, 0.5f, 0), xy));
    EXPECT_TRUE(s.Project(KPoint3(-2.5f, 0.5f, 0), xy));
    EXPECT_FLOAT_EQ(xy.x, 0.5f);
    EXPECT_FLOAT_EQ(xy.y, 0.375f);

    // A frame without area, or no view, projects nothing.
    TestStencil flat;
    flat.half = 0.0f;
    EXPECT_FALSE(flat.Project(KPoint3(0, 0, 0), xy));
    TestStencil blind;
    blind.hasView = false;
    EXPECT_FALSE(blind.Project(KPoint3(0, 0, 0), xy));
    EXPECT_EQ(blind.GetPointMap(), nullptr);
}

TEST(KStencilProjection, CalcAllAndCalcChangedFollowTheSculptedMesh)
{
    TestStencil s;
    EXPECT_FALSE(s.CalcAll());  // no node
    EXPECT_FALSE(s.AreValuesValid());

    // Grid vertices (x, y) in [0, 4]^2 behind a frame over [0, 2]^2: vertex
    // (x, y) lands at frame coordinates (1 - x / 4, 1 - y / 4).
    GridNode node(4);
    s.node = &node;
    s.centre = KPoint3(1, 1, 5);
    KMorphDelta* delta = node.GetMorphDelta();
    delta->SetVertex(0, KPoint3(-4, 0, 0));  // pushed out beside the frame
    // Marks without values to patch: the whole level is projected.
    s.MarkVertex(3);
    ASSERT_TRUE(s.CalcChanged());
    EXPECT_EQ(s.GetValueCount(), 25);
    EXPECT_TRUE(s.GetMarked()->IsEmpty());
    ASSERT_TRUE(s.CalcAll());
    ASSERT_EQ(s.GetValueCount(), 25);
    EXPECT_TRUE(s.IsCurrent());
    KPoint2 uv;
    EXPECT_FALSE(s.GetCoords(0, uv));
    EXPECT_EQ(uv.x, -100.0f);
    EXPECT_EQ(uv.y, -100.0f);
    for (int i = 1; i < 25; ++i) {
        ASSERT_TRUE(s.GetCoords(i, uv)) << i;
        EXPECT_FLOAT_EQ(uv.x, 1.0f - float(i % 5) / 4.0f) << i;
        EXPECT_FLOAT_EQ(uv.y, 1.0f - float(i / 5) / 4.0f) << i;
    }
    EXPECT_FALSE(s.GetCoords(25, uv));
    EXPECT_FALSE(s.GetCoords(-1, uv));

    // Only marked vertices are projected again; the marks are used up, and a
    // mark past the values is skipped.
    delta->SetVertex(0, KPoint3());
    delta->SetVertex(6, KPoint3(1, 1, 0));   // (1, 1) -> (2, 2)
    delta->SetVertex(12, KPoint3(1, 1, 0));  // not marked: keeps its value
    s.MarkVertex(6);
    s.MarkVertex(0);
    s.MarkVertex(1000);
    s.Invalidate();
    EXPECT_FALSE(s.IsCurrent());
    ASSERT_TRUE(s.CalcChanged());
    EXPECT_TRUE(s.GetMarked()->IsEmpty());
    ASSERT_TRUE(s.GetCoords(0, uv));
    EXPECT_FLOAT_EQ(uv.x, 1.0f);
    ASSERT_TRUE(s.GetCoords(6, uv));
    EXPECT_FLOAT_EQ(uv.x, 0.5f);
    EXPECT_FLOAT_EQ(uv.y, 0.5f);
    ASSERT_TRUE(s.GetCoords(12, uv));
    EXPECT_FLOAT_EQ(uv.x, 0.5f);
    EXPECT_EQ(s.GetValueCount(), 25);
}

TEST(KStencilProjection, FrameAskedForOnceUntilInvalidated)
{
    GridNode node(2);
    TestStencil s;
    s.node = &node;
    ASSERT_TRUE(s.CalcAll());
    s.MarkVertex(1);
    ASSERT_TRUE(s.CalcChanged());
    KPoint2 xy;
    s.Project(KPoint3(0, 0, 0), xy);
    ASSERT_NE(s.GetPointMap(), nullptr);
    EXPECT_EQ(s.frameRequests, 1);
    EXPECT_TRUE(s.IsFrameCached());

    // The stencil moved: the frame is asked for again at the next use.
    s.Invalidate();
    EXPECT_FALSE(s.IsFrameCached());
    EXPECT_FALSE(s.AreValuesValid());
    s.centre = KPoint3(10, 10, 5);
    ASSERT_TRUE(s.CalcAll());
    EXPECT_EQ(s.frameRequests, 2);
    EXPECT_FALSE(s.GetCoords(0, xy));  // the frame is elsewhere now
}

// The point map that the brush workers share, and CalcAll over a mesh large
// enough to be split among the workers, give the single-thread answers.
TEST(KStencilProjectionParallel, WorkersShareThePointMap)
{
    GridNode node(200);
    TestStencil s;
    s.node = &node;
    s.centre = KPoint3(50, 50, 5);
    s.half = 30.0f;
    s.objToWorld = Translation(0, 0, -1);
    ASSERT_TRUE(s.CalcAll());
    const int n = s.GetValueCount();
    ASSERT_EQ(n, 201 * 201);

    const KStencilPointMap* map = s.GetPointMap();
    ASSERT_NE(map, nullptr);
    KSubdivMeshI* mesh = node.GetMeshObject()->GetSubdivMeshI();
    std::vector<KPoint2> fromWorkers(static_cast<size_t>(n));
    std::vector<char> hits(static_cast<size_t>(n), 0);
    KParallelFor(n, 1000, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) hits[i] = map->Project(*mesh->GetVert(i), fromWorkers[i]);
    });
    int inside = 0;
    for (int i = 0; i < n; ++i) {
        KPoint2 one;
        const bool hit = s.Project(*mesh->GetVert(i), one);
        ASSERT_EQ(bool(hits[i]), hit) << i;
        KPoint2 stored;
        ASSERT_EQ(s.GetCoords(i, stored), hit) << i;
        if (!hit) continue;
        ++inside;
        EXPECT_EQ(fromWorkers[i].x, one.x);
        EXPECT_EQ(fromWorkers[i].y, one.y);
        EXPECT_EQ(stored.x, one.x);
        EXPECT_EQ(stored.y, one.y);
    }
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, n);
}
