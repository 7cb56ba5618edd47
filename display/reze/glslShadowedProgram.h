#pragma once

#include "reze/gl/glslGenericProgram.h"

// The shaded sculpt display: clay colour, diffuse with a floor, the shadow
// map through a filter chosen by size, the occlusion factor, a capped
// highlight, and tints for masked, stencilled and unselected surfaces.
class glslShadowedProgram : public glslGenericProgram {
public:
    ~glslShadowedProgram() override = default;
    void SetVertexShaderSource(GLuint shader) override;
    void SetFragmentShaderSource(GLuint shader) override;
    bool SetUniforms() override;

    void SetFilterSize(float v) { m_filterSize = v; }
    float GetFilterSize() const { return m_filterSize; }
    void SetUseSpecular(bool v) { m_useSpecular = v; }
    bool GetUseSpecular() const { return m_useSpecular; }
    void SetUseDiffuse(bool v) { m_useDiffuse = v; }
    bool GetUseDiffuse() const { return m_useDiffuse; }
    void SetUseShadow(bool v) { m_useShadow = v; }
    bool GetUseShadow() const { return m_useShadow; }
    void SetUseSSAO(bool v) { m_useSSAO = v; }
    bool GetUseSSAO() const { return m_useSSAO; }
    void SetViewSize(float w, float h)
    {
        m_viewWidth = w;
        m_viewHeight = h;
    }
    float GetViewWidth() const { return m_viewWidth; }
    float GetViewHeight() const { return m_viewHeight; }
    void SetUseColor(bool v) { m_useColor = v; }
    bool GetUseColor() const { return m_useColor; }
    void SetUseStencil(bool v) { m_useStencil = v; }
    bool GetUseStencil() const { return m_useStencil; }
    void SetInvStencil(bool v) { m_invStencil = v; }
    bool GetInvStencil() const { return m_invStencil; }
    void SetUseStencilTex(bool v) { m_useStencilTex = v; }
    bool GetUseStencilTex() const { return m_useStencilTex; }
    void SetStencilTexOpac(float v) { m_stencilTexOpac = v; }
    float GetStencilTexOpac() const { return m_stencilTexOpac; }
    int GetStencilAttributeLocation() const { return m_stencilAttribute; }
    void SetMode(int v) { m_mode = v; }
    int GetMode() const { return m_mode; }
    void SetUseSelected(bool v) { m_useSelected = v; }
    bool GetUseSelected() const { return m_useSelected; }
    void SetOpac(float v) { m_opac = v; }
    float GetOpac() const { return m_opac; }

private:
    float m_filterSize = 5.0f;
    bool m_useSpecular = true;
    bool m_useDiffuse = true;
    bool m_useShadow = true;
    bool m_useSSAO = false;
    float m_viewWidth = 512.0f;
    float m_viewHeight = 512.0f;
    bool m_useColor = false;
    bool m_useStencil = false;
    bool m_invStencil = false;
    bool m_useStencilTex = false;
    float m_stencilTexOpac = 0.2f;
    int m_stencilAttribute = -1;
    int m_mode = 0;
    bool m_useSelected = true;
    float m_opac = 1.0f;
};

// The shadowed program's draws that use neither the shadow map, nor vertex colours, nor the
// stencil attribute, nor the stencil texture: the same fragment steps with those switches taken
// as off, so that only the normal and the eye position are interpolated (the renderer's cost per
// line and triangle grows with the values it interpolates). The same picture as the shadowed
// program with those switches off. Set through the shadowed program's setters; the stencil
// attribute location stays -1.
class glslPlainShadedProgram : public glslShadowedProgram {
public:
    void SetVertexShaderSource(GLuint shader) override;
    void SetFragmentShaderSource(GLuint shader) override;
    bool SetUniforms() override;
    // Whether a draw with these switches may use this program.
    static bool Serves(bool shadow, bool color, bool stencil, bool stencilTex);
};
