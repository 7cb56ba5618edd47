// The GLSL program object shared by every shader class: build, release, bind
// with its fall-backs, and the light list.
#include "reze/gl/glslGenericProgram.h"

#include <vector>

#include <reze/MGlobal.h>
#include <reze/MString.h>

#include "reze/gl/GLFunctions.h"

namespace {

void Info(const MString& s) { MGlobal::displayInfo(s); }
void Error(const MString& s) { MGlobal::displayError(s); }

std::string ShaderLog(GLuint shader, GLint length)
{
    std::vector<GLchar> buffer(static_cast<size_t>(length) + 1, 0);
    GLFn().glGetShaderInfoLog(shader, length, nullptr, buffer.data());
    return buffer.data();
}

}  // namespace

glslGenericProgram::glslGenericProgram()
{
    m_lightDir[0] = MVector(0.0, 0.0, 1.0);
    m_lightPos[0] = MVector(0.0, 0.0, -20.0);
}

glslGenericProgram::~glslGenericProgram()
{
    // Only a program that made GL objects has a context to flush; the test
    // comes before Delete, which zeroes the names.
    const bool made = m_program || m_vertexShader || m_fragmentShader;
    Delete();
    if (made) glFlush();
}

void glslGenericProgram::SetSource(GLuint shader, const std::string& text)
{
    const GLchar* src = text.c_str();
    const GLint length = static_cast<GLint>(text.size());
    GLFn().glShaderSource(shader, 1, &src, &length);
}

bool glslGenericProgram::CompileShader(GLuint shader, int kind)
{
    MorvekGL& gl = GLFn();
    gl.glCompileShader(shader);
    GLint status = 0, length = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (status == 1) return true;
    bool& reported = kind == 0 ? m_vertexReported : m_fragmentReported;
    if (!reported) {
        MString s("Morvek GLSL: Compile status: ");
        s += static_cast<double>(status);
        s += "\n\n";
        Info(s);
        if (length) Info(MString("Info Log:\n\n") + ShaderLog(shader, length).c_str());
        reported = true;
    }
    return false;
}

bool glslGenericProgram::LinkProgram(GLuint program)
{
    MorvekGL& gl = GLFn();
    gl.glLinkProgram(program);
    GLint status = 0, length = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (status == 1) return true;
    if (!m_linkReported) {
        MString s("Morvek GLSL: Link status: ");
        s += static_cast<double>(status);
        s += "\n\n";
        Info(s);
        if (length) PrintProgramLog();
        m_linkReported = true;
    }
    return false;
}

void glslGenericProgram::PrintProgramLog()
{
    MorvekGL& gl = GLFn();
    GLint length = 0;
    gl.glGetProgramiv(m_program, GL_INFO_LOG_LENGTH, &length);
    if (!length) return;
    std::vector<GLchar> buffer(static_cast<size_t>(length) + 1, 0);
    gl.glGetProgramInfoLog(m_program, length, nullptr, buffer.data());
    Info(MString("Info Log:\n\n") + buffer.data());
}

bool glslGenericProgram::Build()
{
    MorvekGL& gl = GLFn();
    if (!gl.glCreateShader || !gl.glCreateProgram) return false;
    m_vertexShader = gl.glCreateShader(GL_VERTEX_SHADER);
    SetVertexShaderSource(m_vertexShader);
    m_fragmentShader = gl.glCreateShader(GL_FRAGMENT_SHADER);
    SetFragmentShaderSource(m_fragmentShader);
    if (!CompileShader(m_vertexShader, 0)) {
        Error("Morvek GLSL: can not compile vertex shader\n");
        return false;
    }
    if (!CompileShader(m_fragmentShader, 1)) {
        Error("Morvek GLSL: can not compile fragment shader\n");
        return false;
    }
    m_program = gl.glCreateProgram();
    gl.glAttachShader(m_program, m_vertexShader);
    gl.glAttachShader(m_program, m_fragmentShader);
    if (!LinkProgram(m_program)) {
        Error("Morvek GLSL: can not link program\n");
        return false;
    }
    return true;
}

void glslGenericProgram::Delete()
{
    MorvekGL& gl = GLFn();
    if (!gl.glDeleteShader || !gl.glDeleteProgram) return;
    if (m_vertexShader && m_program) gl.glDetachShader(m_program, m_vertexShader);
    if (m_vertexShader) gl.glDeleteShader(m_vertexShader);
    if (m_fragmentShader && m_program) gl.glDetachShader(m_program, m_fragmentShader);
    if (m_fragmentShader) gl.glDeleteShader(m_fragmentShader);
    if (m_program) {
        gl.glUseProgram(0);
        gl.glDeleteProgram(m_program);
    }
    m_vertexShader = m_fragmentShader = m_program = 0;
}

void glslGenericProgram::Forget() { m_vertexShader = m_fragmentShader = m_program = 0; }

// A shader left by a failed compile is deleted too, so that a rebuild does not
// leak it.
void glslGenericProgram::Release() { Delete(); }

bool glslGenericProgram::Bind()
{
    if (!m_program || !m_vertexShader || !m_fragmentShader) return false;
    MorvekGL& gl = GLFn();
    if (!IsValid()) {
        Error("Morvek GLSL: program is not valid");
        Release();
        Build();
    }
    if (!m_program) return true;
    gl.glUseProgram(m_program);
    if (!SetUniforms()) {
        Release();
        Build();
        if (m_program) {
            gl.glUseProgram(m_program);
            SetUniforms();
        }
    }
    return true;
}

bool glslGenericProgram::Unbind()
{
    if (GLFn().glUseProgram) GLFn().glUseProgram(0);
    return true;
}

bool glslGenericProgram::IsValid()
{
    if (!m_program) return false;
    GLint status = 0;
    GLFn().glValidateProgram(m_program);
    GLFn().glGetProgramiv(m_program, GL_VALIDATE_STATUS, &status);
    return status == 1;
}

bool glslGenericProgram::AddLight()
{
    if (m_lightCount == kMaxLights) return false;
    ++m_lightCount;
    return true;
}

bool glslGenericProgram::SetLightDir(int light, float x, float y, float z)
{
    return SetLightDir(light, MVector(x, y, z));
}

bool glslGenericProgram::SetLightDir(int light, const MVector& dir)
{
    if (light < 0 || light >= m_lightCount) return false;
    m_lightDir[light] = dir.normal();
    return true;
}

bool glslGenericProgram::SetLightPos(int light, const MVector& pos)
{
    if (light < 0 || light >= m_lightCount) return false;
    m_lightPos[light] = pos;
    return true;
}

GLint glslGenericProgram::Uniform(const char* name, const char* missing, bool& ok)
{
    const GLint location = GLFn().glGetUniformLocation(m_program, name);
    if (location == -1) {
        if (!m_uniformsReported) Error(missing);
        ok = false;
    }
    return location;
}

GLint glslGenericProgram::SetShadedUniforms(const ShadedValues& v, bool& ok)
{
    MorvekGL& gl = GLFn();
    GLint at;
    const MVector& dir = m_lightDir[0];
    if ((at = Uniform("lightDir", "uniform variable 'lightDir' not found\n", ok)) != -1)
        gl.glUniform3f(at, static_cast<float>(dir.x), static_cast<float>(dir.y), static_cast<float>(dir.z));
    auto setInt = [&](const char* name, int value, const char* missing) {
        if ((at = Uniform(name, missing, ok)) != -1) gl.glUniform1i(at, value);
    };
    auto setFloat = [&](const char* name, float value, const char* missing) {
        if ((at = Uniform(name, missing, ok)) != -1) gl.glUniform1f(at, value);
    };
    if (!v.plain) {
        setFloat("filterSize", v.filterSize, "uniform variable 'filterSize' not found\n");
        setInt("useShadow", v.useShadow, "uniform variable 'useShadow' not found\n");
        setInt("useColor", v.useColor, "uniform variable 'useColor' not found\n");
    }
    setInt("useSpecular", v.useSpecular, "uniform variable 'useSpecular' not found\n");
    setInt("useDiffuse", v.useDiffuse, "uniform variable 'useDiffuse' not found\n");
    if (v.mode) setInt("mode", *v.mode, "uniform variable 'mode' not found\n");
    setFloat("opac", v.opac, "uniform variable 'opacity' not found\n");
    setInt("useSelected", v.useSelected, "uniform variable 'useSelected' not found\n");
    if (!v.plain) setInt("shadowTex", 0, "uniform variable 'shadowTex' not found\n");
    setInt("useSSAO", v.useSSAO, "uniform variable 'useSSAO' not found.");
    setFloat("viewWidth", v.viewWidth, "uniform variable 'viewWidth' not found.");
    setFloat("viewHeight", v.viewHeight, "uniform variable 'viewHeight' not found.");
    setInt("ssaoTex", 1, "uniform variable 'ssaoTex' not found.");
    if (v.plain) return -1;
    setInt("useStencil", v.useStencil, "uniform variable 'useStencil' not found\n");
    if (v.useStencil) setInt("invStencil", v.invStencil, "uniform variable 'invStencil' not found\n");
    const GLint stencil = gl.glGetAttribLocation(m_program, "stencil");
    if (stencil == -1) {
        if (!m_uniformsReported) Error("attribute variable 'stencil' not found\n");
        ok = false;
    }
    return stencil;
}

bool glslGenericProgram::FinishShadedUniforms(bool ok)
{
    if (ok) return true;
    if (!m_uniformsReported) PrintProgramLog();
    m_uniformsReported = true;
    return false;
}
