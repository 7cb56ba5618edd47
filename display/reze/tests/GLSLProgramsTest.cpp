// Every shader class on the offscreen context: compile and link, their
// uniforms, the shadow filter chosen by size, and the failure paths.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "reze/gl/GLFunctions.h"
#include "reze/gl/GLSLSourceText.h"
#include "display/reze/GLSLResources.h"
#include "display/reze/glslNormalDotShader.h"
#include "display/reze/glslNormalDotShaderInv.h"
#include "display/reze/glslSSAOdepthShader.h"
#include "display/reze/glslSSAOshader.h"
#include "display/reze/glslSaaoMaskShader.h"
#include "display/reze/glslShadowedProgram.h"
#include "reze/gl/glslShadowedTexProgram.h"
#include "display/reze/glslStencilTexProgram.h"
#include "display/reze/tests/ProgramProbe.h"
#include "maps/reze/tests/HostFixture.h"

using reze::testing::Line;
using namespace morvek_test;

namespace {

// Shared fixture for tests that need the GLSL resources. InitGLSL(false) returns true only when it
// builds something, so the assertion in SetUp holds only if nothing is still built from before.
// ReleaseGLSL in TearDown is what lets the next test's SetUp pass.
class ProgramsTest : public HostTest {
protected:
    ProgramsTest() : HostTest("programs") {}
    void SetUp() override
    {
        ASSERT_TRUE(BeginGL());
        ASSERT_TRUE(InitGLSL(false));
    }
    void TearDown() override { ReleaseGLSL(); }
    // Gathers the journal for failure messages. Information lines come first and errors after
    // them, so the order in which the two kinds were written is not kept.
    std::string Log() const
    {
        std::string all;
        for (const auto& l : session->lines(Line::kInfo)) all += l + "\n";
        for (const auto& l : session->lines(Line::kError)) all += l + "\n";
        return all;
    }
};

TEST_F(ProgramsTest, EveryShaderCompilesLinksAndFindsItsUniforms)
{
    glslShadowedProgram shadowed;
    glslShadowedTexProgram textured;
    glslStencilTexProgram quad;
    glslNormalDotShader edge(MVector(0, 0, 1));
    glslNormalDotShaderInv edgeInv(MVector(0, 1, 0));
    glslSaaoMaskShader mask(1, 640, 480);
    glslSSAOdepthShader depth;
    glslSSAOshader ssao;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // The quad logs an error when bound with texture 0, which would fail the empty error journal
    // expected below, so it gets a real texture name.
    quad.SetTexture(texture);
    // Stencil uniforms are looked up only while their switches are on. With the switches off, a
    // stencil uniform missing from the shader would go unnoticed here.
    shadowed.SetUseStencil(true);
    shadowed.SetUseStencilTex(true);
    textured.SetUseStencil(true);
    struct Row {
        const char* name;
        glslGenericProgram* program;
    } rows[] = {{"shadowed", &shadowed}, {"shadowed textured", &textured}, {"stencil texture", &quad},
                {"normal dot", &edge},   {"normal dot inverse", &edgeInv}, {"occlusion mask", &mask},
                {"occlusion depth", &depth}, {"occlusion", &ssao}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        session->clearJournal();
        ASSERT_TRUE(row.program->Build()) << Log();
        EXPECT_TRUE(row.program->IsValid()) << Log();
        const GLuint built = row.program->GetProgram();
        EXPECT_TRUE(row.program->Bind());
        // Bind builds a program again when it finds it incomplete, so an unchanged program name is
        // the sign that each uniform was found the first time.
        EXPECT_EQ(row.program->GetProgram(), built) << "rebuilt: a uniform is missing\n" << Log();
        row.program->Unbind();
        EXPECT_TRUE(session->lines(Line::kError).empty()) << Log();
    }
    EXPECT_NE(textured.GetStencilAttributeLocation(), -1);
    glDeleteTextures(1, &texture);
}

TEST_F(ProgramsTest, AStencilTextureWithoutTextureSaysSoTwiceAndStillBinds)
{
    glslStencilTexProgram quad;
    ASSERT_TRUE(quad.Build()) << Log();
    // Cleared after Build, so the count of two covers the messages of Bind alone.
    session->clearJournal();
    EXPECT_TRUE(quad.Bind());
    EXPECT_EQ(CountErrors("texid is 0\n"), 2);
    EXPECT_TRUE(quad.IsBuilt());
    quad.Unbind();
}

// The names the shadowed program looks up while binding.
std::vector<std::string> g_lookedUp;
GLint (*g_realLookup)(GLuint, const GLchar*) = nullptr;
// Notes the name and passes the call on, so binding works as usual while it is watched.
// g_realLookup has to be set before this goes into the function table, or the call would go
// through a null pointer.
GLint RecordingLookup(GLuint program, const GLchar* name)
{
    g_lookedUp.push_back(name);
    return g_realLookup(program, name);
}

TEST_F(ProgramsTest, SwitchedOffStencilsLeaveTheirUniformsAlone)
{
    glslShadowedProgram& p = ShadowedProgram();
    g_realLookup = GLFn().glGetUniformLocation;
    GLFn().glGetUniformLocation = RecordingLookup;
    auto bindAndList = [&](bool stencil, bool stencilTex) {
        g_lookedUp.clear();
        p.SetUseStencil(stencil);
        // Inversion is on in both runs, so a missing lookup of invStencil can only come from the
        // stencil switch being off.
        p.SetInvStencil(true);
        p.SetUseStencilTex(stencilTex);
        EXPECT_TRUE(p.Bind());
        p.Unbind();
        auto has = [](const char* n) {
            for (const auto& s : g_lookedUp)
                if (s == n) return true;
            return false;
        };
        return std::make_pair(has("invStencil"), has("stencilTexOpac"));
    };
    EXPECT_EQ(bindAndList(false, false), std::make_pair(false, false));
    EXPECT_EQ(bindAndList(true, true), std::make_pair(true, true));
    // The function table is shared by the whole process, so the real entry goes back before other
    // code binds a program.
    GLFn().glGetUniformLocation = g_realLookup;
    p.SetUseStencil(false);
    p.SetInvStencil(false);
    p.SetUseStencilTex(false);
}

// A shadow map of 1024 x 1024 texels whose only lit texels (depth 1) are
// the column and row pair 512-513; every fragment looks up texel (512, 512)
// at depth 0.5, so each filter sees its own share of lit samples.
TEST_F(ProgramsTest, TheFilterSizeCutPointsChooseTheFilters)
{
    // The sizes stand in pairs on either side of each cut, such as 2.9 and 3.0, and a size equal
    // to the cut already takes the larger filter. The lit share is the number of lit texels the
    // filter covers over its samples: the 2x2 filter catches one of four, the 5x5 filter all four
    // of 25.
    struct Row {
        float size;
        const char* filter;
        float lit;
    } rows[] = {
        {1.9f, "noFilter", 1.0f},          {2.0f, "filter2x2flat", 0.25f},  {2.9f, "filter2x2flat", 0.25f},
        {3.0f, "filter5x5flat", 4 / 25.f}, {5.9f, "filter5x5flat", 4 / 25.f}, {6.0f, "filter8x8flat", 4 / 64.f}, {8.9f, "filter8x8flat", 4 / 64.f},
        {9.0f, "filter12x12flat", 4 / 144.f}, {12.9f, "filter12x12flat", 4 / 144.f},
        {13.0f, "filter18x18flat", 4 / 324.f}, {40.0f, "filter18x18flat", 4 / 324.f},
    };
    Canvas canvas;
    const int n = 1024;
    std::vector<unsigned char> depth(static_cast<size_t>(n) * n, 0);
    for (int y = 512; y <= 513; ++y)
        for (int x = 512; x <= 513; ++x) depth[static_cast<size_t>(y) * n + x] = 255;
    GLuint map = 0;
    glGenTextures(1, &map);
    GLFn().glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, map);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, n, n, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, depth.data());
    // Only level 0 is uploaded, so the default mipmapped minifying filter would leave the texture
    // incomplete. Linear filtering would blend lit and unlit texels and spoil the counted shares.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Texture matrix 0 sends every eye point to the middle of texel 512.
    const float c = (512.0f + 0.5f) / n;
    // OpenGL reads this by columns, so the last four numbers are the translation. All other
    // columns are zero, so a point with w = 1 lands on (c, c, 0.5, 1) wherever it lies, with c =
    // 512.5 / 1024, about 0.5005.
    const GLfloat m[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, c, c, 0.5f, 1};
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadMatrixf(m);
    canvas.Begin();
    const float facing[3] = {0, 0, 1}, white[4] = {1, 1, 1, 1};
    glslShadowedProgram& p = ShadowedProgram();
    p.SetUseDiffuse(false);
    p.SetUseSpecular(false);
    p.SetUseShadow(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        // The name check is needed beside the pixel check: the 12x12 and 18x18 results differ by
        // only about 0.0047, which is inside the pixel tolerance of about 0.0059.
        EXPECT_STREQ(glslPieces::ShadowFilterFor(row.size), row.filter);
        p.SetFilterSize(row.size);
        ASSERT_TRUE(p.Bind());
        FlatQuad(0.0f, facing, white);
        p.Unbind();
        float px[4] = {0, 0, 0, 0};
        // At size 2.0 the lit share is 0.25, so the red expected is 0.7568 * (0.6 + 0.1), about
        // 0.530.
        canvas.Read(px);
        // The flat clay red 0.7568 scaled by the shadow's 0.6 + 0.4 lit.
        EXPECT_NEAR(px[0], 0.7568f * (0.6f + 0.4f * row.lit), 1.5f / 255.0f);
    }
    canvas.End();
    // The pop has to reach the texture stack that was pushed above, so that mode is selected again
    // first.
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &map);
    // The program is the shared one, so the switches and filter size changed here are set again
    // for later users.
    p.SetUseDiffuse(true);
    p.SetUseSpecular(true);
    p.SetFilterSize(5.0f);
}

}  // namespace
