// The surface drawn through the stand-in's view as the host draws it:
// shadows off and on, with occlusion, with a dynamic mask, each compared
// with its reference picture; every draw request leaves the GL state as it
// found it. The plain shaded and iso-line draws show through vertex buffers
// what their compiled lists show.
#include <gtest/gtest.h>

#include "core/subdiv/KSubdivMesh.h"
#include "display/reze/DisplayState.h"
#include "display/reze/NormalDotMask.h"
#include "display/reze/glslShadowedProgram.h"
#include "display/reze/tests/ProgramProbe.h"
#include "display/reze/tests/SurfaceFixture.h"

using namespace morvek_test;
using DorvantaSDK::KPoint3;

namespace {

class SurfacePicture : public SurfaceTest {
protected:
    // Runs one request pass of the UI with every draw between two snapshots of the GL state.
    void ExpectDrawsKeepTheState()
    {
        std::vector<MDrawRequest> requests;
        Tokens(&requests);
        ASSERT_FALSE(requests.empty());
        for (const MDrawRequest& r : requests) {
            const GLSnapshot before = GLSnapshot::Take();
            ui.draw(r, view);
            EXPECT_EQ(before.Diff(GLSnapshot::Take()), "") << "token " << r.token();
        }
    }

    // Connects the shape with every picture a whole draw, not the saved one put back.
    void ConnectForWholeDraws()
    {
        MorvekDisplay::SetPixelCachePref(false);
        MorvekDisplay::SetScreenCacheOn(false);
        Connect();
    }
    // Both pictures show the surface and agree to the bit.
    void ExpectSamePicture(MImage pictures[2], int mode)
    {
        const Apart apart = Compare(pictures[0], pictures[1], 0);
        EXPECT_GT(apart.drawn, apart.total / 20) << mode;
        EXPECT_EQ(apart.off, 0u) << mode;
    }

    // The view drawn with a display switch off and then on (with invalidate, every cell's lists
    // and buffers made again before each draw), the switch left on; hidden, when given, gets the
    // iso-lines each draw left out.
    void DrawBothWays(void (*setSwitch)(bool), MImage pictures[2], long* hidden = nullptr, bool invalidate = true)
    {
        for (bool on : {false, true}) {
            setSwitch(on);
            if (invalidate) node->cache->Invalidate();
            pictures[on] = Picture();
            if (hidden) hidden[on] = node->cache->HiddenLines();
        }
        setSwitch(true);
    }

    // A patch of the side facing the camera (the points whose direction from the centre is within
    // the given cosine of the camera's) pushed out into a bump, as a brush sample does; answers the
    // vertices moved.
    int PushPatch(float within)
    {
        const int level = node->cache->GetLevel();
        DorvantaSDK::KSubdivMesh* delta = node->GetDeltaMesh();
        const KPoint3 eye = KPoint3(2.8f, 2.1f, 2.8f).Normalized();
        MKDisplayCache& cache = *node->cache;
        cache.ResetChanged();
        std::vector<bool> moved(static_cast<size_t>(cache.GetVertCount()), false);
        int count = 0;
        for (int i = 0; i < cache.GetVertCount(); ++i) {
            const KPoint3 p = *cache.GetPosition(i);
            const float along = p.Normalized().Dot(eye);
            if (along < within) continue;
            *delta->GetLevelVert(i, level) = p.Normalized() * (0.4f * (along - within) / (1.0f - within));
            cache.VertChanged(i);
            moved[static_cast<size_t>(i)] = true;
            ++count;
        }
        // The faces around them turn, with their normals.
        for (int f = 0; f < cache.GetFaceCount(); ++f) {
            const DorvantaSDK::KMeshFace* face = cache.GetSourceMesh()->GetLevelFace(f, level);
            if (face && (moved[face->v[0]] || moved[face->v[1]] || moved[face->v[2]])) cache.FaceChanged(f);
        }
        cache.CalcChanged(true);
        return count;
    }

    // Two pictures of one size: the pixels whose colour differs by more than levels in a
    // channel, and the first picture's pixels that are not its background (its first pixel).
    struct Apart {
        size_t off = 0, drawn = 0, total = 0;
    };
    static Apart Compare(MImage& first, MImage& second, int levels)
    {
        unsigned w = 0, h = 0;
        first.getSize(w, h);
        const unsigned char *a = first.pixels(), *b = second.pixels();
        Apart apart;
        apart.total = size_t(w) * h;
        for (size_t p = 0; p < apart.total; ++p) {
            bool differs = false;
            for (int k = 0; k < 3; ++k) differs |= std::abs(int(a[4 * p + k]) - int(b[4 * p + k])) > levels;
            apart.off += differs;
            apart.drawn += a[4 * p] != a[0] || a[4 * p + 1] != a[1];
        }
        return apart;
    }
};

TEST_F(SurfacePicture, ShadedWithoutShadows)
{
    Connect();
    ExpectDrawsKeepTheState();
    MImage picture = Picture();
    ExpectLikeReference(picture, "surface_shaded.png");
}

TEST_F(SurfacePicture, ShadedWithShadows)
{
    Connect();
    node->settings.useShadow = true;
    node->settings.shadowFilter = 3;
    ExpectDrawsKeepTheState();
    MImage picture = Picture();
    ExpectLikeReference(picture, "surface_shadow.png");
}

TEST_F(SurfacePicture, ShadedWithOcclusionAndIsoLines)
{
    Connect();
    node->settings.useSSAO = true;
    node->settings.displayMode = 3;
    ExpectDrawsKeepTheState();
    MImage picture = Picture();
    ExpectLikeReference(picture, "surface_ssao.png");
}

TEST_F(SurfacePicture, ShadedWithADynamicMask)
{
    node->GetDynMasks().push_back(new NormalDotMask);
    node->settings.dynMasksOn = true;
    node->settings.dynMaksCeiling = 0.3f;
    node->settings.dynMaskAzm = -85;
    Connect();
    ExpectDrawsKeepTheState();
    MImage picture = Picture();
    ExpectLikeReference(picture, "surface_dynmask.png");
}

// The same surface drawn from compiled lists and from vertex buffers (every cell built again for
// each), shaded with iso-lines and as iso-lines alone: the pictures agree but for rasteriser
// rounding.
TEST_F(SurfacePicture, VertexBuffersDrawWhatCompiledListsDraw)
{
    Connect();
    for (int mode : {3, 0}) {
        node->settings.displayMode = mode;
        MImage pictures[2];
        DrawBothWays(MorvekDisplay::SetBufferDraws, pictures);
        const Apart apart = Compare(pictures[0], pictures[1], 2);
        EXPECT_GT(apart.drawn, apart.total / 20) << mode;
        EXPECT_LE(apart.off, apart.total / 1000) << mode;
    }
}

// A whole iso-line draw over the shaded surface leaves out the lines the surface hides (the far
// side of the sphere) and draws the same picture, to the bit, as with every cell drawn; so does
// the iso-line draw alone, where nothing hides anything.
TEST_F(SurfacePicture, IsoLinesHiddenByTheSurfaceAreLeftOutForTheSamePicture)
{
    ConnectForWholeDraws();
    for (int mode : {3, 0}) {
        node->settings.displayMode = mode;
        MImage pictures[2];
        long hidden[2] = {0, 0};
        DrawBothWays(MorvekDisplay::SetDepthCover, pictures, hidden, false);
        EXPECT_EQ(hidden[0], 0) << mode;
        if (mode == 3)
            EXPECT_GT(hidden[1], 0);
        else
            EXPECT_EQ(hidden[1], 0);
        ExpectSamePicture(pictures, mode);
    }
}

// The cells' buffers made on the workers beside a whole shaded draw, each cell's draw waiting for
// its own (with the iso-lines' when they are drawn next), and the lines the iso-line draw's cover
// leaves found there, give the picture each cell's own build and test give, to the bit, with the
// same lines left out.
TEST_F(SurfacePicture, BuffersMadeOnTheWorkersDrawWhatEachCellsOwnBuildDraws)
{
    ConnectForWholeDraws();
    for (int mode : {3, 2}) {
        node->settings.displayMode = mode;
        MImage pictures[2];
        long hidden[2] = {0, 0};
        DrawBothWays(MorvekDisplay::SetBufferWorkers, pictures, hidden);
        ExpectSamePicture(pictures, mode);
        EXPECT_EQ(hidden[0], hidden[1]) << mode;
        if (mode == 3) {
            EXPECT_GT(hidden[1], 0);
        }
    }
}

// The surface drawn without shadows, vertex colours or stencils binds the plain program, which
// interpolates only the normal and the eye position, and shows what the shadowed program shows,
// to the bit: shaded with iso-lines and as iso-lines alone, with the highlight and without, and
// with the occlusion pass.
TEST_F(SurfacePicture, ThePlainProgramDrawsWhatTheShadowedProgramDraws)
{
    ConnectForWholeDraws();
    ASSERT_TRUE(PlainShadedProgram().IsBuilt());
    const struct {
        int mode;
        bool specular, ssao;
    } cases[] = {{3, true, false}, {0, true, false}, {3, false, false}, {3, true, true}};
    for (const auto& c : cases) {
        node->settings.displayMode = c.mode;
        node->settings.useSpecular = c.specular;
        node->settings.useSSAO = c.ssao;
        MImage pictures[2];
        DrawBothWays(MorvekDisplay::SetPlainProgram, pictures);
        ExpectSamePicture(pictures, c.mode);
        // The iso-lines were drawn last, by the plain program (its mode is theirs).
        EXPECT_EQ(UniformInt(PlainShadedProgram().GetProgram(), "mode"), 1) << c.mode;
    }
}

}  // namespace

// A stroke's redraw of the changed region, shaded with iso-lines: the lines the region's surface
// hides (the sphere's far side behind it) are left out, and the region shows what it shows with
// every line of its cells drawn, to the bit.
TEST_F(SurfacePicture, ARegionsRedrawLeavesOutTheLinesItsSurfaceHidesForTheSamePicture)
{
    node->settings.displayMode = 3;
    Connect();
    MImage whole = Picture();
    ASSERT_GT(PushPatch(0.9f), 0);
    MImage pictures[2];
    long hidden[2] = {0, 0};
    for (bool cover : {false, true}) {
        MorvekDisplay::SetDepthCover(cover);
        node->cache->SetDirtyDrawn(false);
        pictures[cover] = Picture();
        hidden[cover] = node->cache->HiddenLines();
        EXPECT_TRUE(node->cache->IsDirtyDrawn()) << "a region's redraw";
    }
    MorvekDisplay::SetDepthCover(true);
    EXPECT_EQ(hidden[0], 0);
    EXPECT_GT(hidden[1], 0);
    ExpectSamePicture(pictures, 3);
    // The region changed the picture.
    EXPECT_GT(Compare(whole, pictures[1], 8).off, 0u);
}

// A stroke's shaded redraw of the changed region leaves out the triangles that cannot make a
// pixel inside its scissor box, beside it or (on a fine mesh) between the pixels' centres, and
// the picture is the one every triangle of the region's cells gives, to the bit: the region's
// edges cross the coarse sphere's triangles, the fine sphere's are smaller than a pixel at its
// rim.
TEST_F(SurfacePicture, ARegionsShadedRedrawLeavesOutTheTrianglesThatCannotReachItForTheSamePicture)
{
    const struct {
        int levels;
        float within;
    } cases[] = {{1, 0.9f}, {4, 0.97f}};
    for (const auto& c : cases) {
        // A node of its own for the sphere (the node keeps its first mesh to its end).
        const auto settings = node->settings;
        node.reset(new SurfaceNode);
        node->settings = settings;
        node->Use(SphereMesh(16, 24), c.levels, true);
        node->MakeCacheCurrent();
        node->SculptingRef() = true;
        node->cache->BuildCells();
        Connect();
        MImage whole = Picture();
        ASSERT_GT(PushPatch(c.within), 0);
        // Every triangle drawn, then those that may reach the region found by the draw itself,
        // and found on the workers beside the buffers made again and beside buffers made before.
        const struct {
            bool clip, workers, invalidate;
        } ways[] = {{false, false, true}, {true, false, true}, {true, true, true}, {true, true, false}};
        MImage pictures[4];
        long left[4] = {0, 0, 0, 0};
        for (int w = 0; w < 4; ++w) {
            MorvekDisplay::SetShadedRegionClip(ways[w].clip);
            MorvekDisplay::SetBufferWorkers(ways[w].workers);
            if (ways[w].invalidate) node->cache->Invalidate();
            node->cache->SetDirtyDrawn(false);
            pictures[w] = Picture();
            left[w] = node->cache->TrianglesLeftOut();
            EXPECT_TRUE(node->cache->IsDirtyDrawn()) << c.levels << " " << w;
        }
        EXPECT_EQ(left[0], 0) << c.levels;
        EXPECT_GT(left[1], 0) << c.levels;
        for (int w = 1; w < 4; ++w) {
            EXPECT_EQ(left[w], left[1]) << c.levels << " " << w;
            MImage pair[2] = {pictures[0], pictures[w]};
            ExpectSamePicture(pair, 10 * c.levels + w);
        }
        // The region changed the picture.
        EXPECT_GT(Compare(whole, pictures[1], 8).off, 0u) << c.levels;
    }
}
