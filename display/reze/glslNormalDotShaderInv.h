#pragma once

#include <reze/MVector.h>

#include "reze/gl/glslGenericProgram.h"

// The inverse edge mask: one minus the dot product of normal and direction.
class glslNormalDotShaderInv : public glslGenericProgram {
public:
    explicit glslNormalDotShaderInv(const MVector& dir) : m_dir(dir) {}
    ~glslNormalDotShaderInv() override = default;
    void SetVertexShaderSource(GLuint shader) override;
    void SetFragmentShaderSource(GLuint shader) override;
    bool SetUniforms() override;

    void SetDir(const MVector& v) { m_dir = v; }
    const MVector& GetDir() const { return m_dir; }

private:
    MVector m_dir;
};
