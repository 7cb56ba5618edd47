#pragma once
// An off-screen framebuffer of a view's size for the dynamic masks: an RGBA8 colour texture
// (linear, clamped to the edge) and a depth renderbuffer. Main thread, GL context current.
#include <GL/gl.h>

class MKRenderTarget {
public:
    MKRenderTarget(int width, int height) : m_width(width), m_height(height) {}
    ~MKRenderTarget() = default;

    // Makes the texture, framebuffer and renderbuffer and sets ready.
    void Create();
    // Deletes what exists and zeroes the names.
    void Release();
    // Binds the framebuffer, pushes all state, lighting off, 2D texturing and depth test on,
    // culling off, all writes on, and clears colour and depth to (r, g, b, 0).
    void Begin(float r, float g, float b);
    // Pops the state and binds the window framebuffer again.
    void End();

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    bool IsReady() const { return m_ready; }
    GLuint GetTexture() const { return m_texture; }
    GLuint GetFramebuffer() const { return m_framebuffer; }

private:
    int m_width;
    int m_height;
    GLuint m_framebuffer = 0;
    GLuint m_depthRenderbuffer = 0;
    GLuint m_texture = 0;
    bool m_ready = false;

    MKRenderTarget(const MKRenderTarget&) = delete;
    MKRenderTarget& operator=(const MKRenderTarget&) = delete;
};
