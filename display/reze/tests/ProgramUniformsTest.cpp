// What each shader class hands its GLSL program: the values of its
// settings and the sampler units, the order of its lookups, the messages of
// a missing name and how often they come, and the program state that Bind,
// Unbind and Release leave.
#include <algorithm>
#include <set>
#include <string>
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

using reze::testing::Line;
using namespace morvek_test;

namespace {

// Every lookup and program call the classes make, and the names the driver
// is to answer as missing ("*": all of them).
std::vector<std::string> g_calls;
std::set<std::string> g_missing;
// The GL entry table as it stood before a Spy replaced entries in it. The spies must call through
// this copy: going through GLFn() would land back in the spy and recurse without end.
MorvekGL g_real;

bool Missing(const char* name) { return g_missing.count("*") || g_missing.count(name); }
// Logs the name before deciding the answer, so a lookup that is told "missing" still shows up in
// g_calls. The answer -1 is what GL itself gives for a name that is not an active uniform.
GLint SpyUniform(GLuint program, const GLchar* name)
{
    g_calls.push_back(name);
    return Missing(name) ? -1 : g_real.glGetUniformLocation(program, name);
}
GLint SpyAttribute(GLuint program, const GLchar* name)
{
    // The prefix keeps attribute lookups apart from uniform lookups in the one shared log. The
    // test for a missing name uses the bare name, so g_missing takes "stencil", not "attribute
    // stencil".
    g_calls.push_back(std::string("attribute ") + name);
    return Missing(name) ? -1 : g_real.glGetAttribLocation(program, name);
}
void SpyValidate(GLuint program)
{
    // A fixed marker instead of a name; Lookups() filters it out, while the test of Bind's order
    // reads it by position.
    g_calls.push_back("validate");
    g_real.glValidateProgram(program);
}
void SpyUse(GLuint program)
{
    g_calls.push_back("use");
    g_real.glUseProgram(program);
}

// Routes the lookups through the spy for the life of the object.
struct Spy {
    // The table is copied before its entries are overwritten. Two Spy objects must not be alive at
    // once: the second would save the spies as the real functions. The constructor also empties
    // g_missing, so a test sets its missing names after creating the Spy.
    Spy()
    {
        g_real = GLFn();
        GLFn().glGetUniformLocation = SpyUniform;
        GLFn().glGetAttribLocation = SpyAttribute;
        GLFn().glValidateProgram = SpyValidate;
        GLFn().glUseProgram = SpyUse;
        g_calls.clear();
        g_missing.clear();
    }
    // Puts the whole table back, also when a failed ASSERT leaves the test body early. The log in
    // g_calls is not cleared here but by the next constructor.
    ~Spy()
    {
        GLFn() = g_real;
        g_missing.clear();
    }
    // Compares whole log entries, so an attribute has to be asked for with its "attribute "
    // prefix.
    static int Count(const std::string& name)
    {
        return static_cast<int>(std::count(g_calls.begin(), g_calls.end(), name));
    }
    // The logged names in call order with the "validate" and "use" markers dropped, so that it can
    // be compared with a list of expected lookups whether or not Bind made the calls.
    static std::vector<std::string> Lookups()
    {
        std::vector<std::string> out;
        for (const auto& c : g_calls)
            if (c != "validate" && c != "use") out.push_back(c);
        return out;
    }
};

class ProgramUniformsTest : public HostTest {
protected:
    ProgramUniformsTest() : HostTest("uniforms") {}
    // InitGLSL runs after BeginGL has opened the context. If either assertion fails, googletest
    // skips the test body but still calls TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(BeginGL());
        ASSERT_TRUE(InitGLSL(false));
    }
    void TearDown() override { ReleaseGLSL(); }
    // The error lines in the session's journal. Tests that compare this list exactly clear the
    // journal first, so that lines from earlier steps don't count.
    std::vector<std::string> Errors() const { return session->lines(Line::kError); }
};

// One expected uniform value: up to three floats, or an int.
struct Value {
    const char* name;
    // Decides the kind of comparison: if empty, the uniform is read as an int and compared with i;
    // otherwise its leading components are compared and i is ignored. Bools and sampler units are
    // therefore written as {"useSSAO", {}, 1}.
    std::vector<float> f;
    int i;
};

// Binds the program, reads the uniforms back from the driver and unbinds again. Values given to
// the setters are checked after this Bind, which is what hands them to GLSL. A name the program
// lacks reads back as -99 and so fails against the values used here.
void ExpectUniforms(glslGenericProgram& p, const std::vector<Value>& values)
{
    // A failure here returns from this helper alone; the calling test goes on with its next
    // statement.
    ASSERT_TRUE(p.Bind());
    EXPECT_EQ(CurrentProgram(), p.GetProgram());
    for (const Value& v : values) {
        SCOPED_TRACE(v.name);
        if (v.f.empty()) {
            EXPECT_EQ(UniformInt(p.GetProgram(), v.name), v.i);
        } else {
            // The index in f is the component read: {0, 0.6f, 0.8f} checks x, y and z, while a
            // single entry checks x.
            for (size_t k = 0; k < v.f.size(); ++k)
                EXPECT_NEAR(UniformFloat(p.GetProgram(), v.name, static_cast<int>(k)), v.f[k], 1e-6);
        }
    }
    EXPECT_TRUE(p.Unbind());
    EXPECT_EQ(CurrentProgram(), 0u);
}

TEST_F(ProgramUniformsTest, SettingsStartAtTheirDefaultsAndReachTheirUniforms)
{
    glslShadowedProgram shadowed;
    ASSERT_TRUE(shadowed.Build());
    // Read through the getters because Bind does not look up stencilTexOpac or invStencil while
    // the stencil switches are off, so the uniforms would tell nothing about these defaults.
    EXPECT_EQ(shadowed.GetStencilTexOpac(), 0.2f);
    EXPECT_FALSE(shadowed.GetInvStencil());
    ExpectUniforms(shadowed, {{"lightDir", {0, 0, 1}, 0}, {"filterSize", {5}, 0}, {"useSpecular", {}, 1},
                              {"useDiffuse", {}, 1},        {"useShadow", {}, 1},     {"useSSAO", {}, 0},
                              {"viewWidth", {512}, 0},      {"viewHeight", {512}, 0}, {"useColor", {}, 0},
                              {"useStencil", {}, 0},        {"useStencilTex", {}, 0}, {"mode", {}, 0},
                              {"useSelected", {}, 1},       {"opac", {1}, 0},         {"shadowTex", {}, 0},
                              {"ssaoTex", {}, 1},           {"stencilTex", {}, 2}});
    EXPECT_NE(shadowed.GetStencilAttributeLocation(), -1);
    // The first argument is the light's index and the rest its direction, which is normalised: (0,
    // 3, 4) has length 5 and arrives as (0, 0.6, 0.8).
    shadowed.SetLightDir(0, 0, 3, 4);
    // The setters from here on give values that differ from the defaults checked above, so a
    // setting that failed to reach its uniform would show its old value.
    shadowed.SetFilterSize(9);
    shadowed.SetUseSpecular(false);
    shadowed.SetUseDiffuse(false);
    shadowed.SetUseShadow(false);
    shadowed.SetUseSSAO(true);
    shadowed.SetViewSize(640, 480);
    shadowed.SetUseColor(true);
    shadowed.SetUseStencil(true);
    shadowed.SetInvStencil(true);
    shadowed.SetUseStencilTex(true);
    shadowed.SetStencilTexOpac(0.7f);
    shadowed.SetMode(2);
    shadowed.SetUseSelected(false);
    shadowed.SetOpac(0.25f);
    // With the stencil switches on, invStencil and stencilTexOpac are handed over too and can be
    // read back.
    ExpectUniforms(shadowed, {{"lightDir", {0, 0.6f, 0.8f}, 0}, {"filterSize", {9}, 0},  {"useSpecular", {}, 0},
                              {"useDiffuse", {}, 0},            {"useShadow", {}, 0},      {"useSSAO", {}, 1},
                              {"viewWidth", {640}, 0},          {"viewHeight", {480}, 0},  {"useColor", {}, 1},
                              {"useStencil", {}, 1},            {"invStencil", {}, 1},     {"useStencilTex", {}, 1},
                              {"stencilTexOpac", {0.7f}, 0},    {"mode", {}, 2},           {"useSelected", {}, 0},
                              {"opac", {0.25f}, 0}});

    // The textured program: the same values, its texture opacity and unit,
    // and the brush-pattern pair kept for the display lists only.
    glslShadowedTexProgram textured;
    ASSERT_TRUE(textured.Build());
    EXPECT_FALSE(textured.GetUseStencilTex());
    EXPECT_EQ(textured.GetStencilTexOpac(), 0.2f);
    // The texture sampler "tex" sits on unit 3, while the shadow and occlusion samplers keep units
    // 0 and 1 as in the program above.
    ExpectUniforms(textured, {{"lightDir", {0, 0, 1}, 0}, {"filterSize", {5}, 0}, {"useSpecular", {}, 1},
                              {"useDiffuse", {}, 1},        {"useShadow", {}, 1},     {"viewWidth", {512}, 0},
                              {"viewHeight", {512}, 0},     {"useSelected", {}, 1},   {"opac", {1}, 0},
                              {"texopac", {0.5f}, 0},       {"shadowTex", {}, 0},     {"ssaoTex", {}, 1},
                              {"tex", {}, 3}});
    textured.SetTexopac(0.3f);
    textured.SetUseColor(true);
    textured.SetUseStencil(true);
    textured.SetInvStencil(true);
    ExpectUniforms(textured,
                   {{"texopac", {0.3f}, 0}, {"useColor", {}, 1}, {"useStencil", {}, 1}, {"invStencil", {}, 1}});
    EXPECT_NE(textured.GetStencilAttributeLocation(), -1);

    glslStencilTexProgram quad;
    ASSERT_TRUE(quad.Build());
    // The texture id must not be 0, or setting the uniforms fails. The id itself is not what the
    // sampler gets: stencilTex reads back as unit 0, not 7.
    quad.SetTexture(7);
    ExpectUniforms(quad, {{"opacity", {0.5f}, 0}, {"colored", {}, 0}, {"stencilTex", {}, 0}});
    quad.SetOpacity(0.9f);
    quad.SetColored(true);
    ExpectUniforms(quad, {{"opacity", {0.9f}, 0}, {"colored", {}, 1}});

    // Unlike a light direction, this vector is not normalised: (1, 2, 3) reads back unchanged.
    glslNormalDotShader edge(MVector(1, 2, 3));  // handed over as given
    glslNormalDotShaderInv edgeInv(MVector(0, -1, 0));
    ASSERT_TRUE(edge.Build());
    ASSERT_TRUE(edgeInv.Build());
    ExpectUniforms(edge, {{"dir", {1, 2, 3}, 0}});
    ExpectUniforms(edgeInv, {{"dir", {0, -1, 0}, 0}});

    // The first argument comes back as the texture unit of ssaoTex, the other two as the view's
    // width and height.
    glslSaaoMaskShader mask(2, 640, 480);
    ASSERT_TRUE(mask.Build());
    ExpectUniforms(mask, {{"viewWidth", {640}, 0}, {"viewHeight", {480}, 0}, {"ssaoTex", {}, 2}});

    glslSSAOdepthShader depth;
    ASSERT_TRUE(depth.Build());
    depth.SetFar(7);
    depth.SetNear(2);
    ExpectUniforms(depth, {{"far", {7}, 0}, {"near", {2}, 0}});

    glslSSAOshader ssao;
    ASSERT_TRUE(ssao.Build());
    ExpectUniforms(ssao, {{"rad", {0.01f}, 0}, {"samples", {}, 20}, {"normalMap", {}, 1}});
    // Covers the whole test: none of the builds and binds above may have logged an error.
    EXPECT_TRUE(Errors().empty()) << session->lastError();
}

// Compares both shaded programs' lookups and messages as ordered lists, so reordering the lookups
// in a class breaks this test even if the same uniforms are set.
TEST_F(ProgramUniformsTest, TheShadedProgramsLookUpInOrderAndReportEachMissOnce)
{
    glslShadowedProgram shadowed;
    glslShadowedTexProgram textured;
    ASSERT_TRUE(shadowed.Build());
    ASSERT_TRUE(textured.Build());
    // The names looked up first by both programs. The shadowed one looks up "mode" between this
    // list and the next; the textured one goes straight on.
    const std::vector<std::string> head = {"lightDir", "filterSize",  "useShadow",
                                           "useColor", "useSpecular", "useDiffuse"};
    const std::vector<std::string> middle = {"opac",    "useSelected", "shadowTex", "useSSAO", "viewWidth",
                                             "viewHeight", "ssaoTex",   "useStencil"};
    // The texts are compared exactly, including whether one ends in a newline or in a full stop.
    const std::vector<std::string> headMessages = {
        "uniform variable 'lightDir' not found\n",  "uniform variable 'filterSize' not found\n",
        "uniform variable 'useShadow' not found\n", "uniform variable 'useColor' not found\n",
        "uniform variable 'useSpecular' not found\n", "uniform variable 'useDiffuse' not found\n"};
    const std::vector<std::string> middleMessages = {
        "uniform variable 'opacity' not found\n", "uniform variable 'useSelected' not found\n",
        "uniform variable 'shadowTex' not found\n", "uniform variable 'useSSAO' not found.",
        "uniform variable 'viewWidth' not found.", "uniform variable 'viewHeight' not found.",
        "uniform variable 'ssaoTex' not found.", "uniform variable 'useStencil' not found\n"};
    // Chains the lists in the order given, which lets shared lists and literal ones be mixed in
    // the table below.
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* name;
        glslGenericProgram* program;
        bool stencils;
        // If messages is empty, the case checks the lookups of a normal Bind and skips the part
        // with missing names.
        std::vector<std::string> lookups, messages;
    } cases[] = {
        {"shadowed, stencils off", &shadowed, false,
         join({head, {"mode"}, middle, {"attribute stencil", "stencilTex", "useStencilTex"}}), {}},
        {"shadowed, stencils on", &shadowed, true,
         join({head,
               {"mode"},
               middle,
               {"invStencil", "attribute stencil", "stencilTex", "useStencilTex", "stencilTexOpac"}}),
         join({headMessages, {"uniform variable 'mode' not found\n"}, middleMessages,
               {"uniform variable 'invStencil' not found\n", "attribute variable 'stencil' not found\n",
                "uniform variable 'stencilTex' not found\n", "uniform variable 'useStencilTex' not found\n",
                "uniform variable 'stencilTexOpac' not found\n"}})},
        {"textured, stencil on", &textured, true,
         join({head, middle, {"invStencil", "attribute stencil", "texopac", "tex"}}),
         join({headMessages, middleMessages,
               {"uniform variable 'invStencil' not found\n", "attribute variable 'stencil' not found\n",
                "uniform variable 'texopac' not found\n", "uniform variable 'tex' not found\n"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The switches are set on both programs whichever one the case binds; they decide which of
        // the trailing stencil lookups happen.
        shadowed.SetUseStencil(c.stencils);
        shadowed.SetUseStencilTex(c.stencils);
        textured.SetUseStencil(c.stencils);
        Spy spy;
        ASSERT_TRUE(c.program->Bind());
        // An exact match also proves that a Bind with nothing missing makes a single pass over the
        // uniforms.
        EXPECT_EQ(Spy::Lookups(), c.lookups);
        c.program->Unbind();
        // The first two cases share one program object, which reports its misses once. The first
        // must leave that report unspent for the second.
        if (c.messages.empty()) continue;
        // With every name missing each lookup still runs and says so, in
        // order; the program reports once, so the second call is silent.
        g_missing = {"*"};
        session->clearJournal();
        // SetUniforms is called directly because Bind answers a failure with a rebuild and a
        // second pass, which would double the lookups.
        EXPECT_FALSE(c.program->SetUniforms());
        EXPECT_EQ(Errors(), c.messages);
        session->clearJournal();
        // The names are still missing, so the result is false again; it is just the messages that
        // stop.
        EXPECT_FALSE(c.program->SetUniforms());
        EXPECT_TRUE(Errors().empty());
    }

    // One name missing: every Bind rebuilds and sets the uniforms twice,
    // the message comes with the first Bind only.
    glslShadowedProgram fresh;
    // A new object is needed, as the shadowed program above has already used up its one report. It
    // is built before the Spy exists, so the log starts with Bind.
    ASSERT_TRUE(fresh.Build());
    Spy spy;
    g_missing = {"useDiffuse"};
    session->clearJournal();
    // Bind succeeds although the name is still missing on the second pass: a missing uniform does
    // not keep the program from being used.
    EXPECT_TRUE(fresh.Bind());
    EXPECT_EQ(Errors(), std::vector<std::string>{"uniform variable 'useDiffuse' not found\n"});
    // The lookup of lightDir opens each pass, so its count is the number of passes.
    EXPECT_EQ(Spy::Count("lightDir"), 2);
    EXPECT_TRUE(fresh.IsBuilt());
    // The id is read after Bind, since the rebuild may have changed it.
    EXPECT_EQ(CurrentProgram(), fresh.GetProgram());
    // Without this the count below would add up both Binds and give 4.
    g_calls.clear();
    session->clearJournal();
    EXPECT_TRUE(fresh.Bind());
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Spy::Count("lightDir"), 2);
    fresh.Unbind();
}

// Calls SetUniforms twice per case and expects the same lookups and messages both times, as these
// programs don't remember having reported. The quad and the mask stop at the first miss; the depth
// and occlusion programs go through their remaining names and report each miss.
TEST_F(ProgramUniformsTest, TheOtherProgramsStopOrCarryOnAndReportEveryTime)
{
    glslStencilTexProgram quad, bare;
    glslNormalDotShader edge(MVector(0, 0, 1));
    glslNormalDotShaderInv edgeInv(MVector(0, 0, 1));
    glslSaaoMaskShader mask(1, 64, 64);
    glslSSAOdepthShader depth;
    glslSSAOshader ssao;
    for (glslGenericProgram* p : std::vector<glslGenericProgram*>{&quad, &bare, &edge, &edgeInv, &mask, &depth, &ssao})
        ASSERT_TRUE(p->Build());
    // Gives the quad a nonzero id so that it gets as far as its sampler; "bare" keeps none and
    // fails before looking stencilTex up, though no name is missing.
    quad.SetTexture(5);
    struct Case {
        const char* name;
        glslGenericProgram* program;
        std::set<std::string> missing;
        std::vector<std::string> lookups, messages;
    } cases[] = {
        {"quad, none", &quad, {"*"}, {"opacity"}, {"uniform variable 'opacity' not found\n"}},
        {"quad, colored", &quad, {"colored"}, {"opacity", "colored"}, {"uniform variable 'colored' not found\n"}},
        {"quad, sampler", &quad, {"stencilTex"}, {"opacity", "colored", "stencilTex"},
         {"uniform variable 'stencilTex' not found\n"}},
        {"quad without texture", &bare, {}, {"opacity", "colored"}, {"texid is 0\n"}},
        {"edge", &edge, {"*"}, {"dir"}, {"default - uniform variable 'dir' not found\n"}},
        {"inverse edge", &edgeInv, {"*"}, {"dir"}, {"default - uniform variable 'dir' not found\n"}},
        {"mask, none", &mask, {"*"}, {"viewWidth"}, {"uniform variable 'viewWidth' not found."}},
        {"mask, height", &mask, {"viewHeight"}, {"viewWidth", "viewHeight"},
         {"uniform variable 'viewHeight' not found."}},
        {"mask, sampler", &mask, {"ssaoTex"}, {"viewWidth", "viewHeight", "ssaoTex"},
         {"default - uniform variable 'ssaoTex' not found\n"}},
        {"depth, none", &depth, {"*"}, {"far", "near"},
         {"uniform variable 'far' not found.", "uniform variable 'near' not found."}},
        {"depth, near", &depth, {"near"}, {"far", "near"}, {"uniform variable 'near' not found."}},
        {"occlusion, none", &ssao, {"*"}, {"rad", "samples", "normalMap"},
         {"uniform variable 'rad' not found.", "uniform variable 'samples' not found.",
          "uniform variable 'normalMap' not found."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Spy spy;
        g_missing = c.missing;
        // SetUniforms is called without Bind here, and glUniform calls write to the current
        // program, so it has to be made current by hand.
        GLFn().glUseProgram(c.program->GetProgram());
        for (int call = 0; call < 2; ++call) {
            // Emptied for each call, so that the second is compared on its own and the "use"
            // logged above is dropped.
            g_calls.clear();
            session->clearJournal();
            EXPECT_FALSE(c.program->SetUniforms());
            EXPECT_EQ(Spy::Lookups(), c.lookups);
            EXPECT_EQ(Errors(), c.messages);
        }
        c.program->Unbind();
    }
}

TEST_F(ProgramUniformsTest, BindUnbindAndReleaseLeaveTheProgramState)
{
    glslShadowedProgram p;
    {
        Spy spy;
        EXPECT_FALSE(p.Bind());  // never built: no GL call at all
        EXPECT_TRUE(g_calls.empty());
    }
    ASSERT_TRUE(p.Build());
    // Kept aside because the id is needed after Release, to ask the driver whether the program
    // still exists.
    const GLuint program = p.GetProgram();
    {
        Spy spy;
        ASSERT_TRUE(p.Bind());
        // Validated before it is made current, then the uniforms are set.
        ASSERT_GE(g_calls.size(), 3u);
        // Positions in the raw log, markers included; Lookups() would hide the first two.
        EXPECT_EQ(g_calls[0], "validate");
        EXPECT_EQ(g_calls[1], "use");
        EXPECT_EQ(g_calls[2], "lightDir");
    }
    EXPECT_EQ(CurrentProgram(), program);
    EXPECT_TRUE(p.Unbind());
    EXPECT_EQ(CurrentProgram(), 0u);
    ASSERT_TRUE(p.Bind());
    // Released while still current. GL merely marks a current program for deletion, and
    // glIsProgram stays true until it is no longer in use, so the checks below show that Release
    // also takes it out of use.
    p.Release();
    EXPECT_EQ(CurrentProgram(), 0u);
    EXPECT_FALSE(IsProgram(program));
    EXPECT_FALSE(p.IsBuilt());
    // After Release, Bind refuses as it did before the first Build; building again makes the same
    // object usable.
    EXPECT_FALSE(p.Bind());
    ASSERT_TRUE(p.Build());
    EXPECT_TRUE(p.Bind());
    p.Unbind();
}

// Covers the light list, which needs neither Build nor Bind. Indices from 0 up to the light count
// are accepted, the count itself excluded.
TEST_F(ProgramUniformsTest, LightsKeepTheirPositionsAsGivenAndRefuseUnknownIndices)
{
    glslSSAOshader p;  // any program: the lights belong to the common base
    EXPECT_EQ(p.GetLightCount(), 1);
    EXPECT_EQ(p.GetLightDir(0), MVector(0, 0, 1));
    EXPECT_EQ(p.GetLightPos(0), MVector(0, 0, -20));
    // Index 1 does not exist yet, but the getters still return something. It is saved to show that
    // the refused setters leave it unchanged.
    const MVector before = p.GetLightDir(1), beforePos = p.GetLightPos(1);
    EXPECT_FALSE(p.SetLightDir(1, MVector(1, 0, 0)));
    EXPECT_FALSE(p.SetLightPos(1, MVector(1, 0, 0)));
    EXPECT_FALSE(p.SetLightDir(-1, 1, 0, 0));
    EXPECT_EQ(p.GetLightDir(1), before);
    EXPECT_EQ(p.GetLightPos(1), beforePos);
    // Raises the count to 2, so the index refused above is now accepted.
    EXPECT_TRUE(p.AddLight());
    EXPECT_TRUE(p.SetLightPos(1, MVector(0, 3, 4)));
    EXPECT_EQ(p.GetLightPos(1), MVector(0, 3, 4));  // not normalised
    // A direction is normalised where a position is not: the same (0, 3, 4) becomes (0, 0.6, 0.8).
    EXPECT_TRUE(p.SetLightDir(1, MVector(0, 3, 4)));
    EXPECT_NEAR(p.GetLightDir(1).y, 0.6, 1e-12);
    EXPECT_NEAR(p.GetLightDir(1).z, 0.8, 1e-12);
    // Changing light 1 must leave light 0 at its default.
    EXPECT_EQ(p.GetLightDir(0), MVector(0, 0, 1));
}

}  // namespace
