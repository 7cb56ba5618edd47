// The shaded sculpt display program: its texts and its uniforms.
#include "display/reze/glslShadowedProgram.h"

#include <reze/MGlobal.h>

#include "display/reze/GLFunctions.h"
#include "display/reze/GLSLPieces.h"

using namespace glslPieces;

void glslShadowedProgram::SetVertexShaderSource(GLuint shader)
{
    SetSource(shader, Join({kShadowedVaryings, kShadowedColorVarying, kShadowedStencilVarying,
                            kShadowedStencilAttribute, kShadowedVertexMain}));
}

void glslShadowedProgram::SetFragmentShaderSource(GLuint shader)
{
    SetSource(shader, Join({kShadowedUniforms, kShadowedSSAOUniforms, kShadowedStencilUniforms, kShadowedColorUniform,
                            kShadowedFragmentVaryings, kShadowFilters, kBlur8x8Flat, kShadowedFragmentMain}));
}

bool glslShadowedProgram::SetUniforms()
{
    MorvekGL& gl = GLFn();
    bool ok = true;
    GLint at;
    const MVector& dir = m_lightDir[0];
    if ((at = Uniform(kLightDir, "uniform variable 'lightDir' not found\n", ok)) != -1)
        gl.glUniform3f(at, static_cast<float>(dir.x), static_cast<float>(dir.y), static_cast<float>(dir.z));
    struct IntRow {
        const char* name;
        int value;
        const char* missing;
    };
    struct FloatRow {
        const char* name;
        float value;
        const char* missing;
    };
    auto setInt = [&](const IntRow& r) {
        if ((at = Uniform(r.name, r.missing, ok)) != -1) gl.glUniform1i(at, r.value);
    };
    auto setFloat = [&](const FloatRow& r) {
        if ((at = Uniform(r.name, r.missing, ok)) != -1) gl.glUniform1f(at, r.value);
    };
    setFloat({"filterSize", m_filterSize, "uniform variable 'filterSize' not found\n"});
    setInt({"useShadow", m_useShadow, "uniform variable 'useShadow' not found\n"});
    setInt({"useColor", m_useColor, "uniform variable 'useColor' not found\n"});
    setInt({"useSpecular", m_useSpecular, "uniform variable 'useSpecular' not found\n"});
    setInt({"useDiffuse", m_useDiffuse, "uniform variable 'useDiffuse' not found\n"});
    setInt({"mode", m_mode, "uniform variable 'mode' not found\n"});
    setFloat({"opac", m_opac, "uniform variable 'opacity' not found\n"});
    setInt({"useSelected", m_useSelected, "uniform variable 'useSelected' not found\n"});
    setInt({"shadowTex", 0, "uniform variable 'shadowTex' not found\n"});
    setInt({"useSSAO", m_useSSAO, "uniform variable 'useSSAO' not found."});
    setFloat({"viewWidth", m_viewWidth, "uniform variable 'viewWidth' not found."});
    setFloat({"viewHeight", m_viewHeight, "uniform variable 'viewHeight' not found."});
    setInt({"ssaoTex", 1, "uniform variable 'ssaoTex' not found."});
    setInt({"useStencil", m_useStencil, "uniform variable 'useStencil' not found\n"});
    if (m_useStencil) setInt({"invStencil", m_invStencil, "uniform variable 'invStencil' not found\n"});
    m_stencilAttribute = gl.glGetAttribLocation(m_program, kStencilAttribute);
    if (m_stencilAttribute == -1) {
        if (!m_uniformsReported) MGlobal::displayError("attribute variable 'stencil' not found\n");
        ok = false;
    }
    setInt({"stencilTex", 2, "uniform variable 'stencilTex' not found\n"});
    setInt({"useStencilTex", m_useStencilTex, "uniform variable 'useStencilTex' not found\n"});
    if (m_useStencilTex) setFloat({"stencilTexOpac", m_stencilTexOpac, "uniform variable 'stencilTexOpac' not found\n"});
    if (ok) return true;
    if (!m_uniformsReported) PrintProgramLog();
    m_uniformsReported = true;
    return false;
}
