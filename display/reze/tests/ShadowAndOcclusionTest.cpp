// The shadow map's light pass and the occlusion frame of the display
// cache: the light's planes and texture mapping, the view restored
// exactly, the occlusion values of empty and lonely pixels, and the dirty
// region's occlusion margin.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/foundation/KMat4.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/glslSSAOTarget.h"
#include "display/reze/glslSSAOdepthShader.h"
#include "display/reze/glslSSAOshader.h"
#include "display/reze/glslShadowMap.h"
#include "display/reze/tests/SurfaceFixture.h"
#include "ui/Views.h"

using namespace morvek_test;

namespace {

// Near and far planes of a perspective matrix.
void Planes(const KMat4& p, float& n, float& f)
{
    const float a = p.Data()[10], b = p.Data()[14];
    n = b / (a - 1.0f);
    f = b / (a + 1.0f);
}

class PassTest : public SurfaceTest {
protected:
    // A known projection and modelview on the view.
    void LoadView(float eyeDistance)
    {
        glViewport(3, 4, 300, 200);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1.5, 1.5, -1.5, 1.5, 0.1, 20);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0, 0, -eyeDistance);
    }
    MDrawRequest request;
};

TEST_F(PassTest, TheLightPassMakesTheLightsMatricesAndRestoresTheView)
{
    glslShadowMap& map = ShadowMap();
    struct Case {
        float eyeDistance;  // the view's modelview moves the model by -z
        float n, f;
    } cases[] = {
        {0.0f, 5.0f, 13.0f},   // light (0, 0, 10) in eye space, target at the origin: d = 10
        {5.0f, 7.5f, 19.5f},   // the light is 15 away from the model's origin
    };
    for (const Case& c : cases) {
        LoadView(c.eyeDistance);
        map.SetLightPosition(0, 0, 10);
        map.SetTarget(0, 0, 0);
        const GLSnapshot before = GLSnapshot::Take();
        ASSERT_TRUE(map.BeginLightPass());
        GLint viewport[4], framebuffer = 0;
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
        EXPECT_EQ(viewport[2], 2048);
        EXPECT_EQ(GLuint(framebuffer), map.GetFramebuffer());
        ASSERT_TRUE(map.EndLightPass());
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_TEXTURE);  // the light's matrix waits there for the shaded draw
        glMatrixMode(GL_MODELVIEW);
        const GLSnapshot after = GLSnapshot::Take();
        EXPECT_TRUE(std::equal(before.viewport, before.viewport + 4, after.viewport));
        EXPECT_TRUE(std::equal(before.projection, before.projection + 16, after.projection));
        EXPECT_TRUE(std::equal(before.modelview, before.modelview + 16, after.modelview));
        EXPECT_EQ(after.framebuffer, 0);

        float n = 0, f = 0;
        Planes(map.GetLightProjection(), n, f);
        EXPECT_NEAR(n, c.n, 1e-3);
        EXPECT_NEAR(f, c.f, 1e-3);
        // The target, as an eye point of the view, maps to the centre of the map.
        KPoint4 target = map.GetLightTextureMatrix().TransformPoint4(KPoint4(0.0f, 0.0f, -c.eyeDistance, 1.0f));
        EXPECT_NEAR(target.x / target.w, 0.5f, 1e-5);
        EXPECT_NEAR(target.y / target.w, 0.5f, 1e-5);
    }
}

TEST_F(PassTest, TheLightPassEntryRendersTheMapAndLeavesTheStateAsItWas)
{
    LoadView(5.0f);
    node->settings.useShadow = true;
    const GLSnapshot before = GLSnapshot::Take();
    node->cache->DrawLightPass(request, view);
    EXPECT_EQ(before.Diff(GLSnapshot::Take()), "");
    // The light stands 2.5 box diagonals from the box centre, against the light direction.
    const MBoundingBox box = node->cache->GetBoundingBox();
    const KPoint3 lo(box.min().x, box.min().y, box.min().z), hi(box.max().x, box.max().y, box.max().z);
    const KPoint3 centre = (lo + hi) * 0.5f;
    const KPoint3 light = ShadowMap().GetLightPosition();
    EXPECT_NEAR((light - centre).Length(), 2.5f * (hi - lo).Length(), 1e-3);
    EXPECT_EQ(ShadowMap().GetTarget(), centre);
    // The depth map holds the sphere: its centre is nearer than the far plane.
    std::vector<float> depth(2048 * 2048);
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, ShadowMap().GetFramebuffer());
    glReadPixels(0, 0, 2048, 2048, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    EXPECT_LT(depth[1024 * 2048 + 1024], 0.99f);
    EXPECT_EQ(depth[0], 1.0f);
}

TEST_F(PassTest, OcclusionIsATenthOnEmptyPixelsAndOneWithoutCountedNeighbours)
{
    LoadView(5.0f);
    glClearColor(0.3f, 0.3f, 0.3f, 1.0f);  // an opaque view colour must not leak into the targets
    std::vector<unsigned char> pixels(512 * 512 * 4);
    auto occlusion = [&](int x, int y) {
        GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, SSAOTarget().GetFramebuffer());
        glReadPixels(0, 0, 512, 512, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        return int(pixels[(size_t(y) * 512 + x) * 4]);
    };
    // One sample: a covered pixel has no neighbour to count.
    node->settings.sSAOsamples = 1;
    const GLSnapshot before = GLSnapshot::Take();
    node->cache->DrawSSAOPass(request, view);
    EXPECT_EQ(before.Diff(GLSnapshot::Take()), "");
    EXPECT_NEAR(occlusion(2, 2), 0.1 * 255, 1.0);
    EXPECT_EQ(occlusion(380, 256), 255);
    // A radius of 0: every neighbour is the pixel itself, which lies behind its own depth
    // minus 0.01.
    node->settings.sSAOsamples = 8;
    node->settings.sSAOradius = 0.0f;
    node->cache->DrawSSAOPass(request, view);
    EXPECT_EQ(occlusion(380, 256), 255);
    EXPECT_NEAR(occlusion(2, 2), 0.1 * 255, 1.0);
    // The depth target: the depth is packed into red and green and repeated in alpha, so the
    // one point at the box's near face reads as empty; empty pixels stay transparent.
    std::vector<unsigned char> depth(512 * 512 * 4);
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, SSAODepthTarget().GetFramebuffer());
    glReadPixels(0, 0, 512, 512, GL_RGBA, GL_UNSIGNED_BYTE, depth.data());
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    EXPECT_EQ(depth[3], 0);
    const unsigned char* side = &depth[(256 * 512 + 380) * 4];
    EXPECT_NE(side[3], 0);
    EXPECT_NEAR(side[0] / 255.0 + side[1] / 65025.0, side[3] / 255.0, 2.0 / 255);
}

TEST_F(PassTest, TheDirtyRegionWidensByTheOcclusionReach)
{
    // 0.007 x 0.5 x 20 of 1000 x 800 pixels: 70 and 56; never below 4.
    EXPECT_EQ(MKDisplayCache::SSAOMargin(1000, 0.007f, 20), 70);
    EXPECT_EQ(MKDisplayCache::SSAOMargin(800, 0.007f, 20), 56);
    EXPECT_EQ(MKDisplayCache::SSAOMargin(1000, 0.0001f, 20), 4);
    // A reach past the port widens to the whole port, however large the radius and the samples.
    for (float radius : {1.0f, 1e6f, 3.4e38f})
        for (int samples : {20, 2147483647}) EXPECT_EQ(MKDisplayCache::SSAOMargin(1000, radius, samples), 1000) << radius;

    reze::Ui::get().resizeView(*reze::Ui::get().views()[0], 1000, 800);
    ASSERT_EQ(view.portWidth(), 1000);
    MKDisplayCache& cache = *node->cache;
    int rect[4], w = 0, h = 0;
    cache.DirtyRegion(view, false, rect, w, h);
    EXPECT_EQ(w, 0);  // nothing dirty
    EXPECT_EQ(rect[0], 10000);
    // A changed vertex near the sphere's front makes a small region.
    cache.VertChanged(5);
    cache.VertChanged(6);
    cache.DirtyRegion(view, false, rect, w, h);
    ASSERT_GT(w, 0);
    int wide[4], ww = 0, wh = 0;
    node->settings.sSAOradius = 0.007f;
    node->settings.sSAOsamples = 20;
    cache.DirtyRegion(view, true, wide, ww, wh);
    EXPECT_EQ(wide[0], std::max(0, rect[0] - 70));
    EXPECT_EQ(wide[2], std::min(999, rect[2] + 70));
    EXPECT_EQ(wide[1], std::max(0, rect[1] - 56));
    EXPECT_EQ(wide[3], std::min(799, rect[3] + 56));
}

}  // namespace

namespace {

GLint TexParameter(GLenum name)
{
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    return v;
}

TEST_F(PassTest, TheOcclusionTargetsAreMadeBegunEndedAndBoundAsTheyShouldBe)
{
    // Both targets: a 512 x 512 RGBA colour texture, linear, clamped.
    for (glslSSAOTarget* target : {static_cast<glslSSAOTarget*>(&SSAODepthTarget()),
                                   static_cast<glslSSAOTarget*>(&SSAOTarget())}) {
        ASSERT_TRUE(target->IsReady());
        glBindTexture(GL_TEXTURE_2D, target->GetTexture());
        EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(TexParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
        GLint w = 0, h = 0, format = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        EXPECT_EQ(w, 512);
        EXPECT_EQ(h, 512);
        EXPECT_EQ(format, GL_RGBA);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // Begin: the view's matrices into a 512 x 512 viewport on the target,
    // depth test on, culling off, plain depth transfer, smooth shading, all
    // writes on, cleared (to transparent black, which the occlusion pass
    // reads as empty).
    LoadView(5.0f);
    glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glShadeModel(GL_FLAT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glPixelTransferf(GL_DEPTH_SCALE, 2.0f);
    glPixelTransferf(GL_DEPTH_BIAS, 0.5f);
    const GLSnapshot view0 = GLSnapshot::Take();
    glslSSAOTarget& target = SSAOTarget();
    ASSERT_TRUE(target.Begin());
    const GLSnapshot inside = GLSnapshot::Take();
    EXPECT_EQ(std::vector<GLint>(inside.viewport, inside.viewport + 4), (std::vector<GLint>{0, 0, 512, 512}));
    EXPECT_EQ(GLuint(inside.framebuffer), target.GetFramebuffer());
    EXPECT_TRUE(std::equal(view0.projection, view0.projection + 16, inside.projection));
    EXPECT_TRUE(std::equal(view0.modelview, view0.modelview + 16, inside.modelview));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLfloat scale = 0, bias = 1;
    glGetFloatv(GL_DEPTH_SCALE, &scale);
    glGetFloatv(GL_DEPTH_BIAS, &bias);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(bias, 0.0f);
    GLint shade = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(shade, GL_SMOOTH);
    EXPECT_TRUE(inside.colorMask[0] && inside.colorMask[1] && inside.colorMask[2] && inside.colorMask[3]);
    EXPECT_TRUE(inside.depthMask);
    unsigned char px[4] = {9, 9, 9, 9};
    glReadPixels(100, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{0, 0, 0, 0}));
    // End: the window framebuffer, the view's viewport and matrices, smooth
    // shading and colour writes.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    ASSERT_TRUE(target.End());
    const GLSnapshot after = GLSnapshot::Take();
    EXPECT_EQ(after.framebuffer, 0);
    EXPECT_TRUE(std::equal(view0.viewport, view0.viewport + 4, after.viewport));
    EXPECT_TRUE(std::equal(view0.projection, view0.projection + 16, after.projection));
    EXPECT_TRUE(std::equal(view0.modelview, view0.modelview + 16, after.modelview));
    EXPECT_TRUE(std::equal(view0.clearColor, view0.clearColor + 4, after.clearColor));
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(shade, GL_SMOOTH);
    EXPECT_TRUE(after.colorMask[0] && after.colorMask[3]);
    glDepthMask(GL_TRUE);
    glPixelTransferf(GL_DEPTH_SCALE, 1.0f);
    glPixelTransferf(GL_DEPTH_BIAS, 0.0f);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);

    // BindTexture: the unit made active, the texture bound and linear, the
    // texture matrix current and the identity.
    GLFn().glActiveTexture(GL_TEXTURE2);
    glMatrixMode(GL_TEXTURE);
    glTranslatef(1, 2, 3);
    GLFn().glActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_MODELVIEW);
    ASSERT_TRUE(target.BindTexture(2));
    GLint unit = 0, bound = 0, mode = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(unit, GL_TEXTURE2);
    EXPECT_EQ(GLuint(bound), target.GetTexture());
    EXPECT_EQ(mode, GL_TEXTURE);
    GLfloat m[16];
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLFn().glActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(PassTest, TheOcclusionFrameTakesItsPlanesFromTheBoxAndItsGridFromTheNode)
{
    const MBoundingBox box = node->cache->GetBoundingBox();
    struct Case {
        const char* name;
        float turn;  // degrees about y after moving the model 5 away
        float n, f;
    } cases[] = {
        {"facing", 0.0f, float(5.0 - box.max().z), float(5.0 - box.min().z)},
        // Turned a quarter about y, the eye looks along the model's x.
        {"turned", 90.0f, float(5.0 + box.min().x), float(5.0 + box.max().x)},
    };
    node->settings.sSAOradius = 0.02f;
    node->settings.sSAOsamples = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadView(5.0f);
        glRotatef(c.turn, 0, 1, 0);
        node->cache->DrawSSAOPass(request, view);
        EXPECT_LT(SSAODepthShader().GetNear(), SSAODepthShader().GetFar());
        EXPECT_NEAR(SSAODepthShader().GetNear(), c.n, 1e-4);
        EXPECT_NEAR(SSAODepthShader().GetFar(), c.f, 1e-4);
        EXPECT_TRUE(SSAOShader().IsBuilt());
        EXPECT_FLOAT_EQ(SSAOShader().GetRad(), 0.02f);
        EXPECT_EQ(SSAOShader().GetSamples(), 6);
    }
}

TEST_F(PassTest, AMeshFlatTowardsTheEyeIsCoveredAndUnoccluded)
{
    // Squashed flat in eye space: the box has one depth, near equals far.
    // Every covered pixel lies at depth 0 and must still count as drawn,
    // with all its neighbours level with it: unoccluded.
    node->settings.sSAOradius = 0.01f;
    node->settings.sSAOsamples = 4;
    LoadView(5.0f);
    glScalef(1, 1, 0);
    node->cache->DrawSSAOPass(request, view);
    EXPECT_GT(SSAODepthShader().GetFar(), SSAODepthShader().GetNear());
    std::vector<unsigned char> pixels(512 * 512 * 4);
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, SSAODepthTarget().GetFramebuffer());
    glReadPixels(0, 0, 512, 512, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(pixels[(256 * 512 + 256) * 4 + 3], 1);
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, SSAOTarget().GetFramebuffer());
    glReadPixels(0, 0, 512, 512, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    EXPECT_EQ(pixels[(256 * 512 + 256) * 4], 255);
    EXPECT_NEAR(pixels[(2 * 512 + 2) * 4], 0.1 * 255, 1.0);  // still empty outside
}

}  // namespace
