// The dynamic masks' off-screen framebuffer.
#include "display/reze/MKRenderTarget.h"

#include "reze/gl/GLFunctions.h"
#include "reze/gl/GLTargets.h"

// Wraps drawing into an off-screen texture: Create makes the GL objects, Begin and End bracket
// each use, and Release frees them. Without the framebuffer functions Create returns early and the
// target stays not ready, so check IsReady before Begin.
void MKRenderTarget::Create()
{
    if (!GLFn().glGenFramebuffersEXT || !GLFn().glBindFramebufferEXT) return;
    m_texture = CreateTexture2D(GL_RGBA8, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR, GL_CLAMP_TO_EDGE);
    CreateColorDepthFramebuffer(m_texture, 0, m_width, m_height, m_framebuffer, m_depthRenderbuffer);
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    m_ready = true;
}

void MKRenderTarget::Release()
{
    DeleteGLObjects(m_texture, m_framebuffer, m_depthRenderbuffer);
    m_ready = false;
}

void MKRenderTarget::Begin(float r, float g, float b)
{
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // Clearing obeys the write masks, so both are opened before glClear.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(r, g, b, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void MKRenderTarget::End()
{
    // Balances Begin's two pushes; each Begin needs exactly one End.
    glPopClientAttrib();
    glPopAttrib();
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}
