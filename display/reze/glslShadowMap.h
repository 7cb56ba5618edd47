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
    // Lets go of them without a GL call (see glslGenericProgram::Forget) and
    // clears ready.
    void Forget();
    bool IsReady() const { return m_ready; }
    void SetLightPosition(float x, float y, float z) { m_lightPosition = DorvantaSDK::KPoint3(x, y, z); }
    void SetTarget(float x, float y, float z) { m_target = DorvantaSDK::KPoint3(x, y, z); }
    // Binds the depth texture to GL_TEXTURE0 + unit with the light texture
    // matrix in that unit's texture matrix (the matrix mode is left there);
    // false without a texture. Until a light pass ran the matrix is the
    // identity.
    bool BindTexture(int unit);
    // The light pass, with the modelview stack current: saves the view's
    // matrices and viewport, makes the map's framebuffer, viewport and the
    // light's matrices current and clears the depth. The light position is
    // read in the eye space of the view being drawn, the target in model
    // space. True.
    bool BeginLightPass();
    // Restores what BeginLightPass saved and loads the light texture matrix
    // into the texture stack (the matrix mode is left there). True.
    bool EndLightPass();

    const DorvantaSDK::KPoint3& GetLightPosition() const { return m_lightPosition; }
    const DorvantaSDK::KPoint3& GetTarget() const { return m_target; }
    const DorvantaSDK::KMat4& GetLightProjection() const { return m_lightProjection; }
    const DorvantaSDK::KMat4& GetLightView() const { return m_lightView; }
    // bias * light projection * light view * inverse(view modelview): an eye
    // point of the view to map coordinates (x, y) and light depth (z).
    const DorvantaSDK::KMat4& GetLightTextureMatrix() const { return m_lightTexture; }
    // Clip -1..1 to texture 0..1 on each axis.
    static const DorvantaSDK::KMat4& BiasMatrix();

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
    DorvantaSDK::KMat4 m_lightProjection;
    DorvantaSDK::KMat4 m_lightView;
    DorvantaSDK::KMat4 m_savedProjection;
    DorvantaSDK::KMat4 m_savedModelview;
    DorvantaSDK::KMat4 m_lightTexture;
    int* m_savedViewport;
    bool m_ready = false;

    glslShadowMap(const glslShadowMap&) = delete;
    glslShadowMap& operator=(const glslShadowMap&) = delete;
};
