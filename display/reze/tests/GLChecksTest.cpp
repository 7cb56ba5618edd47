// The capability report and the extension and framebuffer checks on the offscreen context, the
// same without a context, and the screen cache's copies of a view's buffers.
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display/reze/DisplayState.h"
#include "reze/gl/GLFunctions.h"
#include "display/reze/MKScreenCache.h"
#include "maps/reze/tests/HostFixture.h"
#include "plugin/MorvekStartup.h"

using reze::testing::Line;
using namespace morvek_test;

namespace {

class GLReport : public HostTest {
protected:
    GLReport() : HostTest("glreport") {}
    void SetUp() override { ASSERT_TRUE(BeginGL()); }
    void TearDown() override
    {
        GLFn().glCheckFramebufferStatusEXT = nullptr;
        ResetGLFlagsForTest();
        InitGLFunctionPointers();
        ResetGLFlagsForTest();
    }
    std::vector<std::string> Lines(Line::Kind kind) const { return session->lines(kind); }
    bool HasLine(Line::Kind kind, const std::string& text) const
    {
        const std::vector<std::string> all = Lines(kind);
        return std::find(all.begin(), all.end(), text) != all.end();
    }
};

TEST_F(GLReport, TheCapabilitiesAreReportedLineByLine)
{
    session->clearJournal();
    ReportGLCapabilities();
    const std::vector<std::string> info = Lines(Line::kInfo);
    ASSERT_EQ(info.size(), 10u);
    EXPECT_EQ(info[0], std::string("GL_VERSION   ") + reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    EXPECT_EQ(info[1], std::string("GL_RENDERER  ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    EXPECT_EQ(info[4], "GL_MAX_TEXTURE_SIZE\t\t\t" + std::to_string(size));
    EXPECT_EQ(info[3].rfind("GL_MAX_TEXTURE_IMAGE_UNITS\t", 0), 0u);
    EXPECT_EQ(info[9].rfind("GL_MAX_FRAGMENT_UNIFORM_COMPONENTS ", 0), 0u);
    EXPECT_TRUE(Lines(Line::kError).empty());

    // The offscreen renderer has every extension the display needs.
    session->clearJournal();
    EXPECT_TRUE(CheckGLExtensions());
    EXPECT_EQ(Lines(Line::kInfo).size(), 2u);
    EXPECT_TRUE(Lines(Line::kError).empty()) << session->lastError();
}

// The module reports at an interactive start and forgets the lookup when it is unloaded, so that
// a reload looks every entry point up again.
TEST(GLStartup, TheModuleReportsAtStartAndForgetsTheLookupAtUnload)
{
    EXPECT_EQ(MorvekStartup().reportGLCapabilities, &ReportGLCapabilities);
    ASSERT_EQ(MorvekStartup().clearGLInitialized, &ResetGLInitialized);
    InitGLFunctionPointers();
    ASSERT_TRUE(IsGLInitialized());
    MorvekStartup().clearGLInitialized();
    EXPECT_FALSE(IsGLInitialized());
    ResetGLFlagsForTest();
}

// A thread has no current context: both checks say so and nothing else.
TEST_F(GLReport, WithoutAContextOpenGLIsNotSupported)
{
    session->clearJournal();
    bool extensions = true, has = true;
    std::thread([&] {
        ReportGLCapabilities();
        extensions = CheckGLExtensions();
        has = HasGLExtension("GL_EXT_framebuffer_object");
    }).join();
    EXPECT_FALSE(extensions);
    EXPECT_FALSE(has);
    EXPECT_EQ(Lines(Line::kError), std::vector<std::string>(2, "OpenGL is not supported."));
    EXPECT_TRUE(Lines(Line::kInfo).empty());
}

// A driver that answers a status of its choosing.
GLenum g_status = 0;
GLenum StatusOf(GLenum) { return g_status; }

TEST_F(GLReport, FramebufferStatusTexts)
{
    struct Row {
        GLenum status;
        const char* text;
        bool complete;
    } rows[] = {
        {GL_FRAMEBUFFER_COMPLETE_EXT, "Framebuffer complete.", true},
        {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT, "Framebuffer incomplete: Attached images have different dimensions.",
         false},
        {GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT,
         "Framebuffer incomplete: Color attached images have different internal formats.", false},
        {GL_FRAMEBUFFER_UNSUPPORTED_EXT, "Unsupported by FBO implementation.", false},
        {0x8CD8, "Unknow FBO error.", false},
        {0, "Unknow FBO error.", false},
    };
    ASSERT_TRUE(InitGLFunctionPointers());
    GLFn().glCheckFramebufferStatusEXT = StatusOf;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        g_status = row.status;
        session->clearJournal();
        EXPECT_EQ(CheckFBOStatus(), row.complete);
        EXPECT_TRUE(HasLine(row.complete ? Line::kInfo : Line::kError, row.text));
        EXPECT_EQ(Lines(Line::kError).size() + Lines(Line::kInfo).size(), 1u);
    }
}

// A real framebuffer with a texture and a renderbuffer: the attachments as the report lists them.
TEST_F(GLReport, TheAttachmentsOfTheBoundFramebufferAreListed)
{
    ASSERT_TRUE(InitGLFunctionPointers());
    MorvekGL& gl = GLFn();
    GLuint fbo = 0, texture = 0, depth = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl.glGenRenderbuffersEXT(1, &depth);
    gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depth);
    gl.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, 32, 16);
    gl.glGenFramebuffersEXT(1, &fbo);
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
    gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depth);
    session->clearJournal();
    EXPECT_TRUE(CheckFBOStatus());
    ReportFBOAttachments();
    EXPECT_TRUE(HasLine(Line::kInfo, "FBO Status"));
    EXPECT_TRUE(HasLine(Line::kInfo, "Color Attachment 0"));
    EXPECT_TRUE(HasLine(Line::kInfo, "GL_TEXTURE, 32x16, GL_RGBA8"));
    EXPECT_TRUE(HasLine(Line::kInfo, "Depth Attachment:"));
    EXPECT_TRUE(HasLine(Line::kInfo, "GL_RENDERBUFFER_EXT,  32x16, Unknown Format"));
    EXPECT_FALSE(HasLine(Line::kInfo, "Stencil Attachment: "));
    EXPECT_EQ(GetTextureParameters(fbo + texture + depth + 100), "Not texture object");
    EXPECT_EQ(GetRenderbufferParameters(fbo + texture + depth + 100), "Not Renderbuffer object");
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    gl.glDeleteFramebuffersEXT(1, &fbo);
    gl.glDeleteRenderbuffersEXT(1, &depth);
    glDeleteTextures(1, &texture);
}

// ------------------------------------------------------------------------ screen cache

class ScreenCache : public HostTest {
protected:
    ScreenCache() : HostTest("screencache") {}
    void SetUp() override
    {
        ASSERT_TRUE(BeginGL());
        InitGLFunctionPointers();
        MorvekDisplay::SetScreenCacheOn(true);
        w = view.portWidth();
        h = view.portHeight();
        ASSERT_GT(w, 16);
        ASSERT_GT(h, 16);
    }
    void TearDown() override
    {
        MorvekDisplay::SetScreenCacheOn(false);
        ResetGLFlagsForTest();
    }
    void Fill(float r, float g, float b, double depth)
    {
        glClearColor(r, g, b, 1.0f);
        glClearDepth(depth);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Red byte and depth at a pixel.
    void At(int x, int y, unsigned char& red, float& depth)
    {
        unsigned char rgba[4];
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        red = rgba[0];
    }
    int w = 0, h = 0;
};

TEST_F(ScreenCache, TheSavedPictureAndDepthComeBack)
{
    MKScreenCache cache(view);
    EXPECT_TRUE(cache.IsForView(view));
    EXPECT_FALSE(cache.HasScreen());
    Fill(1, 0, 0, 0.25);
    cache.GrabScreen(view);
    EXPECT_TRUE(cache.HasScreen());
    Fill(0, 0, 1, 1.0);
    cache.RestoreScreen(view);
    unsigned char red;
    float depth;
    At(w / 2, h / 2, red, depth);
    EXPECT_EQ(red, 255);
    EXPECT_NEAR(depth, 0.25f, 1e-3f);
    EXPECT_TRUE(session->lines(Line::kError).empty()) << session->lastError();

    // A region: only the rectangle is put back, and the whole screen is grabbed again after it.
    Fill(0, 1, 0, 0.5);
    cache.GrabRegion(view, 4, 4, 12, 12);
    EXPECT_TRUE(cache.SetRegion(4, 4, 12, 12));
    Fill(0, 0, 0, 1.0);
    cache.RestoreRegion(view, 4, 4, 12, 12);
    unsigned char rgba[4];
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[1], 255);
    glReadPixels(20, 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[1], 0);
    Fill(0, 0, 1, 1.0);
    cache.RestoreScreen(view);
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[1], 255);
}

// The saved region put into the saved picture and drawn in one go: the port shows what the two
// restores show, the saved picture what a grab of the port would hold, and a picture of another
// size is refused as each of the two refuses it.
TEST_F(ScreenCache, ScreenAndRegionRestoredInOneDraw)
{
    MKScreenCache cache(view);
    Fill(1, 0, 0, 0.25);
    cache.GrabScreen(view);
    Fill(0, 1, 0, 0.5);
    cache.GrabRegion(view, 4, 4, 12, 12);
    Fill(0, 0, 1, 1.0);
    cache.RestoreScreenAndRegion(view, 4, 4, 12, 12);
    const struct {
        int x, y;
        unsigned char red, green;
        float depth;
    } expected[] = {{8, 8, 0, 255, 0.5f}, {4, 11, 0, 255, 0.5f}, {12, 8, 255, 0, 0.25f}, {20, 20, 255, 0, 0.25f}};
    auto expectPort = [&](const char* when) {
        for (const auto& e : expected) {
            unsigned char rgba[4];
            float depth = 0.0f;
            glReadPixels(e.x, e.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            glReadPixels(e.x, e.y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
            EXPECT_EQ(rgba[0], e.red) << when << " " << e.x << "," << e.y;
            EXPECT_EQ(rgba[1], e.green) << when << " " << e.x << "," << e.y;
            EXPECT_NEAR(depth, e.depth, 1e-3f) << when << " " << e.x << "," << e.y;
        }
    };
    expectPort("restored");
    Fill(0, 0, 1, 1.0);
    cache.RestoreScreen(view);
    expectPort("the saved picture");
    EXPECT_TRUE(session->lines(Line::kError).empty()) << session->lastError();

    MKScreenCache empty(view);
    session->clearJournal();
    empty.RestoreScreenAndRegion(view, 0, 0, 4, 4);
    EXPECT_EQ(session->lines(Line::kError),
              std::vector<std::string>(2, "MKScreenCache: can not write buffers - size mismatch."));
}

TEST_F(ScreenCache, RegionsAndSizesThatDoNotFit)
{
    MKScreenCache cache(view);
    // Nothing grabbed yet: no region can be set, but it is stored.
    EXPECT_FALSE(cache.SetRegion(0, 0, 5, 5));
    cache.GrabScreen(view);
    cache.GrabRegion(view, 0, 0, 5, 5);
    EXPECT_TRUE(cache.SetRegion(0, 0, 5, 5));
    EXPECT_FALSE(cache.SetRegion(3, 1, 3, 9));
    const int* r = cache.GetRegion();
    EXPECT_EQ((std::vector<int>{r[0], r[1], r[2], r[3]}), (std::vector<int>{3, 1, 0, 8}));
    EXPECT_FALSE(cache.SetRegion(3, 9, 5, 2));
    // A rectangle past the port is cut to it.
    cache.GrabRegion(view, w - 4, h - 4, w + 50, h + 50);

    // A picture of another size is not drawn.
    MKScreenCache empty(view);
    session->clearJournal();
    empty.RestoreScreen(view);
    empty.RestoreRegion(view, 0, 0, 4, 4);
    EXPECT_EQ(session->lines(Line::kError),
              std::vector<std::string>(2, "MKScreenCache: can not write buffers - size mismatch."));

    // With the switch off nothing is read or drawn.
    MorvekDisplay::SetScreenCacheOn(false);
    MKScreenCache off(view);
    off.GrabScreen(view);
    EXPECT_FALSE(off.HasScreen());
    session->clearJournal();
    off.RestoreScreen(view);
    EXPECT_TRUE(session->lines(Line::kError).empty());
}

}  // namespace
