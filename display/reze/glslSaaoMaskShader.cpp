// The occlusion mask program: its texts and its uniforms.
#include "display/reze/glslSaaoMaskShader.h"

#include <reze/MGlobal.h>

#include "reze/gl/GLFunctions.h"
#include "reze/gl/GLSLSourceText.h"

using namespace glslPieces;

// Builds the mask program's texts and loads the viewport size and the texture unit given to the
// constructor. SetUniforms stops at the first name not found, so it returns true only when all
// three are set.
void glslSaaoMaskShader::SetVertexShaderSource(GLuint shader) { SetSource(shader, kPositionOnlyVertex); }

void glslSaaoMaskShader::SetFragmentShaderSource(GLuint shader)
{
    // GLSL needs a function declared before its use, so the blur text comes ahead of the main
    // text.
    SetSource(shader, Join({kSaaoMaskUniforms, kBlur8x8Flat, kSaaoMaskFragmentMain}));
}

bool glslSaaoMaskShader::SetUniforms()
{
    MorvekGL& gl = GLFn();
    struct Step {
        const char* name;
        const char* missing;
    } steps[] = {{"viewWidth", "uniform variable 'viewWidth' not found."},
                 {"viewHeight", "uniform variable 'viewHeight' not found."},
                 {"ssaoTex", "default - uniform variable 'ssaoTex' not found\n"}};
    GLint at[3];
    for (int i = 0; i < 3; ++i) {
        at[i] = gl.glGetUniformLocation(m_program, steps[i].name);
        if (at[i] == -1) {
            MGlobal::displayError(steps[i].missing);
            PrintProgramLog();
            return false;
        }
        // A size is sent as soon as its name is found, so a missing ssaoTex leaves both already
        // set.
        if (i == 0) gl.glUniform1f(at[0], static_cast<float>(m_width));
        if (i == 1) gl.glUniform1f(at[1], static_cast<float>(m_height));
    }
    gl.glUniform1i(at[2], m_unit);
    return true;
}
