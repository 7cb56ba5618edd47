#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/engine/tests/BrushTestNode.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/tests/TrackTestHelpers.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/tests/TestTexture.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

const int kGrid = 8;  // an 8 x 8 grid of quads: vertex (x, y) is y * 9 + x

int At(int x, int y) { return y * (kGrid + 1) + x; }

// Attract's pull, repel's mirrored push and sharpen's radius are measured on
// the scale of a mesh whose box diagonal is 2 sqrt(3) (a sphere of radius 1):
// the flat grid's box is 8 sqrt(2) across, so its scale is this.
const float kGridScale = 8.0f * std::sqrt(2.0f) / (2.0f * std::sqrt(3.0f));

// A flat grid with its sculpt delta, octree, stroke-start positions and a
// display cache; colours, the pose skin and textures on demand.
class StepNode : public BrushNode {
public:
    // The grid moved by shiftX along x (to lie across a mirror plane).
    explicit StepNode(float shiftX = 0.0f)
    {
        KMesh grid = GridMesh(kGrid);
        for (int i = 0; i < grid.GetVertCount(); ++i) grid.SetVert(i, *grid.GetVert(i) + KPoint3(shiftX, 0, 0));
        TestMeshObject* object = new TestMeshObject(this);
        object->SetMesh(new KSubdivMesh(grid));
        object->StoreRestVerts();
        SetMeshObject(object);
        CreateMorphDelta();
        octTrees.push_back(new KOctTree(this, -1));
        octTree = octTrees.back();
        sculptCache = new KMesh(grid);
    }
    ~StepNode() override
    {
        delete *MtlSetRef();
        *MtlSetRef() = nullptr;
    }
    void AttachCache()
    {
        displayCache = new KDisplayCache(this, meshObject->GetMesh(), morphDelta->GetMesh(), colorDelta);
        displayCaches.push_back(displayCache);
        displayCache->CalcAll();
    }
    KColorDelta* MakeColors(const KPoint3& base)
    {
        const KSubdivMesh* m = meshObject->GetMesh();
        colorDelta = new KColorDelta(this, m->GetVertCount(), m->GetFaceCount(), base);
        return colorDelta;
    }
    // The grid lifted by (0, 0, 1).
    void MakePoseSkin()
    {
        poseSkin = new KMesh(GridMesh(kGrid));
        for (int i = 0; i < poseSkin->GetVertCount(); ++i) poseSkin->SetVert(i, *poseSkin->GetVert(i) + KPoint3(0, 0, 1));
    }
    void DropPoseSkin()
    {
        delete poseSkin;
        poseSkin = nullptr;
    }
    void SetHit(int face, const KPoint3& bary)
    {
        hitFace[1] = face;
        hitBary[1] = bary;
    }
    bool Open(const KPoint3& p, float radius, int mode, const KPoint3& cursorNormal = KPoint3(0, 0, 1))
    {
        settings.sculptMode = mode;
        return InitTransform(p, cursorNormal, KPoint3(1, 0, 0), KPoint3(0, 0, 1), KPoint2(0, 0), radius, mode, true);
    }
    bool Step(const KPoint3& p) { return Transform(p, KPoint2(0, 0), KPoint3(0, 0, 1)); }
    std::vector<KMorphTarget*>& Targets() { return targets; }
    KPoint3 Delta(int v) { return *morphDelta->GetVertex(v); }
    void SetDelta(int v, const KPoint3& d) { morphDelta->SetVertex(v, d); }
};

}  // namespace

// Attract walks a segment of 3R in sub-samples of R / 8: 24 samples from
// P1, each moving a vertex within R one unit of strength (on the grid's
// scale) towards it, except
// the first sample that touches the vertex (it only records the weight) and
// a sample at the vertex itself (no direction).
TEST(KNodeStepModes, AttractSamplesTheSegmentEveryEighthOfTheRadius)
{
    StepNode node;
    node.AttachCache();
    node.settings.paintPressMult = 0.1f;  // strength 1
    ASSERT_TRUE(node.Open(KPoint3(1.5f, 4, 0), 1.0f, eSculptAttract));
    EXPECT_TRUE(node.Step(KPoint3(4.5f, 4, 0)));
    const struct {
        int x;
        float dx;
    } expect[] = {{1, 4.0f}, {2, 5.0f}, {3, 1.0f}, {4, -4.0f}, {5, -3.0f}, {6, 0.0f}};
    for (const auto& e : expect) {
        const KPoint3 d = node.Delta(At(e.x, 4));
        EXPECT_NEAR(d.x, e.dx * kGridScale, 1e-5f) << "x = " << e.x;
        EXPECT_NEAR(d.y, 0.0f, 1e-6f) << "x = " << e.x;
    }
    // The row beside the stroke is reached by single samples only: weights
    // are recorded, nothing moves.
    EXPECT_EQ(node.GetMeshObject()->GetWeight(At(3, 3)), 1.0f);
    EXPECT_EQ(node.Delta(At(3, 3)), KPoint3());
    node.FinishTransform(true);
}

// Repel: the first touch only records the weight; the next sample moves the
// vertex by R x strength x 3 x inc without symmetry and by strength x inc
// (on the grid's scale) with it.
TEST(KNodeStepModes, RepelFirstTouchAndTheFactorThreeRWithoutSymmetry)
{
    float moved[2] = {0.0f, 0.0f};
    const int symmetry[2] = {4, 1};
    for (int k = 0; k < 2; ++k) {
        StepNode node;
        node.AttachCache();
        node.settings.symmetry = symmetry[k];
        ASSERT_TRUE(node.Open(KPoint3(4, 4, 0), 1.5f, eSculptRepel));
        const int v = At(5, 4);
        EXPECT_TRUE(node.Step(KPoint3(4.01f, 4, 0)));
        EXPECT_EQ(node.GetMeshObject()->GetWeight(v), 1.0f);
        EXPECT_EQ(node.Delta(v), KPoint3());
        EXPECT_TRUE(node.Step(KPoint3(4.02f, 4, 0)));
        moved[k] = node.Delta(v).x;
        EXPECT_NEAR(node.Delta(v).y, 0.0f, 1e-7f);
        node.FinishTransform(true);
    }
    EXPECT_NEAR(moved[0], 1.5f * 0.1f * 3.0f * 0.1f, 1e-6f);
    EXPECT_NEAR(moved[1], 0.1f * 0.1f * kGridScale, 1e-7f);
}

// With the second falloff a vertex moves only by the growth of its weight:
// passing back over it moves it no further.
TEST(KNodeStepModes, RepelMovesByTheGrowthOfTheWeightOnly)
{
    StepNode node;
    node.AttachCache();
    RampFalloff ramp;
    node.Falloff2Ref() = &ramp;
    node.settings.useFalloff2 = true;
    const float R = 1.5f, big = R * 0.1f * 3.0f;
    const int v = At(5, 4);
    // Steps shorter than the sub-sample spacing take one sample, at P1.
    auto w = [&](float c) { return 1.0f - (5.0f - c) / R; };
    ASSERT_TRUE(node.Open(KPoint3(4, 4, 0), R, eSculptRepel));
    node.Step(KPoint3(4.1f, 4, 0));  // sample at 4: first touch
    EXPECT_NEAR(node.GetMeshObject()->GetWeight(v), w(4.0f), 1e-5f);
    EXPECT_EQ(node.Delta(v), KPoint3());
    node.Step(KPoint3(4.2f, 4, 0));  // sample at 4.1: the weight grows
    EXPECT_NEAR(node.GetMeshObject()->GetWeight(v), w(4.1f), 1e-5f);
    EXPECT_NEAR(node.Delta(v).x, big * (w(4.1f) - w(4.0f)), 1e-5f);
    node.Step(KPoint3(4.1f, 4, 0));  // sample at 4.2: grows again
    const KPoint3 after = node.Delta(v);
    EXPECT_NEAR(after.x, big * (w(4.2f) - w(4.0f)), 1e-5f);
    node.Step(KPoint3(4.0f, 4, 0));  // back over it: smaller weights
    node.Step(KPoint3(3.9f, 4, 0));
    EXPECT_EQ(node.Delta(v), after);
    EXPECT_NEAR(node.GetMeshObject()->GetWeight(v), w(4.2f), 1e-5f);
    node.FinishTransform(true);
    node.Falloff2Ref() = nullptr;
}

// Sharpen moves a raised vertex further from its smoothed copy, leaves a
// vertex equal to its smoothed copy where it is, and sharpens colours and
// (only where set) stencil values likewise.
TEST(KNodeStepModes, SharpenAwayFromTheSmoothedCopy)
{
    StepNode node;
    KColorDelta* colors = node.MakeColors(KPoint3(0, 0, 0));
    node.AttachCache();
    const int centre = At(4, 4), flat = At(3, 5), beside = At(4, 5);
    node.SetDelta(centre, KPoint3(0, 0, 0.3f));
    colors->SetColor(centre, KPoint3(0.6f, 0.6f, 0.6f));
    colors->SetStencil(centre, 0.5f);
    node.settings.affectVertColor = true;
    node.settings.affectStencil = true;
    node.settings.numSharpenIterations = 1;
    ASSERT_TRUE(node.Open(KPoint3(4, 4, 0), 1.5f, eSculptSharpen));
    EXPECT_TRUE(node.Step(KPoint3(4.01f, 4, 0)));

    // Every face round the centre has a third of its lift: the copy sits at
    // 0.1, and the vertex moves by 0.2 x amount (1.5 on the grid's scale x
    // 0.1) x 0.4.
    EXPECT_NEAR(node.Delta(centre).z, 0.3f + 0.2f * (0.15f / kGridScale) * 0.4f, 1e-6f);
    EXPECT_EQ(node.Delta(flat).z, 0.0f);
    EXPECT_NEAR(node.Delta(flat).x, 0.0f, 1e-5f);
    EXPECT_NEAR(node.Delta(flat).y, 0.0f, 1e-5f);
    EXPECT_LT(node.Delta(beside).z, 0.0f);  // next to the lift: pushed down

    // Colour strength 0.1: 0.6 + (0.6 - 0.2) x 0.1; stencil 0.5 + (0.5 - 0.5 / 3) x 0.1.
    EXPECT_NEAR(colors->GetColor(centre).x, 0.64f, 1e-5f);
    EXPECT_NEAR(colors->GetStencil(centre), 0.5f + (0.5f - 0.5f / 3.0f) * 0.1f, 1e-5f);
    EXPECT_EQ(colors->GetStencil(beside), 0.0f);  // no stencil of its own: left alone
    EXPECT_EQ(colors->GetColor(beside).x, 0.0f);  // pushed below 0: clamped
    node.FinishTransform(true);
}

// Erase without target colours: a fully weighted colour blends towards the
// base colour by 0.4 x colour strength per step, the stencil is painted
// towards 1, and the vertex moves towards the pose skin by the strength; a
// vertex already on the skin stays.
TEST(KNodeStepModes, EraseTowardsPoseSkinBaseColourAndFullStencil)
{
    StepNode node;
    KColorDelta* colors = node.MakeColors(KPoint3(0, 0, 1));
    node.AttachCache();
    node.MakePoseSkin();
    const int centre = At(4, 4), onSkin = At(4, 5);
    colors->SetColor(centre, KPoint3(1, 0, 0));
    node.SetDelta(onSkin, KPoint3(0, 0, 1));
    node.settings.affectVertColor = true;
    node.settings.affectStencil = true;
    ASSERT_TRUE(node.Open(KPoint3(4, 4, 0), 1.0f, eSculptErase));
    ASSERT_EQ(node.GetTargetColors(), nullptr);
    EXPECT_TRUE(node.Step(KPoint3(4.01f, 4, 0)));
    const KPoint3 c = colors->GetColor(centre);
    EXPECT_NEAR(c.x, 0.96f, 1e-6f);
    EXPECT_NEAR(c.z, 0.04f, 1e-6f);
    EXPECT_NEAR(colors->GetStencil(centre), 0.1f, 1e-6f);
    EXPECT_NEAR(node.Delta(centre).z, 0.1f, 1e-6f);
    EXPECT_EQ(node.Delta(onSkin), KPoint3(0, 0, 1));
    node.FinishTransform(true);

    // Without the pose skin an erase that affects geometry changes nothing.
    node.DropPoseSkin();
    const KPoint3 colourBefore = colors->GetColor(centre), deltaBefore = node.Delta(centre);
    ASSERT_TRUE(node.Open(KPoint3(4, 4, 0), 1.0f, eSculptErase));
    node.DropPoseSkin();  // the set-up asks the host, which makes none here
    EXPECT_TRUE(node.Step(KPoint3(4.01f, 4, 0)));
    EXPECT_EQ(colors->GetColor(centre), colourBefore);
    EXPECT_EQ(node.Delta(centre), deltaBefore);
    node.FinishTransform(true);
}

// With target 0's colours, erase paints towards them by their brightness x
// a tenth of their alpha; a vertex without a target colour keeps its own.
TEST(KNodeStepModes, EraseTowardsTheColoursOfTargetZero)
{
    StepNode node;
    KColorDelta* colors = node.MakeColors(KPoint3(0, 0, 1));
    node.AttachCache();
    ColorTarget target;
    const int centre = At(4, 4), other = At(5, 4);
    target.SetColorDelta(centre, KPoint4(1, 0, 0, 1));
    node.Targets().push_back(&target);
    colors->SetColor(other, KPoint3(0, 1, 0));
    node.settings.affectGeometry = false;
    node.settings.affectVertColor = true;
    ASSERT_TRUE(node.Open(KPoint3(4, 4, 0), 1.0f, eSculptErase));
    ASSERT_NE(node.GetTargetColors(), nullptr);
    EXPECT_TRUE(node.Step(KPoint3(4.01f, 4, 0)));
    EXPECT_NEAR(colors->GetColor(centre).x, 1.0f * 0.3333333f * 0.1f * 0.1f, 1e-7f);
    EXPECT_EQ(colors->GetColor(other), KPoint3(0, 1, 0));
    node.FinishTransform(true);
    node.Targets().clear();
}

// Drag moves a vertex along the stroke by R x strength x 4 times the growth
// of its weight: once when the brush reaches it, not again while it stays.
TEST(KNodeStepModes, DragCarriesAVertexOncePerWeightGrowth)
{
    StepNode node;
    node.AttachCache();
    const float big = 1.0f * 0.3f * 4.0f;
    ASSERT_TRUE(node.Open(KPoint3(4, 4, 0), 1.0f, eSculptDrag));
    EXPECT_TRUE(node.Step(KPoint3(4.5f, 4, 0)));
    EXPECT_NEAR(node.Delta(At(4, 4)).x, big, 1e-5f);
    EXPECT_NEAR(node.Delta(At(5, 4)).x, big, 1e-5f);
    EXPECT_EQ(node.Delta(At(6, 4)), KPoint3());
    EXPECT_TRUE(node.Step(KPoint3(4.6f, 4, 0)));
    EXPECT_TRUE(node.Step(KPoint3(5.1f, 4, 0)));
    EXPECT_NEAR(node.Delta(At(4, 4)).x, big, 1e-5f);
    EXPECT_NEAR(node.Delta(At(6, 4)).x, big, 1e-5f);
    EXPECT_NEAR(node.Delta(At(6, 4)).y, 0.0f, 1e-6f);
    node.FinishTransform(true);
}

// Flatten with accumulate off keeps the plane of the stroke start; with it
// on the plane goes through the previous stroke point.
TEST(KNodeStepModes, FlattenPlaneFixedOrFollowingTheStroke)
{
    const struct {
        bool accumulate;
        float z;
    } cases[] = {{false, 0.45f * 0.9f}, {true, 0.45f - 0.1f * (0.45f - 0.2f)}};
    for (const auto& c : cases) {
        StepNode node;
        node.AttachCache();
        node.settings.accumulate = c.accumulate;
        const int v = At(4, 4);
        node.SetDelta(v, KPoint3(0, 0, 0.5f));
        ASSERT_TRUE(node.Open(KPoint3(4, 4, 0), 1.0f, eSculptFlatten));
        EXPECT_TRUE(node.Step(KPoint3(4, 4, 0.2f)));
        EXPECT_NEAR(node.Delta(v).z, 0.45f, 1e-6f);
        EXPECT_TRUE(node.Step(KPoint3(4, 4.1f, 0.2f)));
        EXPECT_NEAR(node.Delta(v).z, c.z, 1e-6f) << "accumulate " << c.accumulate;
        node.FinishTransform(true);
    }
}

// Flatten at full colour strength brings every fully weighted vertex to the
// mean colour and stencil value of the gathered vertices.
TEST(KNodeStepModes, FlattenEvensColoursAndStencilToTheirMean)
{
    StepNode node;
    KColorDelta* colors = node.MakeColors(KPoint3(0, 0, 0));
    node.AttachCache();
    for (int v = 0; v < (kGrid + 1) * (kGrid + 1); ++v) colors->SetColor(v, KPoint3(0.2f, 0.2f, 0.2f));
    const int centre = At(4, 4), beside = At(5, 4), outside = At(6, 4);
    colors->SetColor(centre, KPoint3(1, 1, 1));
    colors->SetStencil(centre, 1.0f);
    std::vector<KMeshFace*> faces;
    std::vector<int> verts;
    node.GatherFacesAndVerts(KPoint3(4, 4, 0), 1.0f, faces, verts);
    const float n = float(verts.size());
    const float meanColour = (0.2f * (n - 1.0f) + 1.0f) / n, meanStencil = 1.0f / n;

    node.settings.affectGeometry = false;
    node.settings.affectVertColor = true;
    node.settings.affectStencil = true;
    node.settings.vertColorStrength = 0.1f;  // x 10: full strength
    ASSERT_TRUE(node.Open(KPoint3(4, 4, 0), 1.0f, eSculptFlatten));
    node.Step(KPoint3(4.01f, 4, 0));
    for (int v : {centre, beside}) {
        EXPECT_NEAR(colors->GetColor(v).y, meanColour, 1e-6f) << v;
        EXPECT_NEAR(colors->GetStencil(v), meanStencil, 1e-6f) << v;
    }
    EXPECT_EQ(colors->GetColor(outside).y, 0.2f);  // gathered as a face corner, outside the brush
    EXPECT_EQ(colors->GetStencil(outside), 0.0f);
    node.FinishTransform(true);
}

// With symmetry in x: attract draws by the unnormalised offset to the
// sample, drag carries the other side along the mirrored direction, flatten
// presses it onto the mirrored plane.
TEST(KNodeStepModes, SymmetryWorksThroughTheMirroredBrush)
{
    auto at = [](float x, int y) { return At(int(x) + 4, y); };  // the grid runs from x = -4 to 4
    {
        StepNode node(-4.0f);
        node.AttachCache();
        node.settings.symmetry = eSymmetryX;
        node.settings.paintPressMult = 0.1f;  // strength 1
        ASSERT_TRUE(node.Open(KPoint3(2, 4, 0), 1.5f, eSculptAttract));
        node.Step(KPoint3(2.05f, 4, 0));  // sample at 2: first touches
        node.Step(KPoint3(2.1f, 4, 0));   // sample at 2.05
        EXPECT_NEAR(node.Delta(at(3, 4)).x, -0.95f, 1e-5f);
        node.FinishTransform(true);
    }
    {
        StepNode node(-4.0f);
        node.AttachCache();
        node.settings.symmetry = eSymmetryX;
        ASSERT_TRUE(node.Open(KPoint3(2, 3, 0), 1.0f, eSculptDrag));
        node.Step(KPoint3(2.5f, 3.5f, 0));
        const float big = 1.2f, h = std::sqrt(0.5f);
        const KPoint3 real = node.Delta(at(2, 3)), mirrored = node.Delta(at(-2, 3));
        EXPECT_NEAR(real.x, big * h, 1e-5f);
        EXPECT_NEAR(real.y, big * h, 1e-5f);
        EXPECT_NEAR(mirrored.x, -big * h, 1e-5f);
        EXPECT_NEAR(mirrored.y, big * h, 1e-5f);
        node.FinishTransform(true);
    }
    {
        StepNode node(-4.0f);
        node.AttachCache();
        node.settings.symmetry = eSymmetryX;
        for (float x : {-2.0f, 2.0f}) node.SetDelta(at(x, 4), KPoint3(0, 0, 0.5f));
        ASSERT_TRUE(node.Open(KPoint3(2, 4, 0), 1.0f, eSculptFlatten, KPoint3(0.6f, 0, 0.8f)));
        node.Step(KPoint3(2.01f, 4, 0));
        // h = 0.5 x 0.8 from either plane; t = 0.1.
        const KPoint3 real = node.Delta(at(2, 4)), mirrored = node.Delta(at(-2, 4));
        EXPECT_NEAR(real.x, -0.6f * 0.04f, 1e-6f);
        EXPECT_NEAR(mirrored.x, 0.6f * 0.04f, 1e-6f);
        EXPECT_NEAR(real.z, 0.5f - 0.8f * 0.04f, 1e-6f);
        EXPECT_NEAR(mirrored.z, 0.5f - 0.8f * 0.04f, 1e-6f);
        node.FinishTransform(true);
    }
}

// A stroke switched to sharpen on the way finds no smoothing objects and
// changes nothing; one switched to flatten lays its planes first; attract
// with a zero radius has no sample spacing and ends at once.
TEST(KNodeStepModes, MidStrokeSwitchesAndZeroRadius)
{
    StepNode node;
    node.AttachCache();
    const int centre = At(4, 4);
    node.SetDelta(centre, KPoint3(0, 0, 0.3f));
    ASSERT_TRUE(node.Open(KPoint3(4, 4, 0), 1.5f, eSculptAttract));
    node.settings.sculptMode = eSculptSharpen;
    EXPECT_TRUE(node.Step(KPoint3(4.01f, 4, 0)));
    EXPECT_EQ(node.Delta(centre), KPoint3(0, 0, 0.3f));
    node.FinishTransform(true);

    // A stroke switched to flatten lays its own planes through its start,
    // not those of an earlier flatten stroke (here at z = 0.3).
    ASSERT_TRUE(node.Open(KPoint3(2, 2, 0.3f), 1.0f, eSculptFlatten));
    node.FinishTransform(true);
    ASSERT_TRUE(node.Open(KPoint3(4, 4, 0), 1.0f, eSculptAttract));
    node.settings.sculptMode = eSculptFlatten;
    EXPECT_TRUE(node.Step(KPoint3(4.01f, 4, 0)));
    EXPECT_NEAR(node.Delta(centre).z, 0.3f * 0.9f, 1e-6f);
    node.FinishTransform(true);
    node.SetDelta(centre, KPoint3(0, 0, 0.3f));

    ASSERT_TRUE(node.Open(KPoint3(4, 4, 0), 0.0f, eSculptAttract));
    EXPECT_TRUE(node.Step(KPoint3(4.5f, 4, 0)));
    EXPECT_TRUE(node.Step(KPoint3(5.0f, 4, 0)));
    EXPECT_EQ(node.Delta(centre), KPoint3(0, 0, 0.3f));
    node.FinishTransform(true);
}

namespace {

// A texture that remembers its stroke points and vectors when smudged.
class SmudgeTexture : public TestTexture {
public:
    explicit SmudgeTexture(KMaterial* m) : TestTexture(m) {}
    bool Smudge(KNode*) override
    {
        ++smudges;
        from = GetStrokeUV(0);
        to = GetStrokeUV(1);
        vectorsReady = GetTexelVectors() != nullptr;
        return true;
    }
    int smudges = 0;
    KPoint2 from, to;
    bool vectorsReady = false;
};

}  // namespace

// The texture form of drag weighs the texels under the brush on the workers
// and smudges every texture from its previous brush point to the UV of the
// current hit.
TEST(KNodeStepModesParallel, DragTextureSmudgesFromThePreviousHit)
{
    StepNode node;
    node.AttachCache();
    TestMeshObject* object = static_cast<TestMeshObject*>(node.GetMeshObject());
    AddGridUVs(*object, kGrid);
    std::vector<int> ids(size_t(object->GetMesh()->GetFaceCount()), 0);
    object->SetFaceMtlIds(ids.data(), int(ids.size()));
    KMaterialSet* set = new KMaterialSet(&node);
    KMaterial* material = new KMaterial(0, set);
    set->AddMaterial(material, 0);
    SmudgeTexture* texture = new SmudgeTexture(material);
    ASSERT_TRUE(texture->MakeSolid(64, 64, 10, 20, 30));
    material->AddTexture(texture);
    *node.MtlSetRef() = set;

    node.settings.affectTexture = true;
    const int face = 2 * (4 * kGrid + 4);  // the lower triangle of the square at (4, 4)
    node.SetHit(face, KPoint3(0.5f, 0.25f, 0.25f));
    ASSERT_TRUE(node.Open(KPoint3(4, 4, 0), 1.0f, eSculptDrag));
    texture->SetStrokeUV(1, KPoint2(0.25f, 0.75f));
    EXPECT_TRUE(node.Step(KPoint3(4.5f, 4, 0)));

    ASSERT_EQ(texture->smudges, 1);
    EXPECT_EQ(texture->from, KPoint2(0.25f, 0.75f));
    // Corners (4, 4), (5, 4), (5, 5) of the grid, in UVs of x / 8.
    EXPECT_NEAR(texture->to.x, (4 * 0.5f + 5 * 0.25f + 5 * 0.25f) / 8.0f, 1e-6f);
    EXPECT_NEAR(texture->to.y, (4 * 0.5f + 4 * 0.25f + 5 * 0.25f) / 8.0f, 1e-6f);
    EXPECT_TRUE(texture->vectorsReady);
    // Texels under the segment are weighed, far ones are not; no vertex moved.
    auto weightAt = [&](float x, float y) {
        return texture->GetWeight(int(y / kGrid * 64.0f) * 64 + int(x / kGrid * 64.0f));
    };
    EXPECT_GT(weightAt(4.3f, 4.1f), 0.0f);
    EXPECT_EQ(weightAt(1.0f, 1.0f), 0.0f);
    EXPECT_EQ(node.Delta(At(4, 4)), KPoint3());

    // Without a hit face the texels are still weighed, but nothing is smudged.
    node.SetHit(-1, KPoint3());
    EXPECT_TRUE(node.Step(KPoint3(5.0f, 4, 0)));
    EXPECT_EQ(texture->smudges, 1);
    node.FinishTransform(true);
}
