#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/engine/tests/BrushTestNode.h"
#include "core/engine/tests/LogCapture.h"
#include "core/foundation/KHostHook.h"
#include "core/foundation/KLog.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/morph/tests/PoseDoubles.h"
#include "core/subdiv/KColorDelta.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// A node over a 2 x 2 grid with its sculpt delta; the progress it reports
// is recorded.
struct PhaseNode : BrushNode {
    explicit PhaseNode(int levels = 0, bool withDelta = true)
    {
        SetMeshObject(GridObject(this, 2, levels).release());
        if (withDelta) CreateMorphDelta();
    }
    void AddColors()
    {
        KSubdivMesh* m = GetMeshObject()->GetMesh();
        ColorDelta() = new KColorDelta(this, m->GetLevelVertCount(0), m->GetLevelFaceCount(0));
    }
    KProgressCallback* createProgressCallback() override { return new TestProgress(&progress); }
    ProgressLog progress;
};

}  // namespace

TEST(KNodeSculptPhase, InitWithoutDeltaRefusesAndChangesNothing)
{
    PhaseNode node(1, false);
    LogCapture log("sculpt_phase_refuse_");
    EXPECT_FALSE(node.InitSculpt());
    const std::string text = log.Text();
    EXPECT_FALSE(node.IsSculpting());
    EXPECT_EQ(node.GetSculptCache(), nullptr);
    EXPECT_TRUE(InOrder(text, {"KNode::InitSculpt()\n", "KNode::InitSculpt() -- done 0\n"})) << text;
}

TEST(KNodeSculptPhase, InitFillsCachesAtTheTopLevelAndFinishReleases)
{
    PhaseNode node(2);
    node.AddColors();
    KMorphDelta* delta = node.GetMorphDelta();
    delta->SetLevel(0, false);
    node.GetMeshObject()->SetCurrentLevel(0);
    LogCapture log("sculpt_phase_open_");
    ASSERT_TRUE(node.InitSculpt());
    const std::string text = log.Text();
    EXPECT_TRUE(InOrder(text, {"KNode::InitSculpt()\n", "initMultiSculpt() + test \n", "fillSculptCache() \n",
                               "update entry cache \n", "KNode::InitSculpt() -- done 1\n"}))
        << text;
    EXPECT_TRUE(node.IsSculpting());
    KSubdivMeshI* levels = node.GetMeshObject()->GetSubdivMeshI();
    EXPECT_EQ(levels->GetCurrentLevel(), 2);
    EXPECT_EQ(delta->GetMesh()->GetCurrentLevel(), 2);
    ASSERT_NE(node.GetEntryCache(), nullptr);
    EXPECT_EQ(node.GetEntryCache()->GetLevelCount(), 3);

    // The cache is base plus delta on the active level, also after a refresh.
    const int n = levels->GetVertCount();
    for (int i = 0; i < n; ++i) delta->SetVertex(i, KPoint3(0.0f, 0.0f, 0.25f * (i % 3)));
    node.refreshSculptCache();
    KMesh* cache = node.GetSculptCache();
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->GetVertCount(), n);
    for (int i = 0; i < n; ++i) {
        const KPoint3 want = *levels->GetVert(i) + *delta->GetMesh()->GetVert(i);
        EXPECT_FLOAT_EQ(cache->GetVert(i)->z, want.z) << i;
        EXPECT_FLOAT_EQ(cache->GetVert(i)->x, want.x) << i;
    }

    // Closing without apply frees the phase's data only.
    node.VertexUVMapRef() = static_cast<int*>(malloc(4 * sizeof(int)));
    node.VertexUVMapCountRef() = 4;
    node.FinishSculpt(false);
    EXPECT_FALSE(node.IsSculpting());
    EXPECT_EQ(node.GetEntryCache(), nullptr);
    EXPECT_EQ(node.VertexUVMapRef(), nullptr);
    EXPECT_EQ(node.VertexUVMapCountRef(), 0);
    EXPECT_NE(node.GetSculptCache(), nullptr);  // outlives the phase
}

// With no key, no mix target and no pose, nothing animates the delta: an
// evaluation at a time and level, a render's evaluation and the opening of a
// sculpt phase after an evaluation leave the sculpt in the work area as it is.
TEST(KNodeSculptPhase, WithoutAnimationEvaluationsKeepTheWorkArea)
{
    PhaseNode node(2);
    node.AddColors();
    KSubdivMesh* delta = node.GetDeltaMesh();
    const int nv = delta->GetLevelVertCount(2);
    for (int i = 0; i < nv; ++i) delta->SetGlobalVert(i, KPoint3(0.0f, 0.01f * (i % 5), 0.25f));
    auto expectKept = [&](const char* after) {
        for (int i = 0; i < nv; ++i) {
            EXPECT_EQ(delta->GetGlobalVert(i).y, 0.01f * (i % 5)) << after << " " << i;
            EXPECT_EQ(delta->GetGlobalVert(i).z, 0.25f) << after << " " << i;
        }
    };
    EXPECT_FALSE(node.AnimationDrivesDelta());
    node.EvaluateAtLevel(4000, 1);
    expectKept("evaluation");
    node.BeginRenderEvaluation();
    node.EndRenderEvaluation();
    expectKept("render");
    node.GetMorphDelta()->SetEvaluated(true);
    ASSERT_TRUE(node.InitSculpt());
    node.FinishSculpt(true);
    expectKept("phase");
}

TEST(KNodeLevels, SubdivideAllKeepsEveryStoreAtOneLevelCount)
{
    {
        PhaseNode bare;  // no colour delta: refused, nothing added
        EXPECT_FALSE(bare.SubdivideAll(true));
        EXPECT_EQ(bare.GetMeshObject()->GetMesh()->GetLevelCount(), 1);
    }
    PhaseNode node;
    node.AddColors();
    node.GetMorphDelta()->PrepareUndo();
    node.GetMorphDelta()->PushUndo();
    ASSERT_EQ(node.GetMorphDelta()->GetUndoCount(), 1);
    LogCapture log("levels_subdivide_");
    ASSERT_TRUE(node.SubdivideAll(true));
    const std::string text = log.Text();
    EXPECT_TRUE(InOrder(text, {"KNode::SubdivideAll()\n", "KNode::SubdivideAll() -- done\n"})) << text;
    EXPECT_EQ(node.GetMeshObject()->GetMesh()->GetLevelCount(), 2);
    EXPECT_EQ(node.GetDeltaMesh()->GetLevelCount(), 2);
    EXPECT_EQ(node.GetColorDelta()->GetLevelCount(), 2);
    EXPECT_EQ(node.GetDeltaMesh()->GetVertCount(), node.GetMeshObject()->GetMesh()->GetVertCount());
    // An undo recorded on the old level can no longer be replayed.
    EXPECT_EQ(node.GetMorphDelta()->GetUndoCount(), 0);
    // Without targets the progress falls back from 0.95 to 0.75.
    const std::vector<float> want = {0.1f, 0.25f, 0.6f, 0.75f, 0.95f, 0.75f, 0.9f, 1.0f};
    EXPECT_EQ(node.progress.values, want);
    EXPECT_EQ(node.progress.begins, 1);
    EXPECT_EQ(node.progress.ends, 1);

    // Dropping it again in either space brings every store back.
    EXPECT_TRUE(node.DeleteTopLevelXfn(true));
    EXPECT_EQ(node.GetMeshObject()->GetMesh()->GetLevelCount(), 1);
    EXPECT_EQ(node.GetDeltaMesh()->GetLevelCount(), 1);
    EXPECT_EQ(node.GetColorDelta()->GetLevelCount(), 1);
    // With only the base level there is nothing to drop.
    EXPECT_TRUE(node.DeleteTopLevelXfn(true));
    EXPECT_TRUE(node.DeleteTopLevel(true));
    EXPECT_EQ(node.GetMeshObject()->GetMesh()->GetLevelCount(), 1);
}

// A level add carries a pose's even offset to every vertex of the new level in either space: in
// tangent space around the neutrals' offsets, each pose of a pair around its own neutral, whichever
// of the pair holds offsets.
TEST(KNodeLevels, SubdivideAllCarriesPosesInEitherSpace)
{
    struct Case {
        const char* what;
        int space;
        bool posed, cached;  // which of the pair holds offsets
    };
    const Case cases[] = {
        {"tangent space, the pose", eSpaceTangent, true, false},
        {"tangent space, the cached pose", eSpaceTangent, false, true},
        {"object space, both", eSpaceObject, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhaseNode node;
        node.AddColors();
        node.settings.psdSpace = c.space;
        const KSubdivMesh* object = node.GetMeshObject()->GetMesh();
        const int n = object->GetLevelVertCount(0);
        std::vector<KPoint3> base(n);
        for (int i = 0; i < n; ++i) base[i] = *object->GetLevelVert(i, 0);
        auto pose = [&](bool filled) {
            auto made = std::make_unique<TestPose>(&node, n);
            if (filled) {
                KSubdivMesh offsets(*node.GetDeltaMesh());
                offsets.ZeroAllLevels();
                for (int i = 0; i < n; ++i) offsets.SetGlobalVert(i, KPoint3(0, 0, 1));
                EXPECT_TRUE(made->SetFromSubdivMesh(&offsets));
                made->SetBaseVerts(base.data(), n);
            }
            return made;
        };
        std::unique_ptr<TestPose> posed = pose(c.posed), cached = pose(c.cached);
        node.GetPoses().push_back(posed.get());
        node.GetPosesC().push_back(cached.get());
        ASSERT_TRUE(node.SubdivideAll(true));
        const KSubdivMesh* delta = node.GetDeltaMesh();
        ASSERT_EQ(delta->GetLevelCount(), 2);
        for (TestPose* t : {posed.get(), cached.get()}) {
            if (!t->HasDeltas()) continue;
            KSubdivMesh carried(*delta, false);
            carried.ZeroAllLevels();
            KMorphTarget::CopyToSubdivMeshCallback copy(&carried);
            t->Traverse(copy, 1, -1);
            for (int i = 0; i < delta->GetLevelVertCount(1); ++i) {
                const KPoint3 d = carried.GetGlobalVert(i);
                ASSERT_NEAR(d.x, 0.0f, 1e-5f) << i;
                ASSERT_NEAR(d.y, 0.0f, 1e-5f) << i;
                ASSERT_NEAR(d.z, 1.0f, 1e-5f) << i;
            }
        }
        node.GetPoses().clear();
        node.GetPosesC().clear();
    }
}

TEST(KNodeLevels, ActiveLevelAndPropagation)
{
    PhaseNode node;
    node.AddColors();
    ASSERT_TRUE(node.SubdivideAll(true));
    // A level the object does not have.
    EXPECT_FALSE(node.SetActiveLevel(5));
    EXPECT_TRUE(node.SetActiveLevel(0));
    EXPECT_EQ(node.GetMeshObject()->GetSubdivMeshI()->GetCurrentLevel(), 0);
    EXPECT_EQ(node.GetMorphDelta()->GetMesh()->GetCurrentLevel(), 0);
    EXPECT_EQ(node.GetSculptCache()->GetVertCount(), node.GetMeshObject()->GetSubdivMeshI()->GetVertCount());

    // Nothing edited: nothing to push down.
    node.GetMorphDelta()->GetMesh()->SetDirty(false);
    node.GetColorDelta()->SetEdited(false);
    EXPECT_FALSE(node.PropagateLevelEdits());
    // At the finest level there is nothing finer to update.
    EXPECT_TRUE(node.SetActiveLevel(1));
    node.GetMorphDelta()->GetMesh()->SetDirty(true);
    EXPECT_TRUE(node.PropagateLevelEdits());
}
