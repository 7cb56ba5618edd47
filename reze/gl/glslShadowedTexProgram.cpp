// The textured shaded display program: its texts and its uniforms.
#include "reze/gl/glslShadowedTexProgram.h"

#include "reze/gl/GLFunctions.h"
#include "reze/gl/GLSLSourceText.h"

using namespace glslPieces;

// Assembles the GLSL text of both shader stages from shared pieces and sets the values the program
// draws with. Each stage is one joined text, so a piece that declares a name has to stand before
// the pieces that use it. SetUniforms writes through glUniform calls, which reach the program in
// use at that moment, and a location of -1 is skipped.
void glslShadowedTexProgram::SetVertexShaderSource(GLuint shader)
{
    SetSource(shader, Join({kShadowedVaryings, kShadowedTexColorVarying, kShadowedStencilVarying,
                            kShadowedStencilAttribute, kShadowedTexVertexMain}));
}

void glslShadowedTexProgram::SetFragmentShaderSource(GLuint shader)
{
    SetSource(shader, Join({kShadowedTexUniforms, kShadowedTexColorUniform, kShadowedFragmentVaryings, kShadowFilters,
                            kBlur8x8Flat, kShadedMainHead, kShadowedTexBlend, kShadedLightTerms, kShadedShadowTerm,
                            kShadedLitColor, kShadedStencilTint, kShadedUnselected, kShadowedTexOutput}));
}

bool glslShadowedTexProgram::SetUniforms()
{
    MorvekGL& gl = GLFn();
    bool ok = true;
    m_stencilAttribute = SetShadedUniforms({m_filterSize, m_useShadow, m_useColor, m_useSpecular, m_useDiffuse, nullptr,
                                            m_opac, m_useSelected, m_useSSAO, m_viewWidth, m_viewHeight, m_useStencil,
                                            m_invStencil},
                                           ok);
    GLint at;
    if ((at = Uniform("texopac", "uniform variable 'texopac' not found\n", ok)) != -1) gl.glUniform1f(at, m_texopac);
    // The sampler takes a texture unit number, not a texture name: the draw samples whatever is
    // bound to unit 3.
    if ((at = Uniform("tex", "uniform variable 'tex' not found\n", ok)) != -1) gl.glUniform1i(at, 3);
    return FinishShadedUniforms(ok);
}
