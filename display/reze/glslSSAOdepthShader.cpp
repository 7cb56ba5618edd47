// The occlusion depth program: its texts and its uniforms.
#include "display/reze/glslSSAOdepthShader.h"

#include "reze/gl/GLFunctions.h"
#include "reze/gl/GLSLSourceText.h"

void glslSSAOdepthShader::SetVertexShaderSource(GLuint shader) { SetSource(shader, glslPieces::kSSAODepthVertex); }

void glslSSAOdepthShader::SetFragmentShaderSource(GLuint shader)
{
    SetSource(shader, glslPieces::kSSAODepthFragment);
}

// The occlusion programs read the reported flag but never set it, so their
// messages come with every failing pass.
bool glslSSAOdepthShader::SetUniforms()
{
    bool ok = true;
    GLint at;
    if ((at = Uniform("far", "uniform variable 'far' not found.", ok)) != -1) GLFn().glUniform1f(at, m_far);
    if ((at = Uniform("near", "uniform variable 'near' not found.", ok)) != -1) GLFn().glUniform1f(at, m_near);
    return ok;
}

