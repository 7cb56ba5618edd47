// The gathering brushes whose per-vertex or per-texel work runs on the
// stroke workers: push and pull, smooth and relax, clone and restore.
//
// Each step gathers the region under the brush anew, fills one record per
// worker on the main thread (settings included, so that no worker asks the
// host for anything), splits the gathered lists into one contiguous range
// per worker and waits for every pass before it goes on. The main-thread
// work of a step stays proportional to the gathered region.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <vector>

#include "core/engine/KBrushVolume.h"
#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "display/core/KStepPhases.h"
#include "core/engine/KStrokeSettings.h"
#include "core/engine/KStrokeThreadData.h"
#include "core/foundation/KViewVolume.h"
#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KColorSmoother.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KMeshSmoother.h"
#include "core/foundation/KOctTree.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KThreadGroup.h"
#include "core/foundation/KScalarSmoother.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "display/core/KDisplayCache.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/KPatternCollection.h"
#include "maps/core/KTexture.h"

namespace DorvantaSDK {

bool anchorRequested = false;
bool firstAnchorSet = false;
bool secondAnchorSet = false;

namespace {

// The stroke segment of a step: from the previous point P1 to the current
// point P2, with P3 the point before P1.
struct Segment {
    KPoint3 p1, p2, p3;
    float radius;
    float length;
    // How far the stroke keeps its direction: the cosine between the last
    // two segments, 0 when either has no length.
    float turn;
};

// The depth of each mesh a step of push, pull or restore brushes: `depth`
// of the mesh's size as it is now. The size is measured from the vertices
// themselves, not the tree's own box, which follows its history (built at
// the session's start, refitted after every stroke and undo, each giving
// other margins): a depth taken from it made a stroke after an undo differ
// from the same stroke as the session's first.
template <class Depth>
std::vector<float> PieceDepths(const KMeshExtents& pieces, Depth depth)
{
    return pieces.PerPiece([&](int k) { return depth(pieces.Extent(k)); });
}

// Gives a record the per-mesh values of a step over several meshes; one
// mesh's are the record's plain strength and snap.
void SetPieceValues(KStrokeThreadData& d, const KMeshExtents& pieces, const std::vector<float>& strength,
                    const std::vector<float>* snap = nullptr)
{
    d.strength = strength[0];
    if (snap) d.restoreSnap = (*snap)[0];
    if (pieces.Count() < 2) return;
    d.pieces = &pieces;
    d.pieceStrength = strength.data();
    d.pieceSnap = snap ? snap->data() : nullptr;
}

Segment StepSegment(const KNode& node)
{
    Segment g;
    g.p1 = node.GetStrokePoint(1);
    g.p2 = node.GetStrokePoint(2);
    g.p3 = node.GetStrokePoint(3);
    g.radius = node.GetBrushRadius();
    const KPoint3 seg = g.p2 - g.p1;
    g.length = seg.Length();
    g.turn = 0.0f;
    if (!(g.p1 == g.p2) && !(g.p1 == g.p3) && g.length > 0.0f)
        g.turn = (g.p1 - g.p3).Normalized().Dot(seg * (1.0f / g.length));
    return g;
}

// Calls fn for every texture of every material.
template <class Fn>
void ForEveryTexture(KMaterialSet* set, Fn fn)
{
    if (!set) return;
    for (int m = 0; m < set->GetMaterialCount(); ++m) {
        KMaterial* mtl = set->GetMaterial(m);
        if (!mtl) continue;
        for (int t = 0; t < mtl->GetTextureCount(); ++t)
            if (KTexture* tex = mtl->GetTexture(t)) fn(tex);
    }
}

// The corners of the gathered faces: the vertices whose dynamic-mask values
// the texture passes read.
std::vector<int> FaceCorners(const std::vector<KMeshFace*>& faces)
{
    std::vector<int> corners;
    corners.reserve(faces.size() * 3);
    for (const KMeshFace* f : faces)
        for (int k = 0; k < 3; ++k) corners.push_back(f->v[k]);
    return corners;
}

// The region under the stroke: along the segment, with a weight per vertex,
// while the stroke runs on in one direction (and no stamped pattern needs
// its single centre), else the sphere round the current point. True when
// the weights were gathered.
bool GatherUnderStroke(KNode& node, const KStrokeSettings& s, const Segment& g, float reach, bool continuation,
                       const KFalloffCache* curve, std::vector<KMeshFace*>& faces, std::vector<int>& verts,
                       std::vector<float>& weights)
{
    DORVANTA_STEP_PHASE(kGather);
    const bool projective = s.pattern && s.patternMode == ePatternProjected;
    if (g.length > 0.0f && kStrokeSubSamples >= 2 && (!s.pattern || projective) && g.turn > 0.1f) {
        node.GatherSegmentWeighted((g.p1 + g.p2) * 0.5f, reach + g.length * 0.5f, g.p1, g.p2, reach, g.p3,
                                   continuation, curve, reach, faces, verts, weights);
        return true;
    }
    node.GatherFacesAndVerts(g.p2, reach, faces, verts);
    return false;
}

// The active dynamic mask at the listed vertices, asked for on the main
// thread (at their stroke-start positions, or their current ones).
void CaptureMask(KNode& node, KStrokeSettings& s, const std::vector<int>& verts, bool current)
{
    if (!s.dynMaskActive) return;
    KMeshObject* object = node.GetMeshObject();
    KMorphDelta* delta = node.GetMorphDelta();
    const KMesh* start = node.GetSculptCache();
    s.CaptureDynMask(object->GetMesh()->GetVertCount(), verts, [&](int v) {
        if (current) return node.ActiveDynMaskValue(object->GetVert(v) + *delta->GetVertex(v));
        return node.ActiveDynMaskValue(start && v < start->GetVertCount() ? *start->GetVert(v) : KPoint3());
    });
}

// A list of the node's that a step gathers into, emptied.
template <class T>
std::vector<T>& StepList(std::vector<T>& list)
{
    list.clear();
    return list;
}

// Fields every record of a vertex pass shares.
void FillVertexRecord(KStrokeThreadData& d, KNode* node, const KStrokeSettings& s, int mode,
                      const KUVSubdivChannel* patternChannel, bool selectionOnly, const std::vector<int>* verts,
                      const std::vector<KMeshFace*>* faces, bool useStoredWeights,
                      const std::vector<float>* weights)
{
    d.mode = mode;
    d.node = node;
    d.settings = &s;
    d.affectGeometry = s.affectGeometry;
    d.affectVertColor = s.affectVertColor;
    d.affectStencil = s.affectStencil;
    d.affectTexture = s.affectTexture;
    d.symmetric = s.Symmetric();
    d.selectionOnly = selectionOnly;
    d.hasPattern = s.pattern != nullptr;
    d.projectedPattern = s.pattern != nullptr && s.patternMode == ePatternProjected;
    d.patternUVChannel = patternChannel;
    d.useStencil = s.useStencil;
    d.vertList = verts;
    d.faceList = faces;
    d.useStoredWeights = useStoredWeights;
    d.storedWeights = useStoredWeights ? weights : nullptr;
    d.pushDirection = s.cursorNormal;
    d.brushVolume = nullptr;
    d.pieces = nullptr;
    d.pieceStrength = nullptr;
    d.pieceSnap = nullptr;
}

// Puts the gathered vertices into increasing index order in sv.order
// (their gathered weights follow with OrderWeights or SpatialPieces). A
// vertex's smoothing does not depend on where it is listed, only the
// weights are found by list position; false (keep the gathered order) when
// a vertex is listed twice or out of range, or the weights do not match the
// list.
bool AscendingOrder(const std::vector<int>& verts, const std::vector<float>* weights, size_t meshVerts,
                    KStrokeThreadData::SmoothValues& sv)
{
    if (weights && weights->size() != verts.size()) return false;
    const size_t words = (meshVerts + 63) / 64;
    if (sv.marks.size() != words) sv.marks.assign(words, 0);
    if (sv.origin.size() != meshVerts) sv.origin.resize(meshVerts);
    bool unique = true;
    for (size_t i = 0; i < verts.size(); ++i) {
        const int v = verts[i];
        if (v < 0 || size_t(v) >= meshVerts) {
            unique = false;
            continue;
        }
        uint64_t& word = sv.marks[size_t(v) >> 6];
        const uint64_t bit = uint64_t(1) << (v & 63);
        if (word & bit) unique = false;
        word |= bit;
        sv.origin[size_t(v)] = int(i);
    }
    // Read off the marks, clearing them for the next step.
    sv.order.resize(verts.size());
    size_t n = 0;
    for (size_t k = 0; k < words; ++k) {
        uint64_t word = sv.marks[k];
        if (!word) continue;
        sv.marks[k] = 0;
        for (; word; word &= word - 1)
            if (n < sv.order.size()) sv.order[n++] = int((k << 6) + size_t(__builtin_ctzll(word)));
    }
    return unique && n == verts.size();
}

// The gathered weights in the order AscendingOrder gave.
void OrderWeights(const std::vector<float>& weights, KStrokeThreadData::SmoothValues& sv)
{
    const size_t n = sv.order.size();
    sv.orderWeights.resize(n);
    for (size_t j = 0; j < n; ++j) sv.orderWeights[j] = weights[size_t(sv.origin[size_t(sv.order[j])])];
}

// Cuts the increasing order (AscendingOrder) into runs of `size` places of
// the gathered order, each run keeping its vertices in increasing order:
// the gathered list follows the octree's leaves, so each run is a compact
// part of the region, and most of its vertices' neighbours lie in the same
// run. A worker that takes a run then reads most of its neighbours' values
// from its own processor's cache rather than from the one that wrote them
// the pass before, and still reads the mesh's arrays forwards (in a few
// streams, one per level of the vertex numbering). The cut is stable and
// takes one pass over the list; it only moves entries, and a vertex's
// smoothing does not depend on where it is listed. False (the order left
// as it is) when the list has one run at most.
bool SpatialPieces(KStrokeThreadData::SmoothValues& sv, uint32_t size, const std::vector<float>* weights)
{
    const size_t n = sv.order.size();
    if (size == 0 || n <= size || n >= (size_t(1) << 24)) return false;
    // Run k holds the gathered places [k size, (k + 1) size): its start is
    // known without a count. A place's run by one multiplication: with both
    // below 2^24, (g m) >> 48 for m = 2^48 / size + 1 is g / size exactly.
    const uint64_t m = (uint64_t(1) << 48) / size + 1;
    const uint32_t pieces = uint32_t((n + size - 1) / size);
    std::vector<uint32_t>& next = sv.pieceStarts;
    next.resize(pieces);
    for (uint32_t k = 0; k < pieces; ++k) next[k] = k * size;
    sv.pieceOrder.resize(n);
    if (weights) sv.pieceWeights.resize(n);
    const int* order = sv.order.data();
    const int* origin = sv.origin.data();
    int* out = sv.pieceOrder.data();
    for (size_t j = 0; j < n; ++j) {
        const int v = order[j];
        const uint32_t g = uint32_t(origin[v]);
        const uint32_t at = next[uint32_t((g * m) >> 48)]++;
        out[at] = v;
        if (weights) sv.pieceWeights[at] = (*weights)[g];
    }
    std::swap(sv.order, sv.pieceOrder);
    if (weights) std::swap(sv.orderWeights, sv.pieceWeights);
    return true;
}

}  // namespace

// ------------------------------------------------------------ shared parts

bool KNode::TextureStartUV(KTexture* t, KPoint2& uv)
{
    const int c = t->GetUVChannel();
    if (!meshObject || c < 0 || c >= meshObject->UVChannelCount()) return false;
    const KUVSubdivChannel* channel = meshObject->GetUVChannel(c);
    const int face = hitFace[0];
    if (!channel || face < 0 || face >= static_cast<int>(channel->GetFaceCount())) return false;
    KPoint2 a, b, e;
    channel->GetFaceUVs(face, a, b, e);
    const KPoint3& w = hitBary[0];
    uv = a * w.x + b * w.y + e * w.z;
    return true;
}

void KNode::MarkGathered(const std::vector<KMeshFace*>& faces, const std::vector<int>& verts, bool markFaces,
                         bool projectMoves)
{
    DORVANTA_STEP_PHASE(kMarks);
    if (displayCache) {
        const KMesh* level = octTree ? octTree->GetMesh() : nullptr;
        if (markFaces && level) displayCache->FacesChanged(faces, level->GetFaces(), level->GetFaceCount());
        displayCache->VertsChanged(verts);
    }
    if (projectMoves)
        for (int v : verts) MarkProjectedVertex(v);
}

void KNode::RecordGatheredUndo(const std::vector<int>& verts, const KStrokeSettings& s)
{
    DORVANTA_STEP_PHASE(kUndo);
    if (s.affectGeometry) morphDelta->StoreUndoVertices(verts);
    if (colorDelta && (s.affectVertColor || s.affectStencil)) colorDelta->RecordUndoVertices(verts);
}

// The UV channel through which the step samples a UV-set pattern. Without
// the channel, or without the per-vertex UV map the stroke set-up makes for
// it (a mode switched on mid-stroke, or a failed allocation), the pattern
// is weighed as a stamped one: the kernels are never handed a missing map.
const KUVSubdivChannel* KNode::StepPatternChannel(KStrokeSettings& s)
{
    if (!s.pattern || s.patternMode != ePatternUVSet) return nullptr;
    const int c = s.patternUVchannel;
    const KUVSubdivChannel* channel =
        c >= 0 && c < meshObject->UVChannelCount() ? meshObject->GetUVChannel(c) : nullptr;
    if (channel && vertexUVMap && vertexUVMapCount == meshObject->GetMesh()->GetVertCount()) return channel;
    s.patternMode = 0;
    return nullptr;
}

// The texture form shared by smooth (12) and clone (18): the brush volume
// along the stroke, the faces it meets, one texel pass on the workers, then
// the texture's own blur or clone.
bool KNode::StepTexturePass(int mode, KStrokeSettings& s, const KUVSubdivChannel* patternChannel, float strength,
                            float colorStrength)
{
    const Segment g = StepSegment(*this);
    const bool useChain = getUseChainPatterns();
    KFalloffCache* curve = s.useFalloff2 ? falloff2 : nullptr;
    const bool segment = 0.2f * g.radius < g.length && kStrokeSubSamples >= 2 && g.turn > 0.1f && !useChain;
    KBrushVolume volume = segment
        ? KBrushVolume(this, g.p1, g.p2, g.radius, firstStep, s.textureStrength, curve)
        : KBrushVolume(this, g.p2, g.radius, firstStep, s.textureStrength, curve);
    std::vector<KMeshFace*>& faces = StepList(stepFaces);
    GatherFacesInVolume(volume, faces);
    if (faces.empty()) return false;
    if (s.pattern && s.patternMode == ePatternStamped)
        volume.SetPattern(patterns->GetSelected(), averagedNormal, brushAxisU, brushAxisV);
    if (s.dynMaskActive) CaptureMask(*this, s, FaceCorners(faces), false);
    PrepareThreadData();
    const bool selectionOnly = useSelection && meshObject->HasSelection();
    for (KStrokeThreadData& d : threadData) {
        FillVertexRecord(d, this, s, 12, patternChannel, selectionOnly, nullptr, &faces, false, nullptr);
        d.affectGeometry = d.affectVertColor = d.affectStencil = 0;
        d.affectTexture = 1;
        d.alongVertexNormal = d.alongAverageNormal = 0;
        d.smoothSource = geometrySmoother;
        d.vertCount = 0;
        d.brushVolume = &volume;
        // The clone pass keeps the strengths of the records as they were.
        if (mode == eSculptSmooth) {
            d.symmetric = 0;
            d.strength = strength;
            d.colorStrength = colorStrength;
        }
    }
    SplitFaces(static_cast<uint32_t>(faces.size()));
    RunStrokePass(PaintTextureStepWorker);
    MergeTextureRects(threadData);
    const int channels = meshObject->UVChannelCount();
    ForEveryTexture(mtlSet, [&](KTexture* t) {
        const int c = t->GetUVChannel();
        if (c < 0 || c >= channels || !meshObject->GetUVChannel(c)) return;
        if (mode == eSculptClone) t->Clone(this);
        else t->Blur(this);
    });
    for (KStrokeThreadData& d : threadData) {
        d.faceList = nullptr;
        d.brushVolume = nullptr;
    }
    return false;
}

// ----------------------------------------------------------- push and pull

bool KNode::StepPushPull(int mode)
{
    if (!octTree) return false;
    LogStepIfOpen("Transform Push/Pull \n");
    KStrokeSettings s;
    ReadStrokeSettings(s);
    const bool useChain = getUseChainPatterns();
    const bool affectTexStencil = getAffectTexStencil(true);
    const bool textures = s.affectTexture || affectTexStencil;
    const bool vertexChannels = s.affectGeometry || s.affectVertColor || s.affectStencil;
    const KUVSubdivChannel* patternChannel = StepPatternChannel(s);
    const float strength = s.paintPressMult;
    const float colorStrength = std::min(s.vertColorStrength * 10.0f, 1.0f);
    KMeshExtents pieces;
    pieces.Measure(*octTree, GetCompMesh());
    const std::vector<float> depths = PieceDepths(pieces, [&](float extent) { return extent * strength * 0.5f; });
    KFalloffCache* curve = s.useFalloff2 ? falloff2 : nullptr;
    const Segment g = StepSegment(*this);
    const float R = g.radius;

    std::vector<KMeshFace*>& faces = StepList(stepFaces);
    std::vector<int>& verts = StepList(stepVerts);
    std::vector<float>& weights = StepList(stepWeights);
    bool stored = false;
    KBrushVolume* stamp = nullptr;
    if (!textures) {
        stored = GatherUnderStroke(*this, s, g, R, s.accumulate && !firstStep, curve, faces, verts, weights);
        if (verts.empty()) return false;
        RecordGatheredUndo(verts, s);
    } else {
        if (!mtlSet) return false;
        const bool segment = !(g.p1 == g.p2) && g.turn > 0.1f && !useChain;
        stamp = segment ? new KBrushVolume(KStrokeSegment::kScreen, this, 4, g.p1, g.p2, R, averagedNormal,
                                           firstStep, s.textureStrength, curve)
                        : new KBrushVolume(KStrokeSegment::kScreen, this, 4, g.p2, R, averagedNormal, firstStep,
                                           s.textureStrength, curve);
        const KViewVolume view(this, getObjEyePoint(), getObjViewDirection(), segment ? g.p1 : g.p2, g.p2, R);
        GatherFacesInViewVolume(view, faces);
        if (faces.empty()) {
            delete stamp;
            return false;
        }
        if (s.pattern && s.patternMode == ePatternStamped)
            stamp->SetPattern(patterns->GetSelected(), averagedNormal, brushAxisU, brushAxisV);
    }

    bool changed = false;
    if (vertexChannels) MarkGathered(faces, verts, true, s.affectGeometry && MarksProjection());

    KPoint3 n, mirroredNormal, mirroredPoint = g.p2;
    if (s.affectGeometry) {
        changed = !verts.empty();
        if (s.pushPullMode == ePushPullAverageNormal && displayCache) {
            const float rSquared = stepRadiusSquared;
            for (int v : verts) {
                const KPoint3* normal = displayCache->GetVertNormal(v);
                if (!normal) continue;
                if (s.Symmetric()) {
                    if (!sculptCache || v >= sculptCache->GetVertCount()) continue;
                    if (!((*sculptCache->GetVert(v) - g.p2).LengthSquared() < rSquared)) continue;
                }
                n += *normal;
            }
            const float len = n.Length();
            if (len > 0.0f) n = n * (1.0f / len);
            if (s.Symmetric()) {
                mirroredNormal = MirrorPoint(s.symmetry, n);
                mirroredPoint = MirrorPoint(s.symmetry, g.p2);
            }
        }
    }

    PrepareThreadData();
    const bool selectionOnly = useSelection && meshObject->HasSelection();
    for (KStrokeThreadData& d : threadData) {
        FillVertexRecord(d, this, s, mode, patternChannel, selectionOnly, &verts, &faces, stored, &weights);
        d.smoothSource = geometrySmoother;
        d.vertNeighbours = nullptr;  // not read by push and pull
        d.accumulate = s.accumulate;
        d.alongVertexNormal = s.pushPullMode == ePushPullVertexNormal;
        d.alongAverageNormal = s.pushPullMode == ePushPullAverageNormal;
        d.averageNormal = n;
        d.mirroredAverageNormal = mirroredNormal;
        d.mirroredStrokePoint = mirroredPoint;
        d.paintColor = s.vertexPaintColor;
        SetPieceValues(d, pieces, depths);
        d.colorStrength = colorStrength;
    }
    SplitVerts(static_cast<uint32_t>(verts.size()));
    SplitFaces(static_cast<uint32_t>(faces.size()));

    if (vertexChannels) {
        if (!verts.empty()) {
            // The kernels read the mirrored centre and the mask from the
            // record, prepared here on the main thread.
            PrepareMirrors(s, &g.p2, 1);
            CaptureMask(*this, s, verts, false);
            RunVertexRangesOnPool(PushPullRange, static_cast<uint32_t>(verts.size()));
            // The workers write delta positions in place; the delta learns
            // that it changed here, once.
            if (s.affectGeometry) morphDelta->SetDirty(true);
        }
    } else if (textures) {
        LogStepIfOpen("paintTexture \n");
        KBrushVolume* mirrored = nullptr;
        if (s.Symmetric())
            mirrored = new KBrushVolume(KStrokeSegment::kScreen, this, s.symmetry, g.p1, g.p2, R, averagedNormal,
                                        firstStep, s.textureStrength, curve);
        ForEveryTexture(mtlSet, [&](KTexture* t) {
            if (mode == eSculptPull) {
                t->RestoreSpheresFBO(stamp, faces);
                if (mirrored) t->RestoreSpheresFBO(mirrored, faces);
            } else {
                t->DrawSpheresFBO(stamp, faces);
            }
        });
        delete mirrored;
    }
    delete stamp;
    for (KStrokeThreadData& d : threadData) {
        d.vertList = nullptr;
        d.faceList = nullptr;
        d.storedWeights = nullptr;
        d.pieces = nullptr;
        d.pieceStrength = nullptr;
        d.pieceSnap = nullptr;
    }
    LogStepIfOpen("Transform Push/Pull -- OK\n");
    return changed;
}

// --------------------------------------------------------- smooth and relax

// The objects a smoothing step writes into, checked against the mesh the
// step works on. A stroke switched into smoothing by a modifier key may
// come without them, or with objects sized for another mesh: the per-worker
// scratch and the geometry smoother are then prepared as the set-up would;
// the colour and stencil smoothers are the mode's own preconditions.
bool KNode::SmoothingReady(const KStrokeSettings& s, int mode)
{
    if (!sculptCache) return false;
    const int n = sculptCache->GetVertCount();
    if (n != meshObject->GetMesh()->GetVertCount()) return false;
    if (s.affectVertColor && !(colorSmoother && colorSmoother->GetVertCount() == n)) return false;
    if (s.affectStencil && !(stencilSmoother && stencilSmoother->GetVertCount() == n)) return false;
    if (!s.affectGeometry && !s.affectVertColor && !s.affectStencil) return false;
    if (s.affectGeometry && !(geometrySmoother && geometrySmoother->GetVertCount() == n)) PrepareGeometrySmoother();
    if (s.affectGeometry && !(geometrySmoother && geometrySmoother->GetVertCount() == n)) return false;
    PrepareThreadData();
    for (KStrokeThreadData& d : threadData)
        if (!d.SizeScratch(static_cast<uint32_t>(n))) return false;
    // Lists of a composite sculpt are made by the set-up for the octree's
    // mesh; without them, or for another mesh, the mode does nothing.
    if (morphDelta->GetMeshComp()) {
        if (!vertFaces || vertFaces->GetVertCount() != n) return false;
        if (mode == eSculptRelax && (!vertNeighbours || vertNeighbours->GetVertCount() != n)) return false;
    } else {
        if (!displayCache || !displayCache->GetAdjacency() || displayCache->GetAdjacency()->GetVertCount() != n)
            return false;
        if (mode == eSculptRelax && !displayCache->GetVertNeighbours(0)) return false;
    }
    return true;
}

bool KNode::ReadySmoothSlots(size_t listSize)
{
    KStrokeThreadData::SmoothValues& sv = smoothValues;
    const KPoint3* source = geometrySmoother ? geometrySmoother->GetValues() : nullptr;
    const int n = sculptCache ? sculptCache->GetVertCount() : 0;
    if (!source || n <= 0 || geometrySmoother->GetVertCount() < n || listSize > size_t(n)) return false;
    // A step gives at most one slot to each vertex it lists or reads,
    // gives up at most as many as it gives, and each record the rest of a
    // block: room for twice the vertices and a block per record past those
    // given before. The storage is the system's untouched pages until a
    // slot is written.
    const size_t capacity = 3 * size_t(n) + 256 * size_t(threadData.size() + 1);
    // The terms name a slot by its value's byte offset, an int.
    if (capacity > size_t(INT_MAX) / sizeof(KSmoothValue)) return false;
    // The capacity alone does not tell the vertex count (another count with
    // another number of records can give the same), and the slot table is by vertex.
    if (sv.localCapacity != capacity || sv.local.size() != size_t(n)) {
        sv.localCapacity = 0;
        for (int k = 0; k < 2; ++k)
            sv.slotValues[k].reset(static_cast<KSmoothValue*>(std::aligned_alloc(alignof(KSmoothValue),
                                                                                 capacity * sizeof(KSmoothValue))));
        if (!sv.slotValues[0] || !sv.slotValues[1]) return false;
        sv.localVerts.reset(new int[capacity]);
        sv.localCapacity = capacity;
        sv.local.assign(size_t(n), -1);
        sv.localCount.store(0);
        sv.slotsReady = false;
    }
    const int given = sv.localCount.load();
    const bool full = size_t(given) > size_t(n);
    if (!sv.slotsReady || sv.slotSource != source || sv.slotMeshVerts != n || full) {
        // Every slot is given up (their values may no longer be the
        // buffer's), and with them the terms kept by slot.
        for (int k = 0; k < given; ++k)
            if (sv.localVerts[k] >= 0) sv.local[size_t(sv.localVerts[k])] = -1;
        sv.localCount.store(0);
        sv.keptKind = 0;
        sv.facePairs.ForgetTerms();
    }
    sv.slotSource = source;
    sv.slotMeshVerts = n;
    sv.slotsReady = true;
    return true;
}

bool KNode::StepSmooth(int mode)
{
    if (!octTree) return false;
    KStrokeSettings s;
    ReadStrokeSettings(s);
    const bool relax = mode == eSculptRelax;
    const bool vertexChannels = s.affectGeometry || s.affectVertColor || s.affectStencil;
    if (s.affectVertColor && !colorSmoother) return false;
    if (s.affectStencil && !stencilSmoother) return false;
    const KUVSubdivChannel* patternChannel = StepPatternChannel(s);
    const int level = std::max(meshObject->GetMesh()->GetCurrentLevel(), 0);
    const float strength = s.paintPressMult * (relax ? 20.0f : 1.0f) * float(level + 1);
    const float colorStrength = std::min(s.vertColorStrength * 10.0f, 1.0f);
    const int iterations = getNumSmoothIterations();
    const int passes = std::max(iterations * level * level * (relax ? level : 1), 1);
    const Segment g = StepSegment(*this);
    const float R = g.radius;
    const float amount = std::min(R * strength, 1.0f);
    const bool textures = !relax && (s.affectTexture || getAffectTexStencil(true));

    if (textures && !vertexChannels) {
        if (!mtlSet) return false;
        return StepTexturePass(12, s, patternChannel, amount, colorStrength);
    }
    if (textures) {
        // Both forms asked for: the texture region is gathered and the
        // vertex form finds no vertex in it.
        return false;
    }
    if (!SmoothingReady(s, mode)) return false;

    const float reach = relax ? R : 2.0f * R;  // smooth works on twice the brush
    std::vector<KMeshFace*>& faces = StepList(stepFaces);
    std::vector<int>& verts = StepList(stepVerts);
    std::vector<float>& weights = StepList(stepWeights);
    KFalloffCache* curve = s.useFalloff2 ? falloff2 : nullptr;
    const bool stored = GatherUnderStroke(*this, s, g, reach, false, curve, faces, verts, weights);
    if (verts.empty()) return false;
    // The undo capture and the redraw marks read the values from before
    // the step and write nothing that the set-up or the passes read: while
    // the passes run on the workers, this thread does them first.
    bool bookkept = false;
    auto bookkeeping = [&] {
        if (bookkept) return;
        bookkept = true;
        RecordGatheredUndo(verts, s);
        MarkGathered(faces, verts, true, s.affectGeometry && MarksProjection());
    };

    const bool composite = morphDelta->GetMeshComp() != nullptr;
    // Only relax reads neighbour lists (made on first use for the level).
    const KAdjVertList* neighbours = !relax ? nullptr : composite ? vertNeighbours : displayCache->GetVertNeighbours(0);
    const KAdjFaceList* vertexFaces = composite ? vertFaces : displayCache->GetAdjacency();
    // The display cache's flat copy of the same lists, read without a
    // pointer chase per vertex.
    const KFlatVertAdjacency* flatFaces =
        !composite && vertexFaces == displayCache->GetAdjacency() ? displayCache->GetFlatAdjacency() : nullptr;
    // The passes walk the vertices in index order, on more than one worker
    // in runs of the gathered order (the undo and the redraw marks above
    // keep the gathered order).
    const size_t meshVerts = static_cast<size_t>(sculptCache->GetVertCount());
    const bool ascending = AscendingOrder(verts, stored ? &weights : nullptr, meshVerts, smoothValues);
    const std::vector<int>& list = ascending ? smoothValues.order : verts;
    const std::vector<float>& listWeights = ascending && stored ? smoothValues.orderWeights : weights;
    const bool selectionOnly = useSelection && meshObject->HasSelection();
    for (KStrokeThreadData& d : threadData) {
        FillVertexRecord(d, this, s, mode, patternChannel, selectionOnly, &list, nullptr, stored, &listWeights);
        d.affectTexture = 0;
        d.strength = amount;
        d.colorStrength = colorStrength;
        d.smoothSource = geometrySmoother;
        d.vertNeighbours = neighbours;
        d.vertFaces = vertexFaces;
        d.flatVertFaces = flatFaces;
    }
    SplitVerts(static_cast<uint32_t>(list.size()));

    PrepareMirrors(s, &g.p1, 1);  // the smoothed result is applied round the previous point
    CaptureMask(*this, s, verts, true);
    // The gathered vertices start from their current state, each pass
    // computes every vertex from the previous pass's values (the plain
    // simultaneous smoothing step), and what each vertex reads is found
    // once. The step's values live in two generations by list position;
    // the result goes back into the smoothing buffer at the end.
    smoothValues.current = 0;
    // Smooth keeps the positions of a list holding each vertex once by the
    // stroke's slots, and its face terms from step to step. (Relax finds
    // how far each vertex's neighbours' normals agree again at every step,
    // which reads the neighbours anyway: its terms are found afresh.)
    smoothValues.bySlot = ascending && s.affectGeometry && !relax && ReadySmoothSlots(list.size());
    if (!smoothValues.bySlot) {
        // This step's result goes into the smoothing buffer alone.
        if (s.affectGeometry) smoothValues.slotsReady = false;
        const int listSize = static_cast<int>(list.size());
        if (smoothValues.slots.size() != meshVerts || smoothValues.slotNext > INT_MAX - listSize) {
            smoothValues.slots.assign(meshVerts, -1);
            smoothValues.slotNext = 0;
        }
        smoothValues.slotBase = smoothValues.slotNext;
        smoothValues.slotNext += listSize;
        for (int k = 0; k < 2; ++k) {
            smoothValues.vec[k].resize(list.size());
            smoothValues.val[k].resize(list.size());
        }
    }
    for (KStrokeThreadData& d : threadData) d.smoothValues = &smoothValues;
    // The face terms of positions come from the stroke's table (begun by
    // the press, or here for a stroke switched into smoothing).
    smoothValues.listedOnce = ascending;
    const KSubdivMesh* deltaMesh = GetDeltaMesh();
    if (!relax && s.affectGeometry && flatFaces &&
        !smoothValues.facePairs.IsFor(flatFaces, KSmoothFacePairs::FaceRun(deltaMesh),
                                      deltaMesh ? deltaMesh->GetFaceCount() : 0, static_cast<int>(meshVerts)))
        smoothValues.facePairs.Begin(flatFaces, deltaMesh, static_cast<int>(meshVerts));
    // With more than one range the passes run as chunks that any worker
    // takes, in one hand-over: a pass each would cost a hand-over, and a
    // worker the system puts aside holds up only the chunk it runs.
    int ranges = 0;
    for (const KStrokeThreadData& d : threadData) ranges += d.vertCount > 0 ? 1 : 0;
    const bool chunked = threads && ranges > 1;
    if (!chunked) bookkeeping();
    smoothValues.wholePasses = smoothValues.bySlot || relax;
    smoothValues.chunkCount = 0;
    smoothValues.orderCut = false;
    if (chunked) {
        // Chunks that wait for whole passes are cut four to a worker, all
        // of one size: few to look at between passes, and as many for
        // every worker, so that none runs a chunk more while the others
        // wait for the pass to end.
        const uint32_t n = static_cast<uint32_t>(list.size());
        const uint32_t workers = static_cast<uint32_t>(std::max(std::min(ranges, KParallelProcessorCount()), 1));
        BeginSmoothChunks(smoothValues, threadData, n, 512, smoothValues.wholePasses ? 4 * workers : 0);
        // Each chunk of relax's whole passes a compact part of the region,
        // its entries still in increasing order. (Smooth's values live by
        // the stroke's slots, not by list place: cut so, its set-up measured
        // dearer by more than its passes gained.)
        if (ascending && relax)
            smoothValues.orderCut = SpatialPieces(smoothValues, smoothValues.chunkSize, stored ? &weights : nullptr);
    }
    if (ascending && stored && !smoothValues.orderCut) OrderWeights(weights, smoothValues);
    if (chunked && smoothValues.wholePasses && !smoothValues.bySlot) {
        // Relax: the set-up, the passes and the finish in one hand-over
        // (a short list's many light passes weigh no more than its
        // hand-overs; smooth's steps by slot measured slower this way, and
        // keep their hand-overs): the workers wait for one another between
        // them on shared counts. This thread takes its share of the set-up
        // (one record a worker: a record left over would double it), then
        // does the bookkeeping while the others begin the passes, whose
        // small chunks they share out among themselves, and joins them.
        const int workers = std::min(ranges, KParallelProcessorCount());
        // The workers wait for the bookkeeping's end before they finish a
        // record: should anything below throw (the undo record cannot
        // grow), the end is given on the way out and the workers, which
        // claim and finish every record themselves, are waited for, so that
        // none is left running on this step's values.
        struct RunEnd {
            KStrokeThreadData::SmoothValues& values;
            decltype(threads) group;
            bool given = false;
            ~RunEnd()
            {
                if (given) return;
                EndSmoothStepBookkeeping(values);
                group->WaitAll(-1);
            }
        } runEnd{smoothValues, threads};
        {
            DORVANTA_STEP_PHASE(kSmoothSetUp);
            LinkSmoothChunks(smoothValues, passes);
            BeginSmoothStepRun(smoothValues);
            smoothValues.chunkWorkers = workers;
            // (Every record is claimed by whichever thread comes first: a
            // worker that cannot be handed the run leaves its share to the
            // others.)
            for (int k = 0; k + 1 < workers; ++k) threads->Run(k, SmoothStepRun, &threadData[size_t(k)]);
            SmoothStepSetUp(&threadData[size_t(workers - 1)]);
        }
        DORVANTA_STEP_PHASE(kSmoothPasses);
        bookkeeping();
        EndSmoothStepBookkeeping(smoothValues);
        SmoothStepRun(&threadData[size_t(workers - 1)]);
        threads->WaitAll(-1);
        runEnd.given = true;
        smoothValues.current = passes % 2;
    } else {
        {
            DORVANTA_STEP_PHASE(kSmoothSetUp);
            RunStrokePass(SmoothStepStart);
            RunStrokePass(SmoothStepPrepare);
        }
        DORVANTA_STEP_PHASE(kSmoothPasses);
        if (chunked) {
            LinkSmoothChunks(smoothValues, passes);
            // Any worker takes any chunk: as many take part as there are
            // processors the step may use now (a process pinned to fewer
            // than it started with would otherwise run more spinning
            // workers than processors).
            const int workers = std::min(ranges, KParallelProcessorCount());
            smoothValues.chunkWorkers = workers;
            for (int k = 0; k + 1 < workers; ++k)
                if (!threads->Run(k, SmoothStepChunkPasses, &threadData[size_t(k)]))
                    SmoothStepChunkPasses(&threadData[size_t(k)]);
            bookkeeping();
            SmoothStepChunkPasses(&threadData[size_t(workers - 1)]);
            threads->WaitAll(-1);
            smoothValues.current = passes % 2;
            // (The finish also keeps the result by slot.)
            RunStrokePass(SmoothStepFinish);
        } else {
            for (int pass = 0; pass + 1 < passes; ++pass) {
                RunStrokePass(SmoothStepPass);
                smoothValues.current = 1 - smoothValues.current;
            }
            RunStrokePass(SmoothStepLastPass);
            smoothValues.current = 1 - smoothValues.current;
            if (smoothValues.bySlot) RunStrokePass(SmoothStepKeepResult);
        }
    }
    bookkeeping();
    // The finishing pass moved the delta positions in place (as the apply
    // entry does).
    if (s.affectGeometry) morphDelta->SetDirty(true);
    KeepSmoothTerms(smoothValues, threadData);
    smoothValues.chunkCount = 0;
    for (KStrokeThreadData& d : threadData) {
        d.vertList = nullptr;
        d.storedWeights = nullptr;
        d.smoothValues = nullptr;
        d.smoothTermsKind = 0;
        d.smoothTermsList = nullptr;
        d.smoothTermBase = nullptr;
        d.flatVertFaces = nullptr;
    }
    return s.affectGeometry;
}

// ------------------------------------------------------------------ clone

void KNode::SetUpClone(const KStrokeSettings& s)
{
    if (s.affectTexture && mtlSet) {
        // The action is chosen once, from the anchor flags as they stand now.
        const bool pickSource = anchorRequested && !firstAnchorSet;
        const bool pickDestination = !anchorRequested && firstAnchorSet;
        bool anyPoint = false;
        ForEveryTexture(mtlSet, [&](KTexture* t) {
            t->ResetStroke();
            KPoint2 uv;
            if (!TextureStartUV(t, uv)) return;
            anyPoint = true;
            if (pickSource) {
                t->SetStrokeUV(0, uv);
            } else if (pickDestination) {
                t->SetStrokeUV(1, uv);
                t->SetCloneOffset();
            }
        });
        // A press that found no texture point leaves the anchor as it was.
        if (anyPoint && pickSource) {
            anchorRequested = false;
            firstAnchorSet = true;
            // Picking the source is not a stroke the host should wait for.
            strokeActive = false;
        } else if (anyPoint && pickDestination) {
            firstAnchorSet = false;
            secondAnchorSet = true;
        }
    }
    ReleaseStrokeScratch();
}

bool KNode::StepClone()
{
    if (!octTree || !secondAnchorSet || !mtlSet) return false;
    KStrokeSettings s;
    ReadStrokeSettings(s);
    if (!s.affectTexture) return false;
    const KUVSubdivChannel* patternChannel = StepPatternChannel(s);
    return StepTexturePass(18, s, patternChannel, 0.0f, 0.0f);
}

// ---------------------------------------------------------------- restore

bool KNode::StepRestore()
{
    if (!octTree) return false;
    KStrokeSettings s;
    ReadStrokeSettings(s);
    if (!s.affectGeometry) return false;
    const KUVSubdivChannel* patternChannel = StepPatternChannel(s);
    const Segment g = StepSegment(*this);
    const float R = g.radius;
    KMeshExtents pieces;
    pieces.Measure(*octTree, GetCompMesh());
    const std::vector<float> depths =
        PieceDepths(pieces, [&](float extent) { return std::min(extent * 0.05f, R * 0.2f) * s.paintPressMult; });
    const KMeshExtents& sizes = StrokePieces();
    const std::vector<float> snaps = sizes.PerPiece([&](int k) { return kRestoreSnap * sizes.Scale(k) * sizes.Scale(k); });
    KFalloffCache* curve = s.useFalloff2 ? falloff2 : nullptr;

    std::vector<KMeshFace*>& faces = StepList(stepFaces);
    std::vector<int>& verts = StepList(stepVerts);
    std::vector<float>& weights = StepList(stepWeights);
    const bool stored = GatherUnderStroke(*this, s, g, R, !firstStep, curve, faces, verts, weights);
    if (verts.empty()) return false;
    RecordGatheredUndo(verts, s);
    MarkGathered(faces, verts, true, MarksProjection());

    PrepareThreadData();
    const bool selectionOnly = useSelection && meshObject->HasSelection();
    for (KStrokeThreadData& d : threadData) {
        FillVertexRecord(d, this, s, 19, patternChannel, selectionOnly, &verts, &faces, stored, &weights);
        d.mirroredStrokePoint = g.p2;
        SetPieceValues(d, pieces, depths, &snaps);
    }
    SplitVerts(static_cast<uint32_t>(verts.size()));
    SplitFaces(static_cast<uint32_t>(faces.size()));
    PrepareMirrors(s, &g.p2, 1);
    CaptureMask(*this, s, verts, false);
    RunVertexRangesOnPool(RestoreRange, static_cast<uint32_t>(verts.size()));
    morphDelta->SetDirty(true);
    for (KStrokeThreadData& d : threadData) {
        d.vertList = nullptr;
        d.faceList = nullptr;
        d.storedWeights = nullptr;
        d.pieces = nullptr;
        d.pieceStrength = nullptr;
        d.pieceSnap = nullptr;
    }
    return true;
}

}  // namespace DorvantaSDK
