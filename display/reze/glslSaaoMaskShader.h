#pragma once

#include "reze/gl/glslGenericProgram.h"

// The occlusion mask: the blurred occlusion texture under each fragment as
// grey, half transparent. Made for one mask render and its viewport.
class glslSaaoMaskShader : public glslGenericProgram {
public:
    glslSaaoMaskShader(int unit, unsigned width, unsigned height) : m_unit(unit), m_width(width), m_height(height) {}
    ~glslSaaoMaskShader() override = default;
    void SetVertexShaderSource(GLuint shader) override;
    void SetFragmentShaderSource(GLuint shader) override;
    bool SetUniforms() override;

    int GetUnit() const { return m_unit; }
    unsigned GetWidth() const { return m_width; }
    unsigned GetHeight() const { return m_height; }

private:
    int m_unit;
    unsigned m_width;
    unsigned m_height;
};
