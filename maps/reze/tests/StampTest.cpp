// The paint stampings and the warp brushes on the offscreen context: the
// first stamp only copies, a sub-pixel move draws nothing but moves the
// history, a segment paints along its UVs, chained patterns stamp once,
// seams and an opaque stencil stop the paint; the warps' offsets, cell sizes
// and early answers.
#include <string>

#include "display/reze/tests/TestStencilObj.h"
#include "maps/core/KPattern.h"
#include "maps/core/KPatternCollection.h"
#include "maps/reze/MKPattern.h"
#include "maps/reze/MKPatternCollection.h"
#include "maps/reze/tests/HostFixture.h"
#include "maps/reze/tests/PaintScene.h"

using DorvantaSDK::KPoint2;
using DorvantaSDK::KPoint3;
using namespace paint_test;

namespace {

class StampTest : public morvek_test::HostTest {
protected:
    StampTest() : HostTest("stamp") {}

    // One step as the engine runs it: the screen texels cleared, then the
    // stamping.
    bool Step(PaintScene& s, const KPoint3& at, bool first, float radius = 0.4f, bool restore = false)
    {
        s.texture->ResetStroke();
        auto v = s.Volume(at, radius, first);
        auto faces = s.AllFaces();
        return restore ? s.texture->RestoreSpheresFBO(v.get(), faces) : s.texture->DrawSpheresFBO(v.get(), faces);
    }

    // The node's one pattern, selected: a picture of one colour.
    MKPattern* SolidPattern(PaintScene& s, unsigned char r, unsigned char g, unsigned char b)
    {
        const std::string png = dirs.dir + "solid.png";
        morvek_test::WriteSolidPng(png, 16, 16, r, g, b, 255);
        auto* patterns = new MKPatternCollection(s.node.get());
        *s.node->PatternCollectionRef() = patterns;
        auto* pattern = static_cast<MKPattern*>(patterns->AddPattern());
        EXPECT_TRUE(pattern->Load(png.c_str()));
        patterns->Select(0);
        return pattern;
    }
};

}  // namespace

TEST_F(StampTest, FirstStampCopiesThenSegmentsPaint)
{
    PaintScene s(*session);
    const int side = PaintScene::kSide;
    ASSERT_TRUE(Step(s, KPoint3(1, 2, 0), true));
    EXPECT_EQ(s.texture->GetStampCount(), 1);
    EXPECT_FALSE(s.texture->IsColorOnGpu());
    EXPECT_EQ(PaintScene::PaintedCount(s.Target()), 0);  // the black texture, copied

    // Less than a pixel: nothing drawn, but the point is pushed.
    ASSERT_TRUE(Step(s, KPoint3(1.001f, 2, 0), false));
    EXPECT_EQ(s.texture->GetStampCount(), 2);
    EXPECT_EQ(PaintScene::PaintedCount(s.Target()), 0);
    auto v = s.Volume(KPoint3(1.001f, 2, 0), 0.4f, false);
    EXPECT_EQ(s.texture->GetStampPoint(1), v->screenP1);

    // A segment to x = 3 paints its band: UV (0.5, 0.5) is under it, the
    // rows near v = 0.1 are not.
    ASSERT_TRUE(Step(s, KPoint3(3, 2, 0), false));
    EXPECT_TRUE(s.texture->IsColorOnGpu());
    const auto px = s.Target();
    EXPECT_GT(PaintScene::RedAt(px, side, 0.5f, 0.5f), 200);
    EXPECT_GT(PaintScene::RedAt(px, side, 0.3f, 0.5f), 200);
    EXPECT_EQ(PaintScene::RedAt(px, side, 0.5f, 0.1f), 0);
    EXPECT_EQ(PaintScene::RedAt(px, side, 0.95f, 0.5f), 0);
}

// Stencil alpha 255 under every texel gives every stamp strength 0; the
// restore with the same history pulls nothing either.
TEST_F(StampTest, OpaqueStencilStopsThePaint)
{
    PaintScene s(*session);
    s.node->settings.useStencil = true;
    unsigned char* stencil = s.texture->GetStencilPixels();
    for (size_t k = 0; k < s.texture->GetByteCount(); k += 4) stencil[k + 3] = 255;
    ASSERT_TRUE(Step(s, KPoint3(1, 2, 0), true));
    ASSERT_TRUE(Step(s, KPoint3(3, 2, 0), false));
    EXPECT_EQ(PaintScene::PaintedCount(s.Target()), 0);

    for (size_t k = 0; k < s.texture->GetByteCount(); k += 4) stencil[k + 3] = 0;
    ASSERT_TRUE(Step(s, KPoint3(1, 2, 0), false));
    EXPECT_GT(PaintScene::PaintedCount(s.Target()), 0);
}

// UVs of 4 per unit, wrapped into [0, 1], make neighbouring stamp corners
// of a wide brush more than 0.2 apart: every quad is a seam quad and none is
// drawn, though all of them would land inside the texture.
TEST_F(StampTest, SeamQuadsAreSkipped)
{
    PaintScene s(*session, 4.0f);
    s.node->settings.wrapUVs = true;
    ASSERT_TRUE(Step(s, KPoint3(1, 2, 0), true, 1.0f));
    ASSERT_TRUE(Step(s, KPoint3(3, 2, 0), false, 1.0f));
    EXPECT_TRUE(s.texture->IsColorOnGpu());
    EXPECT_EQ(PaintScene::PaintedCount(s.Target()), 0);
}

// A stroke across a seam between two UV islands (u 0 to 0.2 and 0.6 to 0.8): each island is
// painted up to its edge, and nothing between the islands.
TEST_F(StampTest, AStrokeAcrossASeamPaintsBothIslandsToTheirEdges)
{
    PaintScene s(*session, 0.25f, PaintScene::kSide, true);
    ASSERT_TRUE(Step(s, KPoint3(1, 2, 0), true));
    ASSERT_TRUE(Step(s, KPoint3(3, 2, 0), false));
    const auto px = s.Target();
    const int side = PaintScene::kSide;
    for (float v : {0.44f, 0.45f, 0.46f}) {
        EXPECT_GT(PaintScene::RedAt(px, side, 0.15f, v), 200) << v;
        EXPECT_GT(PaintScene::RedAt(px, side, 0.195f, v), 200) << v;   // the left island's edge
        EXPECT_GT(PaintScene::RedAt(px, side, 0.602f, v), 200) << v;   // the right island's edge
        EXPECT_GT(PaintScene::RedAt(px, side, 0.65f, v), 200) << v;
        for (float between : {0.3f, 0.4f, 0.5f}) EXPECT_EQ(PaintScene::RedAt(px, side, between, v), 0) << v;
    }
}

// With a chained pattern each call stamps once, at its own point: the start
// of the segment stays unpainted.
TEST_F(StampTest, ChainedPatternStampsOnce)
{
    PaintScene s(*session);
    SolidPattern(s, 255, 255, 255);
    s.node->settings.useChainPatterns = true;
    ASSERT_TRUE(Step(s, KPoint3(0.5f, 2, 0), true, 0.3f));
    ASSERT_TRUE(Step(s, KPoint3(3.5f, 2, 0), false, 0.3f));
    const auto px = s.Target();
    EXPECT_GT(PaintScene::RedAt(px, PaintScene::kSide, 3.5f / 4, 0.5f), 200);
    EXPECT_EQ(PaintScene::RedAt(px, PaintScene::kSide, 0.5f / 4, 0.5f), 0);
    EXPECT_EQ(PaintScene::RedAt(px, PaintScene::kSide, 2.0f / 4, 0.5f), 0);
}

// Through a projection the stamps paint the stencil's picture, in which the
// artist's warp is baked: here the baked picture is green where the
// pattern's own picture is red, and every painted texel is green.
TEST_F(StampTest, ProjectedPatternPaintsTheStencilsBakedPicture)
{
    PaintScene s(*session);
    MKPattern* pattern = SolidPattern(s, 255, 0, 0);
    s.node->settings.patternMode = 1;
    s.node->settings.isProjectivePattern = true;

    // A frame halfway between the camera at (2, 2, 12) and the plane, seeing
    // all of it.
    TestStencilObj stencil(s.node.get());
    stencil.axis = KPoint3(0, 0, -1);
    stencil.right = KPoint3(1, 0, 0);
    stencil.up = KPoint3(0, 1, 0);
    stencil.centre = KPoint3(2, 2, 6);
    stencil.half = 1.2f;
    stencil.SetEyePoint(KPoint3(2, 2, 12));
    s.node->SetStencilProjection(&stencil);
    stencil.BeginWarpMode();
    stencil.BakeWarp();
    DorvantaSDK::KPoint4* baked = pattern->GetAltColorMap();
    ASSERT_NE(baked, nullptr);
    for (int i = 0; i < DorvantaSDK::KPattern::kMapTexels; ++i) baked[i] = DorvantaSDK::KPoint4(0, 1, 0, 1);
    stencil.UpdateTextures();

    ASSERT_TRUE(Step(s, KPoint3(1, 2, 0), true));
    ASSERT_TRUE(Step(s, KPoint3(3, 2, 0), false));
    const auto px = s.Target();
    int green = 0, red = 0;
    for (size_t k = 0; k < px.size(); k += 4) {
        green += px[k + 1] > 127;
        red += px[k] > 127;
    }
    EXPECT_GT(green, 0);
    EXPECT_EQ(red, 0);
    s.node->SetStencilProjection(nullptr);
}

// The answers before anything is drawn: no volume, and a UV channel the
// sculpt object does not have.
TEST_F(StampTest, MissingPiecesAnswerFalse)
{
    PaintScene s(*session);
    DorvantaSDK::KTexture::FaceList faces = s.AllFaces();
    EXPECT_FALSE(s.texture->DrawSpheresFBO(nullptr, faces));
    EXPECT_TRUE(s.texture->IsPainted());
    s.texture->SetUVChannel(3);
    auto v = s.Volume(KPoint3(1, 2, 0), 0.4f, true);
    EXPECT_FALSE(s.texture->DrawSpheresFBO(v.get(), faces));
    EXPECT_FALSE(s.texture->RestoreSpheresFBO(v.get(), faces));
    EXPECT_FALSE(s.texture->RestoreTexelsFBO(v.get(), faces));
}

// The restore pulls painted texels back to the picture as loaded (black).
TEST_F(StampTest, RestorePullsBackToTheLoadedPicture)
{
    PaintScene s(*session);
    ASSERT_TRUE(Step(s, KPoint3(1, 2, 0), true));
    ASSERT_TRUE(Step(s, KPoint3(3, 2, 0), false));
    ASSERT_GT(PaintScene::RedAt(s.Target(), PaintScene::kSide, 0.5f, 0.5f), 200);
    ASSERT_TRUE(Step(s, KPoint3(1, 2, 0), false, 0.4f, true));
    EXPECT_LT(PaintScene::RedAt(s.Target(), PaintScene::kSide, 0.5f, 0.5f), 30);
}

// ------------------------------------------------------------- warps

TEST(WarpRules, GrabCrossesTheSeamAndCellsFollowTheSpan)
{
    const KPoint2 d = MKTexture::GrabOffset(KPoint2(0.95f, 0.5f), KPoint2(0.05f, 0.5f));
    EXPECT_NEAR(d.x, 0.1f, 1e-6);
    EXPECT_EQ(d.y, 0.0f);
    EXPECT_NEAR(MKTexture::GrabOffset(KPoint2(0.05f, 0.2f), KPoint2(0.95f, 0.3f)).x, -0.1f, 1e-6);
    struct Row {
        int rows, cols, cell;
    };
    const Row rows[] = {{59, 199, 5}, {39, 500, 1}, {500, 49, 1}, {100, 100, 10}, {99, 300, 5}};
    for (const Row& r : rows) EXPECT_EQ(MKTexture::WarpCellSize(r.rows, r.cols), r.cell) << r.rows << " x " << r.cols;
}

// Equal stroke points: every warp answers true and draws nothing; Grab and
// Twirl have set painted, Smudge has not. A zero twirl angle does the same.
TEST_F(StampTest, WarpsWithNothingToMove)
{
    PaintScene s(*session);
    MKTexture& t = *s.texture;
    t.ClearVectors();
    t.SetWeight(1.0f, 0, 0, 0);
    t.SetStrokeUV(0, KPoint2(0.5f, 0.5f));
    t.SetStrokeUV(1, KPoint2(0.5f, 0.5f));
    EXPECT_TRUE(t.Smudge(s.node.get()));
    EXPECT_FALSE(t.IsPainted());
    EXPECT_TRUE(t.Grab(true, s.node.get()));
    EXPECT_TRUE(t.IsPainted());
    t.SetStrokeUV(1, KPoint2(0.6f, 0.5f));
    t.SetTwirlAngle(0.0f);
    EXPECT_TRUE(t.Twirl(s.node.get()));
    EXPECT_FALSE(t.IsColorOnGpu());
}

// A grab or a smudge of 0.2 to the right moves a white column 0.1 of the texture (the vectors
// move the content by half their length in clip units), also where the texel weights carry a
// full pen press (six times the mode's strength): paint never runs ahead of the brush.
TEST_F(StampTest, GrabAndSmudgeMoveTheContentHalfTheBrushMotion)
{
    struct Row {
        const char* label;
        bool smudge;
        float weight;
    };
    const Row rows[] = {{"grab", false, 1.0f}, {"grab, full pen", false, 6.0f},
                        {"smudge", true, 1.0f}, {"smudge, full pen", true, 6.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        PaintScene s(*session);
        MKTexture& t = *s.texture;
        const int side = PaintScene::kSide;
        unsigned char* px = t.GetPixels();
        for (int row = 0; row < side; ++row)
            for (int k = 0; k < 3; ++k) px[4 * (row * side + 20) + k] = 255;
        t.UploadColor();
        t.SaveStrokeStart();
        t.ClearVectors();
        for (int row = 0; row < side; ++row)
            for (int col = 0; col < side; ++col) t.SetWeight(r.weight, row * side + col, row, col);
        t.SetStrokeUV(0, KPoint2(0.3f, 0.5f));
        t.SetStrokeUV(1, KPoint2(0.5f, 0.5f));
        ASSERT_TRUE(r.smudge ? t.Smudge(s.node.get()) : t.Grab(false, s.node.get()));
        EXPECT_FALSE(t.IsColorOnGpu());
        const int moved = 20 + static_cast<int>(0.1f * side + 0.5f);
        const unsigned char* out = t.GetPixels();
        EXPECT_GT(out[4 * (32 * side + moved)], 200);
        EXPECT_LT(out[4 * (32 * side + 20)], 50);
        // Nothing lands past the brush's motion.
        for (int col = moved + 2; col < side; ++col) EXPECT_LT(out[4 * (32 * side + col)], 50) << col;
    }
}
