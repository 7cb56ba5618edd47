// Swatches: an offscreen context of the asked size, default geometry, read-back into an image.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <memory>
#include <reze/M3dView.h>
#include <reze/MHWShaderSwatchGenerator.h>
#include <reze/MHardwareRenderer.h>
#include <reze/MImage.h>
#include "core/Host.h"
#include "ui/GLContext.h"

namespace {

class SwatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<reze::Host>();
        host->echo = false;
    }
    void TearDown() override { host.reset(); }
    std::unique_ptr<reze::Host> host;
};

// Draws the renderer's default sphere in a 64 x 64 swatch the way plug-ins do: GL and GLU called
// directly, camera on the projection matrix, the swatch background as clear colour.
TEST_F(SwatchTest, SphereSwatchRendersOffscreenAtTheAskedSize) {
    ASSERT_TRUE(MHWShaderSwatchGenerator::initialize());
    MHardwareRenderer* r = MHardwareRenderer::theRenderer();
    ASSERT_NE(r, nullptr);
    MString be = r->backEndString();
    unsigned int w = 64, h = 64;
    ASSERT_TRUE(r->makeSwatchContextCurrent(be, w, h));

    unsigned int nData = 0, nIdx = 0;
    unsigned int* idx = nullptr;
    MGeometryData* geom = r->referenceDefaultGeometry(MHardwareRenderer::kDefaultSphere, nData, idx, nIdx);
    ASSERT_NE(geom, nullptr);
    ASSERT_EQ(nData, 2u);
    ASSERT_GT(nIdx, 0u);
    ASSERT_EQ(nIdx % 3, 0u);
    EXPECT_EQ(geom[0].elementType(), MGeometryData::kPosition);
    EXPECT_EQ(geom[1].elementType(), MGeometryData::kNormal);
    unsigned int nVerts = geom[0].elementCount();
    for (unsigned int i = 0; i < nIdx; ++i) ASSERT_LT(idx[i], nVerts);

    MColor bg;
    MHWShaderSwatchGenerator::getSwatchBackgroundColor(bg);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(40.0, 1.0, 1.0, 10000.0);
    gluLookAt(0, 0, 4, 0, 0, 0, 0, 1, 0);
    glClearColor(bg.r, bg.g, bg.b, bg.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1.0f, 0.5f, 0.0f);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, geom[0].data());
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, geom[1].data());
    glDrawElements(GL_TRIANGLES, (GLsizei)nIdx, GL_UNSIGNED_INT, idx);
    glPopClientAttrib();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    MImage img;
    ASSERT_TRUE(r->readSwatchContextPixels(be, img));
    unsigned int iw = 0, ih = 0;
    img.getSize(iw, ih);
    EXPECT_EQ(iw, 64u);
    EXPECT_EQ(ih, 64u);
    const unsigned char* px = img.pixels();
    const unsigned char* centre = px + (32 * 64 + 32) * 4;
    EXPECT_EQ(centre[0], 255);
    EXPECT_NEAR(centre[1], 127.5, 1.0);
    EXPECT_EQ(centre[2], 0);
    EXPECT_EQ(px[0], (unsigned char)(bg.r * 255 + 0.5f));
    EXPECT_TRUE(r->dereferenceGeometry(geom, nData));
    // Handing the same geometry back twice is refused, not a double free.
    EXPECT_FALSE(r->dereferenceGeometry(geom, nData));

    // Other sizes, and the views keep their own context and pixels.
    unsigned int big = 230;
    ASSERT_TRUE(r->makeSwatchContextCurrent(be, big, big));
    ASSERT_TRUE(r->readSwatchContextPixels(be, img));
    img.getSize(iw, ih);
    EXPECT_EQ(iw, 230u);
    unsigned int zero = 0;
    EXPECT_FALSE(r->makeSwatchContextCurrent(be, zero, h));
    EXPECT_FALSE(r->makeSwatchContextCurrent("Direct3D", w, h));
    M3dView view = M3dView::active3dView();
    EXPECT_TRUE(view.refresh());
}

// GL work between draws belongs to the views: once a swatch's pixels are read, the views'
// context is current again, drawing into the active view.
TEST_F(SwatchTest, ReadingTheSwatchGivesGLBackToTheViews) {
    MHardwareRenderer* r = MHardwareRenderer::theRenderer();
    ASSERT_NE(r, nullptr);
    M3dView view = M3dView::active3dView();
    ASSERT_TRUE(view.beginGL());
    view.endGL();
    ASSERT_EQ(reze::GLContext::current(), reze::GLContext::views());
    reze::GLSurface* surface = reze::GLContext::current()->surface();
    const MString be = r->backEndString();
    unsigned int w = 64, h = 64;
    ASSERT_TRUE(r->makeSwatchContextCurrent(be, w, h));
    EXPECT_EQ(reze::GLContext::current(), reze::GLContext::swatch());
    MImage img;
    ASSERT_TRUE(r->readSwatchContextPixels(be, img));
    EXPECT_EQ(reze::GLContext::current(), reze::GLContext::views());
    EXPECT_EQ(reze::GLContext::current()->surface(), surface);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], view.portWidth());
}

}  // namespace
