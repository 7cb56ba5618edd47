#pragma once

// The OpenGL entry points beyond 1.1 that the display and the paint side
// call: the 2.0 shader interface, the ARB buffer objects and the EXT
// framebuffer objects, looked up by name at run time into one process-wide
// table, with the two flags that say whether the lookup ran and whether it
// found everything, and the capability and framebuffer diagnostics. Main
// thread only, with a current GL context.

#include <functional>
#include <string>

#include <GL/gl.h>
#include <GL/glext.h>

// X(return type, name, arguments, checked): checked entries count as a
// failure when missing; the ARB buffer group is checked once, by its first.
#define MORVEK_GL_ENTRY_POINTS(X)                                                                  \
    X(void, glActiveTexture, (GLenum), true)                                                       \
    X(void, glAttachShader, (GLuint, GLuint), true)                                                \
    X(void, glCompileShader, (GLuint), true)                                                       \
    X(void, glDetachShader, (GLuint, GLuint), true)                                                \
    X(void, glDeleteShader, (GLuint), true)                                                        \
    X(GLuint, glCreateShader, (GLenum), true)                                                      \
    X(void, glShaderSource, (GLuint, GLsizei, const GLchar* const*, const GLint*), true)           \
    X(void, glGetShaderiv, (GLuint, GLenum, GLint*), true)                                         \
    X(void, glGetShaderInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*), true)                        \
    X(void, glDeleteProgram, (GLuint), true)                                                       \
    X(GLuint, glCreateProgram, (void), true)                                                       \
    X(void, glLinkProgram, (GLuint), true)                                                         \
    X(void, glUseProgram, (GLuint), true)                                                          \
    X(void, glGetProgramiv, (GLuint, GLenum, GLint*), true)                                        \
    X(void, glValidateProgram, (GLuint), true)                                                     \
    X(void, glGetProgramInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*), true)                       \
    X(GLint, glGetUniformLocation, (GLuint, const GLchar*), true)                                  \
    X(void, glUniform3f, (GLint, GLfloat, GLfloat, GLfloat), true)                                 \
    X(void, glUniform1f, (GLint, GLfloat), true)                                                   \
    X(void, glUniform1i, (GLint, GLint), true)                                                     \
    X(void, glVertexAttrib1f, (GLuint, GLfloat), true)                                             \
    X(void, glVertexAttribPointer, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*), true) \
    X(void, glEnableVertexAttribArray, (GLuint), true)                                             \
    X(void, glWindowPos2i, (GLint, GLint), true)                                                   \
    X(void, glWindowPos3f, (GLfloat, GLfloat, GLfloat), true)                                      \
    X(GLint, glGetAttribLocation, (GLuint, const GLchar*), true)                                   \
    X(void, glBindBufferARB, (GLenum, GLuint), true)                                               \
    X(void, glDeleteBuffersARB, (GLsizei, const GLuint*), false)                                   \
    X(void, glGenBuffersARB, (GLsizei, GLuint*), false)                                            \
    X(void, glBufferDataARB, (GLenum, GLsizeiptrARB, const void*, GLenum), false)                  \
    X(void, glMultiDrawElements, (GLenum, const GLsizei*, GLenum, const void* const*, GLsizei), false) \
    X(void, glGenFramebuffersEXT, (GLsizei, GLuint*), true)                                        \
    X(void, glDeleteFramebuffersEXT, (GLsizei, const GLuint*), true)                               \
    X(void, glBindFramebufferEXT, (GLenum, GLuint), true)                                          \
    X(GLenum, glCheckFramebufferStatusEXT, (GLenum), true)                                         \
    X(void, glGetFramebufferAttachmentParameterivEXT, (GLenum, GLenum, GLenum, GLint*), true)      \
    X(void, glFramebufferTexture2DEXT, (GLenum, GLenum, GLenum, GLuint, GLint), true)              \
    X(void, glFramebufferRenderbufferEXT, (GLenum, GLenum, GLenum, GLuint), true)                  \
    X(void, glGenRenderbuffersEXT, (GLsizei, GLuint*), true)                                       \
    X(void, glDeleteRenderbuffersEXT, (GLsizei, const GLuint*), true)                              \
    X(void, glBindRenderbufferEXT, (GLenum, GLuint), true)                                         \
    X(void, glRenderbufferStorageEXT, (GLenum, GLenum, GLsizei, GLsizei), true)                    \
    X(void, glGetRenderbufferParameterivEXT, (GLenum, GLenum, GLint*), true)                       \
    X(GLboolean, glIsRenderbufferEXT, (GLuint), true)                                              \
    X(void, glBlitFramebufferEXT,                                                                  \
      (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum), true)

// The table: one pointer per entry point, null until the lookup ran.
struct MorvekGL {
#define MORVEK_GL_MEMBER(ret, name, args, checked) ret(*name) args = nullptr;
    MORVEK_GL_ENTRY_POINTS(MORVEK_GL_MEMBER)
#undef MORVEK_GL_MEMBER
};
MorvekGL& GLFn();

// The platform's lookup of a GL entry point by name (null when absent).
// Tests replace it to play a driver that lacks entry points; null restores
// the platform's.
typedef void* (*GLProcLookup)(const char* name);
void SetGLProcLookup(GLProcLookup lookup);

// Looks every entry point up, reporting each missing checked one; sets
// IsGLInitialized and clears AllGLFunctionsFound on a miss. Returns true.
bool InitGLFunctionPointers();
bool IsGLInitialized();
bool AllGLFunctionsFound();
void ResetGLInitialized();
// Both flags at once: the lookup ran and found every checked entry point, which every
// shader-based path needs.
bool GLFunctionsReady();
// Only for tests that need a fresh process state: both flags as at load.
void ResetGLFlagsForTest();

void ReportGLCapabilities();
// The GL limits the capability reports print, in report order, each with its label.
void ReadGLLimits(const std::function<void(const char* label, int value)>& use);
bool CheckGLExtensions();
// Exact token test against the current context's extension string.
bool HasGLExtension(const char* name);
// Exact token test against a given extension string.
bool HasExtensionToken(const char* extensions, const char* name);
bool CheckFBOStatus();
void ReportFBOAttachments();
std::string GetTextureParameters(GLuint texture);
std::string GetRenderbufferParameters(GLuint renderbuffer);
const char* InternalFormatName(GLenum format);

// The width that the proxy size test of a 2D texture answers (0: refused).
// Tests replace the answer to play a card that refuses large textures; null
// restores the real proxy query.
typedef int (*ProxyTextureTest)(GLenum internalFormat, int width, int height);
void SetProxyTextureTest(ProxyTextureTest test);
int ProxyTextureWidth(GLenum internalFormat, int width, int height);
