#pragma once

class glslShadowMap;
class glslSSAOdepthFBO;
class glslSSAO_FBO;
class glslShadowedProgram;
class glslPlainShadedProgram;
class glslSSAOdepthShader;
class glslSSAOshader;

// The GL objects that exist once in the whole plug-in: the shadow map, the
// two occlusion targets and four programs, with the flag that says they are
// built. Main thread, with a current GL context.

// Looks the GL entry points up when that has not run; then, unless the
// resources exist and force is off, initialises the shadow map and the
// occlusion targets and builds the shadowed program, its plain form and the occlusion depth
// program. True when it built them in this call. With no GL context current it
// does nothing and answers false.
bool InitGLSL(bool force);
// Releases every resource (when the entry points were all found) and
// clears the flag in every case.
void ReleaseGLSL();
// For the unload of the module: lets go of every process-wide GL object of
// the display (these resources and the locators' programs) without a GL
// call, and marks them to be built at the next start of sculpting, as a
// fresh load does. A module kept in memory and loaded again may draw in
// another context, where the old names are nothing or another's objects;
// and the context current at the unload need not be theirs.
void ForgetDisplayGL();
bool IsGLSLBuilt();

glslShadowMap& ShadowMap();
glslSSAOdepthFBO& SSAODepthTarget();
glslSSAO_FBO& SSAOTarget();
glslShadowedProgram& ShadowedProgram();
// The shadowed program's plain form (glslShadowedProgram.h), built with it.
glslPlainShadedProgram& PlainShadedProgram();
glslSSAOdepthShader& SSAODepthShader();
glslSSAOshader& SSAOShader();
