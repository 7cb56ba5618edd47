// The render targets of the paint textures.
#include "maps/reze/MKTextureFBO.h"

#include <cstdio>

#include <reze/MGlobal.h>

#include "reze/gl/GLFunctions.h"
#include "reze/gl/GLTargets.h"

// Wraps one framebuffer object whose colour buffer is a texture that can later be bound or read
// back. The constructor only stores the size; Init makes the GL objects, and until it succeeds the
// names stay zero, so the other calls return false without touching GL. MakeCurrent and
// ResetCurrent must run as a pair, since they share one saved viewport and GL's attribute and
// matrix stacks. The destructor frees just the viewport array, so Release has to run first, with
// the context current.
MKTextureFBO::MKTextureFBO(int width, int height)
    : m_width(width), m_height(height), m_savedViewport(new int[4]{0, 0, 0, 0})
{
}

MKTextureFBO::~MKTextureFBO() { delete[] m_savedViewport; }

void MKTextureFBO::Init(int level)
{
    MorvekGL& gl = GLFn();
    if (ProxyTextureWidth(GL_RGB, m_width, m_height) == 0) {
        char text[512];
        std::snprintf(text, sizeof text, "MKTexture::UpdateGlMap GL_RGBA texture with size %ix%i is not supported by GPU.",
                      m_width, m_height);
        MGlobal::displayError(text);
        return;
    }
    if (!gl.glGenFramebuffersEXT || !gl.glGenRenderbuffersEXT) return;
    m_texture = CreateTexture2D(GL_RGBA, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR, GL_REPEAT);
    CreateColorDepthFramebuffer(m_texture, level, m_width, m_height, m_framebuffer, m_depthRenderbuffer);
    ReportFBOAttachments();
    CheckFBOStatus();
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

void MKTextureFBO::Release() { DeleteGLObjects(m_texture, m_framebuffer, m_depthRenderbuffer); }

bool MKTextureFBO::MakeCurrent()
{
    if (!m_framebuffer) return false;
    glGetIntegerv(GL_VIEWPORT, m_savedViewport);
    glViewport(0, 0, m_width, m_height);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_FALSE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    return true;
}

bool MKTextureFBO::ResetCurrent()
{
    if (!m_framebuffer) return false;
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    // The matrices are popped before the attributes: these pops change the matrix mode, and
    // glPopAttrib then puts back the mode the host had.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    // MakeCurrent pushed the attributes after setting the target's viewport, so glPopAttrib brings
    // that one back; the host's viewport must be set last, from the saved copy.
    glViewport(m_savedViewport[0], m_savedViewport[1], m_savedViewport[2], m_savedViewport[3]);
    return true;
}

bool MKTextureFBO::BindTexture(int unit)
{
    if (!m_texture) return false;
    BindTextureToUnit(m_texture, unit, GL_LINEAR, GL_REPEAT);
    return true;
}

bool MKTextureFBO::ReadPixels(unsigned char* buffer)
{
    if (!m_texture || !buffer) return false;
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}
