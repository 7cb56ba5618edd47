#pragma once

// The interface of every GLSL program of the display: build once, then per
// draw set the values, Bind, draw, Unbind; Release before building again.
class glslShader {
public:
    virtual ~glslShader() = default;
    virtual bool Build() = 0;
    virtual void Release() = 0;
    virtual bool Bind() = 0;
    virtual bool Unbind() = 0;
};
