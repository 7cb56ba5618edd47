// Brush geometry of the engine: the symmetry snap, the gatherings under the
// brush and its mirror, the step's settings record and the worker-pass
// plumbing of the stroke.

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "core/engine/KBrushVolume.h"
#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/engine/KStrokeSettings.h"
#include "core/foundation/KViewVolume.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KOctTree.h"
#include "core/foundation/KThreadGroup.h"
#include "core/morph/KMorphDelta.h"
#include "display/core/KStencilProjection.h"
#include "display/core/KStepPhases.h"
#include "maps/core/KPatternCollection.h"

namespace DorvantaSDK {

// ------------------------------------------------------------- symmetry snap

bool KNode::SnapToSurface(const KPoint3& p, KPoint3& out)
{
    if (p == lastSnapQuery) {
        // A remembered hit answers at once; a remembered miss is not
        // searched again.
        if (hitCacheValid) out = lastSnapResult;
        return hitCacheValid;
    }
    lastSnapQuery = p;
    KPoint3 found;
    float distance = 0.0f;
    int face = -1;
    if (octTree && octTree->FindNearestPoint(p, getSymmetrySnapRadius(), found, distance, face)) {
        lastSnapResult = found;
        hitCacheValid = true;
        out = found;
        return true;
    }
    hitCacheValid = false;
    return false;
}

void KNode::ForgetSnap()
{
    hitCacheValid = false;
    // No point equals a non-number, so the next query searches whatever it
    // asks for.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    lastSnapQuery = KPoint3(nan, nan, nan);
}

// ----------------------------------------------------------------- gathering

namespace {

// The mirrored copy of a gathering point (snapped when asked and found).
KPoint3 MirrorForGather(KNode& node, int symmetry, bool snap, const KPoint3& p)
{
    KPoint3 m = MirrorPoint(symmetry, p);
    KPoint3 snapped;
    if (snap && node.SnapToSurface(m, snapped)) return snapped;
    return m;
}

}  // namespace

bool KNode::GatherVerts(const KPoint3& c, float r, std::vector<int>& verts)
{
    if (!octTree) return false;
    const int s = getSymmetry();
    if (s == eSymmetryOff) return octTree->GatherVertsInSphere(c, r, verts);
    KPoint3 centres[2] = {c, MirrorForGather(*this, s, getDoSymmetrySnapping(), c)};
    float radii[2] = {r, r};
    return octTree->GatherVertsInSpheres(centres, radii, 2, verts);
}

bool KNode::GatherFaces(const KPoint3& c, float r, std::vector<KMeshFace*>& faces)
{
    if (!octTree) return false;
    const int s = getSymmetry();
    if (s == eSymmetryOff) return octTree->GatherFacesInSphere(c, r, faces);
    KPoint3 centres[2] = {c, MirrorForGather(*this, s, getDoSymmetrySnapping(), c)};
    float radii[2] = {r, r};
    return octTree->GatherFacesInSpheres(centres, radii, 2, faces);
}

bool KNode::GatherFacesAndVerts(const KPoint3& c, float r, std::vector<KMeshFace*>& faces, std::vector<int>& verts)
{
    if (!octTree) return false;
    const int s = getSymmetry();
    if (s == eSymmetryOff) return octTree->GatherSphere(c, r, faces, verts);
    KPoint3 centres[2] = {c, MirrorForGather(*this, s, getDoSymmetrySnapping(), c)};
    float radii[2] = {r, r};
    size_t before = faces.size();
    bool any = octTree->GatherSpheres(centres, radii, 2, faces, verts);
    octTree->UniqueFaces(faces, before);  // a face reached by both regions is listed once
    return any;
}

bool KNode::GatherSegment(const KPoint3& c, float enclosing, const KPoint3& p1, const KPoint3& p2, float r,
                          std::vector<KMeshFace*>& faces, std::vector<int>& verts)
{
    if (!octTree) return false;
    const int s = getSymmetry();
    if (s == eSymmetryOff) return octTree->GatherCapsule(c, enclosing, p1, p2, r, faces, verts);
    const bool snap = getDoSymmetrySnapping();
    KPoint3 centres[2] = {c, MirrorForGather(*this, s, snap, c)};
    KPoint3 as[2] = {p1, MirrorForGather(*this, s, snap, p1)};
    KPoint3 bs[2] = {p2, MirrorForGather(*this, s, snap, p2)};
    float radii[2] = {enclosing, enclosing};
    float line[2] = {r, r};
    size_t before = faces.size();
    bool any = octTree->GatherCapsules(centres, radii, as, bs, line, 2, faces, verts);
    octTree->UniqueFaces(faces, before);  // a face reached by both regions is listed once
    return any;
}

bool KNode::GatherSegmentWeighted(const KPoint3& c, float enclosing, const KPoint3& p1, const KPoint3& p2, float r,
                                  const KPoint3& p3, bool continuation, const KFalloffCache* curve, float second,
                                  std::vector<KMeshFace*>& faces, std::vector<int>& verts, std::vector<float>& weights)
{
    if (!octTree) return false;
    const int s = getSymmetry();
    if (s == eSymmetryOff)
        return octTree->GatherStroke(c, enclosing, p1, p2, r, p3, continuation, curve, second, false, faces, verts,
                                     weights);
    const bool snap = getDoSymmetrySnapping();
    KPoint3 centres[2] = {c, MirrorForGather(*this, s, snap, c)};
    KPoint3 as[2] = {p1, MirrorForGather(*this, s, snap, p1)};
    KPoint3 bs[2] = {p2, MirrorForGather(*this, s, snap, p2)};
    KPoint3 prevs[2] = {p3, MirrorForGather(*this, s, snap, p3)};
    float radii[2] = {enclosing, enclosing};
    float line[2] = {r, r};
    float seconds[2] = {second, second};
    size_t before = faces.size();
    bool any = octTree->GatherStrokes(centres, radii, as, bs, line, prevs, continuation, curve, seconds, 2, faces,
                                      verts, weights);
    octTree->UniqueFaces(faces, before);  // a face reached by both regions is listed once
    return any;
}

bool KNode::GatherFacesInVolume(const KBrushVolume& volume, std::vector<KMeshFace*>& faces)
{
    if (!octTree) return false;
    return octTree->GatherFacesInSegment(&volume, faces);
}

bool KNode::GatherFacesInViewVolume(const KViewVolume& volume, std::vector<KMeshFace*>& faces)
{
    if (!octTree) return false;
    return octTree->GatherFacesInPyramid(&volume, faces);
}

// ------------------------------------------------------- the settings record

namespace {

// A setting as the stroke reads it: a getter with an argument is asked with
// true (modifier keys, painted textures, pen pressure).
template <class T>
T ReadForStroke(KNode& node, T (KNode::*getter)())
{
    return (node.*getter)();
}
template <class T>
T ReadForStroke(KNode& node, T (KNode::*getter)(bool))
{
    return (node.*getter)(true);
}

}  // namespace

void KNode::ReadStrokeSettings(KStrokeSettings& s)
{
#define DORVANTA_READ_ROW(use, Type, name, getter, params, deflt) \
    DORVANTA_IF_STROKE(use, s.name = ReadForStroke(*this, &KNode::getter);)
    DORVANTA_ENGINE_SETTINGS(DORVANTA_READ_ROW, DORVANTA_SKIP_SETTING, DORVANTA_SKIP_SETTING)
#undef DORVANTA_READ_ROW
    // A step moves a vertex by up to its strength times the mesh's extent: a strength past this
    // (the settings take any float) would carry vertices out of the float range within a stroke,
    // so it acts as this one does.
    const float kStrongest = 1000.0f;
    for (float* strength : {&s.paintPressMult, &s.vertColorStrength, &s.textureStrength})
        *strength = std::isnan(*strength) ? 0.0f : std::max(-kStrongest, std::min(*strength, kStrongest));

    s.falloff = falloff;
    s.falloff2 = falloff2;
    s.pattern = patterns ? patterns->GetSelected() : nullptr;
    int tx = 1, ty = 1;
    getProjectiveTiling(tx, ty);
    s.tilesX = tx;
    s.tilesY = ty;
    float ox = 0.0f, oy = 0.0f;
    s.hasScreenOffset = getScreenOffset(ox, oy);
    s.screenOffsetX = s.hasScreenOffset ? ox : 0.0f;
    s.screenOffsetY = s.hasScreenOffset ? oy : 0.0f;
    s.patternUVChannel = meshObject ? meshObject->GetUVChannel(s.patternUVchannel) : nullptr;

    s.hasStencilProjection = stencilProjection != nullptr;
    s.stencilCoords = stencilProjection ? stencilProjection->GetValues() : nullptr;
    s.stencilCoordCount = stencilProjection ? stencilProjection->GetValueCount() : 0;
    s.stencilPointMap = stencilProjection ? stencilProjection->GetPointMap() : nullptr;

    s.dynMaskIndex = -1;
    s.dynMaskActive = false;
    s.ReturnDynMask();
    if (!dynMaskBuffer) dynMaskBuffer = std::make_shared<KDynMaskBuffer>();
    s.dynMaskLoan.home = dynMaskBuffer;
    if (getDynMasksOn()) {
        int k = getDynMaskActive();
        if (k >= 0 && k < GetDynMaskCount()) {
            s.dynMaskIndex = k;
            s.dynMaskActive = true;
        }
    }

    s.brushRadius = brushRadius;
    s.brushAxisU = brushAxisU;
    s.brushAxisV = brushAxisV;
    s.averagedNormal = averagedNormal;
    s.cursorNormal = cursorNormal;
    s.snapCount = 0;
}

void KNode::PrepareMirrors(KStrokeSettings& s, const KPoint3* centres, int count)
{
    s.snapCount = 0;
    if (!s.Symmetric() || !s.doSymmetrySnapping) return;
    for (int i = 0; i < count && s.snapCount < KStrokeSettings::kMaxSnaps; ++i) {
        KPoint3 m = MirrorPoint(s.symmetry, centres[i]);
        int k = s.snapCount++;
        s.snapQuery[k] = m;
        s.snapFound[k] = SnapToSurface(m, s.snapResult[k]);
    }
}

// --------------------------------------------------------------- worker runs

void KNode::PrepareThreadData()
{
    const int n = threads ? threads->GetCount() : 1;
    if (static_cast<int>(threadData.size()) != n) {
        for (size_t k = static_cast<size_t>(n); k < threadData.size(); ++k) threadData[k].FreeScratch();
        threadData.resize(static_cast<size_t>(n));
    }
}

namespace {

// The number of records a pass of n items is split over: one per record at
// most, each range of at least the stroke range size (a small pass is one
// range, and wakes no worker), and no more than the processors this thread
// may run on (every range is one record's to run: a record whose thread
// finds no processor free would hold the pass up).
int StrokeRanges(uint32_t n, int records)
{
    const uint32_t least = static_cast<uint32_t>(GetStrokeRangeItems());
    const uint32_t ranges = std::max<uint32_t>(n / least, 1);
    const int most = std::min(std::max(records, 0), KParallelProcessorCount());
    return static_cast<int>(std::min<uint32_t>(ranges, static_cast<uint32_t>(most)));
}

}  // namespace

void KNode::SplitVerts(uint32_t n)
{
    const int t = static_cast<int>(threadData.size());
    const int r = StrokeRanges(n, t);
    for (int k = 0; k < t; ++k) SplitRange(n, r, k, threadData[k].vertStart, threadData[k].vertCount);
}

void KNode::SplitFaces(uint32_t n)
{
    const int t = static_cast<int>(threadData.size());
    const int r = StrokeRanges(n, t);
    for (int k = 0; k < t; ++k) SplitRange(n, r, k, threadData[k].faceStart, threadData[k].faceCount);
}

void KNode::RunVertexRangesOnPool(void (*range)(const KStrokeThreadData&, uint32_t, uint32_t), uint32_t count)
{
    if (threadData.empty() || count == 0) return;
    const KStrokeThreadData& record = threadData.front();
    DORVANTA_STEP_PHASE(kModeLoop);
    KParallelFor(static_cast<int>(std::min<uint32_t>(count, INT_MAX)), GetStrokeRangeItems(),
                 [&record, range](int begin, int end) {
                     DORVANTA_WORKER_PHASE(kModeLoop);
                     range(record, static_cast<uint32_t>(begin), static_cast<uint32_t>(end));
                 });
}

void KNode::RunStrokePass(int (*entry)(void*))
{
    const int t = static_cast<int>(threadData.size());
    if (!threads) {
        for (int k = 0; k < t; ++k) entry(&threadData[k]);
    } else {
        // Only the records with a range to walk are run: a small gathering
        // wakes as many workers as it has ranges. The last of them runs on
        // this thread, which would otherwise only wait.
        int last = -1;
        for (int k = 0; k < t; ++k)
            if (threadData[k].vertCount > 0 || threadData[k].faceCount > 0) last = k;
        for (int k = 0; k < last; ++k) {
            const KStrokeThreadData& d = threadData[k];
            if (d.vertCount == 0 && d.faceCount == 0) continue;
            if (!threads->Run(k, entry, &threadData[k])) entry(&threadData[k]);
        }
        if (last >= 0) entry(&threadData[last]);
        threads->WaitAll(-1);
    }
    // The workers write delta positions in place; the delta learns that it
    // changed here, once, rather than from every worker.
    if (morphDelta && t > 0 &&
        (entry == RestoreWorker ||
         (threadData[0].affectGeometry && (entry == PushPullWorker || entry == ApplySmoothWorker))))
        morphDelta->SetDirty(true);
}

void KNode::RunSmoothingPass(int (*compute)(void*))
{
    RunStrokePass(compute);
    RunStrokePass(SmoothWriteBack);
}

}  // namespace DorvantaSDK
