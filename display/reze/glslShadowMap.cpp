// The shadow map's GL objects.
#include "display/reze/glslShadowMap.h"

#include "reze/gl/GLFunctions.h"
#include "reze/gl/GLTargets.h"

#include <GL/glu.h>

// Renders a light's view of the scene into a depth texture and keeps the matrix that looks it up.
// Init makes the GL objects; for a light pass BeginLightPass sets up the light, the caller draws,
// and EndLightPass puts the view back, after which BindTexture serves the shading. The saved
// matrices, the viewport array and m_lightTexture carry state from one call to the next, so the
// calls must keep that order.
glslShadowMap::glslShadowMap(int width, int height)
    : m_width(width), m_height(height), m_savedViewport(new int[4]{0, 0, 0, 0})
{
}

glslShadowMap::~glslShadowMap() { delete[] m_savedViewport; }

const DorvantaSDK::KMat4& glslShadowMap::BiasMatrix()
{
    // Listed column by column, so the last four values hold the translation: x = -0.5 becomes 0.5
    // * -0.5 + 0.5 = 0.25.
    static const DorvantaSDK::KMat4 bias(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.5f,
                                         0.5f, 1.0f);
    return bias;
}

void glslShadowMap::Init()
{
    if (!AllGLFunctionsFound() || !IsGLInitialized()) return;
    MorvekGL& gl = GLFn();
    m_texture = CreateTexture2D(GL_DEPTH_COMPONENT, m_width, m_height, GL_DEPTH_COMPONENT, GL_FLOAT, GL_LINEAR,
                                GL_CLAMP_TO_EDGE);
    gl.glGenFramebuffersEXT(1, &m_framebuffer);
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, m_texture, 0);
    // The framebuffer has no colour attachment, so colour drawing and reading are turned off; both
    // settings belong to the bound framebuffer and must come before it is unbound.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    m_ready = true;
}

void glslShadowMap::Release()
{
    if (!AllGLFunctionsFound() || !IsGLInitialized()) return;
    GLuint noRenderbuffer = 0;
    DeleteGLObjects(m_texture, m_framebuffer, noRenderbuffer);
    m_ready = false;
}

void glslShadowMap::Forget()
{
    GLuint noRenderbuffer = 0;
    ForgetGLObjects(m_texture, m_framebuffer, noRenderbuffer);
    m_ready = false;
}

bool glslShadowMap::BindTexture(int unit)
{
    if (!AllGLFunctionsFound() || !m_texture) return false;
    BindTextureToUnit(m_texture, unit, GL_LINEAR, 0);
    glLoadMatrixf(m_lightTexture.Data());
    return true;
}

bool glslShadowMap::BeginLightPass()
{
    if (!AllGLFunctionsFound()) return true;
    glGetFloatv(GL_PROJECTION_MATRIX, m_savedProjection.Data());
    glGetFloatv(GL_MODELVIEW_MATRIX, m_savedModelview.Data());
    glGetIntegerv(GL_VIEWPORT, m_savedViewport);
    glViewport(0, 0, m_width, m_height);
    glPushMatrix();

    // The light position is an eye point of the view: into model space.
    DorvantaSDK::KPoint4 eye = m_savedModelview.Inverse().TransformPoint4(
        DorvantaSDK::KPoint4(m_lightPosition.x, m_lightPosition.y, m_lightPosition.z, 1.0f));
    // An affine modelview leaves w at 1 and needs no division; otherwise (2, 4, 6, 2) becomes (1,
    // 2, 3), and w = 0 is left undivided.
    if (eye.w != 0.0f && eye.w != 1.0f) {
        eye.x /= eye.w;
        eye.y /= eye.w;
        eye.z /= eye.w;
    }
    const DorvantaSDK::KPoint3 lightEye(eye.x, eye.y, eye.z);
    const float d = (m_target - lightEye).Length();

    // Both matrices are built on the modelview stack and only read back.
    glLoadIdentity();
    // The clip range scales with the light's distance to the target, which must be above zero: d =
    // 10 gives near 5 and far 13, and surfaces outside that span leave no depth.
    gluPerspective(20.0, 1.0, 0.5 * d, 1.3 * d);
    glGetFloatv(GL_MODELVIEW_MATRIX, m_lightProjection.Data());
    glLoadIdentity();
    gluLookAt(lightEye.x, lightEye.y, lightEye.z, m_target.x, m_target.y, m_target.z, 0.0, 1.0, 0.0);
    glGetFloatv(GL_MODELVIEW_MATRIX, m_lightView.Data());
    glPopMatrix();

    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_lightProjection.Data());
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m_lightView.Data());

    // Depends on the camera through the saved modelview, so a camera move needs a new light pass
    // before the map is read.
    m_lightTexture = BiasMatrix() * m_lightProjection * m_lightView * m_savedModelview.Inverse();

    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);  // both faces write depth
    glPixelTransferf(GL_DEPTH_SCALE, 1.0f);
    glPixelTransferf(GL_DEPTH_BIAS, 0.0f);
    glShadeModel(GL_SMOOTH);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // glClear obeys the depth mask, so depth writing must be on before the clear.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    return true;
}

bool glslShadowMap::EndLightPass()
{
    if (!AllGLFunctionsFound()) return true;
    GLFn().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glViewport(m_savedViewport[0], m_savedViewport[1], m_savedViewport[2], m_savedViewport[3]);
    // These are fixed values, not saved ones; depth testing and culling stay as BeginLightPass set
    // them.
    glShadeModel(GL_SMOOTH);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_savedProjection.Data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m_savedModelview.Data());
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(m_lightTexture.Data());
    return true;
}
