// The shaded sculpt display program: its texts and its uniforms.
#include "display/reze/glslShadowedProgram.h"

#include "reze/gl/GLFunctions.h"
#include "reze/gl/GLSLSourceText.h"

using namespace glslPieces;

void glslShadowedProgram::SetVertexShaderSource(GLuint shader)
{
    SetSource(shader, Join({kShadowedVaryings, kShadowedColorVarying, kShadowedStencilVarying,
                            kShadowedStencilAttribute, kShadowedVertexMain}));
}

void glslShadowedProgram::SetFragmentShaderSource(GLuint shader)
{
    SetSource(shader, Join({kShadowedUniforms, kShadowedSSAOUniforms, kShadowedStencilUniforms, kShadowedColorUniform,
                            kShadowedFragmentVaryings, kShadowFilters, kBlur8x8Flat, kShadedMainHead,
                            kShadowedColorMode, kShadedModeTint, kShadedLightTerms, kShadedShadowTerm, kShadedLitColor,
                            kShadedStencilTint, kShadowedStencilTexture, kShadedUnselected, kShadowedOutput}));
}

bool glslShadowedProgram::SetUniforms()
{
    MorvekGL& gl = GLFn();
    bool ok = true;
    m_stencilAttribute = SetShadedUniforms({m_filterSize, m_useShadow, m_useColor, m_useSpecular, m_useDiffuse, &m_mode,
                                            m_opac, m_useSelected, m_useSSAO, m_viewWidth, m_viewHeight, m_useStencil,
                                            m_invStencil},
                                           ok);
    GLint at;
    if ((at = Uniform("stencilTex", "uniform variable 'stencilTex' not found\n", ok)) != -1) gl.glUniform1i(at, 2);
    if ((at = Uniform("useStencilTex", "uniform variable 'useStencilTex' not found\n", ok)) != -1)
        gl.glUniform1i(at, m_useStencilTex);
    if (m_useStencilTex &&
        (at = Uniform("stencilTexOpac", "uniform variable 'stencilTexOpac' not found\n", ok)) != -1)
        gl.glUniform1f(at, m_stencilTexOpac);
    return FinishShadedUniforms(ok);
}

void glslPlainShadedProgram::SetVertexShaderSource(GLuint shader)
{
    SetSource(shader, Join({kPlainVaryings, kPlainVertexMain}));
}

void glslPlainShadedProgram::SetFragmentShaderSource(GLuint shader)
{
    SetSource(shader, Join({kPlainUniforms, kShadowedSSAOUniforms, kPlainVaryings, kBlur8x8Flat, kShadedMainHead,
                            kShadedModeTint, kShadedLightTerms, kShadedLitColor, kShadedUnselected, kShadowedOutput}));
}

bool glslPlainShadedProgram::SetUniforms()
{
    MorvekGL& gl = GLFn();
    bool ok = true;
    GLint at;
    const MVector& dir = GetLightDir(0);
    if ((at = Uniform("lightDir", "uniform variable 'lightDir' not found\n", ok)) != -1)
        gl.glUniform3f(at, static_cast<float>(dir.x), static_cast<float>(dir.y), static_cast<float>(dir.z));
    const struct {
        const char* name;
        int value;
    } ints[] = {{"useSpecular", GetUseSpecular()}, {"useDiffuse", GetUseDiffuse()}, {"mode", GetMode()},
                {"useSelected", GetUseSelected()}, {"useSSAO", GetUseSSAO()}, {"ssaoTex", 1}};
    for (const auto& i : ints)
        if ((at = Uniform(i.name, "uniform variable not found\n", ok)) != -1) gl.glUniform1i(at, i.value);
    const struct {
        const char* name;
        float value;
    } floats[] = {{"opac", GetOpac()}, {"viewWidth", GetViewWidth()}, {"viewHeight", GetViewHeight()}};
    for (const auto& f : floats)
        if ((at = Uniform(f.name, "uniform variable not found\n", ok)) != -1) gl.glUniform1f(at, f.value);
    return FinishShadedUniforms(ok);
}

bool glslPlainShadedProgram::Serves(bool shadow, bool color, bool stencil, bool stencilTex)
{
    return !shadow && !color && !stencil && !stencilTex;
}
