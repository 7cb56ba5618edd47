#pragma once

#include <GL/gl.h>

// A render target of a paint texture: an RGBA texture with a depth
// renderbuffer in a framebuffer object. MakeCurrent and ResetCurrent bracket
// every drawing into it and restore the host's state. Main thread, with the
// view's GL context current; the GL objects are freed by Release.
class MKTextureFBO {
public:
    MKTextureFBO(int width, int height);
    ~MKTextureFBO();

    // Creates the texture (linear, repeat), the framebuffer and the depth
    // renderbuffer; a size the card refuses is reported and makes nothing.
    void Init(int level);
    void Release();
    // Saves the viewport, pushes attributes and matrices and binds the
    // framebuffer; false (nothing changed) without one.
    bool MakeCurrent();
    bool ResetCurrent();
    bool BindTexture(int unit);
    // Reads level 0 as RGBA bytes into a width x height x 4 buffer.
    bool ReadPixels(unsigned char* buffer);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    GLuint GetTexture() const { return m_texture; }
    GLuint GetFramebuffer() const { return m_framebuffer; }

private:
    int m_width;
    int m_height;
    GLuint m_texture = 0;
    GLuint m_framebuffer = 0;
    GLuint m_depthRenderbuffer = 0;
    int* m_savedViewport;

    MKTextureFBO(const MKTextureFBO&) = delete;
    MKTextureFBO& operator=(const MKTextureFBO&) = delete;
};
