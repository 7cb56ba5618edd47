// The render targets of the occlusion passes.
#include "display/reze/glslSSAOTarget.h"

#include "display/reze/GLFunctions.h"

glslSSAOTarget::glslSSAOTarget(int width, int height)
    : m_width(width), m_height(height), m_savedViewport(new int[4]{0, 0, 0, 0})
{
    for (int i = 0; i < 16; ++i) m_savedProjection[i] = m_savedModelview[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

glslSSAOTarget::~glslSSAOTarget() { delete[] m_savedViewport; }

void glslSSAOTarget::Init()
{
    MorvekGL& gl = GLFn();
    if (!gl.glGenFramebuffersEXT || !gl.glGenRenderbuffersEXT) return;
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl.glGenFramebuffersEXT(1, &m_framebuffer);
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    gl.glGenRenderbuffersEXT(1, &m_depthRenderbuffer);
    gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, m_depthRenderbuffer);
    gl.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT, m_width, m_height);
    gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, m_texture, 0);
    gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                    m_depthRenderbuffer);
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    m_ready = true;
}

void glslSSAOTarget::Release()
{
    MorvekGL& gl = GLFn();
    if (m_texture) glDeleteTextures(1, &m_texture);
    if (m_framebuffer && gl.glDeleteFramebuffersEXT) gl.glDeleteFramebuffersEXT(1, &m_framebuffer);
    if (m_depthRenderbuffer && gl.glDeleteRenderbuffersEXT) gl.glDeleteRenderbuffersEXT(1, &m_depthRenderbuffer);
    m_texture = m_framebuffer = m_depthRenderbuffer = 0;
    m_ready = false;
}

bool glslSSAOTarget::Begin()
{
    if (!m_framebuffer) return true;
    glGetFloatv(GL_PROJECTION_MATRIX, m_savedProjection);
    glGetFloatv(GL_MODELVIEW_MATRIX, m_savedModelview);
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
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}

bool glslSSAOTarget::End()
{
    if (!m_framebuffer) return true;
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glViewport(m_savedViewport[0], m_savedViewport[1], m_savedViewport[2], m_savedViewport[3]);
    glShadeModel(GL_SMOOTH);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_savedProjection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m_savedModelview);
    return true;
}

bool glslSSAOTarget::BindTexture(int unit)
{
    if (!m_texture) return false;
    if (GLFn().glActiveTexture) GLFn().glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    return true;
}
