#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/engine/tests/BrushTestNode.h"
#include "core/foundation/KIndexCache.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/tests/TestTarget.h"
#include "display/core/KDynMask.h"
#include "display/core/tests/TestStencil.h"
#include "maps/core/KPatternCollection.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// A mask whose value is x / 10 of the point; it notes the node it is asked
// for and its own deletion.
struct RampMask : KDynMask {
    explicit RampMask(int* deleted = nullptr) : deleted(deleted) {}
    ~RampMask() override
    {
        if (deleted) ++*deleted;
    }
    const char* GetName() const override { return "ramp"; }
    float GetValue(KNode* node, const KPoint3& p) override
    {
        askedBy = node;
        return p.x / 10.0f;
    }
    KPoint3 GetColor() const override { return KPoint3(); }
    int* deleted;
    KNode* askedBy = nullptr;
};

struct BackgroundListener : KPatternCollection::Listener {
    int shown = 0, hidden = 0;
    bool PatternSelected(KPattern*) override { return ++shown, true; }
    bool ListenerA() override { return ++hidden, true; }
    bool ListenerB() override { return false; }
};

// A 4 x 4 grid (vertex (x, y, 0) at index 5 y + x) with its sculpt delta,
// colour delta, octree and display cache, and a stencil frame over
// [0, 2]^2 that the whole grid projects into at (1 - x / 4, 1 - y / 4).
class StencilNode : public BrushNode {
public:
    explicit StencilNode(int levels = 0)
    {
        Bind(4, levels);
        ColorDelta() = new KColorDelta(this, meshObject->GetMesh()->GetLevelVertCount(0),
                                       meshObject->GetMesh()->GetLevelFaceCount(0));
        stencil.node = this;
        stencil.centre = KPoint3(1, 1, 5);
        SetStencilProjection(&stencil);
    }
    ~StencilNode() override
    {
        delete patterns;
        patterns = nullptr;
    }
    void AttachCache()
    {
        sculptCache = new KMesh(GridMesh(4));
        displayCache = new KDisplayCache(this, meshObject->GetMesh(), morphDelta->GetMesh(), nullptr);
        displayCaches.push_back(displayCache);
        displayCache->CalcAll();
    }
    TestPatterns* AddPatterns(bool selected)
    {
        TestPatterns* pc = new TestPatterns(this);
        pc->Add(new FlatPattern(1.0f, 1.0f));
        if (selected) pc->Select(0);
        patterns = pc;
        return pc;
    }
    bool Open(const KPoint3& p, float radius, int mode)
    {
        return InitTransform(p, KPoint3(0, 0, 1), KPoint3(1, 0, 0), KPoint3(0, 0, 1), KPoint2(5, 6), radius, mode,
                             true);
    }
    int CurrentVertCount() const { return meshObject->GetSubdivMeshI()->GetVertCount(); }
    std::vector<KMorphTarget*>& Targets() { return targets; }
    TestStencil stencil;
};

}  // namespace

TEST(KNodeStencil, ActiveDynamicMask)
{
    int deleted = 0;
    {
        StencilNode node;
        RampMask* a = new RampMask(&deleted);
        RampMask* b = new RampMask(&deleted);
        node.GetDynMasks() = {a, b};
        struct Case {
            bool on;
            int active;
            float expected;
        } cases[] = {{false, 1, 1.0f}, {true, -1, 1.0f}, {true, 2, 1.0f}, {true, 0, 0.3f}, {true, 1, 0.3f}};
        for (const Case& c : cases) {
            node.settings.dynMasksOn = c.on;
            node.settings.dynMaskActive = c.active;
            EXPECT_FLOAT_EQ(node.ActiveDynMaskValue(KPoint3(3, 0, 0)), c.expected) << c.on << " " << c.active;
        }
        EXPECT_EQ(b->askedBy, &node);

        // The stroke record takes mask 1 at the sculpted positions of the
        // listed vertices only.
        node.GetMorphDelta()->SetVertex(7, KPoint3(1, 0, 0));  // (2, 1) -> (3, 1)
        KStrokeSettings s;
        node.ReadStrokeSettings(s);
        node.CaptureStrokeDynMask(s, {7, 8, 99});
        ASSERT_EQ(s.dynMaskValues.size(), 25u);
        EXPECT_FLOAT_EQ(s.DynMaskAt(7), 0.3f);
        EXPECT_FLOAT_EQ(s.DynMaskAt(8), 0.3f);  // (3, 1)
        EXPECT_FLOAT_EQ(s.DynMaskAt(9), 1.0f);  // not listed
        node.settings.dynMasksOn = false;
        node.ReadStrokeSettings(s);
        node.CaptureStrokeDynMask(s, {7});
        EXPECT_TRUE(s.dynMaskValues.empty());
    }
    // The engine owns its masks.
    EXPECT_EQ(deleted, 2);
}

TEST(KNodeStencil, StrokeReadsTheProjectionAndKeepsItCurrent)
{
    StencilNode node;
    node.AttachCache();
    KStrokeSettings s;
    node.ReadStrokeSettings(s);
    EXPECT_TRUE(s.hasStencilProjection);
    EXPECT_EQ(s.stencilCoords, nullptr);  // nothing projected yet
    ASSERT_NE(s.stencilPointMap, nullptr);
    KPoint2 uv;
    ASSERT_TRUE(s.stencilPointMap->Project(KPoint3(2, 2, 0), uv));
    EXPECT_FLOAT_EQ(uv.x, 0.5f);

    // Without the projected pattern the stroke leaves the projection alone.
    node.AddPatterns(true);
    node.settings.patternMode = 0;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.1f, eSculptMove));
    EXPECT_EQ(node.stencil.GetValueCount(), 0);
    node.FinishTransform(true);

    // With it, the set-up projects the whole mesh, and a step that changed
    // the mesh re-projects the vertices marked during the step.
    node.settings.patternMode = 1;
    node.settings.isProjectivePattern = true;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.1f, eSculptMove));
    ASSERT_EQ(node.stencil.GetValueCount(), 25);
    EXPECT_TRUE(node.stencil.IsCurrent());
    node.ReadStrokeSettings(s);
    EXPECT_EQ(s.stencilCoords, node.stencil.GetValues());
    EXPECT_EQ(s.stencilCoordCount, 25);
    ASSERT_TRUE(s.StencilCoords(24, uv));
    EXPECT_FLOAT_EQ(uv.x, 0.0f);
    node.GetMorphDelta()->SetVertex(24, KPoint3(-1, -1, 0));  // (4, 4) -> (3, 3)
    node.MarkProjectedVertex(24);
    EXPECT_TRUE(node.Transform(KPoint3(2.5f, 2, 0), KPoint2(1, 1), KPoint3(0, 0, 1)));
    ASSERT_NE(*node.GetMorphDelta()->GetVertex(12), KPoint3());  // the step moved the centre
    EXPECT_TRUE(node.stencil.GetMarked()->IsEmpty());
    ASSERT_TRUE(node.stencil.GetCoords(24, uv));
    EXPECT_FLOAT_EQ(uv.x, 0.25f);
    EXPECT_FLOAT_EQ(uv.y, 0.25f);
    node.FinishTransform(true);

    // A current projection is not recomputed at the next set-up; a stale
    // one is.
    node.GetMorphDelta()->SetVertex(24, KPoint3());
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.1f, eSculptMove));
    ASSERT_TRUE(node.stencil.GetCoords(24, uv));
    EXPECT_FLOAT_EQ(uv.x, 0.25f);
    node.FinishTransform(true);
    node.stencil.Invalidate();
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.1f, eSculptMove));
    ASSERT_TRUE(node.stencil.GetCoords(24, uv));
    EXPECT_FLOAT_EQ(uv.x, 0.0f);
    node.FinishTransform(true);

    // Without a registered projection nothing is read or marked.
    node.SetStencilProjection(nullptr);
    node.MarkProjectedVertex(3);
    node.ReadStrokeSettings(s);
    EXPECT_FALSE(s.hasStencilProjection);
    EXPECT_EQ(s.stencilCoords, nullptr);
    EXPECT_EQ(s.stencilPointMap, nullptr);
}

TEST(KNodeStencil, LevelChangesProjectTheNewLevel)
{
    StencilNode node;
    ASSERT_TRUE(node.SubdivideAll(true));
    EXPECT_EQ(node.stencil.GetValueCount(), node.CurrentVertCount());
    EXPECT_GT(node.CurrentVertCount(), 25);
    ASSERT_TRUE(node.SetActiveLevel(0));
    EXPECT_EQ(node.stencil.GetValueCount(), 25);
    ASSERT_TRUE(node.SetActiveLevel(1));
    ASSERT_TRUE(node.DeleteTopLevelXfn(true));
    EXPECT_EQ(node.stencil.GetValueCount(), 25);
    KPoint2 uv;
    ASSERT_TRUE(node.stencil.GetCoords(24, uv));
    EXPECT_FLOAT_EQ(uv.x, 0.0f);
}

// A level drop that a store cannot follow is refused before anything is
// dropped, so every store and target keeps its levels.
TEST(KNodeLevels, FailedDropLeavesEveryStoreAsItWas)
{
    for (bool xfn : {true, false}) {
        StencilNode node;
        ASSERT_TRUE(node.SubdivideAll(true));
        const int top = node.CurrentVertCount();
        for (int i = 0; i < top; ++i) node.GetMorphDelta()->SetVertex(i, KPoint3(0, 0, 1));
        TestTarget target(&node, 25);
        ASSERT_TRUE(target.SetFromSubdivMesh(node.GetDeltaMesh()));
        const std::vector<KPoint3> before = target.GetDeltas();
        node.Targets().push_back(&target);
        ASSERT_TRUE(node.GetColorDelta()->RemoveTopLevel());  // the colours lost their level

        EXPECT_FALSE(xfn ? node.DeleteTopLevelXfn(true) : node.DeleteTopLevel(true));
        EXPECT_EQ(node.GetMeshObject()->GetMesh()->GetLevelCount(), 2);
        EXPECT_EQ(node.GetDeltaMesh()->GetLevelCount(), 2);
        EXPECT_EQ(node.GetColorDelta()->GetLevelCount(), 1);
        EXPECT_EQ(node.CurrentVertCount(), top);
        EXPECT_EQ(target.GetDeltas(), before);
        node.Targets().clear();
    }
}

TEST(KNodeSculptPhase, ProjectionBackgroundShownWhileSculpting)
{
    for (bool setting : {true, false}) {
        StencilNode node;
        TestPatterns* pc = node.AddPatterns(true);
        BackgroundListener listener;
        pc->SetListener(&listener);
        node.settings.showProjBackground = setting;
        ASSERT_TRUE(node.InitSculpt());
        EXPECT_EQ(listener.shown, setting ? 1 : 0);
        EXPECT_EQ(listener.hidden, 0);
        node.FinishSculpt(false);
        EXPECT_EQ(listener.shown, setting ? 1 : 0);
        EXPECT_EQ(listener.hidden, setting ? 1 : 0);
        pc->SetListener(nullptr);
    }
}
