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
#include "nodes/sculpt/MorvekNode2.h"
#include "plugin/NodeFinders.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;

namespace {

// The fractional part of a texture coordinate: 1.25 gives 0.25, -0.25 gives 0.75; 1 stays 1.
float tile(float s) {
    if (s > 1.0f) return s - std::floor(s);
    if (s < 0.0f) return s - std::trunc(s) + 1.0f;
    return s;
}

// An image read with float pixels (RGBA, 0 to 1 as the host stores them).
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
    // The pixel at UV (u, v): V is flipped, so that row 0 holds V = 1.
    const float* at(const KPoint2& uv) const {
        const float s = tile(uv.x), t = tile(1.0f - uv.y);
        const unsigned int x = std::min(width - 1, static_cast<unsigned int>(s * static_cast<float>(width - 1)));
        const unsigned int y = std::min(height - 1, static_cast<unsigned int>(t * static_cast<float>(height - 1)));
        return pixels + (static_cast<size_t>(y) * width + x) * 4;
    }
    KPoint3 rgb(const KPoint2& uv) const {
        const float* p = at(uv);
        return KPoint3(p[0], p[1], p[2]);
    }
};

// The progress object of the node, begun, and ended when the operation leaves.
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
// faces in order, each followed by its finest descendants. `beforeBaseFace` runs at every base face.
template <class Visit, class BaseFace>
void traverse(const KSubdivMesh& d, const KUVSubdivChannel& uvs, std::vector<uint8_t>& visited, Visit visit,
              BaseFace beforeBaseFace) {
    std::fill(visited.begin(), visited.end(), 0);
    const int levels = d.GetLevelCount(), finest = levels - 1, baseFaces = d.GetLevelFaceCount(0);
    std::vector<int> faces;
    for (int f = 0; f < baseFaces; ++f) {
        beforeBaseFace(f);
        faces.clear();
        if (levels == 1) faces.push_back(f);
        else d.GetLevelFacesOf(std::vector<int>{f}, faces, finest);
        for (int j : faces) {
            const KMeshFace* face = d.GetLevelFace(j, finest);
            const int32_t* uv = uvs.GetLevelFaceUVIndices(j, finest);
            if (!face || !uv) continue;
            for (int c = 0; c < 3; ++c) {
                const int v = face->v[c];
                if (v < 0 || v >= static_cast<int>(visited.size()) || visited[static_cast<size_t>(v)]) continue;
                visited[static_cast<size_t>(v)] = 1;
                visit(v, uvs.GetLevelUV(uv[c], finest));
            }
        }
    }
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
    Progress progress(*this);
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
    KMeshBasesUV2* bases = object->GetBases();
    if (!IsSculpting()) {
        if (!bases) return nullptr;
        pass->deltaCopy->ApplyBases(bases, nullptr, levels - 1);
    }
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
            *d, *uvs, visited, [&](int v, const KPoint2& uv) { directions->SetGlobalVert(v, dirs.rgb(uv)); },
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
            const float* px = disp.at(uv);
            float value = (px[0] + px[1] + px[2]) * 255.0f / 765.0f;
            if (center == 1) value -= 0.5f;
            KPoint3 dir;
            if (kind == 1) {
                dir = *normals->GetVertNormal(v);
            } else if (kind == 2 && space == 2) {
                dir = directions->GetGlobalVert(v);
            } else if (kind == 2 && space == 1) {
                dir = dirs.rgb(uv);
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

void MorvekNode2::importDisplacement() {
    std::unique_ptr<DisplacementPass> pass = displace(true);
    if (!pass) return;
    KSubdivMesh& result = *pass->deltaCopy;
    for (int i = 0; i < pass->n; ++i) result.SetGlobalVert(i, pass->work->GetGlobalVert(i) - pass->rest->GetGlobalVert(i));
    KMeshObject* object = GetMeshObject();
    KMeshBasesUV2* bases = object->GetBases();
    KSubdivMesh* d = GetDeltaMesh();
    if (!IsSculpting() && bases) {
        bases->SetInverseMode(1);
        result.ApplyBases(bases, nullptr, d->GetLevelCount() - 1);
        bases->SetInverseMode(0);
    }
    const bool selection = object->HasSelection();
    for (int i = 0; i < pass->n; ++i)
        if (!selection || object->IsVertSelected(i)) d->SetGlobalVert(i, result.GetGlobalVert(i));
    for (int i = 0; i < static_cast<int>(DisplayCachesRef().size()); ++i)
        if (KDisplayCache* cache = GetDisplayCacheAt(i)) cache->Invalidate();
    SetDisplayChanged(true);
    if (IsSculpting() && *DisplayCacheRef()) (*DisplayCacheRef())->CalcAll();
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

void MorvekNode2::ImportDisplacement(MorvekCodeCall&) { importDisplacement(); }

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
