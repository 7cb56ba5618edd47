#pragma once
// Probes for the shader classes on the offscreen context: GL entry points
// the program classes never call (uniform read-back, object queries), a
// small RGBA8 target to draw a program's output into and read it back, and
// a quad with one normal and one colour.
#include <dlfcn.h>

#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>

#include "reze/gl/GLFunctions.h"
#include "reze/gl/GLTargets.h"

namespace morvek_test {

// An entry point of the offscreen GL library by name.
template <typename Fn>
Fn GLEntry(const char* name)
{
    typedef void* (*Resolver)(const char*);
    static Resolver resolver = reinterpret_cast<Resolver>(dlsym(RTLD_DEFAULT, "OSMesaGetProcAddress"));
    void* fn = resolver ? resolver(name) : nullptr;
    return reinterpret_cast<Fn>(fn ? fn : dlsym(RTLD_DEFAULT, name));
}

// The value of a program's uniform, read back from the driver.
inline float UniformFloat(GLuint program, const char* name, int component = 0)
{
    static auto get = GLEntry<PFNGLGETUNIFORMFVPROC>("glGetUniformfv");
    GLfloat v[4] = {-99, -99, -99, -99};
    const GLint at = GLFn().glGetUniformLocation(program, name);
    if (at == -1) return -99;
    get(program, at, v);
    return v[component];
}
inline int UniformInt(GLuint program, const char* name)
{
    static auto get = GLEntry<PFNGLGETUNIFORMIVPROC>("glGetUniformiv");
    GLint v[4] = {-99, -99, -99, -99};
    const GLint at = GLFn().glGetUniformLocation(program, name);
    if (at == -1) return -99;
    get(program, at, v);
    return v[0];
}
inline GLuint CurrentProgram()
{
    GLint p = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &p);
    return static_cast<GLuint>(p);
}
inline bool IsProgram(GLuint program)
{
    static auto is = GLEntry<PFNGLISPROGRAMPROC>("glIsProgram");
    return is(program) == GL_TRUE;
}

// A 16 x 16 RGBA8 target with identity matrices; Begin makes it current,
// End restores the window framebuffer and the matrices.
class Canvas {
public:
    static const int kSize = 16;
    Canvas()
    {
        m_texture = CreateTexture2D(GL_RGBA8, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST, GL_CLAMP_TO_EDGE);
        CreateColorDepthFramebuffer(m_texture, 0, kSize, kSize, m_framebuffer, m_depth);
        GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
    ~Canvas() { DeleteGLObjects(m_texture, m_framebuffer, m_depth); }
    void Begin()
    {
        glGetIntegerv(GL_VIEWPORT, m_viewport);
        GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The pixel in the middle, as floats.
    void Read(float out[4], int x = kSize / 2, int y = kSize / 2)
    {
        glFinish();
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, out);
    }
    void End()
    {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    }

private:
    GLuint m_texture = 0, m_framebuffer = 0, m_depth = 0;
    GLint m_viewport[4] = {0, 0, 0, 0};
};

// A quad over the whole target at eye depth z, with one normal, colour and
// stencil weight (attribute location -1: none).
inline void FlatQuad(float z, const float normal[3], const float color[4], GLint stencilAt = -1, float stencil = 0)
{
    glBegin(GL_QUADS);
    glNormal3fv(normal);
    glColor4fv(color);
    glTexCoord2f(0.5f, 0.5f);
    if (stencilAt >= 0) GLFn().glVertexAttrib1f(static_cast<GLuint>(stencilAt), stencil);
    glVertex3f(-1, -1, z);
    glVertex3f(1, -1, z);
    glVertex3f(1, 1, z);
    glVertex3f(-1, 1, z);
    glEnd();
}

// A texture of one colour (RGBA bytes) on a unit, nearest filtered.
inline GLuint SolidTexture(int unit, const unsigned char rgba[4], int size = 4)
{
    GLuint t = 0;
    std::vector<unsigned char> texels(static_cast<size_t>(size) * size * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = rgba[i % 4];
    GLFn().glActiveTexture(GL_TEXTURE0 + unit);
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    GLFn().glActiveTexture(GL_TEXTURE0);
    return t;
}

}  // namespace morvek_test
