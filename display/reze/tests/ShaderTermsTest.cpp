// The colour each shader writes for a flat quad under chosen settings: the
// clay colour and its ambient term, the modes, vertex colours, diffuse
// floor, capped highlight, stencil tints, unselected look, occlusion and
// shadow factors, the textured blend, the locators' quad, the edge and
// occlusion masks, and the two occlusion passes. Expected values are worked
// out by hand from the shading rules and written as numbers.
#include <functional>
#include <string>
#include <utility>
#include <memory>
#include <vector>

#include "display/reze/GLSLResources.h"
#include "display/reze/glslNormalDotShader.h"
#include "display/reze/glslNormalDotShaderInv.h"
#include "display/reze/glslSSAOdepthShader.h"
#include "display/reze/glslSSAOshader.h"
#include "display/reze/glslSaaoMaskShader.h"
#include "display/reze/glslShadowedProgram.h"
#include "display/reze/glslStencilTexProgram.h"
#include "display/reze/tests/ProgramProbe.h"
#include "maps/reze/tests/HostFixture.h"
#include "reze/gl/glslShadowedTexProgram.h"

using namespace morvek_test;

namespace {

const float kTolerance = 1.5f / 255.0f;  // one 8-bit step and rounding
const float kFacing[3] = {0, 0, 1};
const float kWhite[4] = {1, 1, 1, 1};
// The flat clay colour C (1 - A) + A with C = (0.68, 0.65, 0.64) and
// A = (0.24, 0.24, 0.27).
const float kFlat[3] = {0.7568f, 0.734f, 0.7372f};

class ShaderTermsTest : public HostTest {
protected:
    ShaderTermsTest() : HostTest("shaders") {}
    void SetUp() override
    {
        ASSERT_TRUE(BeginGL());
        ASSERT_TRUE(InitGLSL(false));
        canvas.reset(new Canvas);
        canvas->Begin();
    }
    void TearDown() override
    {
        canvas->End();
        for (GLuint t : textures) glDeleteTextures(1, &t);
        for (int unit = 3; unit >= 0; --unit) {
            GLFn().glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, 0);
            glMatrixMode(GL_TEXTURE);
            glLoadIdentity();
        }
        glMatrixMode(GL_MODELVIEW);
        canvas.reset();
        ReleaseGLSL();
    }
    void Solid(int unit, unsigned char r, unsigned char g, unsigned char b, unsigned char a)
    {
        const unsigned char rgba[4] = {r, g, b, a};
        textures.push_back(SolidTexture(unit, rgba));
    }
    // Draws the quad through the program and checks the middle pixel.
    void Expect(glslGenericProgram& p, const float want[4], float z = -0.5f, const float* normal = kFacing,
                const float* color = kWhite, float stencil = 0, GLint stencilAt = -1)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(p.Bind());
        FlatQuad(z, normal, color, stencilAt, stencil);
        p.Unbind();
        float px[4];
        canvas->Read(px);
        for (int k = 0; k < 4; ++k)
            if (want[k] >= 0) {
                EXPECT_NEAR(px[k], want[k], kTolerance) << "channel " << k;
            }
    }
    std::unique_ptr<Canvas> canvas;
    std::vector<GLuint> textures;
};

// The shadow map's texture matrix: every eye point to the map's middle at
// the given depth.
void ShadowLookupAt(float depth)
{
    const GLfloat m[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, depth, 1};
    GLFn().glActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(m);
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(ShaderTermsTest, TheShadedProgramsTermsGiveTheirColours)
{
    Solid(0, 128, 0, 0, 255);  // shadow map: stored depth 128/255
    Solid(1, 0, 0, 0, 255);    // occlusion: fully occluded
    Solid(2, 0, 0, 0, 255);    // brush pattern: black
    const float mapDepth = 128.0f / 255.0f;
    glslShadowedProgram p;
    ASSERT_TRUE(p.Build());
    const float perpendicular[3] = {1, 0, 0};
    struct Row {
        const char* name;
        std::function<void()> set;
        float want[4];
        const float* color;
        float stencil;
    } rows[] = {
        {"flat clay", [] {}, {kFlat[0], kFlat[1], kFlat[2], 0.8f}, kWhite, 0},
        // C and A times 0.85 (0.95); the alpha halves outside mode 0.
        {"mode 1", [&] { p.SetMode(1); }, {0.66409f, 0.64379f, 0.64865f, 0.4f}, kWhite, 0},
        {"mode 2", [&] { p.SetMode(2); }, {0.72671f, 0.70471f, 0.70855f, 0.4f}, kWhite, 0},
        {"mode 3", [&] { p.SetMode(3); }, {kFlat[0], kFlat[1], kFlat[2], 0.4f}, kWhite, 0},
        // The vertex colour (0.2, 0.4, 0.6) replaces the clay colour.
        {"vertex colour", [&] { p.SetUseColor(true); }, {0.392f, 0.544f, 0.708f, 0.8f}, nullptr, 0},
        // Light along the normal: (1 * 0.75 + 0.25) * 1.3 capped at 1.
        {"diffuse, facing", [&] { p.SetUseDiffuse(true); }, {kFlat[0], kFlat[1], kFlat[2], 0.8f}, kWhite, 0},
        // Light across the normal: the floor 0.25 * 1.3 = 0.325 scales C (1 - A).
        {"diffuse, across",
         [&] {
             p.SetUseDiffuse(true);
             p.SetLightDir(0, perpendicular[0], perpendicular[1], perpendicular[2]);
         },
         {0.40796f, 0.40055f, 0.42184f, 0.8f}, kWhite, 0},
        // Eye, light and normal in line: pow(1, 4) * 2 capped at 0.45 of (0.2, 0.2, 0.29).
        {"highlight", [&] { p.SetUseSpecular(true); }, {0.8468f, 0.824f, 0.8677f, 0.8f}, kWhite, 0},
        // Weight 1: red times 0.5, green and blue times 0.2; weight 0.5: 0.75 and 0.6.
        {"mask weight 1", [&] { p.SetUseStencil(true); }, {0.3784f, 0.1468f, 0.14744f, 0.8f}, kWhite, 1},
        {"mask weight 0.5", [&] { p.SetUseStencil(true); }, {0.5676f, 0.4404f, 0.44232f, 0.8f}, kWhite, 0.5f},
        {"inverted mask",
         [&] {
             p.SetUseStencil(true);
             p.SetInvStencil(true);
         },
         {kFlat[0], kFlat[1], kFlat[2], 0.8f}, kWhite, 1},
        {"inversion alone", [&] { p.SetInvStencil(true); }, {kFlat[0], kFlat[1], kFlat[2], 0.8f}, kWhite, 1},
        // Black pattern at opacity 0.5: red and blue times 0.6, green times 0.75.
        {"brush pattern",
         [&] {
             p.SetUseStencilTex(true);
             p.SetStencilTexOpac(0.5f);
         },
         {0.45408f, 0.5505f, 0.44232f, 0.8f}, kWhite, 0},
        // C 0.7 + 0.15, then green and blue times 0.9.
        {"unselected", [&] { p.SetUseSelected(false); }, {0.67976f, 0.59742f, 0.59944f, 0.8f}, kWhite, 0},
        // Occlusion 0: (0.25 + 0) * 1.15 = 0.2875 of the whole colour.
        {"occluded", [&] { p.SetUseSSAO(true); }, {0.21758f, 0.21102f, 0.21194f, 0.8f}, kWhite, 0},
        // The bias keeps a fragment at the stored depth lit; 0.002 behind it
        // keeps 60 % of its light.
        {"shadow, at the stored depth",
         [&] {
             p.SetUseShadow(true);
             p.SetFilterSize(1.0f);
             ShadowLookupAt(mapDepth);
         },
         {kFlat[0], kFlat[1], kFlat[2], 0.8f}, kWhite, 0},
        {"shadow, behind it",
         [&] {
             p.SetUseShadow(true);
             p.SetFilterSize(1.0f);
             ShadowLookupAt(mapDepth + 0.002f);
         },
         {0.45408f, 0.4404f, 0.44232f, 0.8f}, kWhite, 0},
    };
    const float tint[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Everything off, selected, mode 0, light along the normal.
        p.SetUseShadow(false);
        p.SetUseSSAO(false);
        p.SetUseDiffuse(false);
        p.SetUseSpecular(false);
        p.SetUseSelected(true);
        p.SetMode(0);
        p.SetUseColor(false);
        p.SetUseStencil(false);
        p.SetInvStencil(false);
        p.SetUseStencilTex(false);
        p.SetStencilTexOpac(0.2f);
        p.SetOpac(0.8f);
        p.SetFilterSize(5.0f);
        p.SetLightDir(0, 0, 0, 1);
        ShadowLookupAt(0.0f);
        row.set();
        ASSERT_TRUE(p.Bind());  // the attribute's location
        p.Unbind();
        Expect(p, row.want, -0.5f, kFacing, row.color ? row.color : tint, row.stencil,
               p.GetStencilAttributeLocation());
    }
}

TEST_F(ShaderTermsTest, TheTexturedProgramBlendsItsTextureAndVertexColours)
{
    Solid(3, 255, 0, 0, 255);  // paint texture: red
    glslShadowedTexProgram p;
    ASSERT_TRUE(p.Build());
    p.SetUseShadow(false);
    p.SetUseDiffuse(false);
    p.SetUseSpecular(false);
    p.SetOpac(0.8f);
    // Half clay, half red before the ambient term: C = (0.84, 0.325, 0.32).
    const float painted[4] = {0.8784f, 0.487f, 0.5036f, 0.8f};
    Expect(p, painted);
    // The brush-pattern pair reaches no uniform.
    p.SetUseStencilTex(true);
    p.SetStencilTexOpac(1.0f);
    Expect(p, painted);
    // A vertex colour blends by its alpha: blue at 0.5 over (0.84, 0.325, 0.32).
    const float blue[4] = {0, 0, 1, 0.5f};
    p.SetUseColor(true);
    const float blended[4] = {0.5592f, 0.3635f, 0.7518f, 0.8f};
    Expect(p, blended, -0.5f, kFacing, blue);
}

TEST_F(ShaderTermsTest, TheQuadAndMaskProgramsWriteTheirGreys)
{
    // The locators' quad: the texture's red as grey, or its colours, at
    // opacity times the texture's alpha.
    Solid(0, 51, 102, 153, 128);
    glslStencilTexProgram quad;
    ASSERT_TRUE(quad.Build());
    quad.SetTexture(textures.back());
    const float grey[4] = {0.2f, 0.2f, 0.2f, 0.5f * 128 / 255};
    Expect(quad, grey);
    quad.SetColored(true);
    quad.SetOpacity(1.0f);
    const float colours[4] = {0.2f, 0.4f, 0.6f, 128.0f / 255};
    Expect(quad, colours);

    // The edge masks: the dot of the normal (0, 0.6, 0.8) with (0, 0, 1),
    // and one minus it, half transparent.
    const float tilted[3] = {0, 0.6f, 0.8f};
    glslNormalDotShader edge(MVector(0, 0, 1));
    glslNormalDotShaderInv edgeInv(MVector(0, 0, 1));
    ASSERT_TRUE(edge.Build());
    ASSERT_TRUE(edgeInv.Build());
    const float dot[4] = {0.8f, 0.8f, 0.8f, 0.5f}, inverse[4] = {0.2f, 0.2f, 0.2f, 0.5f};
    Expect(edge, dot, -0.5f, tilted);
    Expect(edgeInv, inverse, -0.5f, tilted);

    // The occlusion mask: the blurred occlusion times 1.15, capped at 1.
    Solid(1, 128, 0, 0, 255);
    glslSaaoMaskShader mask(1, Canvas::kSize, Canvas::kSize);
    ASSERT_TRUE(mask.Build());
    const float half[4] = {0.57725f, 0.57725f, 0.57725f, 0.5f};
    Expect(mask, half);
    Solid(1, 255, 0, 0, 255);
    const float full[4] = {1, 1, 1, 0.5f};
    Expect(mask, full);

    // The occlusion is addressed by window position over the view size: a
    // texture black on its left half, white on its right, read at pixel 8
    // of 16 gives white, and black when the view is said to be 32 wide.
    const unsigned char halves[8] = {0, 0, 0, 255, 255, 0, 0, 255};
    GLuint split = 0;
    GLFn().glActiveTexture(GL_TEXTURE1);
    glGenTextures(1, &split);
    textures.push_back(split);
    glBindTexture(GL_TEXTURE_2D, split);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, halves);
    GLFn().glActiveTexture(GL_TEXTURE0);
    Expect(mask, full);
    glslSaaoMaskShader wide(1, 2 * Canvas::kSize, Canvas::kSize);
    ASSERT_TRUE(wide.Build());
    const float none[4] = {0, 0, 0, 0.5f};
    Expect(wide, none);
}

TEST_F(ShaderTermsTest, TheDepthPassPacksLinearDepthIntoRedAndGreen)
{
    // Near 1, far 3, the quad 1.5 in front of the eye: depth 0.25, so
    // 0.25 * 255 = 63.75 gives red 63/255 and green 0.75, alpha 0.25.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, 0.1, 10);
    glMatrixMode(GL_MODELVIEW);
    glslSSAOdepthShader depth;
    ASSERT_TRUE(depth.Build());
    depth.SetNear(1);
    depth.SetFar(3);
    const float want[4] = {63.0f / 255, 0.75f, 0.0f, 0.25f};
    Expect(depth, want, -1.5f);
    // At the near plane the depth is 0, but the pixel was drawn: its alpha
    // is the smallest step above empty.
    const float nearest[4] = {0.0f, 0.0f, 0.0f, 1.0f / 255};
    Expect(depth, nearest, -1.0f);
    float px[4];
    canvas->Read(px);
    EXPECT_GT(px[3], 0.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// A 16 x 16 depth target on unit 1: every texel covered at depth 128/255,
// except the texels a case marks (empty, or in front at 50/255).
class DepthTarget {
public:
    DepthTarget()
    {
        for (size_t i = 0; i < texels.size(); i += 4) {
            texels[i] = 128;
            texels[i + 3] = 255;
        }
    }
    void Empty(int x, int y) { texels[Index(x, y) + 3] = 0; }
    void InFront(int x, int y) { texels[Index(x, y)] = 50; }
    GLuint Upload() const
    {
        GLuint t = 0;
        GLFn().glActiveTexture(GL_TEXTURE1);
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Canvas::kSize, Canvas::kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texels.data());
        GLFn().glActiveTexture(GL_TEXTURE0);
        return t;
    }

private:
    static size_t Index(int x, int y) { return (static_cast<size_t>(y) * Canvas::kSize + x) * 4; }
    std::vector<unsigned char> texels = std::vector<unsigned char>(Canvas::kSize * Canvas::kSize * 4, 0);
};

TEST_F(ShaderTermsTest, TheOcclusionPassCountsTheNeighboursBehindEachPixel)
{
    // The pixel (8, 8) reads texel (8, 8); a radius of one texel walks the
    // neighbours, the grid running from -samples/2 to samples/2 - 1.
    glslSSAOshader ssao;
    ASSERT_TRUE(ssao.Build());
    ssao.SetRad(1.0f / Canvas::kSize);
    struct Case {
        const char* name;
        int samples;
        std::function<void(DepthTarget&)> mark;
        float occlusion;
    } cases[] = {
        {"nothing under the pixel", 4, [](DepthTarget& d) { d.Empty(8, 8); }, 0.1f},
        {"neighbours all empty", 4,
         [](DepthTarget& d) {
             for (int y = 0; y < Canvas::kSize; ++y)
                 for (int x = 0; x < Canvas::kSize; ++x)
                     if (x != 8 || y != 8) d.Empty(x, y);
         },
         1.0f},
        // Samples 5: half 2, offsets -2 to 1, so the row and column at +2 are
        // never read.
        {"odd samples",
         5,
         [](DepthTarget& d) {
             for (int k = 0; k < Canvas::kSize; ++k) {
                 d.InFront(10, k);
                 d.InFront(k, 10);
             }
         },
         1.0f},
        // The column at -2 holds 4 of the 16 samples in front of the pixel.
        {"a column in front", 4,
         [](DepthTarget& d) {
             for (int k = 0; k < Canvas::kSize; ++k) d.InFront(6, k);
         },
         0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DepthTarget depth;
        c.mark(depth);
        textures.push_back(depth.Upload());
        ssao.SetSamples(c.samples);
        const float want[4] = {c.occlusion, -1, -1, -1};
        Expect(ssao, want);
    }
}

// The texts handed to the driver, in the order Build hands them over.
std::vector<std::string> g_texts;
void (*g_realSource)(GLuint, GLsizei, const GLchar* const*, const GLint*) = nullptr;
void RecordSource(GLuint shader, GLsizei count, const GLchar* const* text, const GLint* length)
{
    std::string all;
    for (GLsizei i = 0; i < count; ++i) all += length ? std::string(text[i], length[i]) : std::string(text[i]);
    g_texts.push_back(all);
    g_realSource(shader, count, text, length);
}

// The vertex and fragment text a program builds from.
std::pair<std::string, std::string> TextsOf(glslGenericProgram& p)
{
    g_texts.clear();
    g_realSource = GLFn().glShaderSource;
    GLFn().glShaderSource = RecordSource;
    const bool built = p.Build();
    GLFn().glShaderSource = g_realSource;
    EXPECT_TRUE(built);
    EXPECT_EQ(g_texts.size(), 2u);
    g_texts.resize(2);
    return {g_texts[0], g_texts[1]};
}

// True when every piece occurs in the text, each after the one before.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& pieces)
{
    size_t at = 0;
    for (const std::string& piece : pieces) {
        const size_t found = text.find(piece, at);
        if (found == std::string::npos) return ::testing::AssertionFailure() << "'" << piece << "' missing or early";
        at = found + piece.size();
    }
    return ::testing::AssertionSuccess();
}

TEST_F(ShaderTermsTest, TheTextsDeclareInTheirOrderAndHoldTheirFixedLines)
{
    glslShadowedProgram shadowed;
    const auto sh = TextsOf(shadowed);
    EXPECT_TRUE(InOrder(sh.first, {"varying vec3 normal;", "varying vec3 shuv;", "varying vec4 vert;",
                                   "varying vec3 color;", "varying float stencilv;", "attribute float stencil;",
                                   "void main()"}));
    EXPECT_TRUE(InOrder(
        sh.second,
        {"uniform int useShadow;", "uniform int useDiffuse;", "uniform int useSpecular;", "uniform int useSelected;",
         "uniform int mode;", "uniform float opac;", "uniform float filterSize;", "uniform sampler2D shadowTex;",
         "uniform int useSSAO;", "uniform float viewWidth;", "uniform float viewHeight;", "uniform sampler2D ssaoTex;",
         "uniform sampler2D stencilTex;", "uniform float stencilTexOpac;", "uniform int useStencil;",
         "uniform int invStencil;", "uniform int useStencilTex;", "uniform int useColor;", "varying vec3 color;",
         "varying vec3 normal;", "uniform vec3 lightDir;", "varying vec3 shuv;", "varying vec4 vert;",
         "varying float stencilv;", "noFilter", "filter2x2flat", "filter5x5flat", "filter8x8flat", "filter12x12flat",
         "filter18x18flat", "blur8x8flat", "void main()", "shadow=shadow*.4+.6",
         "C = D*shadow*C*ssao*(1.0-A)+A*shadow*ssao"}));

    glslShadowedTexProgram textured;
    const auto tx = TextsOf(textured);
    EXPECT_TRUE(InOrder(tx.first, {"varying vec4 color;", "gl_TexCoord[0] = gl_MultiTexCoord0;", "color = gl_Color;"}));
    EXPECT_TRUE(InOrder(tx.second, {"uniform float texopac;", "varying vec4 color;", "void main()",
                                    "C = C*(1.0-texopac) + tC*texopac", "shadow=shadow*.4+.6"}));
    for (const char* absent : {"mode", "stencilTex", "stencilTexOpac", "useStencilTex"})
        EXPECT_EQ(tx.second.find(std::string("uniform int ") + absent + ";"), std::string::npos) << absent;
    EXPECT_EQ(tx.second.find("stencilTex"), std::string::npos);

    glslNormalDotShaderInv edgeInv(MVector(0, 0, 1));
    EXPECT_TRUE(InOrder(TextsOf(edgeInv).first,
                        {"uniform vec3 dir;", "varying float dotvn;", "dotvn   = 1.0 - dot(dir,N);"}));
    glslSSAOdepthShader depth;
    EXPECT_TRUE(InOrder(TextsOf(depth).first,
                        {"depth = (-viewPos.z - near)/(far - near);", "gl_Position = ftransform();"}));
    glslSSAOshader ssao;
    EXPECT_TRUE(InOrder(TextsOf(ssao).second, {"uniform sampler2D rnm;"}));
    glslSaaoMaskShader mask(1, 8, 8);
    const auto mk = TextsOf(mask);
    EXPECT_TRUE(InOrder(mk.second, {"blur8x8flat", "void main()"}));
    EXPECT_EQ(mk.second.find("noFilter"), std::string::npos);  // the blur only
    for (const std::string& text : {sh.first, sh.second, tx.first, tx.second, mk.first, mk.second})
        EXPECT_EQ(text.find("#version"), std::string::npos);
}

}  // namespace
