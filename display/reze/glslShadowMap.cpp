// The shadow map's GL objects.
#include "display/reze/glslShadowMap.h"

#include "display/reze/GLFunctions.h"
#include "display/reze/GLTargets.h"

glslShadowMap::glslShadowMap(int width, int height)
    : m_width(width), m_height(height)
{
}

glslShadowMap::~glslShadowMap() = default;

void glslShadowMap::Init()
{
    if (!AllGLFunctionsFound() || !IsGLInitialized()) return;
    MorvekGL& gl = GLFn();
    m_texture = CreateTexture2D(GL_DEPTH_COMPONENT, m_width, m_height, GL_DEPTH_COMPONENT, GL_FLOAT, GL_LINEAR,
                                GL_CLAMP_TO_EDGE);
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
    GLuint noRenderbuffer = 0;
    DeleteGLObjects(m_texture, m_framebuffer, noRenderbuffer);
    m_ready = false;
}

bool glslShadowMap::BindTexture(int unit)
{
    if (!AllGLFunctionsFound() || !m_texture) return false;
    BindTextureToUnit(m_texture, unit, GL_LINEAR, 0);
    glLoadMatrixf(m_lightTexture.Data());
    return true;
}
