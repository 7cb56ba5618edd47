// A greyscale displacement image turned into geometry: every finest-level vertex is moved along a
// direction (its normal, or a vector from a directions map) by the image's value at its UVs. The
// import stores the result in the sculpt delta; the preview computes the same on copies and draws
// it into a small picture for the editor. Both work on copies and change the node only at the end.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>
#include <reze/MDagPath.h>
#include <reze/MGlobal.h>
#include <reze/MImage.h>
#include <reze/MMatrix.h>
#include "core/engine/KMeshObject.h"
#include "maps/core/KProgressCallback.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KTopoCaches.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "display/core/KDisplayCache.h"
#include "maps/core/KMeshNormals.h"
#include "nodes/common/MorvekDisplacementPreview.h"
#include "nodes/common/MorvekDisplacementSteps.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/NodeFinders.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;

namespace {

// The fractional part of a texture coordinate: 1.25 gives 0.25, -0.25 gives 0.75; 1 stays 1.
float tile(float s) {
    if (s > 1.0f) return s - std::floor(s);
    if (s < 0.0f) return s - std::trunc(s) + 1.0f;
    return s;
}

using morvekdisp::FloatImage;

// The pixel at UV (u, v). The picture's top row holds V = 1, as a baked map writes it; the host
// keeps the bottom row first, so V counts rows from row 0 as the map's own rows do.
const float* texel(const FloatImage& image, const KPoint2& uv) { return image.at(tile(uv.x), tile(uv.y)); }

KPoint3 rgb(const FloatImage& image, const KPoint2& uv) {
    const float* p = texel(image, uv);
    return KPoint3(p[0], p[1], p[2]);
}

// The corners' UVs are read on the finest level.
const bool kGlobalUVs = false;

template <class Visit, class BaseFace>
void traverse(const KSubdivMesh& d, const KUVSubdivChannel& uvs, std::vector<uint8_t>& visited, Visit visit,
              BaseFace beforeBaseFace) {
    morvekdisp::visitFinestVertices(d, uvs, d.GetLevelCount(), kGlobalUVs, visited, visit, beforeBaseFace);
}

}  // namespace

// The working meshes of one displacement pass, made from the node's state; everything is freed
// with the object, whichever way the operation ends.
struct MorvekNode2::DisplacementPass {
    std::unique_ptr<KSubdivMesh> rest, work, deltaCopy;
    int n = 0;
};

std::unique_ptr<MorvekNode2::DisplacementPass> MorvekNode2::displace(bool importing) {
    const MString path = plugString(aDimpDispFile);
    if (path.length() == 0) {
        MGlobal::displayWarning("Morvek: can not import displacement, image file not specified.");
        return nullptr;
    }
    FloatImage disp;
    if (!disp.read(path)) {
        MGlobal::displayWarning("Morvek: can not open displacement file '" + path + "'.");
        return nullptr;
    }
    const int kind = plugInt(aDipImpDirKind);
    morvekdisp::Progress progress(*this);
    FloatImage dirs;
    if (kind == 2) {
        const MString dirPath = plugString(aDimpDirFile);
        if (dirPath.length() == 0) {
            MGlobal::displayWarning("Morvek: can not import displacement, directions map file not specified.");
            return nullptr;
        }
        if (!dirs.read(dirPath)) {
            MGlobal::displayWarning("Morvek: can not open directions map file '" + dirPath + "'.");
            return nullptr;
        }
    }
    const int space = plugInt(aDispImpDirSpace);
    const int channel = plugInt(aDispImpUVChan);
    KMeshObject* object = GetMeshObject();
    KUVSubdivChannel* uvs = object && channel >= 0 && channel < object->UVChannelCount()
                                ? object->GetUVChannel(channel)
                                : nullptr;
    if (!uvs) {
        MGlobal::displayWarning(MString("Morvek: UV set with specified index does not exist (") +
                                static_cast<double>(channel) + ").");
        return nullptr;
    }
    const float strength = plugFloat(aDispImpStrength);
    int center = 1;
    if (!plug(aDispImpCenter).getValue(center)) center = 1;

    KSubdivMesh* d = GetDeltaMesh();
    KSubdivMesh* b = object->GetMesh();
    if (!d || !b) return nullptr;
    const int levels = d->GetLevelCount();

    auto pass = std::make_unique<DisplacementPass>();
    pass->rest.reset(new KSubdivMesh(*b));
    const int toAdd = levels - pass->rest->GetLevelCount();
    KTopoCaches* caches = object->GetTopoCaches();
    for (int k = 1; pass->rest->GetLevelCount() < levels; ++k) {
        const int newLevel = pass->rest->GetLevelCount();
        bool added;
        if (d->GetSubdivKind() == eLayerQuad) {
            auto* cache = caches ? dynamic_cast<KQuadLevelTopoCache*>(caches->GetCache(newLevel - 1)) : nullptr;
            added = cache ? pass->rest->ResubdivideQuads(cache, false) : pass->rest->SubdivideQuads(true, true, nullptr);
        } else {
            added = pass->rest->Subdivide(true, true);
        }
        if (!added) return nullptr;
        progress.set(static_cast<float>(k) / static_cast<float>(toAdd));
    }
    pass->work.reset(new KSubdivMesh(*pass->rest));
    pass->deltaCopy.reset(new KSubdivMesh(*d));
    // The delta is held in object space, in a session and outside one: it adds to the rest as it is.
    KMeshBasesUV2* bases = object->GetBases();
    progress.set(0.1f);
    const int n = d->GetLevelVertCount(levels - 1);
    const int count = std::min(n, std::min(pass->work->GetVertCount(), pass->deltaCopy->GetVertCount()));
    pass->n = count;
    pass->work->SetCurrentLevel(levels - 1);
    const bool selection = object->HasSelection();
    for (int i = 0; i < count; ++i)
        if (importing || !selection || object->IsVertSelected(i))
            pass->work->AddToGlobalVert(i, pass->deltaCopy->GetGlobalVert(i));

    // Directions.
    std::vector<uint8_t> visited(static_cast<size_t>(count), 0);
    std::unique_ptr<KMeshNormals> normals;
    std::unique_ptr<KSubdivMesh> directions;
    if (kind == 1) {
        normals.reset(new KMeshNormals(pass->work.get()));
        normals->CalcAll();
    } else if (kind == 2 && space == 2) {
        directions.reset(new KSubdivMesh(*d));
        for (int i = 0; i < count; ++i) directions->SetGlobalVert(i, KPoint3());
        traverse(
            *d, *uvs, visited, [&](int v, const KPoint2& uv) { directions->SetGlobalVert(v, rgb(dirs, uv)); },
            [](int) {});
        if (bases) directions->ApplyBases(bases, nullptr, levels - 1);
        for (int i = 0; i < count; ++i) {
            KPoint3 dir = directions->GetGlobalVert(i);
            dir.Normalize();
            directions->SetGlobalVert(i, dir);
        }
    }

    // Displacement. The host's float pixels lie in 0 .. 1: the value is the channel mean.
    progress.set(0.4f);
    const int baseFaces = d->GetLevelFaceCount(0);
    const float step = displacementProgressStep(baseFaces);
    float done = 0.4f;
    traverse(
        *d, *uvs, visited,
        [&](int v, const KPoint2& uv) {
            const float* px = texel(disp, uv);
            const float value = morvekdisp::displacementValue(px, center);
            KPoint3 dir;
            if (kind == 1) {
                dir = *normals->GetVertNormal(v);
            } else if (kind == 2 && space == 2) {
                dir = directions->GetGlobalVert(v);
            } else if (kind == 2 && space == 1) {
                dir = rgb(dirs, uv);
                dir.Normalize();
            }
            pass->work->SetGlobalVert(v, pass->work->GetGlobalVert(v) + dir * (strength * value));
        },
        [&](int f) {
            if (f % 1000 == 0) progress.set(done += step);
        });
    return pass;
}

float MorvekNode2::displacementProgressStep(int baseFaces) {
    return morvekpreview::displacementProgressStep(baseFaces);
}

bool MorvekNode2::importDisplacement() {
    std::unique_ptr<DisplacementPass> pass = displace(true);
    if (!pass) return false;
    KSubdivMesh& result = *pass->deltaCopy;
    for (int i = 0; i < pass->n; ++i) result.SetGlobalVert(i, pass->work->GetGlobalVert(i) - pass->rest->GetGlobalVert(i));
    KMeshObject* object = GetMeshObject();
    KSubdivMesh* d = GetDeltaMesh();
    const bool selection = object->HasSelection();
    for (int i = 0; i < pass->n; ++i)
        if (!selection || object->IsVertSelected(i)) d->SetGlobalVert(i, result.GetGlobalVert(i));
    // What the picture moved is work no target holds, as a stroke's is.
    if (KMorphDelta* delta = GetMorphDelta()) delta->WorkArea().On(KWorkArea::Event::Stroke);
    // Outside a session the caches are computed again when the next one starts.
    for (int i = 0; i < static_cast<int>(DisplayCachesRef().size()); ++i)
        if (KDisplayCache* cache = GetDisplayCacheAt(i)) {
            cache->Invalidate();
            if (!IsSculpting()) cache->Outdate();
        }
    SetDisplayChanged(true);
    if (IsSculpting() && *DisplayCacheRef()) (*DisplayCacheRef())->CalcAll();
    return true;
}

void MorvekNode2::previewDisplacement(int level) {
    std::unique_ptr<DisplacementPass> pass = displace(false);
    if (!pass) return;

    MMatrix world;
    MDagPath path;
    if (FindSelectedMeshOf(thisMObject(), path) || FindSelectedMeshOfAE(thisMObject(), path)) {
        MStatus st;
        const MMatrix m = path.inclusiveMatrix(&st);
        if (st) world = m;
        else MGlobal::displayError("MorvekNode2: can not grab node transformation.");
    }

    morvekpreview::renderDisplacementPreview(*pass->work, level, world);
}

// ------------------------------------------------------------------ codes 129 to 131

// A picture or setting that can not be used fails the write, the work area as it was.
void MorvekNode2::ImportDisplacement(MorvekCodeCall& call) {
    if (!importDisplacement()) call.fail();
}

void MorvekNode2::ImportDisplacementAt(MorvekCodeCall&) {
    int level = plugInt(aParam0);
    if (level == -1) {
        KMorphDelta* delta = GetMorphDelta();
        level = delta && delta->GetMesh() ? delta->GetMesh()->GetLevelCount() - 1 : 0;
    }
    previewDisplacement(level);
}

void MorvekNode2::addImportCodes(CodeOp* table) {
    table[MorvekCode::eImportDisplacement] = &MorvekNode2::ImportDisplacement;
    table[MorvekCode::eImportDisplacementAt] = &MorvekNode2::ImportDisplacementAt;
    table[MorvekCode::eImportMeshData] = &MorvekNode2::ImportMeshData;
}
