#pragma once

// The GL object steps shared by the render targets and textures of the
// display and the paint side. Main thread, with a current GL context and
// the entry-point table looked up.

#include <GL/gl.h>

// A 2D texture with the filter (min and mag) and wrap (s and t), level 0
// allocated without data; texture 0 is bound afterwards.
GLuint CreateTexture2D(GLint internalFormat, int width, int height, GLenum format, GLenum type, GLint filter,
                       GLint wrap);
// A framebuffer with the texture at the level as colour attachment 0 and a
// new depth renderbuffer of width x height; the framebuffer is left bound.
void CreateColorDepthFramebuffer(GLuint texture, int level, int width, int height, GLuint& framebuffer,
                                 GLuint& depthRenderbuffer);
// Deletes whichever of the three exist and zeroes them.
void DeleteGLObjects(GLuint& texture, GLuint& framebuffer, GLuint& renderbuffer);
// Zeroes the three names without a GL call: their context is gone, or is
// not the one they were made in.
void ForgetGLObjects(GLuint& texture, GLuint& framebuffer, GLuint& renderbuffer);
// Makes GL_TEXTURE0 + unit active, binds the texture with the filter and
// (unless 0) the wrap, and leaves the texture matrix current, loaded with
// the identity.
void BindTextureToUnit(GLuint texture, int unit, GLint filter, GLint wrap);
// Draws the unit quad over the whole target, (-1, -1) to (1, 1) at z = -1
// with texture coordinates 0 to 1, under identity modelview and
// projection matrices that are pushed and popped around it; the modelview
// stack is current afterwards.
void DrawScreenQuad();
// The quad of DrawScreenQuad under whatever matrices are current.
void DrawUnitQuad();
