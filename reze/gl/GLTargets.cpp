// GL object steps shared by render targets and textures.
#include "reze/gl/GLTargets.h"

#include "reze/gl/GLFunctions.h"

namespace {

void SetFilterAndWrap(GLint filter, GLint wrap)
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    if (!wrap) return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

}  // namespace

GLuint CreateTexture2D(GLint internalFormat, int width, int height, GLenum format, GLenum type, GLint filter,
                       GLint wrap)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    SetFilterAndWrap(filter, wrap);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void CreateColorDepthFramebuffer(GLuint texture, int level, int width, int height, GLuint& framebuffer,
                                 GLuint& depthRenderbuffer)
{
    MorvekGL& gl = GLFn();
    gl.glGenFramebuffersEXT(1, &framebuffer);
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    gl.glGenRenderbuffersEXT(1, &depthRenderbuffer);
    gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthRenderbuffer);
    gl.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT, width, height);
    gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, level);
    gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                    depthRenderbuffer);
}

void DeleteGLObjects(GLuint& texture, GLuint& framebuffer, GLuint& renderbuffer)
{
    MorvekGL& gl = GLFn();
    if (texture) glDeleteTextures(1, &texture);
    if (framebuffer && gl.glDeleteFramebuffersEXT) gl.glDeleteFramebuffersEXT(1, &framebuffer);
    if (renderbuffer && gl.glDeleteRenderbuffersEXT) gl.glDeleteRenderbuffersEXT(1, &renderbuffer);
    ForgetGLObjects(texture, framebuffer, renderbuffer);
}

void ForgetGLObjects(GLuint& texture, GLuint& framebuffer, GLuint& renderbuffer)
{
    texture = framebuffer = renderbuffer = 0;
}

void BindTextureToUnit(GLuint texture, int unit, GLint filter, GLint wrap)
{
    if (GLFn().glActiveTexture) GLFn().glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    SetFilterAndWrap(filter, wrap);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
}

void DrawUnitQuad()
{
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.0f, -1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.0f, 1.0f, -1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.0f, 1.0f, -1.0f);
    glEnd();
}

void DrawScreenQuad()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    DrawUnitQuad();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
