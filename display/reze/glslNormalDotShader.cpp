// The two edge-mask programs: their texts and their one uniform.
#include "display/reze/glslNormalDotShader.h"

#include <reze/MGlobal.h>

#include "reze/gl/GLFunctions.h"
#include "reze/gl/GLSLSourceText.h"
#include "display/reze/glslNormalDotShaderInv.h"

// Supplies the source texts of the two edge-mask programs and uploads their one uniform, the
// direction. Both programs use the same fragment text, so the difference between them lies wholly
// in the vertex text. Their SetUniforms methods share this function; glUniform3f writes to the
// program in use, so that program must be bound first. A location of -1, which GL also gives for a
// uniform the linker dropped as unused, is reported and returns false.
bool SetNormalDotUniforms(glslGenericProgram& program, const MVector& dir)
{
    MorvekGL& gl = GLFn();
    const GLint at = gl.glGetUniformLocation(program.GetProgram(), "dir");
    if (at == -1) {
        MGlobal::displayError("default - uniform variable 'dir' not found\n");
        program.PrintProgramLog();
        return false;
    }
    gl.glUniform3f(at, static_cast<float>(dir.x), static_cast<float>(dir.y), static_cast<float>(dir.z));
    return true;
}

void glslNormalDotShader::SetVertexShaderSource(GLuint shader) { SetSource(shader, glslPieces::kNormalDotVertex); }
void glslNormalDotShader::SetFragmentShaderSource(GLuint shader) { SetSource(shader, glslPieces::kNormalDotFragment); }
bool glslNormalDotShader::SetUniforms() { return SetNormalDotUniforms(*this, m_dir); }

void glslNormalDotShaderInv::SetVertexShaderSource(GLuint shader)
{
    SetSource(shader, glslPieces::kNormalDotInvVertex);
}
void glslNormalDotShaderInv::SetFragmentShaderSource(GLuint shader)
{
    SetSource(shader, glslPieces::kNormalDotFragment);
}
bool glslNormalDotShaderInv::SetUniforms() { return SetNormalDotUniforms(*this, m_dir); }
