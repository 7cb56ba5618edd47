#pragma once

#include <GL/gl.h>

// An off-screen target of the occlusion passes: an RGBA8 colour texture
// (linear, clamp to edge) and a depth renderbuffer in a framebuffer. Begin
// draws the whole view into it with the view's own matrices, cleared to
// transparent black whatever the view's clear colour (the occlusion shader
// takes a pixel of alpha 0 for empty); End restores the view. Main thread,
// with the host's GL context current.
class glslSSAOTarget {
public:
    glslSSAOTarget(int width, int height);
    ~glslSSAOTarget();

    void Init();
    void Release();
    // Lets go of the objects without a GL call (see glslGenericProgram::Forget).
    void Forget();
    bool IsReady() const { return m_ready; }
    bool Begin();
    bool End();
    // Binds the colour texture to GL_TEXTURE0 + unit with an identity
    // texture matrix (the matrix mode is left there); false without one.
    bool BindTexture(int unit);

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
    GLfloat m_savedProjection[16];
    GLfloat m_savedModelview[16];
    GLfloat m_savedClearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int* m_savedViewport;
    bool m_ready = false;

    glslSSAOTarget(const glslSSAOTarget&) = delete;
    glslSSAOTarget& operator=(const glslSSAOTarget&) = delete;
};

// The depth target of the occlusion frame.
class glslSSAOdepthFBO : public glslSSAOTarget {
public:
    using glslSSAOTarget::glslSSAOTarget;
};

// The occlusion target that the shaded programs read.
class glslSSAO_FBO : public glslSSAOTarget {
public:
    using glslSSAOTarget::glslSSAOTarget;
};
