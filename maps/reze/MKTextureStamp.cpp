// The paint stampings of MKTexture: one brush step on the sculpted mesh
// becomes quads drawn into the texture's render target on the graphics card.
// The brush is laid out in the view of the last shaded draw, the surface
// under it sampled pixel by pixel into the screen texels, and each stamp
// along the segment from the previous to the current brush position draws
// the pixels it covers at their surface UVs. The result stays in the render
// target until the stroke end reads it back.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <reze/M3dView.h>
#include <reze/MPoint.h>

#include "core/engine/KBrushVolume.h"
#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KGeometry.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KRandomMother.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "display/core/KDynMask.h"
#include "core/foundation/KFalloffCache.h"
#include "display/core/KStencilProjection.h"
#include "reze/gl/LastDrawState.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/KPattern.h"
#include "maps/core/KPatternCollection.h"
#include "maps/reze/MKPattern.h"
#include "maps/reze/MKTexture.h"
#include "maps/reze/MKTextureFBO.h"
#include "reze/binding/MKNode.h"
#include "reze/binding/MKPenPressure.h"
#include "reze/binding/MKPreferences.h"

using namespace DorvantaSDK;

// The settings of the volume's node that one stamping call reads.
struct MKTexture::StampSettings {
    float pressure;
    KPoint3 colour;
    KPattern* pattern = nullptr;
    int mode = 0;
    KFalloffCache* falloff = nullptr;
    KStencilProjection* projection = nullptr;
    bool chain = false;
    bool faceMask = false;
    bool onStencil = false;
    bool stencilFactor = false;
    bool wrap = false;
    float theta = 0.0f;
    KDynMask* mask = nullptr;

    explicit StampSettings(KNode* node)
    {
        // Pressure is capped at 1 here and later multiplies the strength of each stamped texel, so
        // a device reporting more cannot overdrive the paint.
        pressure = std::min(Tablet_GetPressure(), 1.0f);
        colour = node->getVertexPaintColor();
        KPatternCollection* patterns = node->GetPatternCollection();
        pattern = patterns ? patterns->GetSelected() : nullptr;
        mode = node->getPatternMode();
        falloff = node->getUseFalloff2() ? node->Falloff2Ref() : nullptr;
        // A projection is taken only together with a pattern, so a non-null projection implies a
        // non-null pattern in the stamping code.
        projection = node->isProjectivePattern() && pattern ? node->GetStencilProjection() : nullptr;
        chain = pattern && mode == 0 && node->getUseChainPatterns();
        KMeshObject* object = node->GetMeshObject();
        // An empty selection does not block painting: the mask applies only when something is
        // selected. It also implies a mesh object, which SampleSurface relies on when it asks for
        // selected faces.
        faceMask = node->GetUseSelection() && object && object->HasSelection();
        onStencil = node->getAffectTexStencil(true);
        // The stencil weakens paint on the colour only; while the stencil itself is being painted
        // it must not hold back its own strokes.
        stencilFactor = node->getUseStencil() && !onStencil;
        wrap = node->getWrapUVs();
        if (pattern && mode == 0 && node->getRandPatternRotation() && node->GetRandom()) {
            // The limit is in degrees: 90 gives m = 0.5, and the factor pi turns the drawn value
            // into an angle between about -1.57 and 1.57 radians. One angle is drawn for each
            // stamping call.
            const float m = static_cast<float>(node->getMaxPatternRotation()) / 180.0f;
            theta = node->GetRandom()->Random(-m, m) * 3.1415927f;
        }
        if (node->getDynMasksOn()) {
            const int i = node->getDynMaskActive();
            // An active index outside the list leaves the mask null, which the stamping code reads
            // as no masking.
            if (i >= 0 && i < node->GetDynMaskCount()) mask = node->GetDynMask(i);
        }
    }
};

namespace {

float WrapCoord(float x)
{
    // Keeps the fractional part of the magnitude, so the result lies in [0, 1): 1.25 becomes 0.25
    // and exactly 1.0 becomes 0.
    const float a = std::fabs(x);
    return a - std::trunc(a);
}

KPoint2 WrapUV(const KPoint2& uv) { return KPoint2(WrapCoord(uv.x), WrapCoord(uv.y)); }

// A mesh point through the last draw's object-to-world matrix into the
// active view, in whole pixels.
void ToView(const M3dView& view, const KPoint3& p, int& x, int& y)
{
    // The point is a row vector, so the matrix stands on its right. The matrix comes from the last
    // draw, which keeps the brush aligned with what the user sees.
    const MPoint world = MPoint(p.x, p.y, p.z, 1.0) * lastObjToWorld;
    x = 0;
    y = 0;
    view.worldToView(world, x, y);
}

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// The alpha of the stencil under a UV, as a factor 1 - a / 255; the texel
// coordinates are held inside the image on both sides.
float StencilKeep(const unsigned char* stencil, int width, int height, const KPoint2& uv)
{
    // A coordinate of 1.0 on a 512 texel wide image gives 512, one past the last column, and is
    // held at 511.
    const int tx = Clamp(static_cast<int>(width * uv.x), 0, width - 1);
    const int ty = Clamp(static_cast<int>(height * uv.y), 0, height - 1);
    const unsigned char a = stencil[4 * (static_cast<size_t>(ty) * width + tx) + 3];
    // A stencil alpha of 255 blocks the paint entirely, 0 lets all of it through, and 51 keeps 0.8
    // of it.
    return 1.0f - a * (1.0f / 255.0f);
}

}  // namespace

// ------------------------------------------------------------- shared steps

void MKTexture::BeginTexelDrawing(bool onStencil, double zNear, double zFar)
{
    // FirstStepCopy lowers this same flag, so the call has to come after that copy and only once
    // stamps may really be drawn.
    if (onStencil)
        m_stencilOnGpu = true;
    else
        m_colorOnGpu = true;
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one texel, so a UV times the texture size is a vertex position. This replaces
    // the projection MakeCurrent pushed, and ResetCurrent pops it again.
    glOrtho(0, width, 0, height, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
}

void MKTexture::SetRestoreBlend(bool onStencil)
{
    if (onStencil) {
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        // The target's alpha is multiplied by one minus the source alpha: 200 restored with a
        // strength of 0.25 becomes 150. The colour mask stays in force until ResetCurrent pops the
        // attributes.
        glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    }
}

void MKTexture::SetPaintBlend(bool onStencil)
{
    // On the stencil, alpha builds up without passing full: 0.5 painted over 0.5 gives 0.5 + 0.5 *
    // 0.5 = 0.75.
    glBlendFunc(onStencil ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!onStencil) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}

bool MKTexture::FaceIsMine(const KMeshFace& face, KNode* node) const
{
    KMeshObject* object = node->GetMeshObject();
    KMaterialSet* set = node->GetMaterialSet();
    if (!object || !set) return false;
    const int id = object->GetMtlId(face.id);
    // An id of -1 is treated as a face without a material, which belongs to no texture and is left
    // out of stamping.
    if (id == -1) return false;
    KMaterial* m = set->GetMaterialForGroup(id);
    return m && m->GetTextureCount() > 0 && m->GetTexture(0) == this;
}

KUVSubdivChannel* MKTexture::StampChannel(KNode* node) const
{
    KMeshObject* object = node->GetMeshObject();
    // The texture's UV set may not exist on this mesh. Both callers stop on null before they make
    // a render target current, so no GL state is left changed.
    if (!object || uvChannel < 0 || uvChannel >= object->UVChannelCount()) return nullptr;
    return object->UVChannelAt(uvChannel);
}

void MKTexture::FirstStepCopy(bool onStencil, const float* vertexColour)
{
    LogStepIfOpen("firsttank\n");
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (onStencil) {
        // The uploaded image counts as the current picture again until BeginTexelDrawing raises
        // the flag. If the call ends before that, with no faces for example, the flag stays down.
        m_stencilOnGpu = false;
        BindStencilTexture(0);
    } else {
        m_colorOnGpu = false;
        BindColorTexture(0);
    }
    // Blending must be off so that the image replaces the white clear outright, alpha included,
    // instead of being mixed with it.
    glDisable(GL_BLEND);
    if (vertexColour)
        glColor4fv(vertexColour);
    else
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    DrawUnitQuad();
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Samples the surface under the brushed faces of this texture into the
// screen texels; the union rectangle of their screen rectangles.
void MKTexture::SampleSurface(KBrushVolume* volume, FaceList& faces, bool faceMask, bool wrap,
                              KUVSubdivChannel* channel, int W, int H, int rect[4])
{
    KNode* node = volume->owner;
    KMesh* mesh = node->GetSculptCache();
    KMeshObject* object = node->GetMeshObject();
    M3dView view = M3dView::active3dView();
    int& minX = rect[0];
    int& minY = rect[1];
    int& maxX = rect[2];
    int& maxY = rect[3];
    // The rectangle starts inverted, which means empty. If no face passes the tests below it stays
    // so, and StampSegment draws nothing.
    minX = minY = 10000;
    maxX = maxY = -1;
    // Records are indexed by y * W + x but the array is taken to hold screenSize squared of them,
    // so every access is checked against this bound. With a screenSize of 2048 and a viewport 2560
    // wide, pixels from row 1638 on start to fall outside and are ignored.
    const long cells = static_cast<long>(screenSize) * screenSize;
    if (!mesh) return;
    for (KMeshFace* face : faces) {
        if (!face) continue;
        if (faceMask && !object->IsFaceSelected(face->id)) continue;
        if (!FaceIsMine(*face, node)) continue;
        KPoint3 p[3];
        int sx[3], sy[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = *mesh->GetVert(face->v[k]);
            ToView(view, p[k], sx[k], sy[k]);
        }
        const int s0[2] = {sx[0], sy[0]}, s1[2] = {sx[1], sy[1]}, s2[2] = {sx[2], sy[2]};
        KPoint2 uv[3];
        channel->GetFaceUVs(face->id, uv[0], uv[1], uv[2]);
        if (wrap)
            for (KPoint2& t : uv) t = WrapUV(t);
        // A face wholly off screen collapses onto the border: x from -40 to -10 gives column 0
        // alone. The barycentric test below then rejects those pixels, so clamping costs little
        // and keeps the indices inside the viewport.
        const int fx0 = Clamp(std::min({sx[0], sx[1], sx[2]}), 0, W - 1);
        const int fx1 = Clamp(std::max({sx[0], sx[1], sx[2]}), 0, W - 1);
        const int fy0 = Clamp(std::min({sy[0], sy[1], sy[2]}), 0, H - 1);
        const int fy1 = Clamp(std::max({sy[0], sy[1], sy[2]}), 0, H - 1);
        minX = std::min(minX, fx0);
        maxX = std::max(maxX, fx1);
        minY = std::min(minY, fy0);
        maxY = std::max(maxY, fy1);
        if (GetLogFile()) {
            char text[96];
            std::snprintf(text, sizeof text, "screen rect %i %i %i %i\n", fy0, fy1, fx0, fx1);
            LogStepIfOpen(text);
        }
        for (int y = fy0; y <= fy1; ++y)
            for (int x = fx0; x <= fx1; ++x) {
                const KPoint3 b = GetBarycentric2D(s0, s1, s2, KPoint2(float(x), float(y)));
                const float b0 = b.x, b1 = b.y, b2 = b.z;
                // The test is written as the negation of "all in range" so that a NaN coordinate
                // is rejected too; the opposite form would let it through.
                if (!(b0 >= 0.0f && b0 <= 1.0f && b1 >= 0.0f && b1 <= 1.0f && b2 >= 0.0f && b2 <= 1.0f)) continue;
                const long n = static_cast<long>(y) * W + x;
                if (n >= cells) continue;
                const KPoint3 P = p[0] * b0 + p[1] * b1 + p[2] * b2;
                KPoint2 t(uv[0].x * b0 + uv[1].x * b1 + uv[2].x * b2, uv[0].y * b0 + uv[1].y * b1 + uv[2].y * b2);
                const float d = volume->GetDistance2(P);
                KScreenTexel& s = screenTexels[n];
                // Where several faces cover a pixel, the surface point nearest to the brush wins,
                // and on a tie the earlier face stays. This keeps a far side of the mesh from
                // taking paint meant for the near one.
                if (!s.covered || d < s.brushDistance) {
                    s.surfaceUV = t;
                    s.position = P;
                    s.brushDistance = d;
                    s.covered = true;
                }
            }
    }
}

// ------------------------------------------------------------- the two sphere stampings

bool MKTexture::DrawSpheresFBO(KBrushVolume* volume, FaceList& faces)
{
    LogStepIfOpen("MKTexture::DrawSpheresFBO() \n");
    return StampSpheres(volume, faces, false);
}

bool MKTexture::RestoreSpheresFBO(KBrushVolume* volume, FaceList& faces)
{
    return StampSpheres(volume, faces, true);
}

// Shared body of painting and restoring. It checks the preconditions, gathers the settings, makes
// the target current, stores the new brush position, samples the surface on screen and draws the
// stamps along the last segment. After MakeCurrent each way out must go through ResetCurrent, or
// the host's GL stacks stay pushed.
bool MKTexture::StampSpheres(KBrushVolume* volume, FaceList& faces, bool restore)
{
    const auto fail = [restore](const char* text) {
        if (!restore) LogStepIfOpen(text);
        return false;
    };
    const auto log = [restore](const char* text) {
        if (!restore) LogStepIfOpen(text);
    };
    painted = true;
    if (!volume || !volume->owner) return fail("MKTexture::DrawSpheresFBO() -- done 0\n");
    if (!pixels || !originalPixels || !screenTexels) return fail("MKTexture::DrawSpheresFBO() -- done 01\n");
    KNode* node = volume->owner;
    KMaterialSet* set = node->GetMaterialSet();
    if (!set) return fail("MKTexture::DrawSpheresFBO() -- done 02\n");
    if (set->GetMaterialCount() == 0) return fail("MKTexture::DrawSpheresFBO() -- done 03\n");
    KUVSubdivChannel* channel = StampChannel(node);
    if (!channel) return fail("MKTexture::DrawSpheresFBO() -- done 04\n");

    if (!restore && volume->IsFirstStep())
        if (MKNode* host = dynamic_cast<MKNode*>(node)) host->KeepBrushTextureCurrent();
    const StampSettings s(node);
    if (s.pattern && s.mode == 0) log("use pattern\n");
    if (node->getDynMasksOn()) log("use dynamic mask\n");
    MKPattern* hostPattern = dynamic_cast<MKPattern*>(s.pattern);
    // Painting binds the pattern's GL texture in DrawStampQuads, so it is made here if there is
    // none yet. The restore reads the pattern's alpha on the processor in StampSegment and needs
    // no such texture.
    if (!restore && hostPattern && !hostPattern->GetGlTexture()) {
        LogStepIfOpen("create pattern texture\n");
        hostPattern->UpdateTexture(node->getTextureStrength(false), &s.colour, s.falloff);
    }
    // The spacing in pixels of the quad grid, an eighth of the larger radius: 40 gives 5, anything
    // below 16 gives 1. It is read before PushStamp runs, so it uses the radii stored so far.
    const int step = std::max(1, static_cast<int>(std::max(stampRadius[0], stampRadius[1]) / 8.0f));

    MKTextureFBO* target = s.onStencil ? m_stencilTarget : m_colorTarget;
    // The restore has no answer of its own for a missing target; it takes
    // the paint's, so that nothing is drawn into the view's framebuffer.
    if (!target || !target->GetFramebuffer()) return fail(s.onStencil ? "_fboS() is NULL\n" : "_fbo() is NULL\n");
    log(s.onStencil ? "_fboS()->MakeCurrent()\n" : "_fbo()->MakeCurrent()\n");
    target->MakeCurrent();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Early exits with nothing to draw still count as success, so this restores the GL state and
    // returns true.
    const auto finish = [&](const char* text) {
        target->ResetCurrent();
        glBindTexture(GL_TEXTURE_2D, 0);
        if (text) log(text);
        return true;
    };
    // The copy comes before the test for faces: a stroke that begins off the mesh must still find
    // the picture in the target when it reaches the surface on a later step.
    if (volume->IsFirstStep()) {
        const float white[4] = {1.0f, 1.0f, 1.0f, s.pressure};
        FirstStepCopy(s.onStencil, restore ? white : nullptr);
    }
    if (faces.empty()) {
        log("noting to draw\n");
        return finish("MKTexture::DrawSpheresFBO() -- done 2\n");
    }
    log("push\n");
    PushStamp(volume->screenP1, volume->screenRadius1, s.theta);
    // Stamps are laid along a segment, which needs two positions; with only one stored, the call
    // just remembers it.
    if (stampCount < 2) return finish("MKTexture::DrawSpheresFBO() -- done 3\n");

    BeginTexelDrawing(s.onStencil, 0, 1);

    log("going to draw quads\n");
    const int W = lastViewport[2];
    const int H = lastViewport[3];
    int rect[4];
    SampleSurface(volume, faces, s.faceMask, s.wrap, channel, W, H, rect);
    log("quads computed \n");
    const KPoint2 seg = stampPoints[1] - stampPoints[0];
    const float L = std::sqrt(seg.x * seg.x + seg.y * seg.y);
    // A move under one pixel draws nothing. The test also protects StampSegment, which divides by
    // L.
    if (L < 1.0f) {
        target->ResetCurrent();
        log("MKTexture::DrawSpheresFBO() -- done 4\n");
        return true;
    }
    StampSegment(node, s, restore, step, L, rect, W, H);
    log("quads drawn \n");
    log(s.onStencil ? "_fboS()->ResetCurrent() \n" : "_fbo()->ResetCurrent() \n");
    // The target is released before the display map is updated, because that update draws the
    // colour picture into another target and a texture should not be read while it is still being
    // drawn to.
    target->ResetCurrent();
    glBindTexture(GL_TEXTURE_2D, 0);
    log("UpdateDisplayMap() \n");
    UpdateDisplayMap(node);
    log("MKTexture::DrawSpheresFBO() -- done 1\n");
    return true;
}

// Walks the segment from t = 0 to 1, interpolating centre, radius and angle. Each stamp gives the
// sampled texels under it a strength and marks them selected, DrawStampQuads draws the marked
// ones, and the marks are wiped for the next stamp.
void MKTexture::StampSegment(KNode* node, const StampSettings& s, bool restore, int step, float L, const int rect[4],
                             int W, int H)
{
    const long cells = static_cast<long>(screenSize) * screenSize;
    const auto record = [&](int x, int y) -> KScreenTexel* {
        const long n = static_cast<long>(y) * W + x;
        return n >= 0 && n < cells ? &screenTexels[n] : nullptr;
    };
    const int minX = rect[0], minY = rect[1], maxX = rect[2], maxY = rect[3];
    KPoint2 dir = stampPoints[1] - stampPoints[0];
    dir /= L;
    KPoint2 across(dir.y, -dir.x);
    // Stamps lie three grid steps apart: with a step of 5 and L of 60, delta is 0.25 and t takes
    // 0, 0.25, 0.5 and 0.75. The end point is left out, so two segments that meet there do not
    // both stamp it.
    const float delta = 3.0f * step / L;
    // Chained patterns draw a single stamp at the end of the segment: t starts at 1, the second
    // condition admits it, and the break at the bottom ends the loop.
    for (float t = s.chain ? 1.0f : 0.0f; t < 1.0f || (s.chain && t == 1.0f); t += delta) {
        const float R = stampRadius[0] + (stampRadius[1] - stampRadius[0]) * t;
        const float a = stampAngle[0] + (stampAngle[1] - stampAngle[0]) * t;
        const KPoint2 C = stampPoints[0] + (stampPoints[1] - stampPoints[0]) * t;
        if (s.theta != 0.0f && a != 0.0f) {
            // The rotations of one call's stamps add up: dir is not restored.
            const float x = dir.x * std::cos(a) - dir.y * std::sin(a);
            const float y = dir.x * std::sin(a) + dir.y * std::cos(a);
            dir = KPoint2(x, y);
            across = KPoint2(dir.y, -dir.x);
        }
        // The box reaches one grid step past the radius so that quads crossing the rim can find
        // all their corners. With R = 40 and a step of 5 it extends 45 pixels each way, and the
        // 1.2 * R test below cuts its corners at 48.
        const int x0 = Clamp(static_cast<int>(C.x - R - step), 0, W - 1);
        const int x1 = Clamp(static_cast<int>(C.x + R + step), 0, W - 1);
        const int y0 = Clamp(static_cast<int>(C.y - R - step), 0, H - 1);
        const int y1 = Clamp(static_cast<int>(C.y + R + step), 0, H - 1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                KScreenTexel* r = record(x, y);
                if (!r || !r->covered) continue;
                const KPoint2 h(x - C.x, y - C.y);
                const float d = std::sqrt(h.x * h.x + h.y * h.y);
                if (d >= 1.2f * R) continue;
                // This assignment starts the strength afresh, and everything after it multiplies,
                // so it has to come first. Without a falloff the texel starts at full strength.
                r->strength = s.falloff ? s.falloff->GetValue(d, 0.96f * R) : 1.0f;
                r->strength *= s.pressure;
                // Position inside the stamp in units of its radius: v runs along the stroke and u
                // across it. The clamp is needed because texels are accepted out to 1.2 * R. A
                // texel R ahead of the centre has v = 1 and u = 0, which gives the pattern UV
                // (0.5, 1).
                const float v = std::max(-1.0f, std::min(1.0f, (h.x * dir.x + h.y * dir.y) / R));
                const float u = std::max(-1.0f, std::min(1.0f, (h.x * across.x + h.y * across.y) / R));
                // When painting, the pattern arrives as a bound texture and only its coordinates
                // are stored. The restore binds the loaded picture instead, so the pattern's alpha
                // has to be multiplied into the strength here.
                if (!restore) {
                    if (!s.pattern || s.mode == 0) r->patternUV = KPoint2((u + 1.0f) / 2.0f, (v + 1.0f) / 2.0f);
                } else if (s.pattern && s.mode == 0) {
                    r->strength *= s.pattern->GetSwatchPixel(u, v).a;
                } else if (s.pattern && s.mode == 2) {
                    r->strength *= s.pattern->GetMapTexel(r->surfaceUV.x, r->surfaceUV.y).a;
                } else if (s.projection) {
                    KPoint2 st;
                    if (!s.projection->Project(r->position, st)) st = KPoint2();
                    // The same flip of both axes as in DrawStampQuads, so that a restore meets the
                    // projected pattern the same way round as the paint did.
                    if (s.pattern) r->strength *= s.pattern->GetMapTexel(1.0f - st.x, 1.0f - st.y).a;
                }
                if (s.mask) r->strength *= s.mask->GetValue(node, r->position);
                if (s.stencilFactor && stencilPixels)
                    r->strength *= StencilKeep(stencilPixels, width, height, r->surfaceUV);
                r->selected = true;
            }
        if (maxX >= minX && maxY >= minY) DrawStampQuads(node, s, restore, step, rect, W, H);
        for (int y = minY; y <= maxY; ++y)
            for (int x = minX; x <= maxX; ++x)
                if (KScreenTexel* r = record(x, y)) {
                    // Only the marks of this stamp are reset. The surface UV, position and covered
                    // flag stay, because the following stamps of the segment read the same
                    // samples.
                    r->selected = false;
                    r->strength = 0.0f;
                }
        if (s.chain) break;
    }
}

// Lays a grid of step by step pixels over the sampled rectangle and draws each cell whose four
// corners were selected as a quad in the texture, placed by the corners' surface UVs. A cell with
// an unselected corner is dropped.
void MKTexture::DrawStampQuads(KNode* node, const StampSettings& s, bool restore, int step, const int rect[4], int W,
                               int H)
{
    const long cells = static_cast<long>(screenSize) * screenSize;
    const int minX = rect[0], minY = rect[1], maxX = rect[2], maxY = rect[3];
    MKPattern* hostPattern = dynamic_cast<MKPattern*>(s.pattern);
    // Two corners more than 0.2 apart in UV lie in different UV islands (or across a wrap): a
    // quad between them would smear the paint across the texture between the islands.
    auto apart = [](const KPoint2& a, const KPoint2& b) {
        return std::fabs(a.x - b.x) > 0.2f || std::fabs(a.y - b.y) > 0.2f;
    };
    auto texel = [&](int x, int y) -> const KScreenTexel* {
        if (x < 0 || y < 0 || x >= W || y >= H) return nullptr;
        const long n = static_cast<long>(y) * W + x;
        return n >= 0 && n < cells && screenTexels[n].selected ? &screenTexels[n] : nullptr;
    };
    for (int y = minY; y <= maxY; y += step)
        for (int x = minX; x <= maxX; x += step) {
            // The last cell shrinks at the viewport's edge: with W = 800 and a step of 5, a cell
            // at 798 ends at 799 instead of 803.
            const int x2 = std::min(x + step, W - 1);
            const int y2 = std::min(y + step, H - 1);
            const int cx[4] = {x, x2, x2, x};
            const int cy[4] = {y, y, y2, y2};
            const KScreenTexel* k[4];
            bool all = true;
            // The loop stops at the first unselected corner and leaves the later pointers unset,
            // so none of them may be used before the test on all.
            for (int i = 0; i < 4 && all; ++i) {
                const long n = static_cast<long>(cy[i]) * W + cx[i];
                k[i] = n >= 0 && n < cells ? &screenTexels[n] : nullptr;
                all = k[i] && k[i]->selected;
            }
            if (!all) continue;
            bool seam = false;
            for (int i = 0; i < 4; ++i)
                if (apart(k[i]->surfaceUV, k[(i + 1) % 4]->surfaceUV)) seam = true;
            // The UVs the quad is drawn at, once for each island among its corners: a corner of
            // another island takes the UV it would have in this one, carried on from the
            // island's corner along the island's UV steps per screen pixel (from a neighbour on
            // the same side); an island with no such neighbour draws nothing.
            KPoint2 uv[4][4];
            int islands = 0;
            for (int a = 0; a < 4; ++a) {
                // Without a seam, one pass from corner 0 serves the whole quad; the other corners
                // are tried as starting points only when the quad spans islands.
                if (!seam && a > 0) break;
                bool seen = false;
                // A corner close to an earlier one lies on an island already dealt with, and
                // drawing it again would lay the paint down twice.
                for (int b = 0; b < a && !seen; ++b) seen = !apart(k[a]->surfaceUV, k[b]->surfaceUV);
                if (seen) continue;
                const KPoint2 at = k[a]->surfaceUV;
                auto gradient = [&](int dx, int dy, KPoint2& g) {
                    // The neighbour on the positive side is tried first, then the other. Dividing
                    // by the signed distance gives the same slope either way: a left neighbour at
                    // 0.48 beside 0.50, with a step of 5, yields -0.02 / -5 = 0.004 per pixel.
                    for (int sign : {1, -1}) {
                        const KScreenTexel* t = texel(cx[a] + sign * dx * step, cy[a] + sign * dy * step);
                        if (!t || apart(t->surfaceUV, at)) continue;
                        const float d = static_cast<float>(sign * step);
                        g = KPoint2((t->surfaceUV.x - at.x) / d, (t->surfaceUV.y - at.y) / d);
                        return true;
                    }
                    return false;
                };
                KPoint2 gx, gy;
                if (seam && (!gradient(1, 0, gx) || !gradient(0, 1, gy))) continue;
                // Continuing that example, a corner 5 pixels to the right on another island is
                // drawn at u = 0.50 + 0.004 * 5 = 0.52. The quad keeps its shape and simply runs
                // past the island's border.
                for (int c = 0; c < 4; ++c)
                    uv[islands][c] = !seam || !apart(k[c]->surfaceUV, at)
                                         ? k[c]->surfaceUV
                                         : KPoint2(at.x + gx.x * (cx[c] - cx[a]) + gy.x * (cy[c] - cy[a]),
                                                   at.y + gx.y * (cx[c] - cx[a]) + gy.y * (cy[c] - cy[a]));
                ++islands;
            }
            glEnable(GL_BLEND);
            if (restore) {
                SetRestoreBlend(s.onStencil);
                BindOriginalTexture(0);
            } else {
                SetPaintBlend(s.onStencil);
                // Through a projection the stencil's picture is painted: it
                // holds the warp the artist baked, which the pattern's own
                // texture does not.
                const bool stencilBound = s.projection && s.projection->BindPaintTexture(0);
                if (!stencilBound) {
                    if (hostPattern)
                        hostPattern->BindTexture(0);
                    else if (MKNode* host = dynamic_cast<MKNode*>(node))
                        host->bindBrushTexture(0);
                }
            }
            // When nothing weakens the paint, the plain brush branch sets no colour and the white
            // set by StampSpheres stays in force.
            const bool tinted = s.mask || s.stencilFactor || s.pressure != 1.0f;
            for (int island = 0; island < islands; ++island) {
                glBegin(GL_QUADS);
                for (int i = 0; i < 4; ++i) {
                    // The strength and the pattern or projection coordinates come from the
                    // corner's own sample, while the place in the texture comes from the island's
                    // UVs, which may be extrapolated.
                    const KScreenTexel& c = *k[i];
                    const KPoint2& at = uv[island][i];
                    if (restore) {
                        glTexCoord2f(at.x, at.y);
                        glColor4f(1.0f, 1.0f, 1.0f, c.strength);
                    } else if (s.projection) {
                        KPoint2 st;
                        if (!s.projection->Project(c.position, st)) st = KPoint2();
                        glTexCoord2f(1.0f - st.x, 1.0f - st.y);
                        glColor4f(s.colour.x, s.colour.y, s.colour.z, c.strength);
                    } else if (s.pattern && s.mode == 2) {
                        glTexCoord2f(at.x, at.y);
                        glColor4f(s.colour.x, s.colour.y, s.colour.z, c.strength);
                        if (tinted) glColor4f(1.0f, 1.0f, 1.0f, c.strength);
                    } else {
                        glTexCoord2f(c.patternUV.x, c.patternUV.y);
                        if (tinted) glColor4f(1.0f, 1.0f, 1.0f, c.strength);
                    }
                    // The projection spans depths 0 to 1 in front of the eye, which looks down
                    // negative z, so -0.5 lies in the middle and is not clipped. A u of 0.25 on a
                    // texture 1024 wide lands at x = 256.
                    glVertex3f(width * at.x, height * at.y, -0.5f);
                }
                glEnd();
            }
            glBindTexture(GL_TEXTURE_2D, 0);
        }
}

// ------------------------------------------------------------- texel restore

bool MKTexture::RestoreTexelsFBO(KBrushVolume* volume, FaceList& faces)
{
    if (!pixels || !originalPixels || !weights || !volume || !volume->owner) return false;
    KNode* node = volume->owner;
    KMaterialSet* set = node->GetMaterialSet();
    if (!set || set->GetMaterialCount() == 0) return false;
    KUVSubdivChannel* channel = StampChannel(node);
    if (!channel) return false;
    painted = true;
    const StampSettings s(node);
    float ox = 0.0f, oy = 0.0f;
    int nx = 1, ny = 1;
    if (s.projection) {
        node->getScreenOffset(ox, oy);
        node->getProjectiveTiling(nx, ny);
    }
    MKTextureFBO* target = s.onStencil ? m_stencilTarget : m_colorTarget;
    if (!target || !target->GetFramebuffer()) return false;
    target->MakeCurrent();
    FirstStepCopy(s.onStencil, nullptr);
    if (faces.empty()) {
        target->ResetCurrent();
        return true;
    }
    BeginTexelDrawing(s.onStencil, -1, 1);
    glLoadIdentity();
    // The vertices sit on whole numbers; this small shift keeps the quads' edges off the pixel
    // centres, so each quad fills exactly its own texel.
    glTranslatef(0.375f, 0.375f, 0.0f);
    glEnable(GL_BLEND);
    SetRestoreBlend(s.onStencil);
    // Texturing is off because the loaded picture's texels are passed as vertex colours below.
    glDisable(GL_TEXTURE_2D);
    KMesh* mesh = node->GetSculptCache();
    const float du = 0.5f / width, dv = 0.5f / height;
    const KPoint2 subPoints[4] = {KPoint2(0, 0), KPoint2(du, -dv), KPoint2(du, dv), KPoint2(-du, dv)};
    const auto inside = [](float b0, float b1, float b2) {
        // The bounds are strict, so a texel centre lying exactly on an edge is not inside either
        // face that shares the edge.
        return b0 > 0.0f && b0 < 1.0f && b1 > 0.0f && b1 < 1.0f && b2 > 0.0f && b2 < 1.0f;
    };
    // One glBegin spans every face, and until glEnd only vertex data such as colours and positions
    // may be sent. Nothing called in the loops may bind a texture or change GL state.
    glBegin(GL_QUADS);
    for (KMeshFace* face : faces) {
        if (!face || !mesh || !FaceIsMine(*face, node)) continue;
        KPoint3 p[3];
        for (int k = 0; k < 3; ++k) p[k] = *mesh->GetVert(face->v[k]);
        KPoint2 uv[3];
        channel->GetFaceUVs(face->id, uv[0], uv[1], uv[2]);
        for (KPoint2& t : uv) {
            if (s.wrap) t = WrapUV(t);
            // With wrapping on, WrapUV has already brought both coordinates into [0, 1), so
            // neither test changes them.
            for (float* c : {&t.x, &t.y}) {
                if (*c > 1.0f) *c = 1.0f - *c;
                if (*c < 0.0f) *c += 1.0f;
            }
        }
        const int j0 = Clamp(static_cast<int>(height * std::min({uv[0].y, uv[1].y, uv[2].y})), 0, height - 1);
        const int j1 = Clamp(static_cast<int>(height * std::max({uv[0].y, uv[1].y, uv[2].y})), 0, height - 1);
        const int i0 = Clamp(static_cast<int>(width * std::min({uv[0].x, uv[1].x, uv[2].x})), 0, width - 1);
        const int i1 = Clamp(static_cast<int>(width * std::max({uv[0].x, uv[1].x, uv[2].x})), 0, width - 1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                // Sampling is done at the texel's centre: column 0 of a texture 4 wide is tested
                // at 0.125.
                const KPoint2 q((i + 0.5f) / width, (j + 0.5f) / height);
                const KPoint3 b = GetBarycentric2D(uv[0], uv[1], uv[2], q);
                float b0 = b.x, b1 = b.y, b2 = b.z;
                if (!inside(b0, b1, b2)) {
                    // With edge sampling on, a texel whose centre misses the triangle still counts
                    // if a shifted point falls inside. The barycentrics of the hits are averaged:
                    // 0.02 and 0.06 give 0.04.
                    if (!MKPrefs::sampleTextureEdges) continue;
                    float s0 = 0, s1 = 0, s2 = 0;
                    int hits = 0;
                    for (const KPoint2& o : subPoints) {
                        const KPoint3 c = GetBarycentric2D(uv[0], uv[1], uv[2], q + o);
                        const float c0 = c.x, c1 = c.y, c2 = c.z;
                        if (!inside(c0, c1, c2)) continue;
                        s0 += c0;
                        s1 += c1;
                        s2 += c2;
                        ++hits;
                    }
                    if (!hits) continue;
                    b0 = s0 / hits;
                    b1 = s1 / hits;
                    b2 = s2 / hits;
                }
                // The weights found in UV space apply to the mesh corners too, which gives the
                // surface point that the brush, the mask and the projection are evaluated at.
                const KPoint3 P = p[0] * b0 + p[1] * b1 + p[2] * b2;
                const int n = j * width + i;
                float w = volume->GetWeight(P);
                if (w <= 0.0f) continue;
                if (s.mask) w *= s.mask->GetValue(node, P);
                if (s.stencilFactor && stencilPixels) w *= 1.0f - stencilPixels[4 * n + 3] * (1.0f / 255.0f);
                if (s.pattern) {
                    if (s.mode == 2) {
                        w *= 0.2f * s.pattern->SampleMap(q.x, q.y);
                    } else if (s.projection) {
                        KPoint2 st;
                        if (s.projection->Project(P, st)) {
                            if (ox != 0.0f) st.x -= ox;
                            if (oy != 0.0f) st.y += oy;
                            if (st.x > 0.0f && st.x < 1.0f && st.y > 0.0f && st.y < 1.0f) {
                                st.y = 1.0f - st.y;
                                // Folds the coordinate into one tile and stretches it to the full
                                // range: 0.7 with 4 tiles lies 2.8 tiles in, two whole tiles are
                                // removed, and the remaining 0.2 times 4 gives 0.8.
                                if (nx != 1) st.x = (st.x - std::trunc(st.x / (1.0f / nx)) * (1.0f / nx)) * nx;
                                if (ny != 1) st.y = (st.y - std::trunc(st.y / (1.0f / ny)) * (1.0f / ny)) * ny;
                                w *= 0.2f * s.pattern->SampleMap(st.x, st.y);
                            }
                        }
                    }
                }
                // The array holds the strongest weight each texel has had, and only the gain over
                // it is drawn: 0.75 after 0.6 leaves 0.15. A weaker pass is skipped, so going over
                // a spot again does not pile up.
                const float e = w - weights[n];
                if (e < 0.0f) continue;
                weights[n] = w;
                if (s.onStencil) {
                    // The gain is capped at 1 because it is scaled to a byte. Only the alpha has
                    // an effect, since SetRestoreBlend masks off the colour channels on the
                    // stencil.
                    const float k = std::min(e, 1.0f);
                    glColor4ub(static_cast<GLubyte>(255 * k), 0, 0, static_cast<GLubyte>(255 * k));
                } else {
                    const unsigned char* o = originalPixels + 4 * static_cast<size_t>(n);
                    // A gain of 0.15 gives an alpha of 38. The branch for values near or above 1
                    // makes the restore complete and keeps larger gains from overflowing the byte.
                    glColor4ub(o[0], o[1], o[2], e > 0.999f ? 255 : static_cast<GLubyte>(255 * e));
                }
                glVertex2f(static_cast<float>(i), static_cast<float>(j));
                glVertex2f(static_cast<float>(i + 1), static_cast<float>(j));
                glVertex2f(static_cast<float>(i + 1), static_cast<float>(j + 1));
                glVertex2f(static_cast<float>(i), static_cast<float>(j + 1));
            }
    }
    glEnd();
    target->ResetCurrent();
    UpdateDisplayMap(node);
    return true;
}
