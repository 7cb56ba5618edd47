// MKNode's host products besides sculpting: an ordinary host mesh baked
// from the sculpt at a level, and the brush preview picture of the tool's
// user interface.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include <reze/MFloatPointArray.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include <reze/MImage.h>
#include <reze/MIntArray.h>
#include <reze/MString.h>

#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/foundation/KFalloffCache.h"
#include "maps/core/KPattern.h"
#include "maps/core/KPatternCollection.h"
#include "reze/binding/MKGeomDelta.h"
#include "reze/binding/MKNode.h"
#include "reze/binding/MKSubdivMesh.h"
#include "reze/binding/MKTargetSwatch.h"

using namespace DorvantaSDK;

// ------------------------------------------------------------- mesh from the sculpt

bool MKNode::SculptMeshQuads(const KSubdivMesh& mesh)
{
    // With fewer than two levels there is no subdivision layer to ask, so the mesh passes as
    // quads. Otherwise the last layer alone decides, and a missing collection or layer gives
    // false.
    if (mesh.GetLevelCount() < 2) return true;
    const KSubdivCollection* levels = mesh.GetCollection();
    const ISubdivLayer* last = levels ? levels->GetLast() : nullptr;
    return last && last->GetType() == eLayerQuad;
}

// Takes the base arrays from the subdivision mesh, moves the points by the sculpt delta, then
// hands them to the host as a new mesh. Without an MKSubdivMesh it returns with nothing created.
void MKNode::CreateMeshFromSculpt(int level)
{
    MKSubdivMesh* mesh = dynamic_cast<MKSubdivMesh*>(GetSubdivMesh());
    if (!mesh) return;
    // Out-of-range levels are clamped: with 4 levels, 7 becomes 3 and -1 becomes 0. The outer max
    // also keeps the result at 0 when the mesh reports no levels.
    const int used = std::max(0, std::min(level, mesh->GetLevelCount() - 1));
    MFloatPointArray points;
    MIntArray counts, connects;
    mesh->GetMeshArrays(points, counts, connects, used, SculptMeshQuads(*mesh));
    // The delta is added at the same clamped level the points were taken from, since its offsets
    // must match them point for point.
    if (MKGeomDelta* delta = dynamic_cast<MKGeomDelta*>(morphDelta)) delta->AddLevelToPoints(points, used);
    MFnMesh fn;
    MStatus st;
    const MObject created = fn.create(static_cast<int>(points.length()), static_cast<int>(counts.length()), points,
                                      counts, connects, MObject::kNullObj, &st);
    if (!st) MGlobal::displayError("MKNode: failed to create mesh\n");
    // The shader is asked for even when the mesh failed, as the host reports
    // an unknown name itself.
    MString name;
    if (!created.isNull()) name = MFnDagNode(created).name();
    MGlobal::executeCommand(MString("createAndAssignShader lambert ") + name, false, false);
}

// ------------------------------------------------------------- brush preview

void MKNode::FillBrushPreview(unsigned char* rgba)
{
    // The caller's buffer must hold 4 * kPreviewSize * kPreviewSize bytes, as rows are written
    // without padding.
    KFalloffCache* falloff = PaintFalloff();
    KPattern* pattern = getPatternMode() == 0 && patterns ? patterns->GetSelected() : nullptr;
    const bool texture = getAffectTexture(false);
    const bool texStencil = getAffectTexStencil(false);
    const bool vertColor = getAffectVertColor();
    const bool stencil = getAffectStencil();
    // Texture modes win over vertex modes and use their strength unscaled; the others are
    // multiplied by ten, so 0.05 becomes 0.5.
    float strength;
    if (texture || texStencil)
        strength = getTextureStrength(false);
    else if (vertColor || stencil)
        strength = 10.0f * getVertColorStrength(false);
    else
        strength = 10.0f * getPaintPressMult(false);
    // Past the float range the strength is at its largest finite value, so that a zero of the
    // falloff or the pattern still gives zero.
    if (!(strength <= FLT_MAX)) strength = FLT_MAX;
    KPoint3 colour(1, 1, 1);
    if (texture || vertColor)
        colour = getVertexPaintColor();
    else if (texStencil || stencil)
        colour = KPoint3(1, 0, 0);
    // One channel above 0.99 is enough to tint: (1, 0.5, 0) multiplies the pattern's texels, while
    // (0.5, 0.5, 0.5) leaves them in their own colours.
    const bool tint = colour.x > 0.99f || colour.y > 0.99f || colour.z > 0.99f;

    const int n = kPreviewSize, half = kPreviewSize / 2;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            KPoint3 c = colour;
            float t = strength;
            if (falloff) {
                const float dx = static_cast<float>(j - half), dy = static_cast<float>(i - half);
                // Corners lie farther out than half, so the distance is capped there and they take
                // the falloff's edge value.
                t *= falloff->GetValue(std::min(std::sqrt(dx * dx + dy * dy), static_cast<float>(half)),
                                       static_cast<float>(half));
            }
            if (pattern) {
                // Centred coordinates: j = 0 gives u = -1 and j = half gives 0.
                const float u = static_cast<float>(j - half) / half, v = static_cast<float>(i - half) / half;
                const KPoint4& texel = pattern->GetSwatchPixel(u, v);
                if (texture || vertColor) {
                    c = KPoint3(texel.x, texel.y, texel.z);
                    if (tint) c = KPoint3(c.x * colour.x, c.y * colour.y, c.z * colour.z);
                }
                // In every mode the texel's fourth component scales the opacity; stencil and plain
                // sculpt modes take nothing else from the pattern.
                t *= texel.w;
            }
            // Strength can far exceed 1, and an unclamped t would push the blend below out of byte
            // range.
            t = std::max(0.0f, std::min(t, 1.0f));
            // A checkerboard of 10-pixel squares: i = 0, j = 10 sums to 1 and gives the lighter
            // grey, i = j = 10 sums to 2 and gives the darker.
            const float back = ((i / 10 + j / 10) % 2) ? 110.0f / 255.0f : 50.0f / 255.0f;
            unsigned char* px = rgba + 4 * (i * n + j);
            // For a channel of 1 at t = 0.5 over the darker grey, the blend is about 152.5 and is
            // cut to 152.
            for (int k = 0; k < 3; ++k)
                px[k] = static_cast<unsigned char>((c[k] * t + back * (1.0f - t)) * 255.0f);
            px[3] = 255;
        }
}

void MKNode::WriteBrushPreview()
{
    MImage image;
    // The pixel pointer is checked here because FillBrushPreview writes through it unchecked.
    if (!image.create(kPreviewSize, kPreviewSize, 4, MImage::kByte) || !image.pixels()) {
        MGlobal::displayError("Brush Preview: can not write swatch.");
        return;
    }
    std::fill(image.pixels(), image.pixels() + 4 * kPreviewSize * kPreviewSize, 255);
    FillBrushPreview(image.pixels());
    MString dir;
    MGlobal::executeCommand("internalVar -userBitmapsDir", dir, false, false);
    // No separator is added, so the folder has to come back ending in one.
    const MString path = dir + "morvekPreview." + "png";
    if (!MKTargetSwatch::WritePicture(image, path)) MGlobal::displayError("Brush Preview: can not write swatch.");
}
