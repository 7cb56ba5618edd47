// The locators' textured quad program: its texts and its uniforms.
#include "display/reze/glslStencilTexProgram.h"

#include <reze/MGlobal.h>

#include "reze/gl/GLFunctions.h"
#include "reze/gl/GLSLSourceText.h"

// Loads the quad program's two texts and its opacity, colour switch and sampler. SetUniforms
// returns at the first failure, so a call prints at most one of its messages, and the uniforms set
// before it keep their new values.
void glslStencilTexProgram::SetVertexShaderSource(GLuint shader) { SetSource(shader, glslPieces::kStencilTexVertex); }

void glslStencilTexProgram::SetFragmentShaderSource(GLuint shader)
{
    SetSource(shader, glslPieces::kStencilTexFragment);
}

bool glslStencilTexProgram::SetUniforms()
{
    MorvekGL& gl = GLFn();
    GLint at = gl.glGetUniformLocation(m_program, "opacity");
    if (at == -1) {
        MGlobal::displayError("uniform variable 'opacity' not found\n");
        return false;
    }
    gl.glUniform1f(at, m_opacity);
    if ((at = gl.glGetUniformLocation(m_program, "colored")) == -1) {
        MGlobal::displayError("uniform variable 'colored' not found\n");
        return false;
    }
    gl.glUniform1i(at, m_colored);
    if (m_texture == 0) {
        MGlobal::displayError("texid is 0\n");
        return false;
    }
    if ((at = gl.glGetUniformLocation(m_program, "stencilTex")) == -1) {
        MGlobal::displayError("uniform variable 'stencilTex' not found\n");
        return false;
    }
    // The sampler takes unit 0, not m_texture; this method does not bind the texture, so the
    // caller must have it on GL_TEXTURE0 for the draw.
    gl.glUniform1i(at, 0);
    return true;
}
