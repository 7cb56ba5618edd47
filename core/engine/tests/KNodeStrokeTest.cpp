#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/engine/tests/BrushTestNode.h"
#include "core/foundation/KMeshSmoother.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/tests/TrackTestHelpers.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "display/core/KDynMask.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/KPatternCollection.h"
#include "maps/core/tests/TestTexture.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

class StrokeNode : public BrushNode {
public:
    ~StrokeNode() override
    {
        delete poseSkin;
        poseSkin = nullptr;
        delete patterns;
        patterns = nullptr;
    }
    // A display cache over the current level, with positions and normals.
    void AttachCache()
    {
        displayCache = new KDisplayCache(this, meshObject->GetMesh(), morphDelta->GetMesh(), nullptr);
        displayCaches.push_back(displayCache);
        displayCache->CalcAll();
    }
    // One selected pattern whose swatch is 1 everywhere.
    void AddSelectedPattern()
    {
        TestPatterns* pc = new TestPatterns(this);
        pc->Add(new FlatPattern(1.0f, 1.0f));
        pc->Select(0);
        patterns = pc;
    }
    KMorphDelta* Delta() const { return morphDelta; }
    void MakeSculptCache() { sculptCache = new KMesh(GridMesh(4)); }
    KMesh*& PoseSkin() { return poseSkin; }
    std::vector<KMorphTarget*>& Targets() { return targets; }
    KMeshObject* Object() const { return meshObject; }
    bool Inflate() { return StepInflate(); }
    bool Open(const KPoint3& p, float radius = 1.0f, int mode = eSculptMove)
    {
        return InitTransform(p, KPoint3(0, 0, 1), KPoint3(1, 0, 0), KPoint3(0, 0, 1), KPoint2(5, 6), radius, mode,
                             true);
    }
};

const KPoint3 kUp(0, 0, 1);

}  // namespace

TEST(KNodeStroke, RefusedWithoutSculptObjectOrDelta)
{
    StrokeNode node;
    node.StrokeActiveRef() = false;
    EXPECT_FALSE(node.Open(KPoint3(1, 1, 0)));
    EXPECT_EQ(node.GetStrokeMode(), -1);
    EXPECT_FALSE(node.IsStrokeActive());
    // Every step until the next successful set-up is refused.
    EXPECT_FALSE(node.Transform(KPoint3(2, 2, 0), KPoint2(1, 1), kUp));

    node.Bind(4);
    EXPECT_TRUE(node.Open(KPoint3(1, 1, 0), 1.0f, 20));
    EXPECT_EQ(node.GetStrokeMode(), 20);
    EXPECT_TRUE(node.IsStrokeActive());
}

TEST(KNodeStroke, SetUpFillsTheStrokeState)
{
    StrokeNode node;
    node.Bind(4);
    const KPoint3 p(1.5f, 2.0f, 0.0f);
    ASSERT_TRUE(node.InitTransform(p, KPoint3(0, 0, 1), KPoint3(1, 0, 0), KPoint3(0, 0, 1), KPoint2(7, 8), 0.75f,
                                   3, true));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(node.GetStrokePoint(i), p);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(node.GetScreenPoint(i), KPoint2(7, 8));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(node.GetNormalHistory(i), KPoint3());
    EXPECT_EQ(node.GetBrushAxisV(), KPoint3(0, 1, 0));  // cursor normal x axis U
    EXPECT_FLOAT_EQ(node.GetBrushRadius(), 0.75f);
    EXPECT_TRUE(node.IsFirstStep());
    EXPECT_FALSE(node.GetChainStarted());
    EXPECT_FALSE(node.HitCacheValid());
    EXPECT_TRUE(node.Delta()->NeedsRefresh());
}

TEST(KNodeStroke, OneUndoStepPerStrokeWhateverItAffects)
{
    StrokeNode node;
    node.Bind(4);
    node.AttachCache();
    const int before = node.Delta()->GetUndoCount();
    for (bool geometry : {true, false}) {
        node.settings.affectGeometry = geometry;
        ASSERT_TRUE(node.Open(KPoint3(2, 2, 0)));
        node.Transform(KPoint3(2.1f, 2, 0), KPoint2(1, 1), kUp);
        node.Transform(KPoint3(2.2f, 2, 0), KPoint2(2, 1), kUp);
        node.FinishTransform(true);
        EXPECT_FALSE(node.IsStrokeActive());
    }
    EXPECT_EQ(node.Delta()->GetUndoCount(), before + 2);
}

TEST(KNodeStroke, StepHistoryAndRefusedRepeat)
{
    StrokeNode node;
    node.Bind(4);
    node.settings.sculptMode = 20;  // no brush: only the frame of the step runs
    ASSERT_TRUE(node.Open(KPoint3(1, 1, 0), 1.0f, 20));
    const KPoint3 a(0, 0, 1), b(0, 1, 0);
    EXPECT_TRUE(node.Transform(KPoint3(1.5f, 1, 0), KPoint2(2, 2), a));
    EXPECT_FALSE(node.IsFirstStep());
    EXPECT_EQ(node.GetNormalHistory(0), a);
    EXPECT_EQ(node.GetNormalHistory(1), a);
    EXPECT_EQ(node.GetNormalHistory(2), KPoint3());

    // The same position again changes nothing, not even the history.
    EXPECT_FALSE(node.Transform(KPoint3(1.5f, 1, 0), KPoint2(3, 3), b));
    EXPECT_EQ(node.GetNormalHistory(0), a);
    EXPECT_EQ(node.GetScreenPoint(2), KPoint2(2, 2));

    EXPECT_TRUE(node.Transform(KPoint3(2, 1, 0), KPoint2(3, 3), b));
    const KPoint3 expect[5] = {b, b, a, a, KPoint3()};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(node.GetNormalHistory(i), expect[i]) << i;
    const float h = 1.0f / std::sqrt(2.0f);
    EXPECT_NEAR(node.GetAveragedNormal().y, h, 1e-6f);
    EXPECT_NEAR(node.GetAveragedNormal().z, h, 1e-6f);
    EXPECT_EQ(node.GetStrokePoint(0), KPoint3(1, 1, 0));
    EXPECT_EQ(node.GetStrokePoint(1), KPoint3(1.5f, 1, 0));
    EXPECT_EQ(node.GetStrokePoint(2), KPoint3(2, 1, 0));
    EXPECT_EQ(node.GetStrokePoint(3), KPoint3(1, 1, 0));
    EXPECT_EQ(node.GetScreenPoint(0), KPoint2(5, 6));
    EXPECT_EQ(node.GetScreenPoint(1), KPoint2(2, 2));
}

TEST(KNodeStroke, StartWeightsInsideTheRadiusOnly)
{
    StrokeNode node;
    node.Bind(4);
    node.AttachCache();
    node.settings.sculptMode = eSculptMove;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.1f, eSculptMove));
    KMeshObject* obj = node.Object();
    EXPECT_FLOAT_EQ(obj->GetWeight(2 * 5 + 2), 1.0f);  // the centre vertex
    EXPECT_FLOAT_EQ(obj->GetWeight(2 * 5 + 3), 1.0f);  // one unit away
    EXPECT_EQ(obj->GetWeight(0), 0.0f);
    EXPECT_EQ(obj->GetWeight(3 * 5 + 3), 0.0f);  // sqrt 2 away
    node.FinishTransform(true);
    EXPECT_EQ(obj->GetWeight(2 * 5 + 2), 0.0f);

    // Lift: the weighted normal of the region, normalised.
    node.settings.sculptMode = eSculptLift;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.1f, eSculptLift));
    EXPECT_NEAR(std::fabs(node.GetAverageNormal().z), 1.0f, 1e-5f);
    node.FinishTransform(true);
}

TEST(KNodeStroke, FlattenPlanes)
{
    StrokeNode node;
    node.Bind(4);
    node.AttachCache();
    node.settings.sculptMode = eSculptFlatten;
    node.settings.symmetry = eSymmetryX;
    node.settings.accumulate = true;
    node.settings.pushPullMode = 2;
    ASSERT_TRUE(node.InitTransform(KPoint3(1, 2, 0), KPoint3(1, 0, 0), KPoint3(0, 1, 0), KPoint3(0, 0, 1),
                                   KPoint2(0, 0), 1.0f, eSculptFlatten, true));
    EXPECT_EQ(node.GetBrushCentre(1), KPoint3(-1, 2, 0));
    EXPECT_EQ(node.GetPushDirection(0), KPoint3(1, 0, 0));
    EXPECT_EQ(node.GetPushDirection(1), KPoint3(-1, 0, 0));
    node.FinishTransform(true);

    // Mode 1 follows the surface normal; mode 2 without symmetry leaves the
    // second plane's normal zero.
    node.settings.accumulate = false;
    node.settings.pushPullMode = 1;
    node.settings.symmetry = eSymmetryZ;
    ASSERT_TRUE(node.Open(KPoint3(1, 2, 0), 1.0f, eSculptFlatten));
    EXPECT_EQ(node.GetPushDirection(0), KPoint3(0, 0, 1));
    EXPECT_EQ(node.GetPushDirection(1), KPoint3(0, 0, -1));
    node.FinishTransform(true);
    node.settings.pushPullMode = 2;
    node.settings.symmetry = eSymmetryOff;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.5f, eSculptFlatten));
    EXPECT_NEAR(std::fabs(node.GetPushDirection(0).z), 1.0f, 1e-5f);
    EXPECT_EQ(node.GetPushDirection(1), KPoint3());
    node.FinishTransform(true);
}

TEST(KNodeStroke, ModeReadEachStepAndStampRadiusLastsOneStep)
{
    StrokeNode node;
    node.Bind(4);
    node.AddSelectedPattern();
    node.settings.randPatternScale = true;
    node.settings.minPatternScale = 2.0f;
    node.settings.maxPatternScale = 2.0f;
    node.settings.sculptMode = eSculptMove;
    ASSERT_TRUE(node.Open(KPoint3(1, 1, 0), 0.5f, eSculptMove));
    // A stroke-start brush takes no stamp.
    EXPECT_TRUE(node.Transform(KPoint3(1.2f, 1, 0), KPoint2(1, 1), kUp));
    EXPECT_FLOAT_EQ(node.GetBrushRadius(), 0.5f);
    // Switched to a gathering brush mid-stroke: the stamp's scale is undone
    // after the step.
    node.settings.sculptMode = eSculptAttract;
    EXPECT_TRUE(node.Transform(KPoint3(1.4f, 1, 0), KPoint2(2, 1), kUp));
    EXPECT_FLOAT_EQ(node.GetBrushRadius(), 0.5f);
    node.FinishTransform(true);
}

TEST(KNodeStroke, SmoothingObjectsReusedAndReleased)
{
    StrokeNode node;
    node.Bind(4);
    node.MakeSculptCache();
    node.settings.sculptMode = eSculptSmooth;
    node.settings.affectStencil = true;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.0f, eSculptSmooth));
    KMeshSmoother* smoother = node.GeometrySmootherRef();
    ASSERT_NE(smoother, nullptr);
    EXPECT_NE(node.GetStencilSmoother(), nullptr);
    ASSERT_FALSE(node.ThreadDataRef().empty());
    KStrokeThreadData& d = node.ThreadDataRef()[0];
    EXPECT_EQ(d.meshVertCount, 25u);
    ASSERT_NE(d.newPositions, nullptr);
    KPoint3* scratch = d.newPositions;
    node.FinishTransform(true);
    EXPECT_EQ(node.GetStencilSmoother(), nullptr);

    // The next smoothing stroke over the same mesh keeps smoother and scratch.
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.0f, eSculptSmooth));
    EXPECT_EQ(node.GeometrySmootherRef(), smoother);
    EXPECT_EQ(node.ThreadDataRef()[0].newPositions, scratch);
    node.FinishTransform(true);

    // Sharpen at the start: the gathered region is smoothed once and weighed.
    node.AttachCache();
    node.settings.sculptMode = eSculptScreenSharpen;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.0f, eSculptScreenSharpen));
    EXPECT_FLOAT_EQ(node.Object()->GetWeight(2 * 5 + 2), 1.0f);
    node.FinishTransform(true);
}

TEST(KNodeStroke, MoveLiftAndTheRimOfBothBrushes)
{
    StrokeNode node;
    node.Bind(4);
    node.MakeSculptCache();
    node.AttachCache();
    const int centre = 2 * 5 + 2, far = 0;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.1f, eSculptMove));
    EXPECT_TRUE(node.Transform(KPoint3(2.5f, 2, 0), KPoint2(1, 1), kUp));
    EXPECT_EQ(*node.Delta()->GetVertex(centre), KPoint3(0.5f, 0, 0));
    EXPECT_EQ(*node.Delta()->GetVertex(far), KPoint3());
    // Positions come from the stroke start: back at the start, no offset.
    EXPECT_TRUE(node.Transform(KPoint3(2, 2, 0), KPoint2(2, 1), kUp));
    EXPECT_EQ(*node.Delta()->GetVertex(centre), KPoint3());
    node.FinishTransform(true);

    node.settings.sculptMode = eSculptLift;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.1f, eSculptLift));
    const KPoint3 n = node.GetAverageNormal();
    EXPECT_TRUE(node.Transform(KPoint3(2.5f, 2, 0), KPoint2(1, 1), kUp));
    EXPECT_EQ(*node.Delta()->GetVertex(centre), n * 0.5f);
    node.FinishTransform(true);

    // Symmetry with the brush on the mirror plane: a weighted vertex on the
    // rim of both brushes gets no factor from either and must not move.
    RampFalloff ramp;
    node.FalloffRef() = &ramp;
    node.settings.sculptMode = eSculptMove;
    node.settings.symmetry = eSymmetryX;
    ASSERT_TRUE(node.Open(KPoint3(0, 2, 0), 1.0f, eSculptMove));
    const int rim = 2 * 5 + 1;  // (1, 2, 0)
    node.Object()->SetWeight(rim, 1.0f);
    const KPoint3 before = *node.Delta()->GetVertex(rim);  // the lift above
    EXPECT_TRUE(node.Transform(KPoint3(0, 2.5f, 0), KPoint2(1, 1), kUp));
    const KPoint3 d = *node.Delta()->GetVertex(rim);
    EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
    EXPECT_EQ(d, before);
    node.FinishTransform(true);
    node.FalloffRef() = nullptr;
}

TEST(KNodeStroke, ScreenDragModes)
{
    StrokeNode node;
    node.Bind(4);
    node.MakeSculptCache();
    node.AttachCache();
    const int centre = 2 * 5 + 2;
    // Smooth switched on by a modifier in a stroke begun as move: no smoother
    // was prepared, so the step changes nothing.
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.1f, eSculptMove));
    node.settings.sculptMode = eSculptScreenSmooth;
    EXPECT_TRUE(node.Transform(KPoint3(2.1f, 2, 0), KPoint2(9, 6), kUp));
    EXPECT_EQ(*node.Delta()->GetVertex(centre), KPoint3());
    node.FinishTransform(true);

    // Restore: a fully weighted vertex reaches the pose skin at a drag of
    // 0.5; a drag to the left of the start changes nothing.
    KMesh* skin = new KMesh(GridMesh(4));
    for (int i = 0; i < skin->GetVertCount(); ++i) skin->SetVert(i, *skin->GetVert(i) + KPoint3(0, 0, 1));
    node.PoseSkin() = skin;
    node.settings.sculptMode = eSculptScreenRestore;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.1f, eSculptScreenRestore));
    EXPECT_TRUE(node.Transform(KPoint3(2.1f, 2, 0), KPoint2(4, 6), kUp));
    EXPECT_EQ(*node.Delta()->GetVertex(centre), KPoint3());
    EXPECT_TRUE(node.Transform(KPoint3(2.2f, 2, 0), KPoint2(5.25f, 6), kUp));
    EXPECT_NEAR(node.Delta()->GetVertex(centre)->z, 0.5f, 1e-6f);
    EXPECT_TRUE(node.Transform(KPoint3(2.3f, 2, 0), KPoint2(6, 6), kUp));
    EXPECT_EQ(*node.Delta()->GetVertex(centre), KPoint3(0, 0, 1));
    node.FinishTransform(true);
}

TEST(KNodeStroke, UVPatternMapFromTheFaceCorners)
{
    StrokeNode node;
    node.Bind(4);
    AddGridUVs(*static_cast<TestMeshObject*>(node.Object()), 4);
    node.settings.patternMode = 2;
    node.settings.patternUVchannel = 1;  // no such channel: no map
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0)));
    EXPECT_EQ(node.VertexUVMapCountRef(), 0);
    node.FinishTransform(true);

    node.settings.patternUVchannel = 0;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0)));
    ASSERT_EQ(node.VertexUVMapCountRef(), 25);
    for (int v = 0; v < 25; ++v) EXPECT_EQ(node.GetVertexUVMap(v), v);  // the grid's UVs follow its vertices
    int* map = node.VertexUVMapRef();
    node.FinishTransform(true);
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0)));
    EXPECT_EQ(node.VertexUVMapRef(), map);  // reused while the count holds
    node.FinishTransform(true);
}

TEST(KNodeStroke, EraseRebuildsTheTargetColoursEachStroke)
{
    StrokeNode node;
    node.Bind(4);
    node.settings.sculptMode = eSculptErase;
    node.settings.affectVertColor = true;
    ColorTarget target;
    target.SetColorDelta(3, KPoint4(1, 0, 0, 1));
    node.Targets().push_back(&target);
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.0f, eSculptErase));
    KColorDelta* first = node.GetTargetColors();
    ASSERT_NE(first, nullptr);
    KPoint4 c;
    first->GetColorGlobal(3, c);
    EXPECT_EQ(c.x, 1.0f);
    node.FinishTransform(true);
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.0f, eSculptErase));
    EXPECT_NE(node.GetTargetColors(), nullptr);
    node.FinishTransform(true);
    // Target 0 without colours: the next erase keeps none.
    node.Targets().clear();
    ColorTarget plain;
    node.Targets().push_back(&plain);
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.0f, eSculptErase));
    EXPECT_EQ(node.GetTargetColors(), nullptr);
    node.FinishTransform(true);
    node.Targets().clear();
}

TEST(KNodeStroke, ModeFamilies)
{
    for (int m = -1; m <= 20; ++m) {
        EXPECT_EQ(IsSculptMode1(m), m >= 0 && m <= 7) << m;
        EXPECT_EQ(IsSculptMode2(m), m >= 8 && m <= 19) << m;
    }
}

namespace {

// A paint texture that records the stroke operations the brushes call.
class PaintTexture : public TestTexture {
public:
    explicit PaintTexture(KMaterial* m) : TestTexture(m) {}
    bool Grab(bool keepOnGpu, KNode*) override
    {
        calls.push_back("move");
        flag = keepOnGpu;
        return true;
    }
    bool Twirl(KNode*) override
    {
        calls.push_back("twist");
        return true;
    }
    bool PaintColor(float a, const KPoint3& c, KNode*) override
    {
        calls.push_back("tint");
        amount = a;
        colour = c;
        return true;
    }
    bool RestoreOriginal(float a, KNode*) override
    {
        calls.push_back("fade");
        amount = a;
        return true;
    }
    bool ReadBackColor() override
    {
        ++colorReads;
        return true;
    }
    bool ReadBackStencil() override
    {
        ++stencilReads;
        return true;
    }
    std::vector<std::string> calls;
    bool flag = false;
    float amount = 0.0f;
    KPoint3 colour;
    int colorReads = 0, stencilReads = 0;
};

// The 4 x 4 grid with the UVs (x / 4, y / 4), every face in material 0 and
// one 16 x 16 texture painted through them. Face 20 is the lower triangle
// of the square (2, 2)-(3, 3), with corners (2, 2), (3, 2) and (3, 3).
struct TextureStroke {
    StrokeNode node;
    PaintTexture* texture = nullptr;
    TextureStroke()
    {
        node.Bind(4);
        node.MakeSculptCache();
        node.AttachCache();
        TestMeshObject* object = static_cast<TestMeshObject*>(node.Object());
        AddGridUVs(*object, 4);
        std::vector<int> ids(32, 0);
        object->SetMtlIdsValid(true);
        object->SetFaceMtlIds(ids.data(), int(ids.size()));
        KMaterialSet* set = new KMaterialSet(&node);
        KMaterial* material = new KMaterial(0, set);
        set->AddMaterial(material, 0);
        texture = new PaintTexture(material);
        texture->MakeSolid(16, 16, 10, 20, 30);
        material->AddTexture(texture);
        *node.MtlSetRef() = set;
        node.settings.affectTexture = true;
        node.HitFaceRef(1) = 20;
        node.HitBaryRef(1) = KPoint3(1, 0, 0);  // the corner (2, 2): UV (0.5, 0.5)
    }
    ~TextureStroke()
    {
        delete *node.MtlSetRef();
        *node.MtlSetRef() = nullptr;
    }
};

}  // namespace

TEST(KNodeStrokeParallel, TextureStartPassWeighsTexelsAndKeepsTheStartImage)
{
    TextureStroke ts;
    PaintTexture* t = ts.texture;
    t->SetStampCount(3);
    ts.node.settings.sculptMode = eSculptMove;
    ASSERT_TRUE(ts.node.Open(KPoint3(2, 2, 0), 1.0f, eSculptMove));
    EXPECT_EQ(ts.node.HitFaceRef(0), 20);
    EXPECT_EQ(t->GetStrokeUV(0), KPoint2(0.5f, 0.5f));
    EXPECT_EQ(t->GetStampCount(), 0);
    EXPECT_EQ(t->setColorOnGpuCalls, 0);  // the move brush keeps its colour on the card
    EXPECT_EQ(std::memcmp(t->GetStrokePixels(), t->GetPixels(), t->GetByteCount()), 0);
    // Texel (row 7, col 8) lies at (2.13, 1.87), inside the brush and inside
    // a face; texel (0, 0) is far outside.
    EXPECT_FLOAT_EQ(t->GetWeight(7 * 16 + 8), 1.0f);
    EXPECT_EQ(t->GetWeight(0), 0.0f);
    EXPECT_TRUE(t->IsDirtyRectValid());
    // No vertex weight is written by the texture form.
    EXPECT_EQ(ts.node.Object()->GetWeight(2 * 5 + 2), 0.0f);

    // A step moves the texture from the latest hit, not the vertices.
    ts.node.HitBaryRef(1) = KPoint3(0.5f, 0.25f, 0.25f);  // (2.5, 2.25)
    EXPECT_TRUE(ts.node.Transform(KPoint3(2.5f, 2, 0), KPoint2(1, 1), kUp));
    ASSERT_EQ(t->calls, std::vector<std::string>{"move"});
    EXPECT_TRUE(t->flag);
    EXPECT_FLOAT_EQ(t->GetStrokeUV(1).x, 0.625f);
    EXPECT_FLOAT_EQ(t->GetStrokeUV(1).y, 0.5625f);
    EXPECT_NE(t->GetTexelVectors(), nullptr);
    EXPECT_EQ(*ts.node.Delta()->GetVertex(2 * 5 + 2), KPoint3());
    // The latest hit off the mesh: the texture is left alone.
    ts.node.HitFaceRef(1) = -1;
    EXPECT_TRUE(ts.node.Transform(KPoint3(2.6f, 2, 0), KPoint2(2, 1), kUp));
    EXPECT_EQ(t->calls.size(), 1u);
    // The painted colour is read back and shown at the end.
    t->colorOnGpu = true;
    const int uploads = t->colorUploads;
    ts.node.FinishTransform(true);
    EXPECT_EQ(t->colorReads, 1);
    EXPECT_EQ(t->colorUploads, uploads + 1);
}

TEST(KNodeStrokeParallel, TextureTwistTintAndFade)
{
    TextureStroke ts;
    PaintTexture* t = ts.texture;
    ts.node.settings.sculptMode = eSculptTwist;
    ASSERT_TRUE(ts.node.Open(KPoint3(2, 2, 0), 0.5f, eSculptTwist));
    EXPECT_TRUE(ts.node.Transform(KPoint3(2.25f, 2, 0), KPoint2(1, 1), kUp));
    ASSERT_EQ(t->calls, std::vector<std::string>{"twist"});
    EXPECT_FLOAT_EQ(t->GetTwirlAngle(), 0.25f * 3.1415927f / 0.5f);
    ts.node.FinishTransform(true);

    // Tint by the drag in radii with the vertex paint colour; the start
    // image is kept for it, and the colour is no longer on the card.
    t->calls.clear();
    t->colorOnGpu = true;
    ts.node.settings.sculptMode = eSculptLift;
    ts.node.settings.vertexPaintColor = KPoint3(1, 0, 0);
    t->Texel(0, 0)[0] = 99;
    ASSERT_TRUE(ts.node.Open(KPoint3(2, 2, 0), 0.5f, eSculptLift));
    EXPECT_FALSE(t->colorOnGpu);
    EXPECT_EQ(t->GetStrokePixels()[0], 99);
    EXPECT_TRUE(ts.node.Transform(KPoint3(2.25f, 2, 0), KPoint2(1, 1), kUp));
    ASSERT_EQ(t->calls, std::vector<std::string>{"tint"});
    EXPECT_FLOAT_EQ(t->amount, 0.5f);
    EXPECT_EQ(t->colour, KPoint3(1, 0, 0));
    ts.node.FinishTransform(true);
    EXPECT_EQ(t->colorReads, 0);

    // Fade: the amount is capped at 1 for a drag beyond the radius, either way.
    t->calls.clear();
    t->Texel(0, 0)[0] = 7;
    ts.node.settings.sculptMode = eSculptSink;
    ASSERT_TRUE(ts.node.Open(KPoint3(2, 2, 0), 0.5f, eSculptSink));
    // The start image is kept for the sink too: Control may turn it into a
    // tint during the stroke, which paints from that image.
    EXPECT_EQ(t->GetStrokePixels()[0], 7);
    EXPECT_TRUE(ts.node.Transform(KPoint3(1, 2, 0), KPoint2(1, 1), kUp));
    ASSERT_EQ(t->calls, std::vector<std::string>{"fade"});
    EXPECT_FLOAT_EQ(t->amount, 1.0f);
    ts.node.FinishTransform(true);
}

TEST(KNodeStroke, GatheringSetUpsPrepareTexturesAndNormals)
{
    TextureStroke ts;
    PaintTexture* t = ts.texture;
    // Attract (a default set-up): both texture points at the start UV.
    ts.node.settings.sculptMode = eSculptAttract;
    ts.node.HitBaryRef(1) = KPoint3(0, 1, 0);  // (3, 2)
    ASSERT_TRUE(ts.node.Open(KPoint3(3, 2, 0), 0.5f, eSculptAttract));
    EXPECT_EQ(t->GetStrokeUV(0), KPoint2(0.75f, 0.5f));
    EXPECT_EQ(t->GetStrokeUV(1), KPoint2(0.75f, 0.5f));
    ts.node.FinishTransform(true);

    // Push with geometry: the normals of the stroke start are kept.
    ts.node.settings.affectTexture = false;
    ts.node.settings.sculptMode = eSculptPush;
    KDisplayCache* cache = ts.node.GetDisplayCache();
    EXPECT_EQ(cache->GetSavedNormal(0), nullptr);
    ASSERT_TRUE(ts.node.Open(KPoint3(2, 2, 0), 1.0f, eSculptPush));
    ASSERT_NE(cache->GetSavedNormal(0), nullptr);
    EXPECT_EQ(*cache->GetSavedNormal(0), *cache->GetVertNormal(0));
    ts.node.FinishTransform(true);

    // Push on the texture stencil only: every texture starts a new stroke,
    // and the end reads the painted stencil back.
    ts.node.settings.affectGeometry = false;
    ts.node.settings.affectTexStencil = true;
    t->Weigh(3, 3, 0.5f);
    t->stencilOnGpu = true;
    ASSERT_TRUE(ts.node.Open(KPoint3(2, 2, 0), 1.0f, eSculptPush));
    EXPECT_EQ(t->GetWeight(3 * 16 + 3), 0.0f);
    EXPECT_FALSE(t->IsDirtyRectValid());
    ts.node.FinishTransform(true);
    EXPECT_EQ(t->stencilReads, 1);
}

TEST(KNodeStroke, StrokeEndEmptiesTheDirtyBoxes)
{
    StrokeNode node;
    node.Bind(4);
    node.MakeSculptCache();
    node.AttachCache();
    node.GetDisplayCache()->SetDirtyDrawn(true);  // the previous box takes the current one at the next reset
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.1f, eSculptMove));
    EXPECT_TRUE(node.Transform(KPoint3(2.5f, 2, 0), KPoint2(1, 1), kUp));
    node.GetDisplayCache()->ResetChanged();
    EXPECT_TRUE(node.Transform(KPoint3(2.7f, 2, 0), KPoint2(1, 1), kUp));
    KPoint3 lo, hi;
    node.GetDisplayCache()->GetDirtyBox(0, lo, hi);
    EXPECT_NE(hi, KPoint3());
    node.FinishTransform(true);
    for (int k = 0; k < 2; ++k) {
        node.GetDisplayCache()->GetDirtyBox(k, lo, hi);
        EXPECT_EQ(lo, KPoint3()) << k;
        EXPECT_EQ(hi, KPoint3()) << k;
    }
}

TEST(KNodeStroke, InflateAlongSmoothedNormals)
{
    StrokeNode node;
    node.Bind(4);
    node.MakeSculptCache();
    node.AttachCache();
    const int centre = 2 * 5 + 2;
    node.settings.sculptMode = eSculptInflate;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.0f, eSculptInflate));
    EXPECT_GT(node.Object()->GetWeight(centre), 0.0f);
    const KPoint3 n = *node.GetDisplayCache()->GetVertNormal(centre);
    ASSERT_NEAR(std::fabs(n.z), 1.0f, 1e-6f);
    // A drag of 1 either way inflates by 0.3 along the (flat) normal.
    EXPECT_TRUE(node.Transform(KPoint3(1, 2, 0), KPoint2(1, 1), kUp));
    EXPECT_NEAR(node.Delta()->GetVertex(centre)->z, 0.3f * n.z, 1e-6f);
    EXPECT_EQ(*node.Delta()->GetVertex(0), KPoint3());
    node.FinishTransform(true);

    // Only the centre weighted, its normal tilted: ten in-place passes with
    // its six fixed neighbours take it to (x + 6 n) / 7 ten times over.
    // The stroke starts from the shape the first one left.
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.0f, eSculptInflate));
    node.Object()->ClearWeights();
    node.Object()->SetWeight(centre, 1.0f);
    for (int i = 0; i < 25; ++i) *node.GetDisplayCache()->GetVertNormal(i) = n;
    *node.GetDisplayCache()->GetVertNormal(centre) = KPoint3(1, 0, 0);
    const KPoint3 start = *node.Delta()->GetVertex(centre);
    EXPECT_TRUE(node.Transform(KPoint3(3, 2, 0), KPoint2(1, 1), kUp));
    const float keep = std::pow(1.0f / 7.0f, 10.0f);
    const KPoint3 d = *node.Delta()->GetVertex(centre) - start;
    EXPECT_NEAR(d.x, 0.3f * keep, 1e-7f);
    EXPECT_NEAR(d.z, 0.3f * n.z * (1.0f - keep), 1e-6f);
    node.FinishTransform(true);

    // Normals that cancel out: nothing to inflate along, nothing reported.
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.0f, eSculptInflate));
    for (int i = 0; i < 25; ++i) *node.GetDisplayCache()->GetVertNormal(i) = KPoint3();
    const KPoint3 before = *node.Delta()->GetVertex(centre);
    EXPECT_TRUE(node.Transform(KPoint3(3, 2, 0), KPoint2(1, 1), kUp));
    EXPECT_EQ(*node.Delta()->GetVertex(centre), before);
    node.FinishTransform(true);
}

// Weights given during a stroke count from the next step: a neighbour
// weighted too is smoothed with the vertex and feeds its normal back.
TEST(KNodeStroke, InflateSmoothsTheVerticesWeightedAtTheStep)
{
    StrokeNode node;
    node.Bind(4);
    node.MakeSculptCache();
    node.AttachCache();
    const int centre = 2 * 5 + 2, right = centre + 1;
    node.settings.sculptMode = eSculptInflate;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.0f, eSculptInflate));
    node.Object()->ClearWeights();
    node.Object()->SetWeight(centre, 1.0f);
    const float nz = node.GetDisplayCache()->GetVertNormal(centre)->z;
    ASSERT_NEAR(std::fabs(nz), 1.0f, 1e-6f);
    // Every normal (0, 0, nz) but the centre's and its right neighbour's,
    // (1, 0, 0); both have six neighbours.
    auto tilt = [&] {
        for (int i = 0; i < 25; ++i) *node.GetDisplayCache()->GetVertNormal(i) = KPoint3(0, 0, nz);
        *node.GetDisplayCache()->GetVertNormal(centre) = KPoint3(1, 0, 0);
        *node.GetDisplayCache()->GetVertNormal(right) = KPoint3(1, 0, 0);
    };
    const float start = node.Delta()->GetVertex(centre)->z;
    const KPoint3 centreStart = *node.Delta()->GetVertex(centre), rightStart = *node.Delta()->GetVertex(right);
    // A drag of 1 inflates by 0.3. The centre alone, its right neighbour
    // fixed: a z of (a + 5 nz) / 7 per pass.
    tilt();
    EXPECT_TRUE(node.Transform(KPoint3(3, 2, 0), KPoint2(1, 1), kUp));
    double a = 0.0;
    for (int pass = 0; pass < 10; ++pass) a = (a + 5.0 * nz) / 7.0;
    EXPECT_NEAR(node.Delta()->GetVertex(centre)->z - start, 0.3 * a, 1e-6);
    EXPECT_EQ(node.Delta()->GetVertex(right)->z, 0.0f);

    // The neighbour weighted as well: per pass the centre takes
    // (a + b + 5 nz) / 7, then the neighbour (b + a + 5 nz) / 7 with the
    // centre's new value.
    node.Object()->SetWeight(right, 1.0f);
    tilt();
    EXPECT_TRUE(node.Transform(KPoint3(1, 2, 0), KPoint2(2, 1), kUp));
    a = 0.0;
    double b = 0.0;
    for (int pass = 0; pass < 10; ++pass) {
        a = (a + b + 5.0 * nz) / 7.0;
        b = (b + a + 5.0 * nz) / 7.0;
    }
    EXPECT_NEAR(node.Delta()->GetVertex(centre)->z - start, 0.3 * a, 1e-6);
    EXPECT_NEAR(node.Delta()->GetVertex(right)->z, 0.3 * b, 1e-6);

    // The same weighted vertices at the next step, with other normals: the
    // step reads them afresh. Every normal (0, 1, 0): both smooth to
    // (0, 1, 0) and lie 0.3 along y from the stroke's start.
    for (int i = 0; i < 25; ++i) *node.GetDisplayCache()->GetVertNormal(i) = KPoint3(0, 1, 0);
    EXPECT_TRUE(node.Transform(KPoint3(3, 2, 0), KPoint2(3, 1), kUp));
    for (const auto& [v, from] : {std::make_pair(centre, centreStart), std::make_pair(right, rightStart)}) {
        const KPoint3 moved = *node.Delta()->GetVertex(v) - from;
        EXPECT_NEAR(moved.x, 0.0f, 1e-6f) << v;
        EXPECT_NEAR(moved.y, 0.3f, 1e-6f) << v;
        EXPECT_NEAR(moved.z, 0.0f, 1e-6f) << v;
    }
    node.FinishTransform(true);
}

TEST(KNodeStroke, TwistWithoutRadiusLeavesTheDeltaFinite)
{
    StrokeNode node;
    node.Bind(4);
    node.MakeSculptCache();
    node.AttachCache();
    node.settings.sculptMode = eSculptTwist;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 0.0f, eSculptTwist));
    node.Object()->SetWeight(2 * 5 + 3, 1.0f);
    EXPECT_TRUE(node.Transform(KPoint3(2.5f, 2, 0), KPoint2(1, 1), kUp));
    EXPECT_EQ(*node.Delta()->GetVertex(2 * 5 + 3), KPoint3());
    node.FinishTransform(true);
}

TEST(KNodeStroke, SmoothAtTheStartKeepsOpenBorders)
{
    StrokeNode node;
    node.Bind(4);
    node.MakeSculptCache();
    node.AttachCache();
    node.settings.sculptMode = eSculptScreenSmooth;
    const int border = 2, inner = 5 + 1;  // (2, 0) on the open edge; (1, 1) inside
    // A bump at the inner vertex, so that smoothing has something to do.
    node.SculptCacheRef()->SetVert(inner, KPoint3(1, 1, 1));
    ASSERT_TRUE(node.InitTransform(KPoint3(2, 0, 0), KPoint3(0, 0, 1), KPoint3(1, 0, 0), KPoint3(0, 0, 1),
                                   KPoint2(0, 0), 1.5f, 6, true));
    ASSERT_GT(node.Object()->GetWeight(border), 0.0f);
    ASSERT_GT(node.Object()->GetWeight(inner), 0.0f);
    EXPECT_TRUE(node.Transform(KPoint3(2.1f, 0, 0), KPoint2(1, 0), kUp));
    EXPECT_EQ(*node.Delta()->GetVertex(border), KPoint3());
    EXPECT_LT(node.Delta()->GetVertex(inner)->z, 1.0f);
    node.FinishTransform(true);
}

TEST(KNodeStroke, InflateOnACompositeTakesEachMembersNeighbours)
{
    // Two 4 x 4 grids sculpted together: the object holds both (mesh 1's
    // vertices from 25 on), the display cache shows them as a composite.
    const KMesh grid = GridMesh(4);
    KMesh both(50, 64);
    for (int v = 0; v < 25; ++v) {
        both.SetVert(v, *grid.GetVert(v));
        both.SetVert(25 + v, *grid.GetVert(v) + KPoint3(10, 0, 0));
    }
    for (int f = 0; f < 32; ++f) {
        KMeshFace a = *grid.GetFace(f), b = a;
        for (int c = 0; c < 3; ++c) b.v[c] += 25;
        b.id = 32 + f;
        both.SetFace(f, a);
        both.SetFace(32 + f, b);
    }
    KSubdivMesh member(grid);
    KSubdivMeshComp comp(&member);
    ASSERT_TRUE(comp.AddMesh(&member));
    ASSERT_EQ(comp.GetVertCount(), 50);

    StrokeNode node;
    TestMeshObject* object = new TestMeshObject(&node);
    object->SetMesh(new KSubdivMesh(both));
    object->StoreRestVerts();
    node.SetMeshObject(object);
    node.CreateMorphDelta();
    node.SculptCacheRef() = new KMesh(both);
    KDisplayCache* cache = new KDisplayCache(&node, &comp, nullptr, nullptr);
    *node.DisplayCacheRef() = cache;
    node.DisplayCachesRef().push_back(cache);

    // Mesh 0 leans one way, mesh 1 is flat; vertex 12 of mesh 1 is tilted
    // and the only weighted one. Its smoothed normal must come from mesh 1's
    // neighbours only.
    for (int v = 0; v < 25; ++v) *cache->GetVertNormal(v) = KPoint3(0, 1, 0);
    for (int v = 25; v < 50; ++v) *cache->GetVertNormal(v) = KPoint3(0, 0, 1);
    const int v = 25 + 12;
    *cache->GetVertNormal(v) = KPoint3(1, 0, 0);
    ASSERT_EQ(node.Object()->GetWeightCount(), 50);
    node.Object()->SetWeight(v, 1.0f);
    node.BrushAxisURef() = KPoint3(1, 0, 0);
    node.GetStrokePoint(2) = node.GetStrokePoint(0) + KPoint3(1, 0, 0);
    ASSERT_TRUE(node.Inflate());
    const float keep = std::pow(1.0f / 7.0f, 10.0f);
    const KPoint3 d = *node.Delta()->GetVertex(v);
    EXPECT_NEAR(d.x, 0.3f * keep, 1e-7f);
    EXPECT_EQ(d.y, 0.0f);
    EXPECT_NEAR(d.z, 0.3f * (1.0f - keep), 1e-6f);
}

namespace {

// A view mask whose value is x / 10 of the point.
struct XMask : KDynMask {
    const char* GetName() const override { return "x"; }
    float GetValue(KNode*, const KPoint3& p) override { return p.x / 10.0f; }
    KPoint3 GetColor() const override { return KPoint3(); }
};

}  // namespace

TEST(KNodeStroke, StartWeightsTakeTheActiveViewMask)
{
    StrokeNode node;
    node.Bind(4);
    node.AttachCache();
    node.GetDynMasks().push_back(new XMask());  // the node deletes its masks
    node.settings.dynMasksOn = true;
    node.settings.dynMaskActive = 0;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.1f, eSculptMove));
    EXPECT_FLOAT_EQ(node.Object()->GetWeight(2 * 5 + 2), 0.2f);
    EXPECT_FLOAT_EQ(node.Object()->GetWeight(2 * 5 + 3), 0.3f);
    node.FinishTransform(true);
    // A mask index past the list: no mask.
    node.settings.dynMaskActive = 1;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.1f, eSculptMove));
    EXPECT_FLOAT_EQ(node.Object()->GetWeight(2 * 5 + 3), 1.0f);
    node.FinishTransform(true);
}

TEST(KNodeStroke, MoveTurnedIntoLiftMidStrokeLiftsAlongItsOwnRegion)
{
    StrokeNode node;
    node.Bind(4);
    node.MakeSculptCache();
    node.AttachCache();
    const int centre = 2 * 5 + 2;
    // A lift stroke over normals that lean along x leaves that direction.
    for (int i = 0; i < 25; ++i) *node.GetDisplayCache()->GetVertNormal(i) = KPoint3(1, 0, 0);
    node.settings.sculptMode = eSculptLift;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.1f, eSculptLift));
    ASSERT_EQ(node.GetAverageNormal(), KPoint3(1, 0, 0));
    node.FinishTransform(true);
    node.GetDisplayCache()->CalcAll();
    const KPoint3 n = *node.GetDisplayCache()->GetVertNormal(centre);
    ASSERT_NEAR(std::fabs(n.z), 1.0f, 1e-6f);

    // A move stroke switched to lift by a modifier lifts along this
    // region's normal, not the last lift's.
    node.settings.sculptMode = eSculptMove;
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0), 1.1f, eSculptMove));
    node.settings.sculptMode = eSculptLift;
    EXPECT_TRUE(node.Transform(KPoint3(2.5f, 2, 0), KPoint2(1, 1), kUp));
    const KPoint3 d = *node.Delta()->GetVertex(centre);
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_NEAR(d.z, 0.5f * n.z, 1e-6f);
    node.FinishTransform(true);
}
