// MKNode's view, camera and brush-texture services: screen positions and
// camera axes from the active 3D view through the node's two matrices, and
// the brush texture the paint stampings draw with.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include <reze/M3dView.h>
#include <reze/MDagPath.h>
#include <reze/MFnCamera.h>
#include <reze/MGlobal.h>

#include "core/foundation/KFalloffCache.h"
#include "reze/gl/GLTargets.h"
#include "maps/core/KPattern.h"
#include "maps/core/KPatternCollection.h"
#include "reze/binding/MKNode.h"

using namespace DorvantaSDK;

namespace {

KPoint3 Narrow(double x, double y, double z)
{
    return KPoint3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

// The active view's camera; false when the view has none.
bool ActiveCamera(MFnCamera& camera)
{
    M3dView view = M3dView::active3dView();
    MDagPath path;
    if (!view.getCamera(path)) return false;
    return static_cast<bool>(camera.setObject(path));
}

enum class CameraAxis { View, Up };

KPoint3 CameraDirection(CameraAxis axis, const MMatrix* toObject, const KPoint3& fallback)
{
    MFnCamera camera;
    if (!ActiveCamera(camera)) return fallback;
    MVector v = axis == CameraAxis::View ? camera.viewDirection(MSpace::kWorld) : camera.upDirection(MSpace::kWorld);
    if (toObject) v = v * *toObject;  // a direction: the translation is left out
    return Narrow(v.x, v.y, v.z);
}

}  // namespace

// ------------------------------------------------------------- view positions

bool MKNode::objectToView(const KPoint3& p, float& viewX, float& viewY)
{
    const MPoint world = MPoint(p.x, p.y, p.z, 1.0) * objToWorldMatrix;
    return worldToView(Narrow(world.x, world.y, world.z), viewX, viewY);
}

bool MKNode::worldToView(const KPoint3& p, float& viewX, float& viewY)
{
    M3dView view = M3dView::active3dView();
    int x = 0, y = 0;
    if (!view.worldToView(MPoint(p.x, p.y, p.z), x, y)) return false;
    viewX = static_cast<float>(x);
    viewY = static_cast<float>(y);
    return true;
}

void MKNode::objectToWorld(const KPoint3& p, KPoint3& out)
{
    const MPoint world = MPoint(p.x, p.y, p.z, 1.0) * objToWorldMatrix;
    out = Narrow(world.x, world.y, world.z);
}

// ------------------------------------------------------------- camera

KPoint3 MKNode::getViewDirection() { return CameraDirection(CameraAxis::View, nullptr, KPoint3(0, 0, 1)); }

KPoint3 MKNode::getUpDirection() { return CameraDirection(CameraAxis::Up, nullptr, KPoint3(1, 0, 0)); }

KPoint3 MKNode::getObjViewDirection()
{
    return CameraDirection(CameraAxis::View, &worldToObjMatrix, KPoint3(0, 0, 1));
}

KPoint3 MKNode::getObjUpDirection() { return CameraDirection(CameraAxis::Up, &worldToObjMatrix, KPoint3(1, 0, 0)); }

KPoint3 MKNode::getObjEyePoint()
{
    MFnCamera camera;
    if (!ActiveCamera(camera)) return KPoint3(0, 0, 1);
    MStatus st;
    MPoint eye = camera.eyePoint(MSpace::kWorld, &st);
    if (!st) MGlobal::displayWarning("MKNode: can not get world space eye point");
    eye = eye * worldToObjMatrix;
    return Narrow(eye.x, eye.y, eye.z);
}

// ------------------------------------------------------------- brush texture

KFalloffCache* MKNode::PaintFalloff() { return getUseFalloff2() ? Falloff2Ref() : nullptr; }

KPoint3 MKNode::PaintColor() { return getAffectTexStencil(true) ? KPoint3(1, 0, 0) : getVertexPaintColor(); }

void MKNode::updateBrushTexture()
{
    // The texels follow from the colour, the strength and the falloff alone: with those as the
    // texture was last filled, it holds them already (every change of a tool setting asks for the
    // brush again, and a fill is some million texels).
    BrushTextureKey key = ReadBrushTextureKey();
    key.pattern = nullptr;
    if (brushTexture && brushImageFilled && key == brushImageKey) return;
    if (!brushTexture) glGenTextures(1, &brushTexture);
    const KPoint3 colour = key.colour;
    // The mode's strength without the pen pressure: the texture is made ahead of the stroke,
    // before the pen presses (the pressure is 0 then), and each stamp applies the pressure of
    // its own moment.
    const float alpha = key.strength;
    KFalloffCache* falloff = PaintFalloff();
    const int n = kBrushTextureSize;
    const float r = static_cast<float>(kBrushTextureRadius);
    float* image = static_cast<float*>(std::malloc(sizeof(float) * 4 * n * n));
    if (!image) return;
    // The falloff depends on the distance from the centre alone, so a texel's weight is the one of
    // its offsets' magnitudes: the curve is read once for each pair of those (a quarter of the
    // texels) instead of once a texel.
    const int far = std::max(kBrushTextureRadius, n - 1 - kBrushTextureRadius);
    std::vector<float> weight;
    if (falloff) {
        weight.resize(static_cast<size_t>(far + 1) * (far + 1));
        for (int ay = 0; ay <= far; ++ay)
            for (int ax = 0; ax <= far; ++ax) {
                const float dx = static_cast<float>(ax), dy = static_cast<float>(ay);
                weight[static_cast<size_t>(ay) * (far + 1) + ax] =
                    falloff->GetValue(std::min(std::sqrt(dx * dx + dy * dy), r), r);
            }
    }
    for (int y = 0; y < n; ++y) {
        const float* row = falloff ? weight.data() + static_cast<size_t>(std::abs(y - kBrushTextureRadius)) * (far + 1)
                                   : nullptr;
        float* t = image + 4 * static_cast<size_t>(y) * n;
        for (int x = 0; x < n; ++x, t += 4) {
            t[0] = colour.x;
            t[1] = colour.y;
            t[2] = colour.z;
            t[3] = row ? alpha * row[std::abs(x - kBrushTextureRadius)] : alpha;
        }
    }
    glBindTexture(GL_TEXTURE_2D, brushTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, n, n, 0, GL_RGBA, GL_FLOAT, image);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glBindTexture(GL_TEXTURE_2D, 0);
    std::free(image);
    brushImageKey = std::move(key);
    brushImageFilled = true;
}

void MKNode::bindBrushTexture(int unit)
{
    if (!brushTexture) return;
    BindTextureToUnit(brushTexture, unit, GL_NEAREST, GL_CLAMP);
}

bool MKNode::PrepareBrushTexture()
{
    WriteBrushPreview();
    return MakeBrushTexture();
}

MKNode::BrushTextureKey MKNode::ReadBrushTextureKey()
{
    BrushTextureKey key;
    key.colour = PaintColor();
    key.strength = getTextureStrength(false);
    if (KFalloffCache* falloff = PaintFalloff()) {
        key.withFalloff = true;
        key.falloff = falloff->values;
    }
    KPattern* pattern = patterns ? patterns->GetSelected() : nullptr;
    key.pattern = getPatternMode() == 0 ? pattern : nullptr;
    return key;
}

bool MKNode::MakeBrushTexture()
{
    if (!getAffectTexture(true) && !getAffectTexStencil(true)) return false;
    brushTextureKey = ReadBrushTextureKey();
    brushTextureMade = true;
    KPattern* pattern = patterns ? patterns->GetSelected() : nullptr;
    if (getPatternMode() != 0 || !pattern) {
        updateBrushTexture();
        return true;
    }
    const KPoint3 colour = PaintColor();
    // As the brush texture: the stamps apply the pressure.
    pattern->UploadTexture(getTextureStrength(false), &colour, PaintFalloff());
    return true;
}

void MKNode::KeepBrushTextureCurrent()
{
    if (brushTextureMade && ReadBrushTextureKey() == brushTextureKey) return;
    MakeBrushTexture();
}
