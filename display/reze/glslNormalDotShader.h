#pragma once

#include <reze/MVector.h>

#include "reze/gl/glslGenericProgram.h"

// The edge mask: each fragment's grey is the dot product of its eye-space
// normal with a direction.
class glslNormalDotShader : public glslGenericProgram {
public:
    explicit glslNormalDotShader(const MVector& dir) : m_dir(dir) {}
    ~glslNormalDotShader() override = default;
    void SetVertexShaderSource(GLuint shader) override;
    void SetFragmentShaderSource(GLuint shader) override;
    bool SetUniforms() override;

    void SetDir(const MVector& v) { m_dir = v; }
    const MVector& GetDir() const { return m_dir; }

private:
    MVector m_dir;
};

// Sets `dir` from a vector; on a miss prints the message and the program's
// log. Shared by the two edge masks.
bool SetNormalDotUniforms(glslGenericProgram& program, const MVector& dir);
