// The GL entry points and checks, the shared GLSL programs on the offscreen
// context, their failure reports and fall-backs, and the shared resources'
// build flag.
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "reze/gl/GLFunctions.h"
#include "reze/gl/GLSLSourceText.h"
#include "display/reze/GLSLResources.h"
#include "reze/gl/glslGenericProgram.h"
#include "display/reze/glslSSAOTarget.h"
#include "display/reze/glslSSAOdepthShader.h"
#include "display/reze/glslSSAOshader.h"
#include "display/reze/glslShadowMap.h"
#include "display/reze/glslShadowedProgram.h"
#include "display/reze/tests/ProgramProbe.h"
#include "maps/reze/tests/HostFixture.h"

using reze::testing::Line;
using namespace morvek_test;

namespace {

// Looks for whole names between spaces. A plain substring search would wrongly accept the first
// row, where the wanted name is only the start of a longer one. A match may stand first or last in
// the list, and a null list counts as holding nothing.
TEST(GLChecks, ExtensionTokensMatchExactly)
{
    struct Row {
        const char* extensions;
        const char* name;
        bool found;
    } rows[] = {
        {"GL_ARB_vertex_shader_extra GL_X", "GL_ARB_vertex_shader", false},
        {"GL_A GL_ARB_vertex_shader", "GL_ARB_vertex_shader", true},
        {"GL_ARB_vertex_shader GL_A", "GL_ARB_vertex_shader", true},
        {"GL_A GL_ARB_vertex_shade", "GL_ARB_vertex_shader", false},
        {"", "GL_A", false},
        {nullptr, "GL_A", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HasExtensionToken(row.extensions, row.name), row.found) << (row.extensions ? row.extensions : "null");
    EXPECT_STREQ(InternalFormatName(GL_RED), "Unknown Format");
    EXPECT_STREQ(InternalFormatName(GL_R3_G3_B2), "GL_R3_G3_B2");
    EXPECT_STREQ(InternalFormatName(0x804E), "Unknown Format");
    EXPECT_STREQ(InternalFormatName(GL_RGBA8), "GL_RGBA8");
}

// A driver that lacks one named entry point.
const char* g_missing = nullptr;
// Stands in for the driver's lookup. Each name but g_missing gets the address of a dummy variable,
// which is enough to count as found but must not be called. g_missing has to be set first, because
// strcmp can not take a null pointer.
void* LookupWithout(const char* name)
{
    static int dummy;
    return std::strcmp(name, g_missing) == 0 ? nullptr : &dummy;
}

// Each test starts with a context but without shared programs, so it can watch the lookup and the
// build itself. TearDown undoes any replaced lookup and releases the resources, so one test's fake
// driver does not reach the next.
class GLTest : public HostTest {
protected:
    GLTest() : HostTest("glsl") {}
    void SetUp() override { ASSERT_TRUE(BeginGL()); }
    void TearDown() override
    {
        SetGLProcLookup(nullptr);
        ReleaseGLSL();
        // With the flags cleared, the next call looks up the entry points again instead of keeping
        // a table filled by a fake lookup. The second reset below makes the following test begin
        // as if no lookup had been done, though the table already holds the real entries.
        ResetGLFlagsForTest();
        InitGLFunctionPointers();  // the real table again for whoever follows
        ResetGLFlagsForTest();
    }
    std::vector<std::string> Infos() const { return session->lines(Line::kInfo); }
};

// Drops one entry point at a time. A missing entry that is not checked, such as glBufferDataARB,
// leaves AllGLFunctionsFound true and is not reported; a checked one makes it false and is named
// in the journal.
TEST_F(GLTest, MissingEntryPointsAreReportedAndOnlyCheckedOnesCount)
{
    struct Row {
        const char* missing;
        bool reported;
    } rows[] = {{"glBufferDataARB", false}, {"glBindBufferARB", true}, {"glWindowPos2i", true},
                {"glFramebufferTexture2DEXT", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.missing);
        // Without this the lookup of the row before would still count as done, and the new fake
        // would not be asked.
        ResetGLFlagsForTest();
        g_missing = row.missing;
        SetGLProcLookup(LookupWithout);
        session->clearJournal();
        ::testing::internal::CaptureStdout();
        // The result says that the lookup has run, not that it found everything, so it is true
        // even with an entry missing. AllGLFunctionsFound answers the other question.
        EXPECT_TRUE(InitGLFunctionPointers());
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(IsGLInitialized());
        EXPECT_EQ(AllGLFunctionsFound(), !row.reported);
        EXPECT_EQ(session->saw(Line::kInfo, std::string(row.missing) + " not found (error"), row.reported);
        // Of these four rows, only glFramebufferTexture2DEXT has its message on standard output as
        // well as in the journal.
        EXPECT_EQ(out.find(std::string(row.missing) + " not found (error") != std::string::npos,
                  std::strcmp(row.missing, "glFramebufferTexture2DEXT") == 0);
    }
}

TEST_F(GLTest, WithoutAnEntryPointNothingIsEverBuilt)
{
    ResetGLFlagsForTest();
    g_missing = "glCreateShader";
    SetGLProcLookup(LookupWithout);
    EXPECT_FALSE(InitGLSL(false));
    // Forcing a build does not get past a missing entry point either.
    EXPECT_FALSE(InitGLSL(true));
    EXPECT_FALSE(IsGLSLBuilt());
    EXPECT_FALSE(ShadowMap().IsReady());
    ReleaseGLSL();
    EXPECT_FALSE(IsGLSLBuilt());
    // The next attempt in a working process tries again.
    SetGLProcLookup(nullptr);
    // The failed lookup is remembered, so restoring the real one is not enough: the flags must be
    // cleared before it is used.
    ResetGLFlagsForTest();
    EXPECT_TRUE(InitGLSL(false));
}

// A start of sculpting with no GL context current (a thread has none) looks nothing up, builds
// nothing and says nothing: GL is not reported missing, no shader fails to compile, and the
// resources are not counted as built; the next start with a context builds them.
TEST_F(GLTest, WithoutAContextNothingIsBuiltUntilOneIsCurrent)
{
    // Clears what earlier lookups left, so that IsGLInitialized below speaks only for the call
    // made in the thread.
    ResetGLFlagsForTest();
    session->clearJournal();
    bool built = true;
    // A GL context is current per thread, so the new thread has none although this one does. The
    // join comes before built is read.
    std::thread([&] { built = InitGLSL(false); }).join();
    EXPECT_FALSE(built);
    EXPECT_FALSE(IsGLInitialized());
    EXPECT_FALSE(IsGLSLBuilt());
    EXPECT_FALSE(ShadowedProgram().IsBuilt());
    EXPECT_TRUE(session->lines(Line::kError).empty()) << session->lastError();
    EXPECT_TRUE(Infos().empty());

    EXPECT_TRUE(InitGLSL(false));
    EXPECT_TRUE(ShadowedProgram().IsBuilt());
    EXPECT_TRUE(ShadowMap().IsReady());
    EXPECT_TRUE(session->lines(Line::kError).empty()) << session->lastError();
}

// The value InitGLSL returns tells whether this call built the resources, not whether they are
// ready. An unforced second call therefore returns false and leaves the program name as it was,
// while a forced call or one after ReleaseGLSL returns true.
TEST_F(GLTest, SharedResourcesAreBuiltOnceAndAgainWhenForced)
{
    ResetGLFlagsForTest();
    session->clearJournal();
    ASSERT_TRUE(InitGLSL(false));
    EXPECT_TRUE(session->saw(Line::kInfo, "GL_VERSION   "));
    EXPECT_TRUE(session->saw(Line::kInfo, "InitGLFunctionPointers"));
    EXPECT_TRUE(AllGLFunctionsFound());
    EXPECT_TRUE(IsGLSLBuilt());
    EXPECT_TRUE(ShadowMap().IsReady());
    EXPECT_TRUE(SSAODepthTarget().IsReady());
    EXPECT_TRUE(SSAOTarget().IsReady());
    EXPECT_TRUE(ShadowedProgram().IsBuilt());
    EXPECT_TRUE(SSAODepthShader().IsBuilt());
    EXPECT_FALSE(SSAOShader().IsBuilt());  // the occlusion pass builds it
    EXPECT_TRUE(session->lines(Line::kError).empty()) << session->lastError();

    const GLuint program = ShadowedProgram().GetProgram();
    EXPECT_FALSE(InitGLSL(false));
    EXPECT_EQ(ShadowedProgram().GetProgram(), program);
    ASSERT_TRUE(InitGLSL(true));
    EXPECT_TRUE(ShadowedProgram().IsBuilt());
    // Name 0 is never a renderbuffer, so the answer is known in advance and the call shows that
    // the table entry can really be called.
    EXPECT_FALSE(GLFn().glIsRenderbufferEXT(0));

    ReleaseGLSL();
    EXPECT_FALSE(IsGLSLBuilt());
    EXPECT_FALSE(ShadowedProgram().IsBuilt());
    EXPECT_FALSE(ShadowMap().IsReady());
    EXPECT_TRUE(InitGLSL(false));
}

TEST_F(GLTest, EveryProgramBindsWithAllItsUniforms)
{
    ASSERT_TRUE(InitGLSL(false));
    // InitGLSL leaves the shared occlusion program unbuilt, so this test builds one of its own.
    glslSSAOshader ssao;
    ASSERT_TRUE(ssao.Build());
    struct Row {
        const char* name;
        glslGenericProgram* program;
    } rows[] = {{"shadowed", &ShadowedProgram()}, {"occlusion depth", &SSAODepthShader()}, {"occlusion", &ssao}};
    // Both stencil switches are on so that Bind looks up their uniforms too. They are switched off
    // at the end because the program is shared.
    ShadowedProgram().SetUseStencil(true);
    ShadowedProgram().SetUseStencilTex(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        session->clearJournal();
        ASSERT_TRUE(row.program->IsBuilt());
        EXPECT_TRUE(row.program->IsValid());
        const GLuint before = row.program->GetProgram();
        EXPECT_TRUE(row.program->Bind());
        EXPECT_EQ(row.program->GetProgram(), before);  // nothing missing: no rebuild
        EXPECT_TRUE(row.program->Unbind());
        EXPECT_TRUE(session->lines(Line::kError).empty()) << session->lastError();
    }
    EXPECT_NE(ShadowedProgram().GetStencilAttributeLocation(), -1);
    ShadowedProgram().SetUseStencil(false);
    ShadowedProgram().SetUseStencilTex(false);
}

// With every effect off, selection on and mode 0 each fragment is the flat
// clay colour C (1 - A) + A: C = (0.68, 0.65, 0.64), A = (0.24, 0.24, 0.27)
// give (0.7568, 0.734, 0.7372), bytes (193, 187, 188) when truncated, 188
// within rounding for the last.
TEST_F(GLTest, TheShadedProgramDrawsTheFlatClayColour)
{
    ASSERT_TRUE(InitGLSL(false));
    glslShadowedProgram& p = ShadowedProgram();
    p.SetUseShadow(false);
    p.SetUseDiffuse(false);
    p.SetUseSpecular(false);
    // The colours expected below are those of full opacity, so this also checks that opacity does
    // not scale red, green or blue. Alpha itself is not compared.
    p.SetOpac(0.5f);
    Canvas canvas;
    canvas.Begin();
    const float facing[3] = {0, 0, 1}, white[4] = {1, 1, 1, 1};
    ASSERT_TRUE(p.Bind());
    FlatQuad(0.0f, facing, white);
    p.Unbind();
    float rgba[4];
    canvas.Read(rgba);
    canvas.End();
    const float px[3] = {rgba[0] * 255, rgba[1] * 255, rgba[2] * 255};
    // For red the sum is 0.68 * 0.76 + 0.24 = 0.7568, or about 193.0 as a byte. One byte either
    // way is allowed for the driver's rounding.
    EXPECT_NEAR(px[0], 0.7568 * 255, 1.0);
    EXPECT_NEAR(px[1], 0.734 * 255, 1.0);
    EXPECT_NEAR(px[2], 0.7372 * 255, 1.0);
    p.SetUseShadow(true);
    p.SetUseDiffuse(true);
    p.SetUseSpecular(true);
    p.SetOpac(1.0f);
}

// A program whose texts a test chooses.
class TextProgram : public glslGenericProgram {
public:
    // Keeps the two pointers and copies no text, so the strings must live until the last Build.
    // The tests pass literals and constant arrays, which do.
    TextProgram(const char* vertex, const char* fragment) : m_vertex(vertex), m_fragment(fragment) {}
    void SetVertexShaderSource(GLuint shader) override { SetSource(shader, m_vertex); }
    void SetFragmentShaderSource(GLuint shader) override { SetSource(shader, m_fragment); }
    // Reports that no uniform is missing, so Bind has no reason on that account to build the
    // program again.
    bool SetUniforms() override { return true; }
    GLuint VertexShader() const { return m_vertexShader; }
    GLuint FragmentShader() const { return m_fragmentShader; }

private:
    const char* m_vertex;
    const char* m_fragment;
};

const char kPlainVertex[] = "void main() { gl_Position = ftransform(); }\n";
const char kPlainFragment[] = "void main() { gl_FragColor = vec4(1.0); }\n";

// Takes a vertex shader, a fragment shader and a link through failure in turn. The driver's log
// appears only the first time, while the short error line comes with each failed build.
TEST_F(GLTest, CompileAndLinkFailuresPrintTheDriversLogOnce)
{
    ASSERT_TRUE(InitGLSL(false));
    // The undeclared name should turn up in the driver's log, which lets the test recognise the
    // log without relying on one driver's wording.
    TextProgram broken("void main() { gl_Position = undefinedThing; }\n", kPlainFragment);
    session->clearJournal();
    EXPECT_FALSE(broken.Build());
    const std::vector<std::string> infos = Infos();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0], "Morvek GLSL: Compile status: 0\n\n");
    EXPECT_EQ(infos[1].rfind("Info Log:\n\n", 0), 0u);
    EXPECT_NE(infos[1].find("undefinedThing"), std::string::npos);
    EXPECT_EQ(session->lines(Line::kError), std::vector<std::string>{"Morvek GLSL: can not compile vertex shader\n"});
    EXPECT_FALSE(broken.IsBuilt());
    EXPECT_FALSE(broken.Bind());  // never built

    // Release does not make the program forget that its log was printed, so the second failure
    // gives only the error line.
    broken.Release();
    session->clearJournal();
    EXPECT_FALSE(broken.Build());
    EXPECT_FALSE(session->saw(Line::kInfo, "Compile status"));  // the log is printed once
    EXPECT_TRUE(SawError("Morvek GLSL: can not compile vertex shader\n"));

    // An integer can not be assigned to a vec4, so the vertex shader compiles and the build stops
    // at the fragment shader, leaving two shader objects behind.
    TextProgram badFragment(kPlainVertex, "void main() { gl_FragColor = 1; }\n");
    session->clearJournal();
    EXPECT_FALSE(badFragment.Build());
    EXPECT_EQ(session->lines(Line::kError), std::vector<std::string>{"Morvek GLSL: can not compile fragment shader\n"});
    // Release deletes the shaders a failed build left, so a rebuild leaks none.
    static auto isShader = GLEntry<PFNGLISSHADERPROC>("glIsShader");
    // The names are copied before Release so that they can still be asked about afterwards.
    // Checking first that both exist gives the later checks their meaning, since a name that never
    // was a shader would pass them too.
    const GLuint vertex = badFragment.VertexShader(), fragment = badFragment.FragmentShader();
    ASSERT_TRUE(isShader(vertex) && isShader(fragment));
    badFragment.Release();
    EXPECT_FALSE(isShader(vertex));
    EXPECT_FALSE(isShader(fragment));

    // Reads a varying that no vertex shader writes: compiles, fails to link,
    // and every Bind finds it invalid and builds it again.
    TextProgram unlinked(kPlainVertex, "varying vec3 nowhere; void main() { gl_FragColor = vec4(nowhere, 1.0); }\n");
    session->clearJournal();
    // Drivers differ on whether an unwritten varying is a link error, so where the link succeeds
    // the rest of the test does not apply.
    if (unlinked.Build()) GTEST_SKIP() << "this driver links unwritten varyings";
    EXPECT_TRUE(session->saw(Line::kInfo, "Morvek GLSL: Link status: 0\n\n"));
    EXPECT_TRUE(SawError("Morvek GLSL: can not link program\n"));
    session->clearJournal();
    // Bind returns true here although the rebuild fails to link, unlike the program above that
    // never got past compiling. The two errors come in the order of the work: the program is found
    // invalid, then the new link fails.
    EXPECT_TRUE(unlinked.Bind());
    EXPECT_EQ(session->lines(Line::kError),
              (std::vector<std::string>{"Morvek GLSL: program is not valid", "Morvek GLSL: can not link program\n"}));
    EXPECT_FALSE(session->saw(Line::kInfo, "Link status"));
    unlinked.Unbind();
}

// A program starts with one light, so index 1 is refused until a light is added. Five additions
// bring the count to six and the next is refused. Directions are stored at unit length: (0, 0, 2)
// becomes (0, 0, 1) and (3, 0, 0) becomes (1, 0, 0).
TEST_F(GLTest, LightsAreNormalisedAndLimitedToSix)
{
    TextProgram p(kPlainVertex, kPlainFragment);
    EXPECT_FALSE(p.SetLightDir(1, 0, 0, 1));
    EXPECT_TRUE(p.SetLightDir(0, 0, 0, 2));
    EXPECT_DOUBLE_EQ(p.GetLightDir(0).z, 1.0);
    for (int i = 1; i < 6; ++i) EXPECT_TRUE(p.AddLight());
    EXPECT_FALSE(p.AddLight());
    EXPECT_TRUE(p.SetLightDir(5, 3, 0, 0));
    EXPECT_DOUBLE_EQ(p.GetLightDir(5).x, 1.0);
}

TEST_F(GLTest, TargetsReportCompleteFramebuffersAndRestoreTheView)
{
    ASSERT_TRUE(InitGLSL(false));
    // The checks look at whichever framebuffer is bound, so the target's own is bound by hand, and
    // unbound again before Begin and End are tried.
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, SSAOTarget().GetFramebuffer());
    session->clearJournal();
    EXPECT_TRUE(CheckFBOStatus());
    ReportFBOAttachments();
    EXPECT_TRUE(session->saw(Line::kInfo, "GL_TEXTURE, 512x512, GL_RGBA"));
    EXPECT_TRUE(session->saw(Line::kInfo, "GL_RENDERBUFFER_EXT,  512x512"));
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);

    GLint before[4], after[4];
    // The viewport is read before, inside and after the pass: the target sets its own width of
    // 512, and End must bring back all four numbers, origin included.
    glGetIntegerv(GL_VIEWPORT, before);
    ASSERT_TRUE(SSAOTarget().Begin());
    GLint inside[4];
    glGetIntegerv(GL_VIEWPORT, inside);
    EXPECT_EQ(inside[2], 512);
    ASSERT_TRUE(SSAOTarget().End());
    glGetIntegerv(GL_VIEWPORT, after);
    EXPECT_EQ(std::vector<GLint>(before, before + 4), std::vector<GLint>(after, after + 4));
    EXPECT_TRUE(ShadowMap().BindTexture(0));
    // Matrix calls that follow go to the modelview stack, whatever mode BindTexture left selected.
    glMatrixMode(GL_MODELVIEW);
    // This target and the map below are constructed but never set up on the GL side, so they have
    // no texture to bind and BindTexture must return false.
    glslSSAOTarget never(8, 8);
    EXPECT_FALSE(never.BindTexture(1));
    glslShadowMap noMap(8, 8);
    EXPECT_FALSE(noMap.BindTexture(0));
}

}  // namespace
