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
// record per processor over a vertex list of every vertex. Its few items are
// split over every record (ranges of one item at least) so that the passes
// run on the workers.
struct StrokeWorkersParallel : ::testing::Test {
    StrokeRangeScope ranges{1};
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
        d.mode = eSculptPush;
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
        d.mode = eSculptPull;
    });
    node.RunStrokePass(PushPullWorker);
    node.RunStrokePass(PushPullWorker);
    EXPECT_FLOAT_EQ(Delta(7).z, -1.0f + 2 * 0.5f);

    // A dynamic mask captured before the run scales the positive weights.
    s.dynMaskActive = true;
    s.CaptureDynMask(int(verts.size()), verts, [](int v) { return v == 7 ? 0.25f : 1.0f; });
    node.RunStrokePass(PushPullWorker);
    EXPECT_FLOAT_EQ(Delta(7).z, 0.5f * 0.25f);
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

#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/tests/TestTexture.h"

namespace {

// The 6 x 6 grid painted through one 64 x 64 texture laid over it by the
// UVs (x / 6, y / 6); base face 14 has a material id past the table.
struct TexturePassParallel : StrokeWorkersParallel {
    TestTexture* texture = nullptr;
    std::vector<KMeshFace*> faces;
    void SetUp() override
    {
        StrokeWorkersParallel::SetUp();
        KMeshObject* object = node.GetMeshObject();
        const KMesh* level = node.GetSculptCache();
        KUVSubdivChannel* uv = new KUVSubdivChannel();
        ASSERT_TRUE(uv->Allocate(level->GetFaceCount(), level->GetVertCount()));
        for (int i = 0; i < level->GetVertCount(); ++i)
            uv->SetUV(i, KPoint2(level->GetVert(i)->x / 6.0f, level->GetVert(i)->y / 6.0f));
        std::vector<int> ids(size_t(level->GetFaceCount()), 0);
        for (int f = 0; f < level->GetFaceCount(); ++f) {
            const int32_t t[3] = {level->GetFace(f)->v[0], level->GetFace(f)->v[1], level->GetFace(f)->v[2]};
            uv->SetFaceUVIndices(f, t);
        }
        uv->MakeLevels();
        static_cast<TestMeshObject*>(object)->AddUVChannel(uv);
        ids[14] = 500;  // the lower triangle of the square (1, 1)
        object->SetMtlIdsValid(true);
        object->SetFaceMtlIds(ids.data(), int(ids.size()));
        KMaterialSet* set = new KMaterialSet(&node);
        KMaterial* material = new KMaterial(0, set);
        set->AddMaterial(material, 0);
        texture = new TestTexture(material);
        ASSERT_TRUE(texture->MakeSolid(64, 64, 10, 20, 30));
        material->AddTexture(texture);
        *node.MtlSetRef() = set;
        for (int f = 0; f < node.GetOctTree()->GetMesh()->GetFaceCount(); ++f)
            faces.push_back(node.GetOctTree()->GetMesh()->GetFaces() + f);
        s.brushRadius = 1.5f;
        for (KStrokeThreadData& d : node.ThreadDataRef()) {
            d.faceList = &faces;
            d.affectTexture = 1;
        }
        node.SplitFaces(uint32_t(faces.size()));
    }
    void TearDown() override
    {
        delete *node.MtlSetRef();
        *node.MtlSetRef() = nullptr;
    }
    float WeightAt(float x, float y)
    {
        const int col = int(x / 6.0f * 63.0f + 0.5f), row = int(y / 6.0f * 63.0f + 0.5f);
        return texture->GetWeight(row * 64 + col);
    }
    // The box of every texel with a weight, against the texture's rectangle.
    void ExpectRectCoversWeights()
    {
        int r0 = 100000, c0 = 100000, r1 = -1, c1 = -1;
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c)
                if (texture->GetWeight(r * 64 + c) > 0.0f) {
                    r0 = std::min(r0, r), r1 = std::max(r1, r);
                    c0 = std::min(c0, c), c1 = std::max(c1, c);
                }
        int minRow, minCol, maxRow, maxCol;
        texture->GetDirtyRect(minRow, minCol, maxRow, maxCol);
        EXPECT_LE(minRow, r0);
        EXPECT_LE(minCol, c0);
        EXPECT_GE(maxRow, r1);
        EXPECT_GE(maxCol, c1);
        EXPECT_GE(r1, r0);
    }
};

}  // namespace

TEST_F(TexturePassParallel, StartAndStepPassesWeighTexelsUnderTheBrush)
{
    node.GetStrokePoint(0) = KPoint3(2, 2, 0);
    node.RunStrokePass(PaintTextureStartWorker);
    MergeTextureRects(node.ThreadDataRef());
    EXPECT_FLOAT_EQ(WeightAt(2.3f, 2.2f), 1.0f);
    EXPECT_EQ(WeightAt(1.8f, 1.3f), 0.0f);  // face 14: material id 500
    EXPECT_EQ(WeightAt(4.5f, 4.5f), 0.0f);  // outside the brush
    ExpectRectCoversWeights();

    // The step pass writes w minus the weight already there: after a reset,
    // the full weight round the current point.
    texture->ResetStroke();
    node.GetStrokePoint(2) = KPoint3(4, 4, 0);
    node.RunStrokePass(PaintTextureStepWorker);
    MergeTextureRects(node.ThreadDataRef());
    EXPECT_FLOAT_EQ(WeightAt(4.3f, 4.2f), 1.0f);
    EXPECT_EQ(WeightAt(2.3f, 2.2f), 0.0f);
    ExpectRectCoversWeights();
}
