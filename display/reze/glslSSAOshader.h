#pragma once

#include "reze/gl/glslGenericProgram.h"

// The occlusion pass over the depth target: per pixel, the fraction of a
// samples x samples grid of neighbours at spacing rad that lie behind it.
class glslSSAOshader : public glslGenericProgram {
public:
    ~glslSSAOshader() override = default;
    void SetVertexShaderSource(GLuint shader) override;
    void SetFragmentShaderSource(GLuint shader) override;
    bool SetUniforms() override;

    void SetRad(float v) { m_rad = v; }
    float GetRad() const { return m_rad; }
    void SetSamples(int v) { m_samples = v; }
    int GetSamples() const { return m_samples; }

private:
    float m_rad = 0.01f;
    int m_samples = 20;
};
