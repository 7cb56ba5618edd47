#pragma once

#include <GL/gl.h>

#include "core/foundation/KMat4.h"
#include "core/foundation/KPoint3.h"

// The depth map of the shaded display's shadows: a depth texture in a
// framebuffer of its own, rendered from a light. Main thread, with the
// host's GL context current; nothing happens while the GL entry points are
// missing.
class glslShadowMap {
public:
    glslShadowMap(int width, int height);
    ~glslShadowMap();

    // Creates the depth texture and the framebuffer and sets ready.
    void Init();
    // Deletes them and clears ready.
    void Release();
    bool IsReady() const { return m_ready; }
    void SetLightPosition(float x, float y, float z) { m_lightPosition = DorvantaSDK::KPoint3(x, y, z); }
    void SetTarget(float x, float y, float z) { m_target = DorvantaSDK::KPoint3(x, y, z); }
    // Binds the depth texture to GL_TEXTURE0 + unit with the light texture
    // matrix in that unit's texture matrix (the matrix mode is left there);
    // false without a texture. The light pass that fills the matrix belongs
    // to the shaded display; until it runs the matrix is the identity.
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
    DorvantaSDK::KPoint3 m_lightPosition{0.0f, 0.0f, 10.0f};
    DorvantaSDK::KPoint3 m_target{0.0f, 0.0f, 0.0f};
    DorvantaSDK::KMat4 m_lightTexture;
    bool m_ready = false;

    glslShadowMap(const glslShadowMap&) = delete;
    glslShadowMap& operator=(const glslShadowMap&) = delete;
};
