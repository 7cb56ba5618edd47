// The legacy node's displacement import: a displacement image moves every finest-level vertex
// along a direction (its normal, or a vector from a directions map in object or tangent space) by
// the image's value at the vertex's UVs. The import adds the displaced shape minus the object to
// the sculpt delta; the preview computes the same on copies and draws one level of it into the
// preview file. Both read every setting and image before the node's data is touched.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include <reze/MDagPath.h>
#include <reze/MGlobal.h>
#include "core/engine/KMeshObject.h"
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
#include "nodes/common/MorvekPlugValues.h"
#include "nodes/legacy/MorvekNode.h"
#include "reze/util/NodeFinders.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;
using morvekplugs::floatOf;
using morvekplugs::intOf;
using morvekplugs::stringOf;

namespace {

// Direction sources and spaces of the settings.
enum { kDirNormals = 1, kDirMap = 2 };
enum { kObjectSpace = 1, kTangentSpace = 2 };

using morvekdisp::FloatImage;

// The texel at a UV as this node reads its images: u along the row, v down the rows as delivered.
const float* texel(const FloatImage& image, const KPoint2& uv) { return image.at(uv.x, uv.y); }

KPoint3 rgb(const FloatImage& image, const KPoint2& uv) {
    const float* p = texel(image, uv);
    return KPoint3(p[0], p[1], p[2]);
}

// The corners' UVs are the channel's store entries.
const bool kGlobalUVs = true;

}  // namespace

// The meshes of one displacement pass; freed with the object however the operation ends.
struct MorvekNode::DisplacementPass {
    std::unique_ptr<KSubdivMesh> rest, work, deltaCopy;
    int n = 0;
};

std::unique_ptr<MorvekNode::DisplacementPass> MorvekNode::displace() {
    const MString path = stringOf(plug(aDimpDispFile));
    if (path.length() == 0) {
        MGlobal::displayWarning("Morvek: can not import displacement, image file not specified.");
        return nullptr;
    }
    FloatImage disp;
    if (!disp.read(path)) {
        MGlobal::displayWarning("Morvek: can not open displacement file '" + path + "'.");
        return nullptr;
    }
    const int kind = intOf(plug(aDipImpDirKind));
    morvekdisp::Progress progress(*this);
    FloatImage dirs;
    if (kind == kDirMap) {
        const MString dirPath = stringOf(plug(aDimpDirFile));
        if (dirPath.length() == 0) {
            MGlobal::displayWarning("Morvek: can not import displacement, directions map file not specified.");
            return nullptr;
        }
        if (!dirs.read(dirPath)) {
            MGlobal::displayWarning("Morvek: can not open directions map file '" + dirPath + "'.");
            return nullptr;
        }
    }
    const int space = intOf(plug(aDispImpDirSpace));
    const int channel = intOf(plug(aDispImpUVChan));
    KMeshObject* object = GetMeshObject();
    KUVSubdivChannel* uvs =
        object && channel >= 0 && channel < object->UVChannelCount() ? object->GetUVChannel(channel) : nullptr;
    if (!uvs) {
        MGlobal::displayWarning(MString("Morvek: UV set with specified index does not exist (") + channel + ").");
        return nullptr;
    }
    const float strength = floatOf(plug(aDispImpStrength));
    const int center = intOf(plug(aDispImpCenter));
    KSubdivMesh* delta = GetDeltaMesh();
    KSubdivMesh* base = object->GetMesh();
    if (!delta || !base) return nullptr;

    // The working mesh: the object brought to the delta's level count.
    const int levels = delta->GetLevelCount();
    auto pass = std::make_unique<DisplacementPass>();
    pass->work.reset(new KSubdivMesh(*base));
    const int l0 = pass->work->GetLevelCount();
    KTopoCaches* caches = object->GetTopoCaches();
    for (int i = l0, k = 1; i < levels; ++i, ++k) {
        bool added;
        if (delta->GetSubdivKind() == eLayerQuad) {
            auto* cache = caches ? dynamic_cast<KQuadLevelTopoCache*>(caches->GetCache(i - 1)) : nullptr;
            added = cache ? pass->work->ResubdivideQuads(cache, false) : pass->work->SubdivideQuads(true, true, nullptr);
        } else {
            added = pass->work->Subdivide(true, true);
        }
        if (!added) return nullptr;
        progress.set(static_cast<float>(k) / static_cast<float>(levels - l0));
    }
    pass->rest.reset(new KSubdivMesh(*pass->work));
    pass->deltaCopy.reset(new KSubdivMesh(*delta));
    // The delta is held in object space, in a session and outside one: it adds to the rest as it is.
    KMeshBasesUV2* bases = object->GetBases();
    progress.set(0.1f);
    const int n = std::min(delta->GetLevelVertCount(levels - 1), pass->work->GetLevelVertCount(levels - 1));
    pass->n = n;
    pass->work->SetCurrentLevel(levels - 1);
    for (int j = 0; j < n; ++j) pass->work->AddToGlobalVert(j, pass->deltaCopy->GetGlobalVert(j));

    std::vector<uint8_t> done(static_cast<size_t>(n), 0);
    std::unique_ptr<KMeshNormals> normals;
    std::unique_ptr<KSubdivMesh> directions;
    if (kind == kDirNormals) {
        normals.reset(new KMeshNormals(pass->work.get()));
        normals->CalcAll();
    } else if (kind == kDirMap && space == kTangentSpace) {
        directions.reset(new KSubdivMesh(*delta));
        for (int j = 0; j < n; ++j) directions->SetGlobalVert(j, KPoint3());
        morvekdisp::visitFinestVertices(
            *pass->work, *uvs, levels, kGlobalUVs, done,
            [&](int v, const KPoint2& uv) { directions->SetGlobalVert(v, rgb(dirs, uv)); }, [](int) {});
        if (bases) directions->ApplyBases(bases, pass->work.get(), levels - 1);
        for (int j = 0; j < n; ++j) {
            KPoint3 dir = directions->GetGlobalVert(j);
            dir.Normalize();
            directions->SetGlobalVert(j, dir);
        }
    }

    const float step = morvekpreview::displacementProgressStep(base->GetLevelFaceCount(0));
    float reached = 0.4f;
    progress.set(reached);
    morvekdisp::visitFinestVertices(
        *pass->work, *uvs, levels, kGlobalUVs, done,
        [&](int v, const KPoint2& uv) {
            const float d = morvekdisp::displacementValue(texel(disp, uv), center);
            KPoint3 dir;
            if (kind == kDirNormals) {
                dir = *normals->GetVertNormal(v);
            } else if (kind == kDirMap && space == kTangentSpace) {
                dir = directions->GetGlobalVert(v);
            } else if (kind == kDirMap && space == kObjectSpace) {
                dir = rgb(dirs, uv);
                dir.Normalize();
            }
            pass->work->SetGlobalVert(v, pass->work->GetGlobalVert(v) + dir * (strength * d));
        },
        [&](int f) {
            if (f % 1000 == 0) progress.set(reached += step);
        });
    return pass;
}

bool MorvekNode::importDisplacement() {
    std::unique_ptr<DisplacementPass> pass = displace();
    if (!pass) return false;
    KSubdivMesh& result = *pass->deltaCopy;
    for (int j = 0; j < pass->n; ++j)
        result.SetGlobalVert(j, pass->work->GetGlobalVert(j) - pass->rest->GetGlobalVert(j));
    KSubdivMesh* delta = GetDeltaMesh();
    for (int j = 0; j < pass->n; ++j) delta->SetGlobalVert(j, result.GetGlobalVert(j));
    // What the picture moved is work no target holds, as a stroke's is.
    if (KMorphDelta* work = GetMorphDelta()) work->WorkArea().On(KWorkArea::Event::Stroke);
    // Outside a session the caches are computed again when the next one starts.
    for (KDisplayCache* cache : DisplayCachesRef())
        if (cache) {
            cache->Invalidate();
            if (!IsSculpting()) cache->Outdate();
        }
    SetDisplayChanged(true);
    if (IsSculpting())
        if (KDisplayCache* current = GetDisplayCache()) current->CalcAll();
    return true;
}

void MorvekNode::previewDisplacement(int level) {
    std::unique_ptr<DisplacementPass> pass = displace();
    if (!pass) return;
    MMatrix world;
    MDagPath path;
    if (FindSelectedMeshOf(thisMObject(), path) || FindSelectedMeshOfAE(thisMObject(), path)) {
        MStatus st;
        const MMatrix m = path.inclusiveMatrix(&st);
        if (st) world = m;
        else MGlobal::displayError("MorvekNode: can not grab node transformation.");
    }
    morvekpreview::renderDisplacementPreview(*pass->work, level, world);
}

void MorvekNode::buildLevelArrays(KSubdivMeshI& mesh, int level, int& vertCount, int& indexCount,
                                  unsigned int*& indices, float*& positions, float*& normals, float& scale) {
    morvekpreview::buildLevelArrays(mesh, level, vertCount, indexCount, indices, positions, normals, scale);
}
