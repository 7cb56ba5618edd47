// The process-wide GL resources of the display and their build at the start
// of sculpting.
#include "display/reze/GLSLResources.h"

#include <GL/gl.h>

#include "reze/binding/MKPreferences.h"
#include "reze/gl/GLFunctions.h"
#include "display/reze/MorvekRefImageLocator.h"
#include "display/reze/MorvekStencilLocator.h"
#include "display/reze/glslSSAOTarget.h"
#include "display/reze/glslSSAOdepthShader.h"
#include "display/reze/glslSSAOshader.h"
#include "display/reze/glslShadowMap.h"
#include "display/reze/glslShadowedProgram.h"

namespace {

const int kShadowMapSide = 2048;
const int kSSAOSide = 512;

bool g_built = false;

}  // namespace

glslShadowMap& ShadowMap()
{
    static glslShadowMap map(kShadowMapSide, kShadowMapSide);
    return map;
}

glslSSAOdepthFBO& SSAODepthTarget()
{
    static glslSSAOdepthFBO target(kSSAOSide, kSSAOSide);
    return target;
}

glslSSAO_FBO& SSAOTarget()
{
    static glslSSAO_FBO target(kSSAOSide, kSSAOSide);
    return target;
}

glslShadowedProgram& ShadowedProgram()
{
    static glslShadowedProgram program;
    return program;
}

glslPlainShadedProgram& PlainShadedProgram()
{
    static glslPlainShadedProgram program;
    return program;
}

glslSSAOdepthShader& SSAODepthShader()
{
    static glslSSAOdepthShader program;
    return program;
}

glslSSAOshader& SSAOShader()
{
    static glslSSAOshader program;
    return program;
}

bool IsGLSLBuilt() { return g_built; }

bool InitGLSL(bool force)
{
    // Every GL call goes to the context current on the thread. With none, the calls do nothing:
    // the report would say GL is not supported and the shaders would fail to compile with no
    // log, and the resources would count as built over nothing, so that no later start built
    // them. Nothing is looked up or built then; the first start with a context does it.
    if (!glGetString(GL_VERSION)) return false;
    if (!IsGLInitialized()) {
        ReportGLCapabilities();
        InitGLFunctionPointers();
        CheckGLExtensions();
    }
    if (!AllGLFunctionsFound() || !IsGLInitialized()) return false;
    if (g_built && !force) return false;
    // A forced build replaces the objects of the last one; they are freed
    // first so that every start of sculpting does not leave them behind.
    if (g_built) ReleaseGLSL();
    ShadowMap().Init();
    SSAODepthTarget().Init();
    SSAOTarget().Init();
    ReportFBOAttachments();
    CheckFBOStatus();
    ShadowedProgram().Build();
    // A plain program that fails to build is let go whole: the draws then bind the shadowed one.
    if (!PlainShadedProgram().Build()) PlainShadedProgram().Release();
    SSAODepthShader().Build();
    g_built = true;
    return true;
}

namespace {

// Every shared resource, the programs first.
template <typename Visit>
void EachResource(Visit visit)
{
    visit(ShadowedProgram());
    visit(PlainShadedProgram());
    visit(SSAODepthShader());
    visit(SSAOShader());
    visit(ShadowMap());
    visit(SSAODepthTarget());
    visit(SSAOTarget());
}

}  // namespace

void ReleaseGLSL()
{
    if (AllGLFunctionsFound() && IsGLInitialized()) EachResource([](auto& resource) { resource.Release(); });
    g_built = false;
}

void ForgetDisplayGL()
{
    EachResource([](auto& resource) { resource.Forget(); });
    g_built = false;
    MorvekStencilLocator::ForgetProgram();
    MorvekRefImageLocator::ForgetProgram();
    MKPrefs::glslPending = 1;
}
