#include <gtest/gtest.h>

#include "core/engine/tests/BrushTestNode.h"
#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KMeshSmoother.h"
#include "core/foundation/KThreadGroup.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

TEST(KStrokeSplit, ContiguousRangesOfNOverTPlusOne)
{
    struct Case {
        uint32_t n;
        int workers;
        uint32_t starts[4], counts[4];
    } cases[] = {
        {10, 4, {0, 3, 6, 9}, {3, 3, 3, 1}},
        {3, 4, {0, 1, 2, 0}, {1, 1, 1, 0}},
        {8, 4, {0, 3, 6, 0}, {3, 3, 2, 0}},
        {0, 4, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        for (int k = 0; k < c.workers; ++k) {
            uint32_t start = 99, count = 99;
            SplitRange(c.n, c.workers, k, start, count);
            EXPECT_EQ(start, c.starts[k]) << c.n << " worker " << k;
            EXPECT_EQ(count, c.counts[k]) << c.n << " worker " << k;
        }
}

namespace {

// A 6 x 6 grid, its sculpt delta and stroke-start positions, and one worker
// record per processor over a vertex list of every vertex.
struct StrokeWorkersParallel : ::testing::Test {
    BrushNode node;
    KStrokeSettings s;
    std::vector<int> verts;
    std::vector<float> weights;
    void SetUp() override
    {
        node.Bind(6);
        node.SculptCacheRef() = new KMesh(GridMesh(6));
        s.brushRadius = 100.0f;
        s.brushAxisU = KPoint3(1, 0, 0);
        s.brushAxisV = KPoint3(0, 1, 0);
        s.averagedNormal = KPoint3(0, 0, 1);
        for (int i = 0; i < node.GetSculptCache()->GetVertCount(); ++i) verts.push_back(i);
        weights.assign(verts.size(), 0.0f);
        node.PrepareThreadData();
        for (KStrokeThreadData& d : node.ThreadDataRef()) {
            d.node = &node;
            d.settings = &s;
            d.vertList = &verts;
            d.storedWeights = &weights;
        }
        node.SplitVerts(uint32_t(verts.size()));
    }
    void Set(void (*f)(KStrokeThreadData&))
    {
        for (KStrokeThreadData& d : node.ThreadDataRef()) f(d);
    }
    KPoint3 Delta(int v) { return *node.GetMorphDelta()->GetVertex(v); }
};

}  // namespace

TEST_F(StrokeWorkersParallel, PushPullParallelMovesByTheWeightGained)
{
    Set([](KStrokeThreadData& d) {
        d.mode = 8;
        d.affectGeometry = 1;
        d.useStoredWeights = 1;
        d.strength = 2.0f;
        d.pushDirection = KPoint3(0, 0, 1);
    });
    // Without accumulate: 0.5 twice moves once; 0.3 then 0.8 moves 0.3, then 0.5.
    weights[7] = 0.5f;
    weights[9] = 0.3f;
    node.RunStrokePass(PushPullWorker);
    node.RunStrokePass(PushPullWorker);
    EXPECT_FLOAT_EQ(Delta(7).z, -1.0f);  // mode 8 pushes against the push direction
    EXPECT_FLOAT_EQ(Delta(9).z, -0.6f);
    weights[9] = 0.8f;
    node.RunStrokePass(PushPullWorker);
    EXPECT_FLOAT_EQ(Delta(9).z, -1.6f);
    EXPECT_EQ(Delta(8), KPoint3());  // weight 0: untouched

    // With accumulate every dab moves by strength x 0.5 x w; mode 9 the other way.
    Set([](KStrokeThreadData& d) {
        d.accumulate = 1;
        d.mode = 9;
    });
    node.RunStrokePass(PushPullWorker);
    node.RunStrokePass(PushPullWorker);
    EXPECT_FLOAT_EQ(Delta(7).z, -1.0f + 2 * 0.5f);
}

TEST_F(StrokeWorkersParallel, RestoreParallelStepsTowardTheEntryShape)
{
    node.EntryCacheRef() = new KSubdivMesh(*node.GetDeltaMesh(), false);
    node.GetMorphDelta()->SetVertex(3, KPoint3(0, 0, 1));
    node.GetMorphDelta()->SetVertex(4, KPoint3(0, 0.002f, 0));
    Set([](KStrokeThreadData& d) {
        d.useStoredWeights = 1;
        d.strength = 0.25f;
    });
    weights[3] = weights[4] = 1.0f;
    node.RunStrokePass(RestoreWorker);
    EXPECT_FLOAT_EQ(Delta(3).z, 0.75f);  // by exactly strength x w
    EXPECT_EQ(Delta(4), KPoint3());      // within reach: the entry value exactly
}

TEST_F(StrokeWorkersParallel, NeighbourSmoothingParallel)
{
    KMesh* level = node.GetSculptCache();
    KAdjFaceList faces(level, nullptr, nullptr);
    KAdjVertList neighbours(&faces, level);
    KMeshSmoother* smoother = new KMeshSmoother(level);
    node.GeometrySmootherRef() = smoother;
    const int v = 3 * 7 + 3;  // an inner vertex
    smoother->GetValues()[v].z = 1.0f;
    Set([](KStrokeThreadData& d) {
        d.affectGeometry = 1;
        d.strength = 1.0f;
    });
    for (KStrokeThreadData& d : node.ThreadDataRef()) {
        ASSERT_TRUE(d.SizeScratch(uint32_t(level->GetVertCount())));
        d.vertNeighbours = &neighbours;
        d.vertFaces = &faces;
    }
    // No display normals: no neighbour agrees, and the vertex takes the plain
    // mean of its neighbours (never their sum).
    node.RunSmoothingPass(SmoothNeighboursCompute);
    EXPECT_FLOAT_EQ(smoother->GetValues()[v].z, 0.0f);
    EXPECT_FLOAT_EQ(smoother->GetValues()[v].x, 3.0f);
    // Its neighbours were smoothed from the old value in the same pass.
    EXPECT_GT(smoother->GetValues()[v + 1].z, 0.0f);
    // An open-boundary vertex keeps its value.
    smoother->GetValues()[0].z = 5.0f;
    node.RunSmoothingPass(SmoothNeighboursCompute);
    EXPECT_FLOAT_EQ(smoother->GetValues()[0].z, 5.0f);

    // Face smoothing leaves a quad corner (two faces) as it is in every pass.
    const int corner = 6;
    smoother->GetValues()[corner].z = 2.0f;
    node.RunSmoothingPass(SmoothFacesCompute);
    EXPECT_FLOAT_EQ(smoother->GetValues()[corner].z, 2.0f);

    // Apply: the delta moves by (smoothed - current) x strength x weight.
    smoother->GetValues()[v] = KPoint3(3, 3, 0.5f);
    s.brushRadius = 100.0f;
    node.GetStrokePoint(1) = KPoint3(3, 3, 0);
    node.RunStrokePass(ApplySmoothWorker);
    EXPECT_FLOAT_EQ(Delta(v).z, 0.5f);
}
