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
#include <reze/MImage.h>
#include "core/engine/KMeshObject.h"
#include "core/engine/KProgressCallback.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KTopoCaches.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "display/core/KDisplayCache.h"
#include "maps/core/KMeshNormals.h"
#include "nodes/common/MorvekDisplacementPreview.h"
#include "nodes/common/MorvekPlugValues.h"
#include "nodes/legacy/MorvekNode.h"
#include "plugin/NodeFinders.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;
using morvekplugs::floatOf;
using morvekplugs::intOf;
using morvekplugs::stringOf;

namespace {

// Direction sources and spaces of the settings.
enum { kDirNormals = 1, kDirMap = 2 };
enum { kObjectSpace = 1, kTangentSpace = 2 };

// An image read as float pixels, four a texel, looked up at the nearest texel without filtering.
struct FloatImage {
    MImage image;
    unsigned int width = 0, height = 0;
    const float* pixels = nullptr;
    bool read(const MString& path) {
        if (!image.readFromFile(path, MImage::kFloat)) return false;
        image.getSize(width, height);
        pixels = image.floatPixels();
        return pixels && width > 0 && height > 0;
    }
    // Column trunc((W - 1) u), row trunc((H - 1) v); UVs outside [0, 1] take the border texel.
    const float* at(const KPoint2& uv) const {
        const float u = std::min(std::max(uv.x, 0.0f), 1.0f), v = std::min(std::max(uv.y, 0.0f), 1.0f);
        const auto x = static_cast<unsigned int>(static_cast<float>(width - 1) * u);
        const auto y = static_cast<unsigned int>(static_cast<float>(height - 1) * v);
        return pixels + 4 * (static_cast<size_t>(y) * width + x);
    }
    KPoint3 rgb(const KPoint2& uv) const {
        const float* p = at(uv);
        return KPoint3(p[0], p[1], p[2]);
    }
};

// The node's progress object, begun; ended and deleted when the operation leaves.
struct Progress {
    std::unique_ptr<KProgressCallback> callback;
    explicit Progress(KNode& node) : callback(node.createProgressCallback()) {
        if (callback) callback->Begin();
    }
    ~Progress() {
        if (callback) callback->End();
    }
    void set(float value) {
        if (callback) callback->SetProgress(value);
    }
};

// Every finest-level vertex once, with the UV of the first face corner that reaches it: the base
// faces in order, each followed by its descendants on the finest level. `beforeBaseFace` runs at
// every base face.
template <class Visit, class BaseFace>
void visitVertices(const KSubdivMesh& mesh, const KUVSubdivChannel& uvs, int levels, std::vector<uint8_t>& done,
                   Visit visit, BaseFace beforeBaseFace) {
    std::fill(done.begin(), done.end(), 0);
    const int finest = levels - 1, baseFaces = mesh.GetLevelFaceCount(0);
    std::vector<int> faces;
    for (int f = 0; f < baseFaces; ++f) {
        beforeBaseFace(f);
        faces.clear();
        if (levels == 1) faces.push_back(f);
        else mesh.GetLevelFacesOf(std::vector<int>{f}, faces, finest);
        for (int j : faces) {
            const KMeshFace* face = mesh.GetLevelFace(j, finest);
            const int32_t* uv = uvs.GetLevelFaceUVIndices(j, finest);
            if (!face || !uv) continue;
            for (int c = 0; c < 3; ++c) {
                const int v = face->v[c];
                if (v < 0 || v >= static_cast<int>(done.size()) || done[static_cast<size_t>(v)]) continue;
                done[static_cast<size_t>(v)] = 1;
                visit(v, uvs.GetGlobalUV(uv[c]));
            }
        }
    }
}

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
    Progress progress(*this);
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
    // Outside a session the delta is held in tangent space.
    KMeshBasesUV2* bases = object->GetBases();
    if (!IsSculpting()) {
        if (!bases) return nullptr;
        pass->deltaCopy->ApplyBases(bases, pass->work.get(), levels - 1);
    }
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
        visitVertices(
            *pass->work, *uvs, levels, done, [&](int v, const KPoint2& uv) { directions->SetGlobalVert(v, dirs.rgb(uv)); },
            [](int) {});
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
    visitVertices(
        *pass->work, *uvs, levels, done,
        [&](int v, const KPoint2& uv) {
            // The host delivers float texels in 0 to 1; the value is taken over byte texels.
            const float* px = disp.at(uv);
            float d = (px[0] + px[1] + px[2]) * 255.0f / 765.0f;
            if (center == 1) d -= 0.5f;
            KPoint3 dir;
            if (kind == kDirNormals) {
                dir = *normals->GetVertNormal(v);
            } else if (kind == kDirMap && space == kTangentSpace) {
                dir = directions->GetGlobalVert(v);
            } else if (kind == kDirMap && space == kObjectSpace) {
                dir = dirs.rgb(uv);
                dir.Normalize();
            }
            pass->work->SetGlobalVert(v, pass->work->GetGlobalVert(v) + dir * (strength * d));
        },
        [&](int f) {
            if (f % 1000 == 0) progress.set(reached += step);
        });
    return pass;
}

void MorvekNode::importDisplacement() {
    std::unique_ptr<DisplacementPass> pass = displace();
    if (!pass) return;
    KSubdivMesh& result = *pass->deltaCopy;
    for (int j = 0; j < pass->n; ++j)
        result.SetGlobalVert(j, pass->work->GetGlobalVert(j) - pass->rest->GetGlobalVert(j));
    KSubdivMesh* delta = GetDeltaMesh();
    const int top = delta->GetLevelCount() - 1;
    KMeshBasesUV2* bases = GetMeshObject()->GetBases();
    if (!IsSculpting() && bases) {
        bases->SetInverseMode(1);
        result.ApplyBases(bases, pass->rest.get(), top);
        bases->SetInverseMode(0);
    }
    for (int j = 0; j < pass->n; ++j) delta->SetGlobalVert(j, result.GetGlobalVert(j));
    for (KDisplayCache* cache : DisplayCachesRef())
        if (cache) cache->Invalidate();
    SetDisplayChanged(true);
    if (IsSculpting())
        if (KDisplayCache* current = GetDisplayCache()) current->CalcAll();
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
