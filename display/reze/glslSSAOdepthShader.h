#pragma once

#include "reze/gl/glslGenericProgram.h"

// The occlusion depth pass: linear eye depth between near and far, packed
// into the red and green channels, alpha 0 where nothing is drawn.
class glslSSAOdepthShader : public glslGenericProgram {
public:
    ~glslSSAOdepthShader() override = default;
    void SetVertexShaderSource(GLuint shader) override;
    void SetFragmentShaderSource(GLuint shader) override;
    bool SetUniforms() override;

    void SetFar(float v) { m_far = v; }
    float GetFar() const { return m_far; }
    void SetNear(float v) { m_near = v; }
    float GetNear() const { return m_near; }

private:
    float m_far = 1.0f;
    float m_near = 0.0f;
};
