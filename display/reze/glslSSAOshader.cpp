// The occlusion program: its texts and its uniforms.
#include "display/reze/glslSSAOshader.h"

#include "reze/gl/GLFunctions.h"
#include "reze/gl/GLSLSourceText.h"

// Loads the occlusion pass's shader texts and uniforms; a uniform that is not found is skipped and
// the rest are still set.
void glslSSAOshader::SetVertexShaderSource(GLuint shader) { SetSource(shader, glslPieces::kSSAOVertex); }

void glslSSAOshader::SetFragmentShaderSource(GLuint shader) { SetSource(shader, glslPieces::kSSAOFragment); }

bool glslSSAOshader::SetUniforms()
{
    bool ok = true;
    GLint at;
    if ((at = Uniform("rad", "uniform variable 'rad' not found.", ok)) != -1) GLFn().glUniform1f(at, m_rad);
    if ((at = Uniform("samples", "uniform variable 'samples' not found.", ok)) != -1) GLFn().glUniform1i(at, m_samples);
    // A sampler takes a texture unit index, so the texture must be bound to GL_TEXTURE1 for the
    // draw.
    if ((at = Uniform("normalMap", "uniform variable 'normalMap' not found.", ok)) != -1) GLFn().glUniform1i(at, 1);
    return ok;
}
