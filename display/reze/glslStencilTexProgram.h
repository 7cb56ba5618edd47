#pragma once

#include "reze/gl/glslGenericProgram.h"

// A textured quad for the stencil and reference-image locators: the
// texture's grey (or its colours) at an opacity.
class glslStencilTexProgram : public glslGenericProgram {
public:
    ~glslStencilTexProgram() override = default;
    void SetVertexShaderSource(GLuint shader) override;
    void SetFragmentShaderSource(GLuint shader) override;
    // Prints every missing name and a missing texture on every call.
    bool SetUniforms() override;

    void SetTexture(GLuint v) { m_texture = v; }
    GLuint GetTexture() const { return m_texture; }
    void SetOpacity(float v) { m_opacity = v; }
    float GetOpacity() const { return m_opacity; }
    void SetColored(bool v) { m_colored = v; }
    bool GetColored() const { return m_colored; }

private:
    GLuint m_texture = 0;
    float m_opacity = 0.5f;
    bool m_colored = false;
};
