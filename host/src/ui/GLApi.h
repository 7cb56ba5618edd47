/*
 * Keeps one list of OpenGL functions and derives from it a table of typed function pointers that
 * the host draws through. The list is a macro that takes another macro, so a function is added by
 * writing one row, and code that expands the list gets the same rows. Callers write gl().Finish()
 * where directly linked code would write glFinish(). Pointers start out null, so the loaded flag
 * has to be known true before the first call through the table; GLContext::makeCurrent returns
 * that flag for this purpose.
 */
#pragma once
// The OpenGL entry points the host itself draws with, looked up by name at run time from the
// offscreen Mesa library. The plug-in does its own lookups (glProcAddress).
#include <GL/gl.h>

namespace reze {

// Address of a GL function of the offscreen library, or null.
void* glProcAddress(const char* name);

// A row gives the return type, the name without its gl prefix, and the parameter list. The list
// keeps its own parentheses so that its commas do not split it: X sees three arguments for
// Viewport, not six. A function without parameters is written (void). Every row but the last must
// end in a backslash, or the macro stops there and the rest becomes stray code. The types have to
// be matched to GL's declarations by hand, because glProcAddress returns a plain void*. A row
// added here is also one more name that load() requires.
#define REZE_GL_FUNCTIONS(X)                                                                     \
    X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))                                          \
    X(void, ClearColor, (GLclampf, GLclampf, GLclampf, GLclampf))                                \
    X(void, ClearDepth, (GLclampd))                                                              \
    X(void, Clear, (GLbitfield))                                                                 \
    X(void, Enable, (GLenum))                                                                    \
    X(void, Disable, (GLenum))                                                                   \
    X(void, DepthFunc, (GLenum))                                                                 \
    X(void, DepthMask, (GLboolean))                                                              \
    X(void, MatrixMode, (GLenum))                                                                \
    X(void, LoadIdentity, (void))                                                                \
    X(void, LoadMatrixd, (const GLdouble*))                                                      \
    X(void, MultMatrixd, (const GLdouble*))                                                      \
    X(void, PushMatrix, (void))                                                                  \
    X(void, PopMatrix, (void))                                                                   \
    X(void, PushAttrib, (GLbitfield))                                                            \
    X(void, PopAttrib, (void))                                                                   \
    X(void, PushClientAttrib, (GLbitfield))                                                      \
    X(void, PopClientAttrib, (void))                                                             \
    X(void, Begin, (GLenum))                                                                     \
    X(void, End, (void))                                                                         \
    X(void, Vertex3d, (GLdouble, GLdouble, GLdouble))                                            \
    X(void, Vertex3f, (GLfloat, GLfloat, GLfloat))                                               \
    X(void, Normal3f, (GLfloat, GLfloat, GLfloat))                                               \
    X(void, Color4ub, (GLubyte, GLubyte, GLubyte, GLubyte))                                      \
    X(void, TexCoord2f, (GLfloat, GLfloat))                                                      \
    X(void, Color4f, (GLfloat, GLfloat, GLfloat, GLfloat))                                       \
    X(void, Lightfv, (GLenum, GLenum, const GLfloat*))                                           \
    X(void, LightModelfv, (GLenum, const GLfloat*))                                              \
    X(void, LightModeli, (GLenum, GLint))                                                        \
    X(void, ColorMaterial, (GLenum, GLenum))                                                     \
    X(void, ShadeModel, (GLenum))                                                                \
    X(void, PolygonMode, (GLenum, GLenum))                                                       \
    X(void, LineWidth, (GLfloat))                                                                \
    X(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*))               \
    X(void, DrawPixels, (GLsizei, GLsizei, GLenum, GLenum, const GLvoid*))                       \
    X(void, WindowPos2i, (GLint, GLint))                                                         \
    X(void, ColorMask, (GLboolean, GLboolean, GLboolean, GLboolean))                             \
    X(void, UseProgram, (GLuint))                                                                \
    X(void, PixelStorei, (GLenum, GLint))                                                        \
    X(void, GetIntegerv, (GLenum, GLint*))                                                       \
    X(void, GetDoublev, (GLenum, GLdouble*))                                                     \
    X(const GLubyte*, GetString, (GLenum))                                                       \
    X(GLenum, GetError, (void))                                                                  \
    X(void, Finish, (void))                                                                      \
    X(void, Flush, (void))                                                                       \
    X(void, GenBuffers, (GLsizei, GLuint*))                                                      \
    X(void, DeleteBuffers, (GLsizei, const GLuint*))                                             \
    X(void, BindBuffer, (GLenum, GLuint))                                                        \
    X(void, BufferData, (GLenum, GLsizeiptr, const void*, GLenum))                               \
    X(void*, MapBuffer, (GLenum, GLenum))                                                        \
    X(GLboolean, UnmapBuffer, (GLenum))                                                          \
    X(void, EnableClientState, (GLenum))                                                         \
    X(GLboolean, IsEnabled, (GLenum))                                                            \
    X(void, ClientActiveTexture, (GLenum))                                                       \
    X(void, GetVertexAttribiv, (GLuint, GLenum, GLint*))                                         \
    X(void, VertexPointer, (GLint, GLenum, GLsizei, const void*))                                \
    X(void, NormalPointer, (GLenum, GLsizei, const void*))                                       \
    X(void, ColorPointer, (GLint, GLenum, GLsizei, const void*))                                 \
    X(void, TexCoordPointer, (GLint, GLenum, GLsizei, const void*))                              \
    X(void, GenTextures, (GLsizei, GLuint*))                                                     \
    X(void, DeleteTextures, (GLsizei, const GLuint*))                                            \
    X(void, BindTexture, (GLenum, GLuint))                                                       \
    X(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)) \
    X(void, TexParameteri, (GLenum, GLenum, GLint))                                              \
    X(void, TexParameterfv, (GLenum, GLenum, const GLfloat*))                                    \
    X(void, TexEnvi, (GLenum, GLenum, GLint))                                                    \
    X(void, DrawElements, (GLenum, GLsizei, GLenum, const void*))

// The looked-up table; every pointer is non-null once load() succeeded.
struct GLApi {
// Turns one row into a function pointer member. X(GLenum, GetError, (void)) becomes
// GLenum(*GetError) (void) = nullptr; and X(void*, MapBuffer, (GLenum, GLenum)) becomes
// void*(*MapBuffer) (GLenum, GLenum) = nullptr; with the stars kept apart by the parentheses.
// Without those around *name, the result would declare a member function that returns a pointer.
// The semicolon belongs to this macro because the list puts nothing between its rows. The macro is
// undefined right after its use, so that it does not reach the sources that include this header.
#define REZE_GL_MEMBER(ret, name, args) ret(*name) args = nullptr;
    // Passing the macro's name without arguments lets the list apply it row by row, which gives
    // one pointer per row in the order of the rows. A function may stand in the list only once,
    // since a second row of the same name would declare the member twice and not compile. The
    // layout of GLApi follows the list, so sources that use the table must be rebuilt together
    // after a row is added, removed or moved.
    REZE_GL_FUNCTIONS(REZE_GL_MEMBER)
#undef REZE_GL_MEMBER
    bool loaded = false;

    // Looks every entry up; false (with the first missing name) when one is missing.
    bool load(const char** missing = nullptr);
};

// The process-wide table, loaded on first use.
GLApi& gl();

}  // namespace reze
