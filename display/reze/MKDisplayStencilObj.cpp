// The brush stencil's host side: camera, textures, draws, the projection
// through the camera and the baking of the warp into the pattern.
#include "display/reze/MKDisplayStencilObj.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <reze/M3dView.h>
#include <reze/MFnCamera.h>
#include <reze/MGlobal.h>
#include <reze/MMatrix.h>
#include <reze/MPoint.h>

#include "core/engine/KNode.h"
#include "reze/gl/GLFunctions.h"
#include "maps/core/KPattern.h"
#include "maps/core/KPatternCollection.h"
#include "reze/binding/MKNode.h"

using DorvantaSDK::KMat4;
using DorvantaSDK::KNode;
using DorvantaSDK::KPattern;
using DorvantaSDK::KPoint2;
using DorvantaSDK::KPoint3;
using DorvantaSDK::KPoint4;

namespace {

// The sculpt mode in which a texture paint stroke still shows the grey map.
const int kGreyPaintMode = 9;

// Gives null for a null node or one without a pattern collection, so callers test just the result.
KPattern* SelectedPattern(KNode* node)
{
    DorvantaSDK::KPatternCollection* patterns = node ? node->GetPatternCollection() : nullptr;
    return patterns ? patterns->GetSelected() : nullptr;
}

// The maps a pattern shows: its replacements where it holds them.
const float* GreyMap(const KPattern* p) { return p->GetAltMap() ? p->GetAltMap() : p->GetMap(); }
// The grey and colour maps fall back independently. After BakeWarp has stored its results, both
// helpers return the baked maps, so a second bake starts from the first one's output.
const KPoint4* ColorMap(const KPattern* p) { return p->GetAltColorMap() ? p->GetAltColorMap() : p->GetColorMap(); }

// Acts on the bound texture and stays with it, so each bind sets the wrap again: the plain quad
// repeats, the warped one clamps.
void SetSampling(GLint wrap)
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// Internal format 1 stores one luminance value per texel, which samples as equal red, green and
// blue. The buffer must hold kTextureSide squared floats.
void UploadGrey(GLuint texture, const float* texels)
{
    const int n = MKDisplayStencilObj::kTextureSide;
    glBindTexture(GL_TEXTURE_2D, texture);
    SetSampling(GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, 1, n, n, 0, GL_RED, GL_FLOAT, texels);
}

// The source is read as four floats per texel whatever the internal format; GL_RGB merely leaves
// alpha unstored, so it samples as 1.
void UploadColor(GLuint texture, const KPoint4* texels, GLint internalFormat)
{
    const int n = MKDisplayStencilObj::kTextureSide;
    glBindTexture(GL_TEXTURE_2D, texture);
    SetSampling(GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, n, n, 0, GL_RGBA, GL_FLOAT, texels);
}

// Without the entry point the call is skipped, and later binds land on whichever unit is current.
void ActiveTextureUnit(int unit)
{
    if (GLFn().glActiveTexture) GLFn().glActiveTexture(GL_TEXTURE0 + unit);
}

void RefreshActiveView()
{
    M3dView view = M3dView::active3dView();
    if (view.isValid()) view.refresh();
}

KPoint3 ToK(const MPoint& p) { return KPoint3(float(p.x), float(p.y), float(p.z)); }

}  // namespace

// Takes the camera from the view active at construction. A failure only warns; CameraEyePoint then
// returns false and leaves the eye untouched.
MKDisplayStencilObj::MKDisplayStencilObj(KNode* node) : KDisplayStencilObj(node)
{
    MStatus st;
    M3dView view = M3dView::active3dView(&st);
    if (st) st = view.getCamera(camera);
    if (!st) MGlobal::displayWarning("MKDisplayStencilObj: can not grab the camera");
    // Until the first draw the eye is where the camera stands now.
    CameraEyePoint(eyePoint);
}

// Clears the node's pointer only if it still refers to this object, so a stencil registered later
// stays in place. Deleting the textures needs a current GL context.
MKDisplayStencilObj::~MKDisplayStencilObj()
{
    if (KNode* n = GetNode())
        if (n->GetStencilProjection() == this) n->SetStencilProjection(nullptr);
    if (greyTexture) glDeleteTextures(1, &greyTexture);
    if (colorTexture) glDeleteTextures(1, &colorTexture);
}

// Null when the node has no projection or has one of another type.
MKDisplayStencilObj* MKDisplayStencilObj::Of(KNode* node)
{
    return node ? dynamic_cast<MKDisplayStencilObj*>(node->GetStencilProjection()) : nullptr;
}

// Writes eye only on success, so a failed query keeps the last known position.
bool MKDisplayStencilObj::CameraEyePoint(KPoint3& eye)
{
    if (!camera.isValid()) return false;
    MStatus st;
    MFnCamera fn(camera, &st);
    if (!st) return false;
    const MPoint e = fn.eyePoint(MSpace::kWorld, &st);
    if (!st) return false;
    eye = ToK(e);
    return true;
}

// ------------------------------------------------------------------ frame

void MKDisplayStencilObj::GetHalfSizes(float& hx, float& hy)
{
    // Result when there is no node; otherwise the node's projective size is scaled to world units
    // below.
    hx = 10.0f;
    hy = 10.0f;
    KNode* n = GetNode();
    if (!n) return;
    n->getProjectiveSize(hx, hy);
    M3dView view = M3dView::active3dView();
    const int m = std::min(view.portWidth(), view.portHeight());
    double nearClip = 0.0;
    if (camera.isValid()) nearClip = MFnCamera(camera).nearClippingPlane();
    // A zero distance would collapse both sample points onto the near plane, so 1 stands in.
    if (nearClip == 0.0) nearClip = 1.0;
    MPoint nearA, farA, nearB, farB;
    view.viewToWorld(short(0), short(0), nearA, farA);
    view.viewToWorld(short(m / 2), short(0), nearB, farB);
    // Each point lies 1.1 near distances beyond the near plane along its pixel's ray. The pixels
    // are half the shorter viewport side apart, so L is that half side in world units. A size of
    // 0.5 with L = 0.2 gives 0.1.
    const MPoint a = nearA + (farA - nearA).normal() * (1.1 * nearClip);
    const MPoint b = nearB + (farB - nearB).normal() * (1.1 * nearClip);
    const float L = float(a.distanceTo(b));
    hx *= L;
    hy *= L;
    // Without fitting, the frame grows with the tile counts: a half width of 0.1 with three tiles
    // becomes 0.3. With fitting, it keeps its size.
    if (!n->getProjectiveTilingFit()) {
        int tx = 1, ty = 1;
        n->getProjectiveTiling(tx, ty);
        hx *= tx;
        hy *= ty;
    }
}

bool MKDisplayStencilObj::GetFrame(KPoint3& axis, KPoint3& centre, KPoint3 corners[4])
{
    axis = GetAxis();
    centre = GetCenter();
    for (int k = 0; k < 4; ++k) corners[k] = GetCorner(k);
    return true;
}

bool MKDisplayStencilObj::GetView(KPoint3& eye, KMat4& objToWorld)
{
    KNode* n = GetNode();
    if (!n) return false;
    // This is the eye last recorded by the constructor or DrawQuad, not a fresh camera query.
    eye = eyePoint;
    objToWorld.SetIdentity();
    if (auto* host = dynamic_cast<MKNode*>(n)) {
        MMatrix m;
        // For example, i = 13 reads m[3][1], the y translation, into column 3, row 1.
        host->getObjToWorldMatrix(m);
        // The host multiplies row vectors (p M); the display matrix takes
        // column vectors, so its column-major storage is m's row-major order.
        for (int i = 0; i < 16; ++i) objToWorld.Set(i, float(m[i / 4][i % 4]));
    }
    return true;
}

// --------------------------------------------------------------- textures

void MKDisplayStencilObj::UpdateTextures()
{
    if (!greyTexture) glGenTextures(1, &greyTexture);
    if (!colorTexture) glGenTextures(1, &colorTexture);
    KNode* n = GetNode();
    // The texture names exist by now, but their contents and hasPattern stay as they were.
    if (!n || !n->GetPatternCollection()) return;
    const KPattern* pattern = SelectedPattern(n);
    // Both maps must be present; a pattern with only one is shown as blank.
    hasPattern = pattern && GreyMap(pattern) && ColorMap(pattern);
    if (hasPattern) {
        UploadGrey(greyTexture, GreyMap(pattern));
        UploadColor(colorTexture, ColorMap(pattern), GL_RGBA);
    } else {
        // One buffer serves both uploads: the colour one reads all four floats per texel, the grey
        // one only the first quarter.
        const std::vector<float> zeros(size_t(kTextureSide) * kTextureSide * 4, 0.0f);
        UploadGrey(greyTexture, zeros.data());
        UploadColor(colorTexture, reinterpret_cast<const KPoint4*>(zeros.data()), GL_RGBA);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Leaves the unit active and the colour texture bound for the caller.
void MKDisplayStencilObj::BindColorTexture(int unit)
{
    ActiveTextureUnit(unit);
    glBindTexture(GL_TEXTURE_2D, colorTexture);
    SetSampling(GL_REPEAT);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

bool MKDisplayStencilObj::BindPaintTexture(int unit)
{
    // No name exists until UpdateTextures or BakeWarp has created one; false tells the caller that
    // nothing was bound.
    if (!colorTexture) return false;
    BindColorTexture(unit);
    return true;
}

void MKDisplayStencilObj::BindDrawTexture(GLint wrap)
{
    KNode* n = GetNode();
    bool color = false;
    // Colour is shown when vertex colour or texture is affected, but the grey paint mode overrides
    // both. Without a node the grey map is used.
    if (n) color = (n->getAffectVertColor() || n->getAffectTexture(false)) && n->getSculptMode(true) != kGreyPaintMode;
    ActiveTextureUnit(0);
    glBindTexture(GL_TEXTURE_2D, color ? colorTexture : greyTexture);
    SetSampling(wrap);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// ------------------------------------------------------------------ draws

void MKDisplayStencilObj::DrawQuad()
{
    BindDrawTexture(GL_REPEAT);
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
        const KPoint2 t = GetCornerTexCoord(k);
        const KPoint3 c = GetCorner(k);
        glTexCoord2f(t.x, t.y);
        glVertex3f(c.x, c.y, c.z);
    }
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    // Recorded with each quad drawn, so GetView projects from the eye that belongs to the last
    // drawn frame.
    CameraEyePoint(eyePoint);
}

void MKDisplayStencilObj::DrawWarped()
{
    // Clamping matters at the rim: with repeat, a coordinate of exactly 1 would sample the
    // opposite edge.
    BindDrawTexture(GL_CLAMP_TO_EDGE);
    const KPoint3 c0 = GetCorner(0);
    const KPoint3 e1 = GetCorner(1) - c0;
    const KPoint3 e3 = GetCorner(3) - c0;
    const Grid& g = ShownGrid();
    glBegin(GL_QUADS);
    for (int n = 0; n < kCells; ++n)
        for (int k = 0; k < 4; ++k) {
            const KPoint2& v = g[CellCorner(n, k)];
            const KPoint2 t = CellTexCoord(n, k);
            // Grid y runs along the edge to corner 1 and grid x along the edge to corner 3. So (0,
            // 0) is corner 0, (0, 1) corner 1 and (1, 0) corner 3, while (1, 1) is the sum of both
            // edges.
            const KPoint3 p = c0 + e1 * v.y + e3 * v.x;
            glTexCoord2f(t.x, t.y);
            glVertex3f(p.x, p.y, p.z);
        }
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
}

// ------------------------------------------------------------ warp editing

void MKDisplayStencilObj::Reset()
{
    // The base resets first, so the upload sees the state it leaves.
    KDisplayStencilObj::Reset();
    UpdateTextures();
}

void MKDisplayStencilObj::Undo()
{
    KDisplayStencilObj::Undo();
    RefreshActiveView();
}

void MKDisplayStencilObj::BeginWarpMode()
{
    UpdateTextures();
    warpMode = true;
}

// Resamples the pattern through the warped grid into new maps. It walks the destination samples
// and looks up a source for each, since pushing source texels forward would leave gaps where a
// cell is stretched. Warp mode ends even when there is nothing to bake or memory runs out.
void MKDisplayStencilObj::BakeWarp()
{
    warpMode = false;
    KPattern* pattern = SelectedPattern(GetNode());
    if (!pattern || !GreyMap(pattern) || !ColorMap(pattern)) return;
    // The uploads at the end read kTextureSide squared texels from these buffers, so kMapSide must
    // not be smaller than kTextureSide.
    const size_t room = size_t(kMapSide) * kMapSide;
    // Zero filling matters: samples that no cell covers stay black.
    auto* grey = static_cast<float*>(std::calloc(room, sizeof(float)));
    auto* color = static_cast<KPoint4*>(std::calloc(room, sizeof(KPoint4)));
    if (!grey || !color) {
        std::free(grey);
        std::free(color);
        return;
    }
    const float* srcGrey = GreyMap(pattern);
    const KPoint4* srcColor = ColorMap(pattern);
    const float step = 1.0f / kMapSide;
    const float side = float(kTextureSide);
    // Truncates to the nearest lower texel, with v choosing the row: u = 0.5, v = 0.25 is halfway
    // along the row a quarter of the way down the buffer.
    auto texel = [&](float u, float v) { return size_t(int(side * v)) * kTextureSide + size_t(int(side * u)); };
    for (int n = 0; n < kCells; ++n) {
        // The box starts inverted so that the corners shrink or stretch it to their own extent: x
        // values from 0.2 to 0.4 give x0 = 0.2 and x1 = 0.4.
        float x0 = 1.0f, y0 = 1.0f, x1 = 0.0f, y1 = 0.0f;
        for (int k = 0; k < 4; ++k) {
            const KPoint2& v = GridA()[CellCorner(n, k)];
            x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
            y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
        }
        // Both ends are inclusive, so neighbouring cells can visit the same sample, and the later
        // cell wins.
        for (int kx = int(x0 / step); kx <= int(x1 / step); ++kx)
            for (int jy = int(y0 / step); jy <= int(y1 / step); ++jy) {
                const KPoint2 p(kx * step, jy * step);
                KPoint2 st;
                // The box of a slanted cell also holds points outside the cell; a rejected sample
                // keeps its zero or a neighbour's value.
                if (!InverseWarp(n, p, st)) continue;
                // The destination is mirrored on both axes: p = (0.25, 0.75) is written at u =
                // 0.75, v = 0.25.
                const size_t from = texel(st.x, st.y), to = texel(1.0f - p.x, 1.0f - p.y);
                // A negative index wraps to a huge size_t, so this one test catches both ends.
                if (from >= room || to >= room) continue;
                grey[to] = srcGrey[from];
                color[to] = srcColor[from];
            }
    }
    // The source maps may be the alternates replaced here, so all reading is finished first. The
    // new buffers are not freed here and must outlive the setters, because the uploads below still
    // read them.
    pattern->SetAltColorMap(color);
    pattern->SetAltMap(grey);
    if (!greyTexture) glGenTextures(1, &greyTexture);
    if (!colorTexture) glGenTextures(1, &colorTexture);
    UploadGrey(greyTexture, grey);
    UploadColor(colorTexture, color, GL_RGB);
    glBindTexture(GL_TEXTURE_2D, 0);
    RefreshActiveView();
}
