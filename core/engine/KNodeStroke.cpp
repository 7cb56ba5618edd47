// Opening, stepping and closing a brush stroke: the stroke state kept
// between the host's calls, the start weights of the stroke-start brushes,
// and the one undo step per delta that every stroke leaves.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <functional>
#include <vector>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "display/core/KStepPhases.h"
#include "core/engine/KStrokeSettings.h"
#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KColorSmoother.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KGeometry.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMeshSmoother.h"
#include "core/foundation/KScalarSmoother.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KOctTree.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KThreadGroup.h"
#include "core/foundation/KRandomMother.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KColorTargetVisitors.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KPatternStep.h"
#include "core/engine/KStrokeThreadData.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "display/core/KDisplayCache.h"
#include "core/foundation/KFalloffCache.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/KPatternCollection.h"
#include "maps/core/KTexture.h"

namespace DorvantaSDK {

bool IsSculptMode1(int mode) { return mode >= eSculptMove && mode <= eSculptScreenRestore; }

bool IsSculptMode2(int mode) { return mode >= eSculptPush && mode <= eSculptRestore; }

namespace {

// Calls fn(i) for every i of [begin, end) whose weight is not 0 (a NaN
// weight included), in increasing order; runs of zero weights are skipped
// four at a time.
template <class Fn>
inline void ForNonZeroWeights(int begin, int end, const float* weights, const Fn& fn)
{
    int i = begin;
    const __m128 zero = _mm_setzero_ps();
    for (; i + 4 <= end; i += 4) {
        const int bits = _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(weights + i), zero));
        if (!bits) continue;
        for (int j = 0; j < 4; ++j)
            if (bits & (1 << j)) fn(i + j);
    }
    for (; i < end; ++i)
        if (weights[i] != 0.0f) fn(i);
}

// Lists the vertices i of [0, n) whose weight is not 0 and for which
// listed(i, part) is true, in increasing order, on the workers by stretch
// (KParallelList over blocks of four weights); listed may write only what
// belongs to vertex i, and appends what it lists for it to part. Most of a
// large mesh is not under the brush: the weights are read from their array
// directly, and a vertex of weight 0 costs only its test.
template <class Listed>
void ListWeightedOnWorkers(int n, const float* weights, int least, const Listed& listed, std::vector<int>& out)
{
    KParallelList(
        (n + 3) / 4, std::max(least / 4, 1),
        [&](int block, std::vector<int>& part) {
            ForNonZeroWeights(4 * block, std::min(4 * block + 4, n), weights,
                              [&](int i) { listed(i, part); });
        },
        out);
}

// Runs visit(i) for every vertex i of [0, n) whose weight is not 0 on the
// workers, and marks for redraw the vertices it answers true for, in
// increasing order: the marks and the dirty box come out as VertChanged
// called for each in turn makes them. visit may write only what belongs to
// vertex i. True when a vertex was marked.
template <class Visit>
bool VisitWeightedOnWorkers(int n, const float* weights, KDisplayCache* cache, const Visit& visit)
{
    std::vector<int> list;
    ListWeightedOnWorkers(
        n, weights, int(std::min<long long>(16LL * GetStrokeRangeItems(), INT_MAX)),
        [&](int i, std::vector<int>& part) {
            if (visit(i)) part.push_back(i);
        },
        list);
    if (list.empty()) return false;
    if (cache) cache->VertsChanged(list);
    return true;
}

// Calls fn for texture 0 (firstOnly) or every texture of every material.
template <class Fn>
void ForTextures(KMaterialSet* set, bool firstOnly, Fn fn)
{
    if (!set) return;
    for (int m = 0; m < set->GetMaterialCount(); ++m) {
        KMaterial* mtl = set->GetMaterial(m);
        if (!mtl) continue;
        const int n = firstOnly ? std::min(1, mtl->GetTextureCount()) : mtl->GetTextureCount();
        for (int t = 0; t < n; ++t)
            if (KTexture* tex = mtl->GetTexture(t)) fn(tex);
    }
}

// The UV of texture t's channel at the barycentric point b of face `face`
// of the current level; false when the texture's channel is missing or
// the face has no UVs in it (-1: no hit).
bool HitUV(KMeshObject* object, const KTexture* t, int face, const KPoint3& b, KPoint2& uv)
{
    const int c = t->GetUVChannel();
    if (!object || face < 0 || c < 0 || c >= object->UVChannelCount()) return false;
    const KUVSubdivChannel* channel = object->GetUVChannel(c);
    if (!channel || static_cast<unsigned>(face) >= channel->GetFaceCount()) return false;
    KPoint2 u0, u1, u2;
    channel->GetFaceUVs(face, u0, u1, u2);
    uv = u0 * b.x + u1 * b.y + u2 * b.z;
    return true;
}

}  // namespace

bool KNode::PrepareStamp(float* savedRadius)
{
    KPatternStep::Settings ps;
    ps.useChainPatterns = getUseChainPatterns();
    ps.randScale = getRandPatternScale();
    ps.minScale = getMinPatternScale();
    ps.maxScale = getMaxPatternScale();
    ps.randRotation = getRandPatternRotation();
    ps.maxRotation = getMaxPatternRotation();
    ps.randOffset = getRandPatternOffset();
    ps.maxOffset = getMaxPatternOffset();
    KPatternStep::State st{strokePoints[1], strokePoints[2], brushAxisU,   brushAxisV,  cursorNormal,
                           averagedNormal,  brushRadius,     chainStarted, chainAnchor};
    return KPatternStep::Next(st, ps, *random, savedRadius);
}

void KNode::SizeStrokeRecords(bool setVertCount)
{
    PrepareThreadData();
    if (!setVertCount) return;
    const uint32_t n = sculptCache ? static_cast<uint32_t>(sculptCache->GetVertCount()) : 0u;
    for (KStrokeThreadData& d : threadData) {
        if (d.meshVertCount != n) d.FreeScratch();
        d.meshVertCount = n;
    }
}

void KNode::ReleaseStrokeScratch()
{
    PrepareThreadData();
    for (KStrokeThreadData& d : threadData) d.FreeScratch();
}

void KNode::BuildVertexUVMap(int channel)
{
    KSubdivMesh* mesh = meshObject->GetMesh();
    const int V = mesh->GetVertCount(), F = mesh->GetFaceCount();
    if (vertexUVMap && vertexUVMapCount != V) {
        std::free(vertexUVMap);
        vertexUVMap = nullptr;
        vertexUVMapCount = 0;
    }
    if (!vertexUVMap) {
        vertexUVMap = static_cast<int*>(std::calloc(static_cast<size_t>(std::max(V, 1)), sizeof(int)));
        vertexUVMapCount = vertexUVMap ? V : 0;
    }
    KUVSubdivChannel* uvs = meshObject->GetUVChannel(channel);
    if (!vertexUVMap || !uvs) return;
    const int level = mesh->GetCurrentLevel();
    for (int i = 0; i < F; ++i) {
        const int32_t* idx = level == 0 ? uvs->GetFaceUVIndices(i) : uvs->GetLevelFaceUVIndices(i, level);
        const KMeshFace* face = mesh->GetLevelFace(i, level);
        if (!idx || !face) continue;
        for (int k = 0; k < 3; ++k) {
            const int v = face->v[k];
            // A UV index is only taken when it could address a vertex's entry
            // range; a corner without UV (-1) leaves the entry as it was.
            if (idx[k] >= 0 && idx[k] < V && v >= 0 && v < V) vertexUVMap[v] = idx[k];
        }
    }
}

void KNode::PrepareGeometrySmoother()
{
    if (!sculptCache) return;
    // The buffer's values change: the copies a smoothing step keeps in
    // its slots no longer hold them.
    smoothValues.slotsReady = false;
    if (geometrySmoother && geometrySmoother->GetVertCount() == sculptCache->GetVertCount()) {
        geometrySmoother->Reload(sculptCache);
        return;
    }
    delete geometrySmoother;
    geometrySmoother = new KMeshSmoother(sculptCache);
}

void KNode::ReplaceStencilSmoother()
{
    delete stencilSmoother;
    stencilSmoother = nullptr;
    if (!sculptCache) return;
    const int nf = sculptCache->GetFaceCount(), nv = sculptCache->GetVertCount();
    stencilSmoother = colorDelta ? new KScalarSmoother(nf, nv, sculptCache->GetFaces(), colorDelta)
                                 : new KScalarSmoother(nf, nv, sculptCache->GetFaces());
}

void KNode::SetUpSmoothing(int kind, const KStrokeSettings& s)
{
    if (kind == eSculptRelax || s.affectGeometry || s.affectVertColor || s.affectStencil) meshObject->ClearWeights();
    SizeStrokeRecords(false);
    const uint32_t n = sculptCache ? static_cast<uint32_t>(sculptCache->GetVertCount()) : 0u;
    for (KStrokeThreadData& d : threadData) {
        // Scratch buffers are kept from stroke to stroke while the vertex
        // count stays the same.
        if (d.meshVertCount != n || !d.newPositions || !d.newValues) {
            d.FreeScratch();
            if (n > 0) {
                d.newPositions = static_cast<KPoint3*>(std::calloc(n, sizeof(KPoint3)));
                d.newValues = static_cast<float*>(std::calloc(n, sizeof(float)));
            }
        }
        d.meshVertCount = (d.newPositions && d.newValues) ? n : 0u;
    }
    if (s.affectGeometry) PrepareGeometrySmoother();
    if (s.affectVertColor && colorDelta && sculptCache &&
        !(colorSmoother && colorSmoother->GetVertCount() == static_cast<int>(n))) {
        delete colorSmoother;
        colorSmoother = new KColorSmoother(sculptCache, colorDelta);
    }
    if (s.affectStencil) ReplaceStencilSmoother();
    if (morphDelta->GetMeshComp() && octTree && octTree->GetMesh()) {
        delete vertNeighbours;
        delete vertFaces;
        vertFaces = new KAdjFaceList(octTree->GetMesh(), nullptr, nullptr);
        vertNeighbours = new KAdjVertList(vertFaces, octTree->GetMesh());
    } else if (kind == eSculptRelax && displayCache && !morphDelta->GetMeshComp()) {
        // Relax reads the level's neighbour lists; made here, the press
        // pays for them once instead of the stroke's first step.
        displayCache->GetVertNeighbours(0);
    } else if (kind == eSculptSmooth && s.affectGeometry && displayCache && !morphDelta->GetMeshComp() && n > 0) {
        // The stroke's table of face terms, filled by its steps.
        smoothValues.facePairs.Begin(displayCache->GetFlatAdjacency(), GetDeltaMesh(), static_cast<int>(n));
    }
}

void KNode::SetUpSharpening(const KStrokeSettings& s)
{
    meshObject->ClearWeights();
    if (s.affectGeometry) PrepareGeometrySmoother();
    if (s.affectVertColor && colorDelta && sculptCache) {
        delete colorSharpener;
        colorSharpener = new KColorSmoother(sculptCache, colorDelta);
    }
    if (s.affectStencil) ReplaceStencilSmoother();
}

// The erase brush paints towards target 0's colours: a fresh colour store
// holding them is made by every erase set-up, so that a change of target 0
// between strokes is seen.
void KNode::SetUpErase(const KStrokeSettings& s)
{
    meshObject->ClearWeights();
    if (s.affectGeometry && !poseSkin) updatePoseSkin(false);
    if (!s.affectVertColor) return;
    delete targetColors;
    targetColors = nullptr;
    KMorphTarget* target = GetTarget(0);
    if (!target || !target->HasColorDeltas()) return;
    KSubdivMesh* mesh = meshObject->GetMesh();
    targetColors = new KColorDelta(this, mesh->GetVertCount(), mesh->GetFaceCount());
    KMorphTarget::ApplyToColorCallback apply(targetColors);
    target->Traverse(apply, 0, -1);
}

void KNode::SetUpPushPull(const KStrokeSettings& s, bool affectTexStencil)
{
    if (KTextFile* log = GetLogFile()) TimeLogStep("InitTransform Push/Pull \n", log);
    meshObject->ClearWeights();
    if (s.affectGeometry) {
        // The pass along the vertex normals pushes along the normals of the
        // stroke start, not the ones the stroke keeps changing.
        if (displayCache) displayCache->SaveNormals();
    } else if (affectTexStencil) {
        ForTextures(mtlSet, false, [](KTexture* t) { t->ResetStroke(); });
    }
    SizeStrokeRecords(true);
    if (KTextFile* log = GetLogFile()) TimeLogStep("InitTransform Push/Pull -- OK\n", log);
}

void KNode::TextureStartPass(int kind, KStrokeSettings& s)
{
    if (!mtlSet) return;
    ForTextures(mtlSet, false, [&](KTexture* t) {
        t->ResetStroke();
        KPoint2 uv;
        if (HitUV(meshObject, t, hitFace[0], hitBary[0], uv)) t->SetStrokeUV(0, uv);
        // Tinting and the warps paint relative to the image at the stroke
        // start, so it is taken whether or not the texture has a start UV,
        // and also for the sink: Control turns a sink stroke into a tint
        // stroke and back, and a tint from an older image would undo paint.
        t->SaveStrokeStart();
    });
    std::vector<KMeshFace*> faces;
    GatherFaces(strokePoints[0], brushRadius, faces);
    if (faces.empty()) return;
    if (s.dynMaskActive) {
        // The workers blend the mask from the face corners: take it for
        // every corner here, on the main thread.
        std::vector<int> corners;
        corners.reserve(faces.size() * 3);
        for (const KMeshFace* f : faces)
            for (int c = 0; c < 3; ++c) corners.push_back(f->v[c]);
        CaptureStrokeDynMask(s, corners);
    }
    PrepareThreadData();
    const bool selectionOnly = useSelection && meshObject->HasSelection();
    for (KStrokeThreadData& d : threadData) {
        d.mode = s.sculptMode;
        d.node = this;
        d.settings = &s;
        d.affectGeometry = d.affectStencil = d.affectVertColor = 0;
        d.affectTexture = 1;
        d.symmetric = s.Symmetric();
        d.selectionOnly = selectionOnly;
        d.hasPattern = s.pattern != nullptr;
        d.projectedPattern = s.pattern && s.patternMode == ePatternProjected;
        d.accumulate = 0;
        d.useStoredWeights = 0;
        d.storedWeights = nullptr;
        d.FreeScratch();
        d.faceList = &faces;
        d.vertList = nullptr;
        d.brushVolume = nullptr;
    }
    SplitFaces(static_cast<uint32_t>(faces.size()));
    RunStrokePass(PaintTextureStartWorker);
    MergeTextureRects(threadData);
    for (KStrokeThreadData& d : threadData) {
        d.faceList = nullptr;
        d.faceCount = d.faceStart = 0;
        d.settings = nullptr;
    }
}

bool KNode::StartWeights(int kind, float factor, const KStrokeSettings& s, int smoothIterations)
{
    if (!octTree || !displayCache || !meshObject) return false;
    const bool affectGeometry = s.affectGeometry;
    const bool colourUndo = colorDelta && (s.affectVertColor || s.affectStencil) &&
                            (kind == eSculptLift || kind == eSculptSink || kind == eSculptScreenSharpen ||
                             kind == eSculptScreenSmooth || kind == eSculptScreenRestore);
    // A UV-pattern weight needs the per-vertex UV map; without it (failed
    // allocation) the brush weighs as if there were no UV pattern.
    const bool useUV = s.pattern && s.patternMode == ePatternUVSet && s.patternUVChannel && vertexUVMap;
    displayCache->ResetChanged();
    std::vector<KMeshFace*> faces;
    std::vector<int> verts;
    const KPoint3 p0 = strokePoints[0];
    GatherFacesAndVerts(p0, factor * brushRadius, faces, verts);
    if (kind <= eSculptInflate || affectGeometry) morphDelta->StoreUndoVertices(verts);
    if (colourUndo) colorDelta->RecordUndoVertices(verts);
    const KMeshFace* base = octTree->GetMesh() ? octTree->GetMesh()->GetFaces() : nullptr;
    if (smoothIterations > 0 && geometrySmoother && base) {
        smoothValues.slotsReady = false;  // the smoothing below writes the buffer
        std::vector<int> faceIndices;
        faceIndices.reserve(faces.size());
        for (KMeshFace* f : faces) faceIndices.push_back(static_cast<int>(f - base));
        // The smooth brush keeps open borders where they are, by the
        // neighbour lists of the level (not for a composite, whose lists are
        // per member mesh).
        const bool composite = displayCache->GetSourceMesh() && displayCache->GetSourceMesh()->IsComposite();
        const KAdjVertList* neighbours =
            kind == eSculptScreenSmooth && !composite ? displayCache->GetVertNeighbours(0) : nullptr;
        if (neighbours && displayCache->GetAdjacency())
            geometrySmoother->SmoothRegionKeepOpen(smoothIterations, faceIndices, verts, neighbours,
                                                   displayCache->GetAdjacency(), true);
        else
            geometrySmoother->SmoothRegion(smoothIterations, faceIndices, verts, true);
    }
    if (base)
        for (KMeshFace* f : faces) displayCache->FaceChanged(static_cast<int>(f - base));
    faces.clear();
    const int weightCount = meshObject->GetWeightCount();
    for (int v : verts) {
        displayCache->VertChanged(v);
        const KPoint3* pp = displayCache->GetPosition(v);
        if (!pp || v < 0 || v >= weightCount) continue;
        float w = useUV && v < vertexUVMapCount ? GetStartWeightUV(s, *pp, p0, vertexUVMap[v])
                                                : GetStartWeight(s, v, *pp, p0);
        if (s.dynMaskActive && (kind <= 3 || w > 0.0f)) w *= ActiveDynMaskValue(*pp);
        w = std::min(std::max(w, 0.0f), 1.0f);
        meshObject->SetWeight(v, w);
        if (kind <= eSculptSink)
            if (const KPoint3* n = displayCache->GetVertNormal(v)) averageNormal = averageNormal + *n * w;
    }
    if (kind <= eSculptSink) {
        const float len = averageNormal.Length();
        if (len > 0.0f) averageNormal = averageNormal * (1.0f / len);
    }
    return true;
}

void KNode::SetUpFlatten(const KPoint3& surfaceNormal)
{
    const int m = getPushPullMode();
    const bool accumulate = getAccumulate();
    const int s = getSymmetry();
    const KPoint3 p0 = strokePoints[0];
    brushCentres[0] = brushCentres[1] = p0;
    pushDirections[0] = pushDirections[1] = cursorNormal;
    auto mirror = [s](KPoint3& p) { p = MirrorPoint(s, p); };
    mirror(brushCentres[1]);
    mirror(pushDirections[1]);
    if (!accumulate) {
        if (m == ePushPullVertexNormal) {
            pushDirections[0] = pushDirections[1] = surfaceNormal;
            mirror(pushDirections[1]);
        } else if (m == ePushPullAverageNormal) {
            KPoint3 sumA, sumB;
            std::vector<int> verts;
            GatherVerts(p0, brushRadius, verts);
            KSubdivMeshI* delta = morphDelta->GetMesh();
            KSubdivMesh* mesh = meshObject->GetMesh();
            for (int v : verts) {
                const KPoint3* n = displayCache ? displayCache->GetVertNormal(v) : nullptr;
                if (!n) continue;
                if (s >= eSymmetryX && s <= eSymmetryZ) {
                    const KPoint3* b = mesh->GetVert(v);
                    const KPoint3* d = delta ? delta->GetVert(v) : nullptr;
                    if (!b) continue;
                    const KPoint3 p = d ? *b + *d : *b;
                    const float d0 = (p - brushCentres[0]).LengthSquared();
                    const float d1 = (p - brushCentres[1]).LengthSquared();
                    if (d1 > d0) sumA = sumA + *n;
                    else sumB = sumB + *n;
                } else if (s == eSymmetryOff) {
                    sumA = sumA + *n;
                }
            }
            const float la = sumA.Length(), lb = sumB.Length();
            pushDirections[0] = la > 0.0f ? sumA * (1.0f / la) : sumA;
            pushDirections[1] = lb > 0.0f ? sumB * (1.0f / lb) : sumB;
        }
    }
    meshObject->ClearWeights();
}

bool KNode::InitTransform(const KPoint3& startPoint, const KPoint3& cursorNormalIn, const KPoint3& axisU,
                          const KPoint3& surfaceNormal, const KPoint2& screenPoint, float radius, int mode, bool)
{
    KSubdivMesh* mesh = meshObject ? meshObject->GetMesh() : nullptr;
    if (!mesh || mesh->GetFaceCount() <= 0 || mesh->GetVertCount() <= 0 || !morphDelta) {
        strokeMode = -1;
        return false;
    }
    morphDelta->SetRefresh(true);
    strokeActive = true;
    ForgetSnap();
    // The smoothing tables are begun anew by every stroke.
    smoothValues.facePairs.MarkStale();
    smoothValues.slotsReady = false;
    smoothValues.keptKind = 0;

    for (KPoint3& p : strokePoints) p = startPoint;
    for (KPoint2& p : screenPoints) p = screenPoint;
    cursorNormal = cursorNormalIn;
    brushAxisU = axisU;
    brushAxisV = cursorNormal.Cross(brushAxisU);
    brushRadius = radius;
    strokeMode = mode;
    chainStarted = false;
    firstStep = true;
    strokePiecesTaken = false;
    // The mesh may have changed since the last stroke: inflate makes its
    // copy of the region anew.
    inflate.made = false;
    hitFace[0] = hitFace[1];
    hitBary[0] = hitBary[1];
    for (KPoint3& n : normalHistory) n = KPoint3();

    const int patternMode = getPatternMode();
    const int uvChannel = getPatternUVchannel();
    if (patternMode == ePatternUVSet && uvChannel >= 0 && uvChannel < meshObject->UVChannelCount() &&
        meshObject->GetUVChannel(uvChannel))
        BuildVertexUVMap(uvChannel);
    RefreshStencilProjection();

    KStrokeSettings s;
    ReadStrokeSettings(s);
    const int k = s.sculptMode;
    const bool affectTexture = s.affectTexture;
    const bool affectTexStencil = getAffectTexStencil(true);

    if (affectTexture || affectTexStencil)
        ForTextures(mtlSet, true, [k](KTexture* t) {
            // Only the move and push-pull brushes paint on the graphics card
            // and read their result back at the end of the stroke.
            if (k != eSculptMove && k != eSculptPush) t->SetColorOnGpu(false);
            t->SetStampCount(0);
        });

    if (s.affectGeometry) morphDelta->PrepareUndo();
    if (colorDelta && (s.affectStencil || s.affectVertColor)) colorDelta->ResizeUndoBuffer();

    switch (k) {
    case eSculptMove:
    case eSculptTwist:
    case eSculptLift:
    case eSculptSink:
        // The lift direction is taken for move and twist too: Control turns
        // a move into a lift during the stroke.
        averageNormal = KPoint3();
        if (!octTree || (k >= eSculptLift && !displayCache)) break;
        // The texture forms start from a texture pass instead of weights.
        if (affectTexture) TextureStartPass(k, s);
        else if (s.affectGeometry) StartWeights(k, 1.0f, s);
        break;
    case eSculptInflate:
        StartWeights(k, 1.1f, s);
        break;
    case eSculptScreenSharpen:
        PrepareGeometrySmoother();
        StartWeights(k, 1.1f, s, std::max(getNumSmoothIterations2(), 0));
        break;
    case eSculptScreenSmooth:
        PrepareGeometrySmoother();
        StartWeights(k, 1.5f, s,
                     std::max((getNumSmoothIterations2() + meshObject->GetMesh()->GetCurrentLevel()) * 10, 0));
        break;
    case eSculptScreenRestore:
        StartWeights(k, 1.1f, s);
        if (!poseSkin) updatePoseSkin(false);
        break;
    case eSculptPush:
    case eSculptPull:
        SetUpPushPull(s, affectTexStencil);
        break;
    case eSculptAttract:
    case eSculptRepel:
    case eSculptDrag:
        meshObject->ClearWeights();
        ReleaseStrokeScratch();
        if (affectTexture || affectTexStencil)
            ForTextures(mtlSet, false, [this](KTexture* t) {
                KPoint2 uv;
                if (!HitUV(meshObject, t, hitFace[0], hitBary[0], uv)) return;
                t->SetStrokeUV(0, uv);
                t->SetStrokeUV(1, uv);
            });
        break;
    case eSculptSmooth:
    case eSculptRelax:
        SetUpSmoothing(k, s);
        break;
    case eSculptSharpen:
        SetUpSharpening(s);
        break;
    case eSculptErase:
        SetUpErase(s);
        break;
    case eSculptFlatten:
        SetUpFlatten(surfaceNormal);
        break;
    case eSculptClone:
        SetUpClone(s);
        break;
    case eSculptRestore:
        if (s.affectGeometry) SizeStrokeRecords(true);
        break;
    default:
        break;
    }
    return true;
}

bool KNode::Transform(const KPoint3& position, const KPoint2& screenPosition, const KPoint3& normal)
{
    if (strokeMode == -1 || !meshObject || !morphDelta) return false;
    if (position.x == strokePoints[2].x && position.y == strokePoints[2].y && position.z == strokePoints[2].z)
        return false;

    for (int i = 3; i >= 0; --i) normalHistory[i + 1] = normalHistory[i];
    normalHistory[0] = normal;
    // Shifted a second time on purpose, not a slip: the new normal fills two
    // entries and the two oldest drop out, which sets how quickly the
    // averaged normal follows the surface.
    for (int i = 3; i >= 0; --i) normalHistory[i + 1] = normalHistory[i];
    KPoint3 sum;
    for (const KPoint3& n : normalHistory) sum = sum + n;
    const float len = sum.Length();
    averagedNormal = len > 0.0f ? sum * (1.0f / len) : sum;
    strokePoints[3] = strokePoints[1];
    strokePoints[1] = strokePoints[2];
    strokePoints[2] = position;
    screenPoints[1] = screenPoints[2];
    screenPoints[2] = screenPosition;

    // The mode is read anew at every step: a modifier key pressed during the
    // stroke switches the brush of the following steps.
    const int mode = getSculptMode(true);
    const bool affectTexture = getAffectTexture(true);
    const bool affectTexStencil = getAffectTexStencil(true);
    if ((affectTexture || affectTexStencil) && (mode < eSculptMove || mode > eSculptSink))
        ForTextures(mtlSet, true, [](KTexture* t) { t->ResetStroke(); });

    bool changed = false;
    stepRadiusSquared = brushRadius * brushRadius;
    if (IsSculptMode2(mode)) {
        KPatternCollection* pc = patterns;
        const bool hasPattern = pc && pc->GetSelected();
        float newRadius = -1.0f;
        bool go = true;
        if (hasPattern && getPatternMode() == ePatternStamped) go = PrepareStamp(&newRadius);
        if (go) {
            if (displayCache) displayCache->ResetChanged();
            DORVANTA_STEP_PHASE(kModeStep);
            changed = StepGatheringMode(mode);
        }
        // A random pattern scale holds for this one stamp only.
        if (newRadius != -1.0f) brushRadius = newRadius;
    } else if (IsSculptMode1(mode)) {
        DORVANTA_STEP_PHASE(kModeStep);
        changed = StepStartMode(mode);
    }

    if (changed) {
        morphDelta->SetDirty(true);
        if (displayCache) {
            DORVANTA_STEP_PHASE(kDisplayUpdate);
            try {
                displayCache->CalcChanged(true);
            } catch (...) {
                if (KTextFile* log = GetLogFile()) TimeLogStep("!!! exception in CalcChanged !!!", log);
            }
        }
        DORVANTA_STEP_PHASE(kAfterDisplay);
        NoteOctTreeMoves();
        UpdateStencilProjection();
    }
    firstStep = false;
    return true;
}

// Sharpen (5), smooth (6) and restore (7) follow the horizontal screen drag
// since the stroke start, from the stroke-start positions.
bool KNode::StepScreenDragMode(int mode)
{
    const float x0 = screenPoints[0].x, x1 = screenPoints[1].x, x2 = screenPoints[2].x;
    const float d = x2 - x0;
    if (x2 == x1 || d < 0.0f || !sculptCache) return false;
    KSubdivMeshI* base = meshObject->GetSubdivMeshI();
    int n = std::min({base->GetVertCount(), sculptCache->GetVertCount(), meshObject->GetWeightCount()});
    const KPoint3* target = nullptr;
    if (mode == eSculptScreenRestore) {
        if (!poseSkin) return false;
        n = std::min(n, poseSkin->GetVertCount());
    } else {
        // A stroke switched to this mode by a modifier key may find no
        // smoother, or one made for another mesh: never read past it.
        if (!geometrySmoother || !geometrySmoother->GetValues() || geometrySmoother->GetVertCount() < n) return false;
        target = geometrySmoother->GetValues();
    }
    const bool selectionOnly = useSelection && meshObject->HasSelection();
    const bool stencil = getUseStencil() && colorDelta && !colorDelta->IsStencilEmpty();
    const bool markProjection = mode != eSculptScreenRestore && MarksProjection();
    // Vertex i's new delta from its weight w (> 0).
    auto deltaOf = [&](int i, float w, const KPoint3& baseVert) {
        if (stencil) w *= 1.0f - colorDelta->GetStencil(i);
        const KPoint3 sp = *sculptCache->GetVert(i);
        const KPoint3 start = sp - baseVert;
        if (mode == eSculptScreenSharpen) return start + (sp - target[i]) * (w * d);
        if (mode == eSculptScreenSmooth) return start + (target[i] - sp) * (w * d);
        const float t = std::min(std::max(std::min(w, 1.0f) * (d * 2.0f), 0.0f), 1.0f);
        return start + (*poseSkin->GetVert(i) - sp) * t;
    };
    // A plain delta: every vertex's new delta depends only on itself, and
    // the workers set them in place (on one processor the loop below does
    // the same with less bookkeeping).
    if (!markProjection && !morphDelta->GetMeshComp() && StepSharesWork()) {
        const KSubdivMesh::LevelVerts baseVerts(base), deltaVerts(morphDelta->GetMesh());
        const float* weights = meshObject->GetWeights();
        return VisitWeightedOnWorkers(n, weights, displayCache, [&](int i) {
            const float w = weights[i];
            if (!(w > 0.0f)) return false;
            if (selectionOnly && !meshObject->IsVertSelected(i)) return false;
            deltaVerts[i] = deltaOf(i, w, baseVerts[i]);
            return true;
        });
    }
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        if (selectionOnly && !meshObject->IsVertSelected(i)) continue;
        const float w = meshObject->GetWeight(i);
        if (!(w > 0.0f)) continue;
        if (displayCache) displayCache->VertChanged(i);
        if (markProjection) MarkProjectedVertex(i);
        changed = true;
        morphDelta->SetVertex(i, deltaOf(i, w, *base->GetVert(i)));
    }
    return changed;
}

// Moves, twists, lifts or sinks every weighted vertex from its stroke-start
// position; nothing accumulates from step to step. With textures affected,
// modes 0 to 3 paint the textures instead and leave the vertices alone.
bool KNode::StepStartMode(int mode)
{
    if (mode >= eSculptScreenSharpen) return StepScreenDragMode(mode);
    if (mode == eSculptInflate) return StepInflate();
    if (mode > eSculptSink) return false;
    if (getAffectTexture(true)) {
        StepStartTexture(mode);
        return false;
    }
    if (!sculptCache) return false;
    KSubdivMeshI* base = meshObject->GetSubdivMeshI();
    const int n = std::min({base->GetVertCount(), sculptCache->GetVertCount(), meshObject->GetWeightCount()});
    const int sym = getSymmetry();
    const bool mirrored = sym >= 1 && sym <= 3;
    const bool selectionOnly = useSelection && meshObject->HasSelection();
    const bool stencil = getUseStencil() && colorDelta && !colorDelta->IsStencilEmpty();
    const KPoint3 p0 = strokePoints[0], mp0 = MirrorPoint(sym, p0);
    const KPoint3 offset = strokePoints[2] - p0, moffset = MirrorPoint(sym, offset);
    const float r = brushRadius, r2 = r * r;
    // A twist is measured in brush radii: without a radius there is no
    // angle (and no infinite one reaches a delta).
    if (mode == eSculptTwist && !(r > 0.0f)) return false;
    const float angle = offset.Dot(brushAxisU) * 3.1415927f / r;
    const float drag = offset.Dot(brushAxisU);
    const KPoint3 axis = cursorNormal, maxis = MirrorPoint(sym, cursorNormal);
    const bool markProjection = MarksProjection();
    // Both brush factors from the falloff, normalised so that the two
    // brushes together move a vertex by at most the offset; on the rim of
    // both (both factors zero) there is nothing to normalise and no move.
    auto factors = [&](const KPoint3& sp, float& f1, float& f2) {
        const float l1 = (sp - p0).LengthSquared(), l2 = (sp - mp0).LengthSquared();
        f1 = falloff ? falloff->GetValue(std::sqrt(l1), r) : 1.0f;
        f2 = falloff ? falloff->GetValue(std::sqrt(l2), r) : 1.0f;
        const float len = std::sqrt(f1 * f1 + f2 * f2);
        if (!(len > 0.0f)) {
            f1 = f2 = 0.0f;
            return;
        }
        f1 /= len;
        f2 /= len;
    };
    // The new position of vertex i of weight w (tested), or false when the
    // vertex stays where it is.
    auto place = [&](int i, float w, KPoint3& p) {
        if (mode >= eSculptLift) w = std::min(w, 1.0f);
        if (stencil) w *= 1.0f - colorDelta->GetStencil(i);
        const KPoint3 sp = *sculptCache->GetVert(i);
        p = sp;
        if (mode == eSculptMove) {
            if (!mirrored && sym != 4) return false;
            if (!mirrored) {
                p = sp + offset * w;
            } else {
                const float l1 = (sp - p0).LengthSquared(), l2 = (sp - mp0).LengthSquared();
                if (l1 < r2 && r2 < l2) p = sp + offset * w;
                else if (l2 < r2 && r2 < l1) p = sp + moffset * w;
                else {
                    float f1, f2;
                    factors(sp, f1, f2);
                    if (f1 > 1.0f) f1 = 0.0f;
                    if (f2 > 1.0f) f2 = 0.0f;
                    p = sp + (offset * f1 + moffset * f2) * w;
                }
            }
        } else if (mode == eSculptTwist) {
            if (!mirrored && sym != 4) return false;
            if (!mirrored) {
                KPoint3 q = sp - p0;
                RotateAroundAxis(axis, w * angle, q);
                p = q + p0;
            } else {
                float f1, f2;
                factors(sp, f1, f2);
                KPoint3 q1 = sp - p0, q2 = sp - mp0;
                RotateAroundAxis(axis, f1 * w * angle, q1);
                RotateAroundAxis(maxis, -(f2 * w) * angle, q2);
                p = ((q1 + p0) + (q2 + mp0)) * 0.5f;
            }
        } else {
            p = sp + averageNormal * ((mode == eSculptLift ? w : -w) * drag);
        }
        return true;
    };
    auto weighted = [&](int i, float& w) {
        if (selectionOnly && !meshObject->IsVertSelected(i)) return false;
        w = meshObject->GetWeight(i);
        return mode <= eSculptTwist ? w != 0.0f : w > 0.0f;
    };
    // A plain delta: every vertex's new position depends only on itself,
    // and the workers set the deltas in place (on one processor the loop
    // below does the same with less bookkeeping).
    if (!markProjection && !morphDelta->GetMeshComp() && StepSharesWork()) {
        const KSubdivMesh::LevelVerts baseVerts(base), deltaVerts(morphDelta->GetMesh());
        return VisitWeightedOnWorkers(n, meshObject->GetWeights(), displayCache, [&](int i) {
            float w;
            if (!weighted(i, w)) return false;
            KPoint3 p;
            if (place(i, w, p)) deltaVerts[i] = p - baseVerts[i];
            return true;
        });
    }
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        float w;
        if (!weighted(i, w)) continue;
        if (displayCache) displayCache->VertChanged(i);
        if (markProjection) MarkProjectedVertex(i);
        changed = true;
        KPoint3 p;
        if (place(i, w, p)) morphDelta->SetVertex(i, p - *base->GetVert(i));
    }
    return changed;
}

bool KNode::StepGatheringMode(int mode)
{
    switch (mode) {
    case eSculptPush:
    case eSculptPull:
        return StepPushPull(mode);
    case eSculptAttract:
    case eSculptRepel:
        return StepAttractRepel(mode);
    case eSculptSmooth:
    case eSculptRelax:
        return StepSmooth(mode);
    default:
        break;
    }
    // Other modes may write the geometry smoother's buffer (sharpen
    // smooths its region there).
    smoothValues.slotsReady = false;
    switch (mode) {
    case eSculptSharpen:
        return StepSharpen();
    case eSculptErase:
        return StepErase();
    case eSculptDrag:
        return StepDrag();
    case eSculptFlatten:
        return StepFlatten();
    case eSculptClone:
        return StepClone();
    case eSculptRestore:
        return StepRestore();
    default:
        return false;
    }
}

void KNode::StepStartTexture(int mode)
{
    if (!mtlSet) return;
    const float r = brushRadius;
    // Every texture form measures the drag in brush radii.
    if (!(r > 0.0f)) return;
    const float drag = (strokePoints[2] - strokePoints[0]).Dot(brushAxisU);
    if (mode == eSculptLift) {
        const KPoint3 colour = getVertexPaintColor();
        ForTextures(mtlSet, false, [&](KTexture* t) { t->PaintColor(drag / r, colour, this); });
        return;
    }
    if (mode == eSculptSink) {
        const float amount = std::min(std::fabs(drag / r), 1.0f);
        ForTextures(mtlSet, false, [&](KTexture* t) { t->RestoreOriginal(amount, this); });
        return;
    }
    const float angle = drag * 3.1415927f / r;
    // A pattern laid out in a UV set is painted from the pixels, the others
    // stay on the graphics card until the stroke ends.
    const bool keepOnGpu = !(patterns && patterns->GetSelected() && getPatternMode() == ePatternUVSet);
    ForTextures(mtlSet, false, [&](KTexture* t) {
        KPoint2 uv;
        if (hitFace[0] == -1 || !HitUV(meshObject, t, hitFace[1], hitBary[1], uv)) return;
        t->SetStrokeUV(1, uv);
        if (mode == eSculptTwist) t->SetTwirlAngle(angle);
        t->ClearVectors();
        if (mode == eSculptMove) t->Grab(keepOnGpu, this);
        else t->Twirl(this);
    });
}

bool KNode::MarksProjection()
{
    return stencilProjection && patterns && patterns->GetSelected() && getPatternMode() == ePatternProjected;
}

namespace {

// Runs body(first, last) over the stretches [first, last) of count items
// of `stretch` each: on the workers when shared, else on this thread.
void OverStretches(int count, int stretch, bool shared, const std::function<void(int, int)>& body)
{
    if (count <= 0) return;
    const int stretches = (count - 1) / stretch + 1;
    if (shared) KParallelFor(stretches, 1, body);
    else body(0, stretches);
}

}  // namespace

// The compact copy: for each weighted vertex (its place in region order)
// its neighbours as places in the values, an unweighted neighbour, whose
// normal no pass changes, by a value of its own after the region's.
void KNode::MakeInflateRegion(const std::vector<int>& weighted, int n, bool shared, int stretch)
{
    InflateScratch& sc = inflate;
    const int count = static_cast<int>(weighted.size());
    const int stretches = (count - 1) / stretch + 1;
    auto stretchEnd = [&](int s) { return int(std::min<long long>(count, (long long)(s + 1) * stretch)); };
    KSubdivMeshI* source = displayCache->GetSourceMesh();
    KSubdivMeshComp* comp = source && source->IsComposite() ? dynamic_cast<KSubdivMeshComp*>(source) : nullptr;
    std::vector<const KAdjVertList*> lists;
    if (comp) {
        for (int m = 0; m < comp->GetMeshCount(); ++m) lists.push_back(displayCache->GetVertNeighbours(m));
    } else {
        lists.push_back(displayCache->GetVertNeighbours(0));
    }
    const int level = comp ? comp->GetCurrentLevel() : 0;

    if (static_cast<int>(sc.places.size()) != n) sc.places.assign(size_t(n), -1);
    sc.offsets.resize(size_t(count) + 1);
    sc.scales.resize(size_t(count));
    if (sc.stretchEntries.size() < size_t(stretches)) sc.stretchEntries.resize(size_t(stretches));
    if (sc.stretchOutside.size() < size_t(stretches)) sc.stretchOutside.resize(size_t(stretches));
    sc.stretchStarts.resize(size_t(stretches) + 1);
    sc.outsideStarts.resize(size_t(stretches) + 1);
    int* places = sc.places.data();
    int* offsets = sc.offsets.data();
    float* scales = sc.scales.data();
    OverStretches(count, stretch, shared, [&](int first, int last) {
        for (int k = first * stretch; k < stretchEnd(last - 1); ++k) places[weighted[size_t(k)]] = k;
    });
    // Each stretch lists its places' neighbours (an unweighted one as ~j,
    // the stretch's j-th such), ends relative to the stretch.
    OverStretches(count, stretch, shared, [&](int first, int last) {
        for (int s = first; s < last; ++s) {
            std::vector<int>& out = sc.stretchEntries[size_t(s)];
            std::vector<int>& outside = sc.stretchOutside[size_t(s)];
            out.clear();
            outside.clear();
            for (int k = s * stretch; k < stretchEnd(s); ++k) {
                const int v = weighted[size_t(k)];
                int m = 0, local = v;
                if (comp) {
                    m = comp->GetVertMesh(v, level);
                    local = comp->GetVertLocalIndex(v, level);
                }
                const KAdjVertList* list = m >= 0 && m < static_cast<int>(lists.size()) ? lists[m] : nullptr;
                const KAdjVertList::VertVector* around =
                    list && local >= 0 && local < list->GetVertCount() ? list->GetItem(local) : nullptr;
                int terms = 1;
                if (around) {
                    for (int u : *around) {
                        const int g = comp ? comp->GetCompositeVert(u, m) : u;
                        if (g < 0 || g >= n) continue;
                        const int at = places[g];
                        if (at >= 0) {
                            out.push_back(at);
                        } else {
                            out.push_back(~static_cast<int>(outside.size()));
                            outside.push_back(g);
                        }
                        ++terms;
                    }
                }
                offsets[k + 1] = static_cast<int>(out.size());
                scales[k] = 1.0f / static_cast<float>(terms);
            }
        }
    });
    sc.stretchStarts[0] = 0;
    sc.outsideStarts[0] = count;
    for (int s = 0; s < stretches; ++s) {
        sc.stretchStarts[size_t(s) + 1] = sc.stretchStarts[size_t(s)] + int(sc.stretchEntries[size_t(s)].size());
        sc.outsideStarts[size_t(s) + 1] = sc.outsideStarts[size_t(s)] + int(sc.stretchOutside[size_t(s)].size());
    }
    sc.entries.resize(size_t(sc.stretchStarts[size_t(stretches)]));
    sc.sources.resize(size_t(sc.outsideStarts[size_t(stretches)]));
    offsets[0] = 0;
    OverStretches(count, stretch, shared, [&](int first, int last) {
        for (int s = first; s < last; ++s) {
            const std::vector<int>& in = sc.stretchEntries[size_t(s)];
            const std::vector<int>& outside = sc.stretchOutside[size_t(s)];
            const int start = sc.stretchStarts[size_t(s)], outsideStart = sc.outsideStarts[size_t(s)];
            for (size_t j = 0; j < in.size(); ++j)
                sc.entries[size_t(start) + j] = in[j] >= 0 ? in[j] : outsideStart + ~in[j];
            std::copy(outside.begin(), outside.end(), sc.sources.begin() + outsideStart);
            for (int k = s * stretch; k < stretchEnd(s); ++k) {
                offsets[k + 1] += start;
                sc.sources[size_t(k)] = weighted[size_t(k)];
            }
        }
    });
    // The places go back to -1.
    OverStretches(count, stretch, shared, [&](int first, int last) {
        for (int k = first * stretch; k < stretchEnd(last - 1); ++k) places[weighted[size_t(k)]] = -1;
    });
    sc.region = weighted;
    sc.values.resize(sc.sources.size());
    sc.made = true;
}

// Inflate pushes every weighted vertex along its normal smoothed over the
// brushed region, from its stroke-start position.
//
// The ten smoothing passes are in place: a vertex reads the values its lower
// neighbours got in the same pass and its upper neighbours' values of the
// pass before, so the passes run on one thread in index order. They run
// over the compact copy of the region (MakeInflateRegion), which a stroke
// makes once for its weighted vertices; the normals are taken from the
// display cache at every step. Every sum adds the same values in the same
// order as over the whole mesh.
bool KNode::StepInflate()
{
    if (!displayCache || !sculptCache) return false;
    KSubdivMeshI* base = meshObject->GetSubdivMeshI();
    const int n = std::min({base->GetVertCount(), sculptCache->GetVertCount(), meshObject->GetWeightCount(),
                            displayCache->GetVertCount()});
    if (n <= 0) return false;
    const float amount = std::fabs((strokePoints[2] - strokePoints[0]).Dot(brushAxisU)) * 0.3f;
    const bool shared = StepSharesWork();
    const int stretch = std::max(GetStrokeRangeItems(), 1);
    InflateScratch& sc = inflate;

    // The weighted vertices in index order; only their normals are smoothed.
    std::vector<int> weighted;
    {
        DORVANTA_STEP_PHASE(kSmoothSetUp);
        const float* weights = meshObject->GetWeights();
        if (shared) {
            ListWeightedOnWorkers(
                n, weights, int(std::min<long long>(16LL * stretch, INT_MAX)),
                [weights](int i, std::vector<int>& part) {
                    if (weights[i] > 0.0f) part.push_back(i);
                },
                weighted);
        } else {
            weighted.reserve(sc.region.size());
            ForNonZeroWeights(0, n, weights, [&](int i) {
                if (weights[i] > 0.0f) weighted.push_back(i);
            });
        }
        if (weighted.empty()) return false;
        if (!sc.made || sc.places.size() != size_t(n) || sc.region != weighted)
            MakeInflateRegion(weighted, n, shared, stretch);
    }
    const int count = static_cast<int>(weighted.size());

    // The display cache's normals of the region and of its unweighted
    // neighbours.
    const KPoint3* cacheNormals = displayCache->GetVertNormal(0);
    KPoint4* values = sc.values.data();
    const int* sources = sc.sources.data();
    OverStretches(static_cast<int>(sc.sources.size()), stretch, shared, [&](int first, int last) {
        const size_t end = std::min(sc.sources.size(), size_t(last) * size_t(stretch));
        for (size_t j = size_t(first) * size_t(stretch); j < end; ++j) {
            const KPoint3 p = cacheNormals ? cacheNormals[sources[j]] : KPoint3();
            values[j] = KPoint4(p.x, p.y, p.z, 0.0f);
        }
    });
    {
        DORVANTA_STEP_PHASE(kSmoothPasses);
        // Each component's sum in the order of the neighbour list, four lanes
        // at once.
        const int* offsets = sc.offsets.data();
        const int* entries = sc.entries.data();
        const float* scales = sc.scales.data();
        float* lanes = &values[0].x;
        for (int pass = 0; pass < 10; ++pass) {
            // In place: later vertices of a pass see the earlier ones' results.
            for (int k = 0; k < count; ++k) {
                __m128 sum = _mm_loadu_ps(lanes + 4 * size_t(k));
                for (int e = offsets[k]; e < offsets[k + 1]; ++e)
                    sum = _mm_add_ps(sum, _mm_loadu_ps(lanes + 4 * size_t(entries[e])));
                _mm_storeu_ps(lanes + 4 * size_t(k), _mm_mul_ps(sum, _mm_set1_ps(scales[k])));
            }
        }
    }

    const bool selectionOnly = useSelection && meshObject->HasSelection();
    const bool stencil = getUseStencil() && colorDelta && !colorDelta->IsStencilEmpty();
    const bool markProjection = MarksProjection();
    // Vertex i at place k, its weight w and smoothed normal: false when it
    // is not moved.
    auto moves = [&](int k, int i, float& w, KPoint3& normal) {
        if (selectionOnly && !meshObject->IsVertSelected(i)) return false;
        w = std::min(meshObject->GetWeight(i), 1.0f);
        normal = KPoint3(values[k].x, values[k].y, values[k].z);
        // A region whose normals cancel out has no direction to inflate in.
        if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f) return false;
        if (stencil) w *= 1.0f - colorDelta->GetStencil(i);
        return true;
    };
    if (!markProjection && !morphDelta->GetMeshComp() && shared) {
        // A plain delta: every vertex's new delta depends only on itself, and
        // the workers set them in place, marked for redraw in index order.
        const KSubdivMesh::LevelVerts baseVerts(base), deltaVerts(morphDelta->GetMesh());
        std::vector<int> list;
        KParallelList(
            count, int(std::min<long long>(4LL * stretch, INT_MAX)),
            [&](int k, std::vector<int>& part) {
                const int i = weighted[size_t(k)];
                float w;
                KPoint3 normal;
                if (!moves(k, i, w, normal)) return;
                deltaVerts[i] = (*sculptCache->GetVert(i) + normal * (w * amount)) - baseVerts[i];
                part.push_back(i);
            },
            list);
        if (list.empty()) return false;
        DORVANTA_STEP_PHASE(kMarks);
        displayCache->VertsChanged(list);
        return true;
    }
    bool changed = false;
    for (int k = 0; k < count; ++k) {
        const int i = weighted[size_t(k)];
        float w;
        KPoint3 normal;
        if (!moves(k, i, w, normal)) continue;
        displayCache->VertChanged(i);
        if (markProjection) MarkProjectedVertex(i);
        changed = true;
        const KPoint3 p = *sculptCache->GetVert(i) + normal * (w * amount);
        morphDelta->SetVertex(i, p - *base->GetVert(i));
    }
    return changed;
}

void KNode::FinishTransform(bool clearWeights)
{
    strokeActive = false;
    chainStarted = false;
    if (clearWeights && meshObject) meshObject->ClearWeights();
    const int k = getSculptMode(true);
    const bool affectTexture = getAffectTexture(true);
    const bool affectTexStencil = getAffectTexStencil(true);
    // The warps and the push-pull stamping painted into the textures'
    // render targets: bring the painted images back into their pixels.
    if ((k == eSculptMove || k == eSculptTwist) && affectTexture) {
        ForTextures(mtlSet, false, [](KTexture* t) {
            if (!t->IsColorOnGpu()) return;
            t->ReadBackColor();
            t->UploadColor();
        });
    } else if ((k == eSculptPush || k == eSculptPull) && (affectTexture || affectTexStencil)) {
        ForTextures(mtlSet, false, [affectTexture, affectTexStencil](KTexture* t) {
            if (affectTexture && t->IsColorOnGpu()) {
                t->ReadBackColor();
                t->UploadColor();
            }
            if (affectTexStencil && t->IsStencilOnGpu()) {
                t->ReadBackStencil();
                t->UploadStencil();
            }
        });
    }
    if (k == eSculptSmooth || k == eSculptRelax || k == eSculptSharpen) {
        delete stencilSmoother;
        stencilSmoother = nullptr;
    }
    if (k == eSculptSharpen) {
        delete colorSharpener;
        colorSharpener = nullptr;
    }
    if (displayCache) displayCache->ClearDirtyBoxes();
    if (morphDelta) {
        if (getAffectGeometry()) morphDelta->PushUndo();
        else morphDelta->PushEmptyUndo();
    }
    if (colorDelta) {
        if (getAffectStencil() || getAffectVertColor()) colorDelta->PushUndo(false);
        else colorDelta->PushEmptyUndo();
    }
    refreshSculptCache();
}

}  // namespace DorvantaSDK
