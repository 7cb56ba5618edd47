#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core/engine/KBrushVolume.h"
#include "core/engine/tests/BrushTestNode.h"
#include "core/foundation/KMeshSmoother.h"
#include "core/subdiv/KColorDelta.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/tests/TestTexture.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// A texture that counts the stampings it is asked for.
class StampTexture : public TestTexture {
public:
    using TestTexture::TestTexture;
    bool DrawSpheresFBO(KBrushVolume* v, FaceList& f) override
    {
        ++draws;
        faces = f.size();
        mirroredLast = v && v->p0.x < 0.0f;
        return true;
    }
    bool RestoreSpheresFBO(KBrushVolume* v, FaceList&) override
    {
        ++restores;
        if (v && v->p0.x < 0.0f) ++mirroredRestores;
        return true;
    }
    int draws = 0, restores = 0, mirroredRestores = 0;
    size_t faces = 0;
    bool mirroredLast = false;
};

const KPoint3 kUp(0, 0, 1);

// A grid of n x n unit quads in the xy plane (the camera looks down on it),
// its sculpt delta, octree, display cache and stroke-start positions.
class ModeNode : public BrushNode {
public:
    explicit ModeNode(int n = 6) : size(n)
    {
        Bind(n);
        sculptCache = new KMesh(GridMesh(n));
        displayCache = new KDisplayCache(this, meshObject->GetMesh(), morphDelta->GetMesh(), nullptr);
        displayCaches.push_back(displayCache);
        displayCache->CalcAll();
        settings.paintPressMult = 0.5f;
        anchorRequested = firstAnchorSet = secondAnchorSet = false;
    }
    ~ModeNode() override
    {
        delete patterns;
        patterns = nullptr;
        delete mtlSet;
        mtlSet = nullptr;
    }
    KPoint3 getObjViewDirection() override { return KPoint3(0, 0, -1); }

    int V(int x, int y) const { return y * (size + 1) + x; }
    KPoint3 Delta(int v) { return *morphDelta->GetVertex(v); }
    bool Open(const KPoint3& p, float radius, int mode)
    {
        settings.sculptMode = mode;
        return InitTransform(p, kUp, KPoint3(1, 0, 0), kUp, KPoint2(0, 0), radius, mode, true);
    }
    bool Step(const KPoint3& p) { return Transform(p, KPoint2(p.x, p.y), kUp); }
    // Recomputes the display after direct delta edits.
    void Refresh()
    {
        displayCache->CalcAll();
        refreshSculptCache();
    }
    int ChangedVerts()
    {
        struct Count : KIndexCache::NodeCallback {
            int n = 0;
            bool Visit(int32_t*) override
            {
                ++n;
                return false;
            }
        } count;
        for (int i = 0; i < displayCache->GetThreadCount(); ++i)
            displayCache->GetThreadData(i)->changedVerts.ForEach(&count);
        return count.n;
    }
    void SelectPattern(float swatch, float map)
    {
        TestPatterns* pc = new TestPatterns(this);
        pc->Add(new FlatPattern(swatch, map));
        pc->Select(0);
        patterns = pc;
    }
    // Two materials with one texture each over the grid's UVs (x / n, y / n).
    void AddTextures()
    {
        AddGridUVs(*static_cast<TestMeshObject*>(meshObject), size);
        std::vector<int> ids(size_t(meshObject->GetMesh()->GetFaceCount()), 0);
        meshObject->SetMtlIdsValid(true);
        meshObject->SetFaceMtlIds(ids.data(), int(ids.size()));
        mtlSet = new KMaterialSet(this);
        for (int m = 0; m < 2; ++m) {
            KMaterial* material = new KMaterial(m, mtlSet);
            mtlSet->AddMaterial(material, m);
            textures[m] = new StampTexture(material);
            textures[m]->MakeSolid(32, 32, 200, 0, 0);
            material->AddTexture(textures[m]);
        }
    }
    int size;
    StampTexture* textures[2] = {nullptr, nullptr};
};

float Extent(ModeNode& node) { return node.GetOctTree()->GetExtent().Length(); }

}  // namespace

// --------------------------------------------------------------- push, pull

TEST(KNodeWorkerModesParallel, PushAndPullMoveTheBrushedVerticesOnce)
{
    for (int mode : {eSculptPush, eSculptPull}) {
        ModeNode node;
        const int undoBefore = node.GetMorphDelta()->GetUndoCount();
        ASSERT_TRUE(node.Open(KPoint3(3, 3, 0), 1.1f, mode));
        EXPECT_TRUE(node.Step(KPoint3(3, 3.01f, 0)));
        const float depth = Extent(node) * 0.5f * 0.5f;
        // Push moves against the cursor normal, pull along it.
        const float sign = mode == eSculptPush ? -1.0f : 1.0f;
        EXPECT_NEAR(node.Delta(node.V(3, 3)).z, sign * depth, 1e-5f) << mode;
        EXPECT_NEAR(node.Delta(node.V(4, 3)).z, sign * depth, 1e-5f) << mode;
        EXPECT_EQ(node.Delta(node.V(5, 5)), KPoint3()) << mode;
        EXPECT_GT(node.ChangedVerts(), 0);
        // Without accumulate a vertex moves by at most its largest weight.
        EXPECT_TRUE(node.Step(KPoint3(3, 3.02f, 0)));
        EXPECT_NEAR(node.Delta(node.V(3, 3)).z, sign * depth, 1e-5f) << mode;
        // The display follows the delta.
        EXPECT_NEAR(node.GetDisplayCache()->GetPosition(node.V(3, 3))->z, sign * depth, 1e-5f);
        node.FinishTransform(true);
        EXPECT_EQ(node.GetMorphDelta()->GetUndoCount(), undoBefore + 1);
        // The stroke's undo step takes the sculpt back.
        node.GetMorphDelta()->Undo();
        EXPECT_EQ(node.Delta(node.V(3, 3)), KPoint3());
    }
}

TEST(KNodeWorkerModesParallel, PushAccumulatesAndFollowsTheAverageNormal)
{
    ModeNode node;
    node.settings.accumulate = true;
    node.settings.pushPullMode = 2;
    ASSERT_TRUE(node.Open(KPoint3(3, 3, 0), 1.1f, eSculptPush));
    EXPECT_TRUE(node.Step(KPoint3(3, 3.01f, 0)));
    EXPECT_TRUE(node.Step(KPoint3(3, 3, 0)));
    // Each dab moves by depth x 0.5 x w along the flat grid's normal.
    const float depth = Extent(node) * 0.5f * 0.5f;
    EXPECT_NEAR(node.Delta(node.V(3, 3)).z, depth, 1e-5f);
    node.FinishTransform(true);
}

TEST(KNodeWorkerModesParallel, PushAlongTheMirroredAverageNormalOnTheMirrorPlane)
{
    // Mirrored in z, the flat grid lies on the mirror plane: every vertex
    // is as far from the stroke point as from its mirror, so it takes the
    // mirrored average normal (0, 0, -1) and is pushed down.
    for (int symmetry : {4, 3}) {
        ModeNode node;
        node.settings.pushPullMode = 2;
        node.settings.symmetry = symmetry;
        ASSERT_TRUE(node.Open(KPoint3(3, 3, 0), 1.1f, eSculptPush));
        EXPECT_TRUE(node.Step(KPoint3(3, 3.01f, 0)));
        const float z = node.Delta(node.V(3, 3)).z;
        EXPECT_GT(std::fabs(z), 0.0f);
        EXPECT_EQ(z > 0.0f, symmetry == 4) << symmetry;
        node.FinishTransform(true);
    }
}

TEST(KNodeWorkerModesParallel, PushWithSymmetryMovesBothSides)
{
    ModeNode node;
    node.settings.symmetry = eSymmetryX;
    // The grid straddles the mirror plane x = 0 when shifted left by 3.
    for (int v = 0; v < node.GetMeshObject()->GetVertCount(); ++v) {
        KPoint3 p = node.GetMeshObject()->GetVert(v);
        p.x -= 3.0f;
        node.GetMeshObject()->GetMesh()->SetVert(v, p);
        node.GetSculptCache()->SetVert(v, p);
    }
    node.UpdateOctTreeRebuild();
    node.Refresh();
    ASSERT_TRUE(node.Open(KPoint3(2, 3, 0), 0.5f, eSculptPull));
    EXPECT_TRUE(node.Step(KPoint3(2, 3.01f, 0)));
    const float right = node.Delta(node.V(5, 3)).z, left = node.Delta(node.V(1, 3)).z;
    EXPECT_GT(right, 0.0f);
    EXPECT_FLOAT_EQ(left, right);
    EXPECT_EQ(node.Delta(node.V(3, 3)), KPoint3());
    node.FinishTransform(true);
}

TEST(KNodeWorkerModesParallel, NothingGatheredChangesNothing)
{
    ModeNode node;
    ASSERT_TRUE(node.Open(KPoint3(30, 30, 0), 1.0f, eSculptPush));
    EXPECT_TRUE(node.Step(KPoint3(30, 31, 0)));
    EXPECT_EQ(node.ChangedVerts(), 0);
    for (int v = 0; v < node.GetMeshObject()->GetVertCount(); ++v) ASSERT_EQ(node.Delta(v), KPoint3());
    node.FinishTransform(true);
}

TEST(KNodeWorkerModesParallel, PushPaintsVertexColoursAndStencil)
{
    ModeNode node;
    KColorDelta* colors = new KColorDelta(&node, node.GetMeshObject()->GetVertCount(),
                                          node.GetMeshObject()->GetMesh()->GetFaceCount());
    node.ColorDelta() = colors;
    node.settings.affectGeometry = false;
    node.settings.affectVertColor = true;
    node.settings.vertexPaintColor = KPoint3(1, 0, 0);
    node.settings.vertColorStrength = 1.0f;
    ASSERT_TRUE(node.Open(KPoint3(3, 3, 0), 1.1f, eSculptPush));
    EXPECT_TRUE(node.Step(KPoint3(3, 3.01f, 0)));
    EXPECT_GT(colors->GetColor(node.V(3, 3)).x, 0.0f);
    EXPECT_EQ(colors->GetColor(node.V(0, 0)).x, 0.0f);
    EXPECT_EQ(node.Delta(node.V(3, 3)), KPoint3());  // geometry is off
    node.FinishTransform(true);

    node.settings.affectVertColor = false;
    node.settings.affectStencil = true;
    ASSERT_TRUE(node.Open(KPoint3(3, 3, 0), 1.1f, eSculptPush));
    EXPECT_TRUE(node.Step(KPoint3(3, 3.01f, 0)));
    EXPECT_GT(colors->GetStencil(node.V(3, 3)), 0.0f);
    EXPECT_EQ(colors->GetStencil(node.V(0, 0)), 0.0f);
    node.FinishTransform(true);
}

TEST(KNodeWorkerModesParallel, PushStampsTheTexturesWithoutVertexChannels)
{
    ModeNode node;
    node.AddTextures();
    node.settings.affectGeometry = false;
    node.settings.affectTexture = true;
    ASSERT_TRUE(node.Open(KPoint3(3, 3, 0), 1.0f, eSculptPush));
    EXPECT_TRUE(node.Step(KPoint3(3, 3.5f, 0)));
    for (StampTexture* t : node.textures) {
        EXPECT_EQ(t->draws, 1);
        EXPECT_GT(t->faces, 0u);
        EXPECT_EQ(t->restores, 0);
    }
    node.FinishTransform(true);

    // Pull with symmetry stamps the mirrored stamp too.
    node.settings.symmetry = eSymmetryX;
    ASSERT_TRUE(node.Open(KPoint3(3, 3, 0), 1.0f, eSculptPull));
    EXPECT_TRUE(node.Step(KPoint3(3, 3.5f, 0)));
    for (StampTexture* t : node.textures) {
        EXPECT_EQ(t->restores, 2);
        EXPECT_EQ(t->mirroredRestores, 1);
    }
    node.FinishTransform(true);
}

// ------------------------------------------------------------------ restore

TEST(KNodeWorkerModesParallel, RestoreStepsTowardTheEntryShapeCappedByTheBrush)
{
    ModeNode node;
    node.EntryCacheRef() = new KSubdivMesh(*node.GetDeltaMesh(), false);
    const int v = node.V(3, 3);
    struct Case {
        float radius;
        float depth;  // before the pen pressure
    };
    const float extentDepth = Extent(node) * 0.05f;
    for (const Case& c : {Case{1.0f, 0.2f}, Case{100.0f, extentDepth}}) {
        node.GetMorphDelta()->SetVertex(v, KPoint3(0, 0, 1));
        ASSERT_TRUE(node.Open(KPoint3(3, 3, 0), c.radius, eSculptRestore));
        EXPECT_TRUE(node.Step(KPoint3(3, 3.01f, 0)));
        EXPECT_NEAR(node.Delta(v).z, 1.0f - c.depth * 0.5f, 1e-5f) << c.radius;
        node.FinishTransform(true);
    }
    // Geometry off: restore does nothing.
    node.settings.affectGeometry = false;
    const KPoint3 before = node.Delta(v);
    ASSERT_TRUE(node.Open(KPoint3(3, 3, 0), 1.0f, eSculptRestore));
    EXPECT_TRUE(node.Step(KPoint3(3, 3.01f, 0)));
    EXPECT_EQ(node.Delta(v), before);
    node.FinishTransform(true);
}

// ------------------------------------------------------- smooth and relax

TEST(KNodeWorkerModesParallel, SmoothLowersARaisedVertexWithinTwiceTheBrush)
{
    ModeNode node;
    const int v = node.V(3, 3);
    node.GetMorphDelta()->SetVertex(v, KPoint3(0, 0, 1));
    node.Refresh();
    ASSERT_TRUE(node.Open(KPoint3(3, 3, 0), 1.2f, eSculptSmooth));
    EXPECT_TRUE(node.Step(KPoint3(3, 3.01f, 0)));
    const float z = node.Delta(v).z;
    EXPECT_GT(z, 0.0f);
    EXPECT_LT(z, 1.0f);
    // A neighbour 1 away (within twice the brush) is raised.
    EXPECT_GT(node.Delta(node.V(4, 3)).z, 0.0f);
    EXPECT_EQ(node.Delta(node.V(0, 0)), KPoint3());
    node.FinishTransform(true);
}

TEST(KNodeWorkerModesParallel, RelaxKeepsAFlatPatchAndSmoothDoesNot)
{
    // A vertex slid within the plane: every normal agrees, so relax leaves
    // it, while face smoothing pulls it back toward its neighbours.
    for (int mode : {eSculptRelax, eSculptSmooth}) {
        ModeNode node;
        const int v = node.V(3, 3);
        node.GetMorphDelta()->SetVertex(v, KPoint3(0.3f, 0, 0));
        node.Refresh();
        node.settings.paintPressMult = 5.0f;  // amount 1
        ASSERT_TRUE(node.Open(KPoint3(3.3f, 3, 0), 0.5f, mode));
        EXPECT_TRUE(node.Step(KPoint3(3.3f, 3.01f, 0)));
        EXPECT_TRUE(node.Step(KPoint3(3.3f, 3.0f, 0)));
        if (mode == eSculptRelax)
            EXPECT_NEAR(node.Delta(v).x, 0.3f, 1e-5f);
        else
            EXPECT_LT(node.Delta(v).x, 0.29f);
        EXPECT_EQ(node.Delta(v).z, 0.0f);
        node.FinishTransform(true);
    }
}

TEST(KNodeWorkerModesParallel, SmoothingSwitchedOnMidStrokeIsPreparedOrSkipped)
{
    // A stroke begun as push has neither the smoother nor the scratch
    // buffers of smoothing; switching to smooth or relax prepares them.
    for (int mode : {eSculptSmooth, eSculptRelax}) {
        ModeNode node;
        const int v = node.V(3, 3);
        node.GetMorphDelta()->SetVertex(v, KPoint3(0, 0, 1));
        node.Refresh();
        ASSERT_TRUE(node.Open(KPoint3(3, 3, 0), 1.2f, eSculptPush));
        ASSERT_EQ(node.GeometrySmootherRef(), nullptr);
        node.settings.sculptMode = mode;
        EXPECT_TRUE(node.Step(KPoint3(3, 3.01f, 0)));
        EXPECT_LT(node.Delta(v).z, 1.0f) << mode;
        node.FinishTransform(true);
    }
    // Records left by a stroke over a smaller mesh are resized, never
    // written past.
    ModeNode node;
    node.GetMorphDelta()->SetVertex(node.V(3, 3), KPoint3(0, 0, 1));
    node.Refresh();
    ASSERT_TRUE(node.Open(KPoint3(3, 3, 0), 1.2f, eSculptPull));
    for (KStrokeThreadData& d : node.ThreadDataRef()) ASSERT_TRUE(d.SizeScratch(3));
    const KMesh small(GridMesh(1));
    node.GeometrySmootherRef() = new KMeshSmoother(&small);
    node.settings.sculptMode = eSculptSmooth;
    EXPECT_TRUE(node.Step(KPoint3(3, 3.01f, 0)));
    EXPECT_LT(node.Delta(node.V(3, 3)).z, 1.0f);
    node.FinishTransform(true);

    // Colour smoothing without a colour smoother is the mode's own
    // precondition: nothing happens.
    ModeNode paint;
    paint.ColorDelta() = new KColorDelta(&paint, paint.GetMeshObject()->GetVertCount(),
                                         paint.GetMeshObject()->GetMesh()->GetFaceCount());
    paint.GetMorphDelta()->SetVertex(paint.V(3, 3), KPoint3(0, 0, 1));
    ASSERT_TRUE(paint.Open(KPoint3(3, 3, 0), 1.2f, eSculptPush));
    paint.settings.affectVertColor = true;
    paint.settings.sculptMode = eSculptSmooth;
    EXPECT_TRUE(paint.Step(KPoint3(3, 3.01f, 0)));
    EXPECT_EQ(paint.Delta(paint.V(3, 3)).z, 1.0f);
    paint.FinishTransform(true);
}

TEST(KNodeWorkerModesParallel, SmoothSpreadsColourAlphaAndStencil)
{
    ModeNode node;
    KColorDelta* colors = new KColorDelta(&node, node.GetMeshObject()->GetVertCount(),
                                          node.GetMeshObject()->GetMesh()->GetFaceCount());
    node.ColorDelta() = colors;
    const int v = node.V(3, 3), n = node.V(4, 3);
    colors->SetColorAndAlpha(v, KPoint4(1, 0, 0, 1));
    colors->SetStencil(v, 1.0f);
    const float alphaBefore = colors->GetAlpha(n);
    node.settings.affectGeometry = false;
    node.settings.vertColorStrength = 1.0f;
    for (bool stencil : {false, true}) {
        node.settings.affectVertColor = !stencil;
        node.settings.affectStencil = stencil;
        ASSERT_TRUE(node.Open(KPoint3(3, 3, 0), 1.2f, eSculptSmooth));
        EXPECT_TRUE(node.Step(KPoint3(3, 3.01f, 0)));
        node.FinishTransform(true);
    }
    EXPECT_GT(colors->GetColor(v).x, 0.0f);
    EXPECT_LT(colors->GetColor(v).x, 1.0f);
    EXPECT_GT(colors->GetColor(n).x, 0.0f);
    EXPECT_GT(colors->GetAlpha(n), alphaBefore);  // alpha is smoothed with the colour
    EXPECT_LT(colors->GetStencil(v), 1.0f);
    EXPECT_GT(colors->GetStencil(n), 0.0f);
    EXPECT_EQ(colors->GetColor(node.V(0, 0)).x, 0.0f);
    EXPECT_EQ(node.Delta(v), KPoint3());
}

TEST(KNodeWorkerModesParallel, SmoothBlursTheTexturesUnderTheBrush)
{
    ModeNode node;
    node.AddTextures();
    node.settings.affectGeometry = false;
    node.settings.affectTexture = true;
    StampTexture* t = node.textures[0];
    // A green column through the brush's footprint at u = 0.5.
    for (int r = 0; r < 32; ++r) t->Texel(r, 16)[1] = 255;
    ASSERT_TRUE(node.Open(KPoint3(3, 3, 0), 1.0f, eSculptSmooth));
    EXPECT_TRUE(node.Step(KPoint3(3, 3.01f, 0)));
    node.FinishTransform(true);
    EXPECT_GT(t->Texel(16, 17)[1], 0);    // the column bleeds sideways under the brush
    EXPECT_EQ(t->Texel(1, 17)[1], 0);  // far from the brush nothing moves
}

TEST(KNodeWorkerModesParallel, UVPatternWithoutItsMapWeighsAsAStampedPattern)
{
    // Pattern mode 2 on a stroke whose UV map was never made: the step
    // weighs as with pattern mode 0 instead of reading a missing map.
    KPoint3 results[2];
    for (int form : {0, 2}) {
        ModeNode node;
        AddGridUVs(*static_cast<TestMeshObject*>(node.GetMeshObject()), 6);
        node.SelectPattern(0.5f, 0.25f);
        node.settings.patternMode = 0;
        ASSERT_TRUE(node.Open(KPoint3(3, 3, 0), 1.1f, eSculptPush));
        node.settings.patternMode = form;
        EXPECT_TRUE(node.Step(KPoint3(3, 3.01f, 0)));
        results[form / 2] = node.Delta(node.V(3, 3));
        node.FinishTransform(true);
    }
    EXPECT_NE(results[0], KPoint3());
    EXPECT_EQ(results[0], results[1]);
}

// -------------------------------------------------------------------- clone

TEST(KNodeWorkerModes, CloneSourceThenDestinationOnEveryTexture)
{
    ModeNode node;
    node.AddTextures();
    node.settings.affectGeometry = false;
    node.settings.affectTexture = true;
    const int face = 2 * 6 * 1 + 2 * 1;  // the lower triangle of square (1, 1)
    node.HitBaryRef(1) = KPoint3(1, 0, 0);

    // A start without a face under it picks nothing.
    anchorRequested = true;
    node.HitFaceRef(1) = -1;
    ASSERT_TRUE(node.Open(KPoint3(1, 1, 0), 1.0f, eSculptClone));
    EXPECT_TRUE(anchorRequested);
    EXPECT_FALSE(firstAnchorSet);
    EXPECT_TRUE(node.IsStrokeActive());
    node.FinishTransform(true);

    node.HitFaceRef(1) = face;  // corner 0 is the grid vertex (1, 1)
    ASSERT_TRUE(node.Open(KPoint3(1, 1, 0), 1.0f, eSculptClone));
    EXPECT_FALSE(node.IsStrokeActive());
    EXPECT_FALSE(anchorRequested);
    EXPECT_TRUE(firstAnchorSet);
    EXPECT_FALSE(secondAnchorSet);
    for (StampTexture* t : node.textures) EXPECT_EQ(t->GetStrokeUV(0), KPoint2(1.0f / 6, 1.0f / 6));
    node.FinishTransform(true);

    node.HitFaceRef(1) = face + 2;  // corner 0 is (2, 1)
    ASSERT_TRUE(node.Open(KPoint3(2, 1, 0), 1.0f, eSculptClone));
    EXPECT_TRUE(node.IsStrokeActive());
    EXPECT_FALSE(firstAnchorSet);
    EXPECT_TRUE(secondAnchorSet);
    for (StampTexture* t : node.textures) {
        EXPECT_EQ(t->GetStrokeUV(1), KPoint2(2.0f / 6, 1.0f / 6));
        EXPECT_NEAR(t->GetCloneOffset().x, 1.0f / 6, 1e-6f);
        EXPECT_EQ(t->GetCloneOffset().y, 0.0f);
    }
    node.FinishTransform(true);

    // Later clone strokes keep the points and the offset.
    node.HitFaceRef(1) = face + 4;
    ASSERT_TRUE(node.Open(KPoint3(3, 1, 0), 1.0f, eSculptClone));
    EXPECT_TRUE(secondAnchorSet);
    for (StampTexture* t : node.textures) EXPECT_EQ(t->GetStrokeUV(1), KPoint2(2.0f / 6, 1.0f / 6));
    node.FinishTransform(true);
}

TEST(KNodeWorkerModesParallel, CloneCopiesFromTheOffsetOnlyOnceItIsValid)
{
    ModeNode node;
    node.AddTextures();
    node.settings.affectGeometry = false;
    node.settings.affectTexture = true;
    StampTexture* t = node.textures[0];
    // The left half of the image green: the source of a clone offset of
    // half the texture to the left.
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 16; ++c) t->Texel(r, c)[1] = 255, t->Texel(r, c)[0] = 0;
    const int row = 16, col = 24;  // under the brush at (4.5, 3)
    auto stroke = [&]() {
        ASSERT_TRUE(node.Open(KPoint3(4.5f, 3, 0), 1.0f, eSculptClone));
        EXPECT_TRUE(node.Step(KPoint3(4.5f, 3.01f, 0)));
        node.FinishTransform(true);
    };
    stroke();
    EXPECT_EQ(t->Texel(row, col)[1], 0);  // no valid offset yet

    for (StampTexture* x : node.textures) {
        x->SetStrokeUV(0, KPoint2(0, 0));
        x->SetStrokeUV(1, KPoint2(0.5f, 0));
        x->SetCloneOffset();
    }
    secondAnchorSet = true;
    stroke();
    EXPECT_GT(t->Texel(row, col)[1], 0);
    EXPECT_EQ(t->Texel(2, 2)[1], 255);  // the source itself is left alone
}
