// The surface drawn through the stand-in's view as the host draws it:
// shadows off and on, with occlusion, with a dynamic mask, each compared
// with its reference picture; every draw request leaves the GL state as it
// found it. The plain shaded and iso-line draws show through vertex buffers
// what their compiled lists show.
#include <gtest/gtest.h>

#include "display/reze/DisplayState.h"
#include "display/reze/NormalDotMask.h"
#include "display/reze/tests/SurfaceFixture.h"

using namespace morvek_test;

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
        for (bool buffers : {false, true}) {
            MorvekDisplay::SetBufferDraws(buffers);
            node->cache->Invalidate();
            pictures[buffers] = Picture();
        }
        MorvekDisplay::SetBufferDraws(true);
        unsigned w = 0, h = 0;
        pictures[0].getSize(w, h);
        const unsigned char *a = pictures[0].pixels(), *b = pictures[1].pixels();
        size_t off = 0, drawn = 0;
        for (size_t p = 0; p < size_t(w) * h; ++p) {
            bool differs = false;
            for (int k = 0; k < 3; ++k) differs |= std::abs(int(a[4 * p + k]) - int(b[4 * p + k])) > 2;
            off += differs;
            drawn += a[4 * p] != a[0] || a[4 * p + 1] != a[1];
        }
        EXPECT_GT(drawn, size_t(w) * h / 20) << mode;
        EXPECT_LE(off, size_t(w) * h / 1000) << mode;
    }
}

// A whole iso-line draw over the shaded surface leaves out the lines the surface hides (the far
// side of the sphere) and draws the same picture, to the bit, as with every cell drawn; so does
// the iso-line draw alone, where nothing hides anything.
TEST_F(SurfacePicture, IsoLinesHiddenByTheSurfaceAreLeftOutForTheSamePicture)
{
    // Every picture a whole draw, not the saved one put back.
    MorvekDisplay::SetPixelCachePref(false);
    MorvekDisplay::SetScreenCacheOn(false);
    Connect();
    for (int mode : {3, 0}) {
        node->settings.displayMode = mode;
        MImage pictures[2];
        long hidden[2] = {0, 0};
        for (bool cover : {false, true}) {
            MorvekDisplay::SetDepthCover(cover);
            pictures[cover] = Picture();
            hidden[cover] = node->cache->HiddenLines();
        }
        MorvekDisplay::SetDepthCover(true);
        EXPECT_EQ(hidden[0], 0) << mode;
        if (mode == 3)
            EXPECT_GT(hidden[1], 0);
        else
            EXPECT_EQ(hidden[1], 0);
        unsigned w = 0, h = 0;
        pictures[0].getSize(w, h);
        const unsigned char *a = pictures[0].pixels(), *b = pictures[1].pixels();
        size_t off = 0;
        for (size_t p = 0; p < size_t(w) * h * 4; ++p) off += a[p] != b[p];
        EXPECT_EQ(off, 0u) << mode;
    }
}

// The cells' buffers made on the workers before a whole shaded draw (with the iso-lines' when
// they are drawn next) give the picture each cell's own build gives, to the bit.
TEST_F(SurfacePicture, BuffersMadeOnTheWorkersDrawWhatEachCellsOwnBuildDraws)
{
    MorvekDisplay::SetPixelCachePref(false);
    MorvekDisplay::SetScreenCacheOn(false);
    Connect();
    for (int mode : {3, 2}) {
        node->settings.displayMode = mode;
        MImage pictures[2];
        for (bool workers : {false, true}) {
            MorvekDisplay::SetBufferWorkers(workers);
            node->cache->Invalidate();
            pictures[workers] = Picture();
        }
        MorvekDisplay::SetBufferWorkers(true);
        unsigned w = 0, h = 0;
        pictures[0].getSize(w, h);
        const unsigned char *a = pictures[0].pixels(), *b = pictures[1].pixels();
        size_t off = 0, drawn = 0;
        for (size_t p = 0; p < size_t(w) * h; ++p) {
            for (int k = 0; k < 4; ++k) off += a[4 * p + k] != b[4 * p + k];
            drawn += a[4 * p] != a[0] || a[4 * p + 1] != a[1];
        }
        EXPECT_GT(drawn, size_t(w) * h / 20) << mode;
        EXPECT_EQ(off, 0u) << mode;
    }
}

}  // namespace
