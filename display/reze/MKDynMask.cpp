// The dynamic masks' host side: render, read back, show, look up.
#include "display/reze/MKDynMask.h"

#include <cmath>
#include <memory>

#include <reze/M3dView.h>
#include <reze/MDrawRequest.h>
#include <reze/MPoint.h>

#include "core/engine/KNode.h"
#include "core/foundation/KMeshFace.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "core/foundation/KSubdivMeshI.h"
#include "reze/gl/GLFunctions.h"
#include "display/reze/GLSLResources.h"
#include "reze/gl/GLTargets.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/MKRenderTarget.h"
#include "display/reze/NormalDotMask.h"
#include "display/reze/SSAOMask.h"
#include "display/reze/glslNormalDotShader.h"
#include "display/reze/glslNormalDotShaderInv.h"
#include "display/reze/glslSSAOTarget.h"
#include "display/reze/glslSaaoMaskShader.h"
#include "reze/binding/MKNode.h"

using DorvantaSDK::KPoint3;

// Renders a mask off screen, reads it back to the CPU and shows it as an overlay. A kind's Render
// builds its shader program, has EnsureRenderTarget match the target to the view, and passes the
// program to Update, which draws the mesh and refills the image. Draw and GetValue then work from
// that image without rendering again. The pending flag links the two sides: Update and Invalidate
// set it, and Draw clears it once the texture has been uploaded.
MKDynMask::~MKDynMask()
{
    if (m_renderTarget) {
        m_renderTarget->Release();
        delete m_renderTarget;
    }
    if (m_texture) glDeleteTextures(1, &m_texture);
}

// The result has unit length, because sin and cos of the altitude only share out the sin(azimuth)
// part between x and z. Azimuth 0 gives (0, -1, 0) at any altitude; azimuth 90 gives about (0, 0,
// -1) at altitude 0 and (-1, 0, 0) at altitude 90.
KPoint3 MKDynMask::Direction(int altitude, int azimuth)
{
    const float a = altitude * (6.2831855f / 360.0f), z = azimuth * (6.2831855f / 360.0f);
    return KPoint3(-std::sin(z) * std::sin(a), -std::cos(z), -std::sin(z) * std::cos(a));
}

// Renders nothing and leaves the image in place, so GetValue goes on answering from the previous
// render until Update runs again.
void MKDynMask::Invalidate()
{
    m_current = false;
    m_uploadPending = true;
}

float MKDynMask::GetValue(DorvantaSDK::KNode* node, const KPoint3& point)
{
    if (!node || !image) return 0.0f;
    MPoint world(point.x, point.y, point.z);
    // A host node supplies its matrix directly; any other node converts the point through the
    // engine's own objectToWorld. Both paths end in world space, which worldToView expects.
    if (MKNode* hostNode = dynamic_cast<MKNode*>(node)) {
        MMatrix objToWorld;
        hostNode->getObjToWorldMatrix(objToWorld);
        world = world * objToWorld;
    } else {
        KPoint3 w;
        node->objectToWorld(point, w);
        world = MPoint(w.x, w.y, w.z);
    }
    int x = 0, y = 0;
    // The projection uses the active view, so the pixel found matches the image only if the mask
    // was rendered for that view.
    if (!M3dView::active3dView().worldToView(world, x, y)) return 0.0f;
    return ValueAt(x, y);
}

bool MKDynMask::EnsureRenderTarget(M3dView& view)
{
    const int w = view.portWidth(), h = view.portHeight();
    // Either side differing forces a new target, for example 800 x 600 against a port of 800 x
    // 601. Release must come before delete, since the target's destructor frees no GL objects.
    if (m_renderTarget && (m_renderTarget->GetWidth() != w || m_renderTarget->GetHeight() != h)) {
        m_renderTarget->Release();
        delete m_renderTarget;
        m_renderTarget = nullptr;
    }
    if (!m_renderTarget) {
        m_renderTarget = new MKRenderTarget(w, h);
        m_renderTarget->Create();
    }
    return m_renderTarget->IsReady();
}

bool MKDynMask::Update(M3dView& view, MKDisplayCache* cache, glslGenericProgram* program, float, float ceiling)
{
    if (!cache || !program) return false;
    DorvantaSDK::KSubdivMeshI* source = cache->GetSourceMesh();
    if (!source) return false;
    // Checked here because both Render methods ignore EnsureRenderTarget's result. All early
    // returns come before Begin, so they leave the GL state and the image untouched.
    if (!m_renderTarget || !m_renderTarget->IsReady()) return false;

    // Pixels the mesh does not cover keep this colour with alpha 0.
    const KPoint3 clear = GetColor();
    m_renderTarget->Begin(clear.x, clear.y, clear.z);
    const int w = view.portWidth(), h = view.portHeight();
    program->Bind();
    const int level = cache->GetLevel();
    DorvantaSDK::KSubdivMeshComp* comp =
        source->IsComposite() ? static_cast<DorvantaSDK::KSubdivMeshComp*>(source) : nullptr;
    const int faces = source->GetLevelFaceCount(level);
    glBegin(GL_TRIANGLES);
    for (int f = 0; f < faces; ++f) {
        const DorvantaSDK::KMeshFace* face = source->GetLevelFace(f, level);
        if (!face) continue;
        for (int k = 0; k < 3; ++k) {
            // In a composite mesh the face's own index is first translated for this face and
            // level; the cache is looked up with the translated index.
            const int v = comp ? comp->GetFaceVertIndex(face->v[k], f, level) : face->v[k];
            const KPoint3* n = cache->GetVertNormal(v);
            const KPoint3* p = cache->GetPosition(v);
            if (!n || !p) continue;
            glNormal3f(n->x, n->y, n->z);
            glVertex3f(p->x, p->y, p->z);
        }
    }
    glEnd();
    program->Unbind();

    bool read = Resize(w, h);
    if (read) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Must happen before End, which binds the window framebuffer again. The pack alignment set
        // above is client state, so End's pop restores it.
        glReadPixels(0, 0, width - 1, height - 1, GL_RGBA, GL_UNSIGNED_BYTE, image);
        ApplyThreshold(ceiling);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    m_renderTarget->End();
    m_uploadPending = true;
    m_current = true;
    return read;
}

bool MKDynMask::Draw()
{
    if (!image) return false;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glEnable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // A new texture name has no storage yet, so the upload is forced even if the image has not
    // changed since the last one.
    if (!m_texture) {
        glGenTextures(1, &m_texture);
        m_uploadPending = true;
    }
    if (GLFn().glActiveTexture) GLFn().glActiveTexture(GL_TEXTURE0);
    if (m_uploadPending) {
        BindTextureToUnit(m_texture, 0, GL_LINEAR, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width - 1, height - 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
        m_uploadPending = false;
    }
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    DrawScreenQuad();
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopClientAttrib();
    glPopAttrib();
    return true;
}

// ---------------------------------------------------------------- the kinds

glslGenericProgram* NormalDotMask::MakeProgram(const KPoint3& d) const
{
    // The caller owns the program; Render puts it in a unique_ptr, so it is deleted on each return
    // path.
    return new glslNormalDotShader(MVector(d.x, d.y, d.z));
}

glslGenericProgram* NormalDotMaskInverted::MakeProgram(const KPoint3& d) const
{
    return new glslNormalDotShaderInv(MVector(d.x, d.y, d.z));
}

// Only the program from MakeProgram is specific to the kind. If it does not build, the target may
// already have been replaced, but the mask's image stays as it was.
bool NormalDotMask::Render(M3dView& view, MKDisplayCache* cache, float gamma, float ceiling, int altitude, int azimuth)
{
    std::unique_ptr<glslGenericProgram> program(MakeProgram(Direction(altitude, azimuth)));
    EnsureRenderTarget(view);
    if (!program->Build()) return false;
    return Update(view, cache, program.get(), gamma, ceiling);
}

bool SSAOMask::Render(M3dView& view, MKDisplayCache* cache, float gamma, float ceiling, int, int)
{
    const int w = view.portWidth(), h = view.portHeight();
    // The SSAO pass has to run before its texture is bound as input for the mask program below. A
    // null cache is tolerated up to Update, which then returns false.
    if (cache) cache->DrawSSAOPass(MDrawRequest(), view);
    std::unique_ptr<glslSaaoMaskShader> program(new glslSaaoMaskShader(0, w, h));
    EnsureRenderTarget(view);
    bool done = false;
    if (program->Build()) {
        SSAOTarget().BindTexture(0);
        glMatrixMode(GL_MODELVIEW);
        done = Update(view, cache, program.get(), gamma, ceiling);
    }
    // Runs whether or not the program was built, so the cache's unbinding follows its pass on both
    // paths.
    if (cache) cache->UnbindTexture(MDrawRequest(), view);
    return done;
}
