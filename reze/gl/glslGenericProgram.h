#pragma once

#include <string>

#include <GL/gl.h>
#include <reze/MVector.h>

#include "reze/gl/glslShader.h"

// A GLSL program object with its two shaders. Subclasses hand over their
// shader texts and set their uniforms; compile, link and uniform failures
// print the driver's log once per program and kind. All GL calls go through
// the entry-point table; main thread, with the host's GL context current.
class glslGenericProgram : public glslShader {
public:
    static const int kMaxLights = 6;

    glslGenericProgram();
    ~glslGenericProgram() override;

    // Creates, compiles and links; false (with the error line) on failure.
    // Objects of an earlier build are not released.
    bool Build() override;
    void Release() override;
    // Lets go of the GL names without a GL call, for a context that is gone or
    // is no longer the one they were made in (there they name nothing, or
    // another object). The next Build makes new ones.
    void Forget();
    // Validates (rebuilding an invalid program), makes the program current
    // and sets the uniforms (rebuilding once when one is missing); false
    // only when the program was never built.
    bool Bind() override;
    bool Unbind() override;
    virtual void SetVertexShaderSource(GLuint shader) = 0;
    virtual void SetFragmentShaderSource(GLuint shader) = 0;
    // Looks the class's uniforms up and sets them; false when one is missing.
    virtual bool SetUniforms() = 0;

    bool IsValid();
    bool IsBuilt() const { return m_program != 0; }
    GLuint GetProgram() const { return m_program; }
    bool AddLight();
    bool SetLightDir(int light, float x, float y, float z);
    bool SetLightDir(int light, const MVector& dir);
    bool SetLightPos(int light, const MVector& pos);
    const MVector& GetLightDir(int light) const { return m_lightDir[light]; }
    const MVector& GetLightPos(int light) const { return m_lightPos[light]; }
    int GetLightCount() const { return m_lightCount; }
    // Prints "Info Log:\n\n" and the program's log when it has one.
    void PrintProgramLog();

protected:
    // Hands one text to the shader object.
    static void SetSource(GLuint shader, const std::string& text);
    // Compiles; kind 0 vertex, 1 fragment.
    bool CompileShader(GLuint shader, int kind);
    bool LinkProgram(GLuint program);
    // The location of a uniform; -1 also prints the message unless the
    // uniforms were reported already.
    GLint Uniform(const char* name, const char* missing, bool& ok);

    // The values the two shaded programs share, in their upload order.
    struct ShadedValues {
        float filterSize;
        bool useShadow, useColor, useSpecular, useDiffuse;
        const int* mode;  // null: the program has no mode
        float opac;
        bool useSelected, useSSAO;
        float viewWidth, viewHeight;
        bool useStencil, invStencil;
        // The plain program has no shadow, colour or stencil: it skips filterSize,
        // useShadow, useColor, shadowTex, the stencil uniforms and the stencil attribute.
        bool plain = false;
    };
    // Sets the shared uniforms of the shaded programs and answers the
    // location of the stencil attribute (-1 when missing, or for the plain
    // program); a miss clears ok.
    GLint SetShadedUniforms(const ShadedValues& values, bool& ok);
    // The end of a shaded program's upload: on a miss, the program log once.
    bool FinishShadedUniforms(bool ok);

    bool m_vertexReported = false;
    bool m_fragmentReported = false;
    bool m_linkReported = false;
    bool m_uniformsReported = false;
    GLuint m_vertexShader = 0;
    GLuint m_fragmentShader = 0;
    GLuint m_program = 0;
    MVector m_lightDir[kMaxLights];
    int m_lightCount = 1;
    MVector m_lightPos[kMaxLights];

private:
    void Delete();
    glslGenericProgram(const glslGenericProgram&) = delete;
    glslGenericProgram& operator=(const glslGenericProgram&) = delete;
};
