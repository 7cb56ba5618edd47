// The shadow map's GL objects.
#include "display/reze/glslShadowMap.h"

#include "display/reze/GLFunctions.h"

glslShadowMap::glslShadowMap(int width, int height)
    : m_width(width), m_height(height)
{
}

glslShadowMap::~glslShadowMap() = default;

void glslShadowMap::Init()
{
    if (!AllGLFunctionsFound() || !IsGLInitialized()) return;
    MorvekGL& gl = GLFn();
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, m_width, m_height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl.glGenFramebuffersEXT(1, &m_framebuffer);
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, m_texture, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    m_ready = true;
}

void glslShadowMap::Release()
{
    if (!AllGLFunctionsFound() || !IsGLInitialized()) return;
    if (m_texture) glDeleteTextures(1, &m_texture);
    if (m_framebuffer) GLFn().glDeleteFramebuffersEXT(1, &m_framebuffer);
    m_texture = m_framebuffer = 0;
    m_ready = false;
}

bool glslShadowMap::BindTexture(int unit)
{
    if (!AllGLFunctionsFound() || !m_texture) return false;
    GLFn().glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(m_lightTexture.Data());
    return true;
}
