// The shaded sculpt display program: its texts and its uniforms.
#include "display/reze/glslShadowedProgram.h"

#include "reze/gl/GLFunctions.h"
#include "reze/gl/GLSLSourceText.h"

using namespace glslPieces;

// Assembles two related shading programs from shared text pieces and loads their uniforms. Both
// SetUniforms methods pass their switches to SetShadedUniforms and end in FinishShadedUniforms,
// with ok carried between the two. The plain program joins fewer pieces, and Serves tells whether
// a draw may use it. An edit to a shared piece changes both programs.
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
    // The braces fill the values by position, so their order must match the fields of
    // ShadedValues.
    m_stencilAttribute = SetShadedUniforms({m_filterSize, m_useShadow, m_useColor, m_useSpecular, m_useDiffuse, &m_mode,
                                            m_opac, m_useSelected, m_useSSAO, m_viewWidth, m_viewHeight, m_useStencil,
                                            m_invStencil},
                                           ok);
    GLint at;
    if ((at = Uniform("stencilTex", "uniform variable 'stencilTex' not found\n", ok)) != -1) gl.glUniform1i(at, 2);
    if ((at = Uniform("useStencilTex", "uniform variable 'useStencilTex' not found\n", ok)) != -1)
        gl.glUniform1i(at, m_useStencilTex);
    // The opacity is looked up only when the texture is in use, so otherwise a missing name goes
    // unreported.
    if (m_useStencilTex &&
        (at = Uniform("stencilTexOpac", "uniform variable 'stencilTexOpac' not found\n", ok)) != -1)
        gl.glUniform1f(at, m_stencilTexOpac);
    return FinishShadedUniforms(ok);
}

void glslPlainShadedProgram::SetVertexShaderSource(GLuint shader)
{
    // The fragment text joins the same kPlainVaryings, as both stages must declare matching
    // varyings to link.
    SetSource(shader, Join({kPlainVaryings, kPlainVertexMain}));
}

void glslPlainShadedProgram::SetFragmentShaderSource(GLuint shader)
{
    SetSource(shader, Join({kPlainUniforms, kShadowedSSAOUniforms, kPlainVaryings, kBlur8x8Flat, kShadedMainHead,
                            kShadedModeTint, kShadedLightTerms, kShadedLitColor, kShadedUnselected, kShadowedOutput}));
}

bool glslPlainShadedProgram::SetUniforms()
{
    bool ok = true;
    // The values take the mode by address and GetMode returns a copy, so this local must live
    // until SetShadedUniforms is done.
    const int mode = GetMode();
    ShadedValues values{GetFilterSize(), GetUseShadow(), GetUseColor(), GetUseSpecular(), GetUseDiffuse(), &mode,
                        GetOpac(),       GetUseSelected(), GetUseSSAO(), GetViewWidth(), GetViewHeight(),
                        GetUseStencil(), GetInvStencil()};
    values.plain = true;
    SetShadedUniforms(values, ok);
    return FinishShadedUniforms(ok);
}

bool glslPlainShadedProgram::Serves(bool shadow, bool color, bool stencil, bool stencilTex)
{
    // One switch that is on is enough to refuse: Serves(false, false, true, false) is false.
    return !shadow && !color && !stencil && !stencilTex;
}
