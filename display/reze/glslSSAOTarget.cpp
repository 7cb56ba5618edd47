// The render targets of the occlusion passes.
#include "display/reze/glslSSAOTarget.h"

#include "reze/gl/GLFunctions.h"
#include "reze/gl/GLTargets.h"

// Keeps an off-screen colour texture with a depth buffer and sends drawing into it between Begin
// and End. Init makes the GL objects and needs a current context. Begin saves matrices, viewport
// and clear colour in members and End puts them back, so the calls must pair up and cannot nest on
// one target. While the framebuffer name is 0, both change nothing and still return true.
glslSSAOTarget::glslSSAOTarget(int width, int height)
    : m_width(width), m_height(height), m_savedViewport(new int[4]{0, 0, 0, 0})
{
    // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so both start as the identity.
    for (int i = 0; i < 16; ++i) m_savedProjection[i] = m_savedModelview[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

glslSSAOTarget::~glslSSAOTarget() { delete[] m_savedViewport; }

void glslSSAOTarget::Init()
{
    MorvekGL& gl = GLFn();
    // Without these entry points nothing is created and m_ready is not set.
    if (!gl.glGenFramebuffersEXT || !gl.glGenRenderbuffersEXT) return;
    m_texture = CreateTexture2D(GL_RGBA, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR, GL_CLAMP_TO_EDGE);
    CreateColorDepthFramebuffer(m_texture, 0, m_width, m_height, m_framebuffer, m_depthRenderbuffer);
    // Back to the default framebuffer, so later drawing does not land in the new texture.
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    m_ready = true;
}

void glslSSAOTarget::Release()
{
    DeleteGLObjects(m_texture, m_framebuffer, m_depthRenderbuffer);
    m_ready = false;
}

void glslSSAOTarget::Forget()
{
    ForgetGLObjects(m_texture, m_framebuffer, m_depthRenderbuffer);
    m_ready = false;
}

bool glslSSAOTarget::Begin()
{
    if (!m_framebuffer) return true;
    glGetFloatv(GL_PROJECTION_MATRIX, m_savedProjection);
    glGetFloatv(GL_MODELVIEW_MATRIX, m_savedModelview);
    // Has to be read before glViewport below replaces it with the target's size.
    glGetIntegerv(GL_VIEWPORT, m_savedViewport);
    glViewport(0, 0, m_width, m_height);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_savedProjection);
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m_savedModelview);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glPixelTransferf(GL_DEPTH_SCALE, 1.0f);
    glPixelTransferf(GL_DEPTH_BIAS, 0.0f);
    glShadeModel(GL_SMOOTH);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // glClear obeys the write masks, so colour and depth writes are opened first; otherwise old
    // contents could survive the clear.
    glDepthMask(GL_TRUE);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, m_savedClearColor);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}

bool glslSSAOTarget::End()
{
    if (!m_framebuffer) return true;
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glClearColor(m_savedClearColor[0], m_savedClearColor[1], m_savedClearColor[2], m_savedClearColor[3]);
    glViewport(m_savedViewport[0], m_savedViewport[1], m_savedViewport[2], m_savedViewport[3]);
    glShadeModel(GL_SMOOTH);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_savedProjection);
    // Modelview is restored last, which leaves it as the current matrix mode.
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m_savedModelview);
    return true;
}

bool glslSSAOTarget::BindTexture(int unit)
{
    // On false the texture unit keeps whatever was bound to it.
    if (!m_texture) return false;
    BindTextureToUnit(m_texture, unit, GL_LINEAR, 0);
    return true;
}
