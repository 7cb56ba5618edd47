// The gathering brushes that change the gathered vertices in the step
// itself: attract and repel, sharpen, erase, drag and flatten. They touch
// only what the octree gathered under the brush. When only positions
// change, sharpen, drag and flatten move the vertices on the workers of the
// pool; the rest runs on the main thread (and the texture form of drag
// hands its texels to the stroke workers).

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/engine/KBrushVolume.h"
#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "display/core/KStepPhases.h"
#include "core/engine/KStrokeSettings.h"
#include "core/foundation/KColorSmoother.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KFirstPlaces.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KMeshSmoother.h"
#include "core/foundation/KOctTree.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KScalarSmoother.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/foundation/KSubdivMeshI.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "display/core/KDisplayCache.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/KPatternCollection.h"
#include "maps/core/KTexture.h"

namespace DorvantaSDK {

namespace {

// Below this distance from the point it is drawn to or pushed from, a vertex
// has no direction to move in (on a mesh of the reference size, that of
// KMeshExtents::Scale: the distance follows the mesh's size).
const float kMinDirection = 0.00001f;

// Squared distance from the pose skin below which erase leaves a vertex (on a
// mesh of the reference size: it follows the square of the mesh's size).
const float kAtPoseSkin = 1e-7f;

// The UV of a hit on face `face` of a UV set at barycentric b; false when
// the face or one of its UVs is not in the set.
bool HitUV(const KUVSubdivChannel* channel, int face, const KPoint3& b, KPoint2& uv)
{
    if (!channel || face < 0 || static_cast<unsigned>(face) >= channel->GetFaceCount()) return false;
    const int32_t* t = channel->GetFaceUVIndices(face);
    if (!t) return false;
    const int n = static_cast<int>(channel->GetUVCount());
    for (int k = 0; k < 3; ++k)
        if (t[k] < 0 || t[k] >= n) return false;
    uv = channel->GetUV(t[0]) * b.x + channel->GetUV(t[1]) * b.y + channel->GetUV(t[2]) * b.z;
    return true;
}

// True when p lies strictly between the planes through a and b normal to
// the line a-b.
inline bool BetweenEnds(const KPoint3& p, const KPoint3& a, const KPoint3& b)
{
    return (p - a).Dot(b - a) > 0.0f && (p - b).Dot(a - b) > 0.0f;
}

// True when every vertex of verts is in [0, limit) and listed once. marks
// holds one bit per vertex, all clear before; they are clear again after,
// unless keep is set and the answer is true: then the listed vertices' bits
// stay set for the caller, who clears them.
bool ListedOnce(const std::vector<int>& verts, int limit, std::vector<uint64_t>& marks, bool keep)
{
    const size_t words = (size_t(std::max(limit, 0)) + 63) / 64;
    if (marks.size() < words) marks.resize(words, 0);
    // A long list is checked on the workers (KMarkKeysShared), marked only
    // when the marks are kept.
    const int* list = verts.data();
    auto keyAt = [list, limit](size_t k) { return list[k] >= 0 && list[k] < limit ? list[k] : -1; };
    KSharedMarks met;
    uint64_t* bits = keep ? marks.data() : nullptr;
    if (KMarkKeysShared(verts.size(), keyAt, bits, nullptr, met)) {
        const bool once = !met.repeats && !met.skips;
        if (once && keep) return true;
        if (bits && !met.repeats) KClearMarksShared(verts.size(), keyAt, bits);
        return once;
    }
    size_t set = 0;
    bool once = true;
    for (; set < verts.size(); ++set) {
        const int v = verts[set];
        if (v < 0 || v >= limit) {
            once = false;
            break;
        }
        uint64_t& word = marks[size_t(v) >> 6];
        const uint64_t bit = uint64_t(1) << (v & 63);
        if (word & bit) {
            once = false;
            break;
        }
        word |= bit;
    }
    if (once && keep) return true;
    for (size_t i = 0; i < set; ++i) marks[size_t(verts[i]) >> 6] = 0;
    return once;
}

inline bool BitSet(const std::vector<uint64_t>& marks, int v) { return (marks[size_t(v) >> 6] >> (v & 63)) & 1; }

}  // namespace

// What one step of an in-step brush reads once and gathers: the settings,
// the stroke segment, the vertex filters, and the gathered lists.
struct KNode::InStepFrame {
    KNode& node;
    KStrokeSettings s;
    // The mesh the delta is measured against (the composite of a multi-mesh
    // sculpt, whose vertex numbers the octree and the delta share).
    KSubdivMeshI* base = nullptr;
    KSubdivMeshI* delta = nullptr;
    // Vertices below this index exist in the base mesh and in the delta.
    int vertLimit = 0;
    // The current level's vertices of both, read without a call through
    // the level interface per vertex where they are in arrays.
    KSubdivMesh::LevelVerts baseVerts, deltaVerts;
    float R = 0.0f;
    KPoint3 P1, P2, P3;
    KPoint3 segment, dir;
    float segmentLength = 0.0f;
    bool symmetric = false;
    bool hasPattern = false;
    bool selectionOnly = false;
    bool projective = false;
    bool useUV = false;
    bool stencilAttenuation = false;
    // The vertex colour and stencil channels (both need the colour delta).
    bool colours = false;
    bool stencils = false;
    std::vector<KMeshFace*> faces;
    std::vector<int> verts;
    std::vector<float> weights;
    bool weighted = false;  // weights holds the segment gathering's weights
    // verts is one gather's list, begun empty, of the octree's mesh, whose
    // vertices all lie below vertLimit: the octree lists each vertex once.
    bool listedOnce = false;
    // The same, of a gather of faces with their vertices: every corner of a
    // gathered face is listed.
    bool cornersListed = false;

    explicit InStepFrame(KNode& n) : node(n)
    {
        n.ReadStrokeSettings(s);
        base = n.meshObject->GetSubdivMeshI();
        delta = n.morphDelta->GetMesh();
        if (base && delta) vertLimit = std::min(base->GetVertCount(), delta->GetVertCount());
        baseVerts = KSubdivMesh::LevelVerts(base);
        deltaVerts = KSubdivMesh::LevelVerts(delta);
        R = n.brushRadius;
        P1 = n.strokePoints[1];
        P2 = n.strokePoints[2];
        P3 = n.strokePoints[3];
        segment = P2 - P1;
        segmentLength = segment.Length();
        dir = segment.Normalized();
        symmetric = s.Symmetric();
        hasPattern = s.pattern != nullptr;
        selectionOnly = n.useSelection && n.meshObject->HasSelection();
        projective = hasPattern && s.patternMode == ePatternProjected;
        // Without its per-vertex UV map (not allocated) a UV-set pattern
        // weighs as a stamped one.
        useUV = hasPattern && s.patternMode == ePatternUVSet && s.patternUVChannel && n.vertexUVMap &&
                n.vertexUVMapCount > 0;
        stencilAttenuation = s.useStencil && n.colorDelta && !n.colorDelta->IsStencilEmpty();
        colours = s.affectVertColor && n.colorDelta;
        stencils = s.affectStencil && n.colorDelta;
    }

    // The pattern mode the step works in: a UV-set pattern without its
    // channel or map is stamped.
    int PatternMode() const { return s.patternMode == ePatternUVSet && !useUV ? ePatternStamped : s.patternMode; }

    bool Has(int v) const { return v >= 0 && v < vertLimit; }
    KPoint3 Current(int v) const { return baseVerts[v] + deltaVerts[v]; }
    // The delta entry of vertex v, to add a move to in place.
    KPoint3& DeltaVert(int v) const { return deltaVerts[v]; }
    bool Skipped(int v) const { return selectionOnly && !node.meshObject->IsVertSelected(v); }

    // The segment may be walked in sub-samples: it has a length and no
    // pattern is stamped along it.
    bool CanSubSample() const { return segmentLength > 0.0f && kStrokeSubSamples >= 2 && !hasPattern; }
    // How sharply the stroke goes on from its previous direction.
    float Turn() const
    {
        if (!(P1 != P2) || !(P1 != P3) || !(segmentLength > 0.0f)) return 0.0f;
        return (P1 - P3).Normalized().Dot(segment * (1.0f / segmentLength));
    }

    void GatherSphere(const KPoint3& centre, float radius)
    {
        DORVANTA_STEP_PHASE(kGather);
        const bool fresh = Fresh();
        node.GatherFacesAndVerts(centre, radius, faces, verts);
        NoteGather(fresh);
        cornersListed = listedOnce;
    }
    void GatherSegment()
    {
        DORVANTA_STEP_PHASE(kGather);
        const bool fresh = Fresh();
        node.GatherSegment((P1 + P2) * 0.5f, R + segmentLength * 0.5f, P1, P2, R, faces, verts);
        NoteGather(fresh);
        cornersListed = listedOnce;
    }
    void GatherSegmentWeighted(bool continuation)
    {
        DORVANTA_STEP_PHASE(kGather);
        const bool fresh = Fresh();
        node.GatherSegmentWeighted((P1 + P2) * 0.5f, R + segmentLength * 0.5f, P1, P2, R, P3, continuation,
                                   s.useFalloff2 ? node.falloff2 : nullptr, R, faces, verts, weights);
        weighted = weights.size() == verts.size();
        NoteGather(fresh);
    }
    bool Fresh() const { return faces.empty() && verts.empty() && weights.empty(); }
    // After a gather begun on empty lists (fresh): whether its list holds
    // every vertex once, below vertLimit, as the octree's gathers list them.
    void NoteGather(bool fresh)
    {
        const KMesh* mesh = node.octTree ? node.octTree->GetMesh() : nullptr;
        listedOnce = fresh && mesh && mesh->GetVertCount() <= vertLimit;
    }

    // The kernels' mirrored centre for c, snapped here on the main thread.
    void Centre(const KPoint3& c) { node.PrepareMirrors(s, &c, 1); }
    float GeomWeight(int v, const KPoint3& p, const KPoint3& c) const
    {
        return useUV ? node.GetGeomWeightUV(s, p, c, node.GetVertexUVMap(v)) : node.GetGeomWeight(s, v, p, c);
    }
    float ColorWeight(int v, const KPoint3& p, const KPoint3& c) const
    {
        return useUV ? node.GetColorWeightUV(s, p, c, node.GetVertexUVMap(v)) : node.GetColorWeight(s, p, c);
    }
    // The gathering's weight at list position i when it gave weights.
    float Gathered(size_t i) const { return i < weights.size() ? weights[i] : 0.0f; }
    // A positive weight times the active dynamic mask at the vertex.
    float Masked(int v, float w)
    {
        if (w > 0.0f && s.dynMaskActive) w *= node.ActiveDynMaskValue(Current(v));
        return w;
    }
    float Stenciled(int v, float w) const
    {
        return stencilAttenuation ? w * (1.0f - node.colorDelta->GetStencil(v)) : w;
    }

    void RecordUndo()
    {
        DORVANTA_STEP_PHASE(kUndo);
        if (s.affectGeometry) node.morphDelta->StoreUndoVertices(verts);
        if (colours || stencils) node.colorDelta->RecordUndoVertices(verts);
    }
    // The index of a gathered face in the octree's mesh (-1 when it is not
    // one of its faces), with the mesh's face array asked for once.
    struct FaceIndexer {
        const KMeshFace* faces = nullptr;
        int count = 0;
        int operator()(const KMeshFace* f) const
        {
            if (!faces) return -1;
            const std::ptrdiff_t i = f - faces;
            return i >= 0 && i < count ? static_cast<int>(i) : -1;
        }
    };
    FaceIndexer FaceIndices() const
    {
        const KMesh* mesh = node.octTree ? node.octTree->GetMesh() : nullptr;
        return mesh ? FaceIndexer{mesh->GetFaces(), mesh->GetFaceCount()} : FaceIndexer{};
    }
    void ReportFaces()
    {
        DORVANTA_STEP_PHASE(kMarks);
        if (!node.displayCache) return;
        const KMesh* mesh = node.octTree ? node.octTree->GetMesh() : nullptr;
        node.displayCache->FacesChanged(faces, mesh ? mesh->GetFaces() : nullptr, mesh ? mesh->GetFaceCount() : 0);
    }
    // A moved vertex is redrawn and re-projected into the stencil.
    void Moved(int v)
    {
        if (node.displayCache) node.displayCache->VertChanged(v);
        if (projective) node.MarkProjectedVertex(v);
    }
    // Positions alone, each vertex listed once, in a plain delta: every
    // vertex's move then depends only on itself and the workers can move
    // the vertices (MoveOnWorkers). With keepMarks, a true answer leaves
    // the listed vertices' bits set in node.smoothValues.marks.
    bool PositionsOnWorkers(bool keepMarks = false)
    {
        if (!s.affectGeometry || colours || stencils || s.dynMaskActive || node.morphDelta->GetMeshComp()) return false;
        // The octree's own list needs no check unless the marks are kept
        // (they are set by the check).
        if (listedOnce && !keepMarks) return true;
        DORVANTA_STEP_PHASE(kListedOnce);
        return ListedOnce(verts, vertLimit, node.smoothValues.marks, keepMarks);
    }
    // Runs move(i) for every list position i on the workers; move adds to
    // the vertex's delta entry in place and answers whether it moved the
    // vertex. The redraw marks follow in list order, as Moved would make
    // them one by one. True when a vertex moved.
    template <class Move>
    bool MoveOnWorkers(Move move)
    {
        // The moved vertices are listed by stretch on the workers.
        std::vector<int> list;
        {
            DORVANTA_STEP_PHASE(kModeLoop);
            KParallelList(
                static_cast<int>(verts.size()), int(std::min<long long>(4LL * GetStrokeRangeItems(), INT_MAX)),
                [&](int i, std::vector<int>& part) {
                    if (move(size_t(i))) part.push_back(verts[size_t(i)]);
                },
                list);
        }
        return ReportList(list);
    }
    // MoveOnWorkers at `points` points in turn, in one pass: move(i, k)
    // moves list position i for point k (each vertex's moves depending only
    // on itself and the points, a vertex takes every point before the next
    // vertex, with the values of the point before, as the passes one point
    // at a time give them). The redraw marks follow, a point's after
    // another's, each in list order.
    template <class Move>
    bool MoveOnWorkersAt(size_t points, Move move)
    {
        // The moved vertices of each point are listed by stretch.
        if (verts.empty() || points == 0) return false;
        std::vector<std::vector<int>> lists(points);
        {
            DORVANTA_STEP_PHASE(kModeLoop);
            KParallelLists(
                static_cast<int>(verts.size()), int(std::min<long long>(4LL * GetStrokeRangeItems(), INT_MAX)), points,
                [&](int i, std::vector<int>* part) {
                    for (size_t k = 0; k < points; ++k)
                        if (move(size_t(i), k)) part[k].push_back(verts[size_t(i)]);
                },
                lists.data());
        }
        bool changed = false;
        for (const std::vector<int>& list : lists) changed |= ReportList(list);
        return changed;
    }
    // The redraw marks of the moved vertices of list, in its order; true
    // when it holds one.
    bool ReportList(const std::vector<int>& list)
    {
        DORVANTA_STEP_PHASE(kMarks);
        if (list.empty()) return false;
        if (node.displayCache) node.displayCache->VertsChanged(list);
        if (projective)
            for (int v : list) node.MarkProjectedVertex(v);
        // The delta learns once that it changed, as adding to an entry
        // would tell it.
        node.morphDelta->SetDirty(true);
        return true;
    }
    void Recoloured(int v)
    {
        if (node.displayCache) node.displayCache->SetVertColor(v, node.colorDelta->GetBlendedColor(v));
    }
    void Restencilled(int v)
    {
        if (node.displayCache) node.displayCache->SetVertValue(v, node.colorDelta->GetStencil(v));
    }
};

// The sizes of the brushed meshes, measured at the stroke's first use, so
// that neither the stroke's own moves change them nor does every step walk
// the mesh. Attract's pull and sharpen's amount take their strength from a
// mesh's size against the reference size (KMeshExtents::Scale), so that a
// stroke moves the same share of a mesh modelled in any unit, and a mesh of
// that size moves as it always did.
const KMeshExtents& KNode::StrokePieces()
{
    if (!strokePiecesTaken && octTree) {
        strokePieces.Measure(*octTree, GetCompMesh());
        strokePiecesTaken = true;
    }
    return strokePieces;
}

// Attract (10) pulls the vertices under the stroke segment towards sample
// points along it, repel (11) pushes them away. A vertex moves only by the
// growth of its stroke weight, so a second pass over it in the same stroke
// does not move it again. Attract's pull towards a point and the mirrored
// repel's push are fixed lengths, taken on the reference size's scale.
bool KNode::StepAttractRepel(int mode)
{
    if (!octTree || !sculptCache) return false;
    InStepFrame f(*this);
    const KStrokeSettings& s = f.s;
    const float strength = mode == eSculptAttract ? s.paintPressMult * 10.0f : s.paintPressMult;
    const float big = f.R * strength * 3.0f;
    const KMeshExtents& sizes = StrokePieces();
    const std::vector<float> scaledOf = sizes.PerPiece([&](int k) { return strength * sizes.Scale(k); });
    const std::vector<float> minDirectionOf = sizes.PerPiece([&](int k) { return kMinDirection * sizes.Scale(k); });
    const float rSquared = stepRadiusSquared;

    float step;
    if (f.CanSubSample()) {
        step = f.R / kStrokeSubSamples * 0.5f;
        f.GatherSegment();
    } else {
        step = f.segmentLength;
        f.GatherSphere(f.P1, f.R);
    }
    f.RecordUndo();
    f.ReportFaces();
    f.faces.clear();
    // A zero radius gives no spacing to walk the segment with.
    if (!s.affectGeometry || !(step > 0.0f) || !std::isfinite(step)) return false;

    const int n = std::min({f.vertLimit, sculptCache->GetVertCount(), meshObject->GetWeightCount()});
    // Positions alone: at each sample point the workers move the vertices
    // (a vertex's weight and move depend only on itself and the point).
    const bool onWorkers = StepSharesWork() && f.PositionsOnWorkers();
    // The sample points and their mirrors.
    std::vector<KPoint3> points, mirrors;
    for (int k = 0;; ++k) {
        const float d = step * static_cast<float>(k);
        if (!(d < f.segmentLength)) break;
        points.push_back(f.P1 + f.dir * d);
        mirrors.push_back(MirrorPoint(s.symmetry, points.back()));
    }
    // Vertex v towards or away from c (mirror mc): records its weight, and
    // answers whether it is redrawn and (moves) whether it moves by `by`.
    auto move = [&](int v, const KPoint3& c, const KPoint3& mc, KPoint3& by, bool& moves) {
        moves = false;
        if (f.Skipped(v) || v < 0 || v >= n) return false;
        const KPoint3 sp = *sculptCache->GetVert(v);
        float w = f.GeomWeight(v, sp, c);
        w = f.Masked(v, f.Stenciled(v, w));
        if (!(w > 0.0f)) return false;
        w = std::min(w, 1.0f);
        const float stored = meshObject->GetWeight(v);
        const float inc = s.useFalloff2 ? w - stored : strength;
        if (!(inc > 0.0f)) return false;
        meshObject->SetWeight(v, w);
        // The first touch only records the weight.
        if (stored == 0.0f) return false;
        KPoint3 e;
        if (mode == eSculptAttract)
            e = f.symmetric && !((c - sp).LengthSquared() < rSquared) ? mc - sp : c - sp;
        else
            e = f.symmetric && !((sp - c).LengthSquared() < rSquared) ? sp - mc : sp - c;
        if (e.Length() < sizes.ValueOf(minDirectionOf, v)) return true;
        moves = true;
        const float scaled = sizes.ValueOf(scaledOf, v);
        if (mode == eSculptAttract)
            by = f.symmetric ? e * (inc * strength) : e.Normalized() * (inc * scaled);
        else
            by = e.Normalized() * (f.symmetric ? inc * scaled : big * inc);
        return true;
    };
    auto moveOnWorkers = [&](size_t i, size_t k) {
        const int v = f.verts[i];
        KPoint3 by;
        bool moves;
        if (!move(v, points[k], mirrors[k], by, moves)) return false;
        if (moves) f.DeltaVert(v) += by;
        return true;
    };
    // Without snapping the mirrored centres are the plain mirrors for every
    // point (nothing to prepare between points), and the workers take every
    // point in one pass.
    if (onWorkers && !(s.Symmetric() && s.doSymmetrySnapping) && points.size() > 1) {
        f.Centre(points[0]);
        return f.MoveOnWorkersAt(points.size(), moveOnWorkers);
    }
    bool changed = false;
    for (size_t k = 0; k < points.size(); ++k) {
        f.Centre(points[k]);
        if (onWorkers) {
            changed |= f.MoveOnWorkers([&](size_t i) { return moveOnWorkers(i, k); });
            continue;
        }
        for (int v : f.verts) {
            KPoint3 by;
            bool moves;
            if (!move(v, points[k], mirrors[k], by, moves)) continue;
            f.Moved(v);
            changed = true;
            if (moves) morphDelta->AddToVertex(v, by);
        }
    }
    return changed;
}

// The positions-only sharpen step on the workers, each vertex listed once
// (InStepFrame::PositionsOnWorkers, whose marks of the listed vertices it
// takes and clears when marked): the smoothing copy is loaded and the
// vertices are pushed away from it on the workers. The loaded values are
// those the step would load on the calling thread, so false (nothing moved)
// when a gathered face has a corner outside the list, whose value two
// workers could write at once; unmarked, the gather listed every corner.
// One iteration, the usual count, runs in three passes: loading the listed
// vertices beside checking the faces; the smoothed copy of every vertex;
// storing it beside moving the vertex. Other counts smooth the region in
// the smoother's own passes.
bool KNode::SharpenOnWorkers(InStepFrame& f, int iterations, const std::vector<float>& amounts, bool marked,
                             bool& changed)
{
    const int least = GetStrokeRangeItems();
    const KMeshExtents& sizes = strokePieces;
    const int vertCount = static_cast<int>(f.verts.size());
    const int faceCount = static_cast<int>(f.faces.size());
    const int* verts = f.verts.data();
    KMeshFace* const* faces = f.faces.data();
    std::vector<uint64_t>& marks = smoothValues.marks;
    KMeshSmoother* smoother = geometrySmoother;
    KPoint3* values = smoother->GetValues();
    std::vector<int> faceIndices(f.faces.size());
    const InStepFrame::FaceIndexer faceIndex = f.FaceIndices();
    const bool together = iterations == 1;
    // On the workers one iteration's region faces are marked in the same
    // pass (by locked adds) and unmarked in the last one, two hand-overs
    // fewer; one thread marks them in loops of their own, which run faster
    // there.
    const bool fused = together && StepSharesWork();
    std::atomic<bool> outside{false};
    KParallelFor(vertCount + faceCount, least, [&](int begin, int end) {
        bool out = false;
        for (int i = begin; i < end; ++i) {
            if (i < vertCount) {
                values[verts[i]] = f.Current(verts[i]);
                continue;
            }
            const KMeshFace* face = faces[i - vertCount];
            const int index = faceIndex(face);
            faceIndices[size_t(i - vertCount)] = index;
            if (index < 0) continue;
            if (marked)
                for (int k = 0; k < 3; ++k) out |= f.Has(face->v[k]) && !BitSet(marks, face->v[k]);
            if (fused) smoother->MarkRegionFaceShared(index, 1);
        }
        if (out) outside.store(true, std::memory_order_relaxed);
    });
    auto clearMarks = [&](int begin, int end) {
        if (!marked) return;
        for (int i = begin; i < end; ++i) __atomic_store_n(&marks[size_t(verts[i]) >> 6], 0, __ATOMIC_RELAXED);
    };
    if (outside.load() || !together) {
        clearMarks(0, vertCount);
        if (outside.load()) {
            if (fused) smoother->MarkRegionFaces(faceIndices, -1, least);
            return false;
        }
    }
    f.ReportFaces();

    auto push = [&](int i, const KPoint3& smoothed) {
        const int v = verts[i];
        if (f.Skipped(v)) return false;
        const KPoint3 p = f.Current(v);
        float w = f.GeomWeight(v, p, f.P1);
        if (!(w > 0.0f)) return false;
        w = f.Stenciled(v, std::min(w, 1.0f));
        f.DeltaVert(v) += (p - smoothed) * (w * sizes.ValueOf(amounts, v) * 0.4f);
        return true;
    };
    if (!together) {
        faceIndices.erase(std::remove(faceIndices.begin(), faceIndices.end(), -1), faceIndices.end());
        smoother->SmoothRegion(iterations, faceIndices, f.verts, true);
        f.Centre(f.P1);
        changed = f.MoveOnWorkers([&](size_t i) { return push(int(i), values[verts[i]]); });
        return true;
    }
    if (!fused) smoother->MarkRegionFaces(faceIndices, 1, least);
    std::vector<KPoint3> smoothed(f.verts.size());
    KParallelFor(vertCount, least, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) smoothed[size_t(i)] = smoother->RegionMean(verts[i], true);
    });
    if (!fused) smoother->MarkRegionFaces(faceIndices, -1, least);
    f.Centre(f.P1);
    // The moved vertices are listed by stretch in the same pass, joined in
    // list order; fused, the region faces are unmarked after the vertices.
    std::vector<int> moved;
    const int* indices = faceIndices.data();
    KParallelList(
        fused ? vertCount + faceCount : vertCount, int(std::min<long long>(4LL * least, INT_MAX)),
        [&](int i, std::vector<int>& part) {
            if (i >= vertCount) {
                smoother->MarkRegionFaceShared(indices[i - vertCount], -1);
                return;
            }
            values[verts[i]] = smoothed[size_t(i)];
            if (push(i, smoothed[size_t(i)])) part.push_back(verts[i]);
            clearMarks(i, i + 1);
        },
        moved);
    changed = f.ReportList(moved);
    return true;
}

// Sharpen pushes the gathered vertices (colours, stencil values) away from a
// copy of their region smoothed in this step.
bool KNode::StepSharpen()
{
    if (!octTree) return false;
    InStepFrame f(*this);
    const KStrokeSettings& s = f.s;
    const bool geometry = s.affectGeometry;
    // The smoothing objects come from the sharpening set-up. A stroke
    // switched to sharpen on the way may find none, or ones made for
    // another level: then it changes nothing rather than read past them.
    const int faceCount = octTree->GetMesh() ? octTree->GetMesh()->GetFaceCount() : 0;
    auto fits = [&](const auto* smoother) {
        return smoother && smoother->GetValues() && smoother->GetVertCount() >= f.vertLimit &&
               smoother->GetFaceCount() == faceCount;
    };
    if ((geometry && !fits(geometrySmoother)) || (s.affectVertColor && !fits(colorSharpener)) ||
        (s.affectStencil && !fits(stencilSmoother)))
        return false;

    const float strength = s.paintPressMult;
    const float colorStrength = std::min(s.vertColorStrength * 1.0f, 1.0f);
    const int iterations = std::max(getNumSharpenIterations(), 0);
    // The push is the distance from the smoothed copy times the radius: the
    // radius is measured on the reference size's scale, or a mesh modelled in
    // larger units would be torn apart.
    // Each mesh of a multi-mesh sculpt on its own scale; a mesh with no
    // extent is not moved.
    const KMeshExtents& sizes = StrokePieces();
    bool extended = false;
    const std::vector<float> amounts = sizes.PerPiece([&](int k) {
        const float scale = sizes.Scale(k);
        extended |= scale > 0.0f;
        return scale > 0.0f ? f.R / scale * strength : 0.0f;
    });
    if (!extended) return false;

    f.GatherSphere(f.P1, 1.1f * f.R);
    f.RecordUndo();

    // Positions alone: the smoothing is loaded and applied on the workers
    // (every vertex's move depends only on itself and the smoothed copy).
    bool changed = false;
    // The faces' corners are checked against the list by its marks, unless
    // the gather listed every corner.
    const bool marked = !f.cornersListed;
    if (geometry && f.PositionsOnWorkers(marked) && SharpenOnWorkers(f, iterations, amounts, marked, changed))
        return changed;

    // Only the gathered faces are smoothed, so only their corners are read:
    // they are loaded with the current values, the rest of the mesh is not
    // visited.
    std::vector<int> faceIndices, corners;
    faceIndices.reserve(f.faces.size());
    corners.reserve(f.verts.size() + 3 * f.faces.size());
    const InStepFrame::FaceIndexer faceIndex = f.FaceIndices();
    for (const KMeshFace* face : f.faces) {
        const int i = faceIndex(face);
        if (i < 0) continue;
        faceIndices.push_back(i);
        for (int k = 0; k < 3; ++k)
            if (f.Has(face->v[k])) corners.push_back(face->v[k]);
    }
    for (int v : f.verts)
        if (f.Has(v)) corners.push_back(v);
    if (geometry) {
        f.ReportFaces();
        KPoint3* values = geometrySmoother->GetValues();
        for (int v : corners) values[v] = f.Current(v);
        geometrySmoother->SmoothRegion(iterations, faceIndices, f.verts, true);
    }
    if (f.colours) {
        KPoint3* values = colorSharpener->GetValues();
        for (int v : corners) values[v] = colorDelta->GetColor(v);
        colorSharpener->SmoothRegion(iterations, faceIndices, f.verts, true);
    }
    if (f.stencils) {
        float* values = stencilSmoother->GetValues();
        for (int v : corners) values[v] = colorDelta->GetStencil(v);
        stencilSmoother->SmoothRegion(iterations, faceIndices, f.verts, true);
    }

    f.Centre(f.P1);
    for (int v : f.verts) {
        if (f.Skipped(v) || !f.Has(v)) continue;
        const KPoint3 p = f.Current(v);
        if (f.colours) {
            float w = std::min(f.ColorWeight(v, p, f.P1), 1.0f);
            if (w > 0.0f) {
                w = f.Masked(v, w);
                const KPoint3 smoothed = colorSharpener->GetValues()[v];
                colorDelta->AddColor(v, (colorDelta->GetColor(v) - smoothed) * (colorStrength * w));
                colorDelta->ClampColor(v);
                f.Recoloured(v);
            }
        }
        if (f.stencils) {
            float w = std::min(f.GeomWeight(v, p, f.P1), 1.0f);
            if (w > 0.0f) {
                w = f.Masked(v, w);
                const float value = colorDelta->GetStencil(v);
                if (value > 0.0f) {
                    colorDelta->AddStencil(v, colorStrength * w * (value - stencilSmoother->GetValues()[v]));
                    f.Restencilled(v);
                }
            }
        }
        if (geometry) {
            float w = f.GeomWeight(v, p, f.P1);
            if (!(w > 0.0f)) continue;
            w = f.Stenciled(v, std::min(f.Masked(v, w), 1.0f));
            morphDelta->AddToVertex(v, (p - geometrySmoother->GetValues()[v]) * (w * sizes.ValueOf(amounts, v) * 0.4f));
            f.Moved(v);
            changed = true;
        }
    }
    return changed;
}

// Erase draws the gathered vertices back to the pose skin, their colours to
// target 0's colours (or the base colour) and paints their stencil.
bool KNode::StepErase()
{
    if (!octTree) return false;
    InStepFrame f(*this);
    const KStrokeSettings& s = f.s;
    if (s.affectGeometry && !poseSkin) return false;
    const float colorStrength = s.vertColorStrength;
    const float strength = s.paintPressMult;
    const KMeshExtents& sizes = StrokePieces();
    const std::vector<float> atPoseSkinOf =
        sizes.PerPiece([&](int k) { return kAtPoseSkin * sizes.Scale(k) * sizes.Scale(k); });

    f.GatherSphere(f.P1, f.R);
    f.RecordUndo();
    if (s.affectGeometry) f.ReportFaces();

    const int skinCount = poseSkin ? poseSkin->GetVertCount() : 0;
    f.Centre(f.P1);
    // The move of the vertex v at p towards the pose skin; false when it
    // stays.
    auto erase = [&](int v, const KPoint3& p, KPoint3& by) {
        float w = f.GeomWeight(v, p, f.P1);
        if (!(w > 0.0f)) return false;
        w = f.Stenciled(v, f.Masked(v, std::min(w, 1.0f)));
        const KPoint3 e = *poseSkin->GetVert(v) - p;
        if (e.LengthSquared() < sizes.ValueOf(atPoseSkinOf, v)) return false;
        by = e * (strength * w);
        return true;
    };
    // Positions alone: the workers move the vertices.
    if (s.affectGeometry && StepSharesWork() && f.PositionsOnWorkers()) {
        return f.MoveOnWorkers([&](size_t i) {
            const int v = f.verts[i];
            if (f.Skipped(v) || !f.Has(v) || v >= skinCount) return false;
            KPoint3 by;
            if (!erase(v, f.Current(v), by)) return false;
            f.DeltaVert(v) += by;
            return true;
        });
    }
    bool changed = false;
    for (int v : f.verts) {
        if (f.Skipped(v) || !f.Has(v)) continue;
        const KPoint3 p = f.Current(v);
        if (f.colours) {
            float w = std::min(f.ColorWeight(v, p, f.P1), 1.0f);
            if (w > 0.0f) {
                w = f.Masked(v, w);
                bool blended = false;
                if (targetColors) {
                    const float a = targetColors->GetAlpha(v) * 0.1f;
                    if (a > 0.001f) {
                        const KPoint3 c = targetColors->GetColor(v);
                        colorDelta->PaintColor(v, (c.x + c.y + c.z) * 0.3333333f * a * colorStrength * w, c);
                        blended = true;
                    }
                } else {
                    const KPoint3 c = colorDelta->GetBaseColor(v);
                    colorDelta->PaintColor(v, colorStrength * w * 0.4f, c);
                    blended = true;
                }
                if (blended) f.Recoloured(v);
            }
        }
        if (f.stencils) {
            float w = std::min(f.GeomWeight(v, p, f.P1), 1.0f);
            if (w > 0.0f) {
                colorDelta->PaintStencil(v, colorStrength * f.Masked(v, w));
                f.Restencilled(v);
            }
        }
        KPoint3 by;
        if (s.affectGeometry && v < skinCount && erase(v, p, by)) {
            morphDelta->AddToVertex(v, by);
            f.Moved(v);
            changed = true;
        }
    }
    return changed;
}

// Drag carries the gathered vertices along the stroke direction by the
// growth of their stroke weight; its texture form smudges the paint textures
// from the previous to the current hit.
bool KNode::StepDrag()
{
    if (!octTree) return false;
    InStepFrame f(*this);
    const KStrokeSettings& s = f.s;
    if (s.affectTexture || getAffectTexStencil(true)) return StepDragTexture(f);
    if (!sculptCache) return false;
    const float strength = s.paintPressMult * 3.0f;
    const float big = f.R * strength * 4.0f;

    if (f.CanSubSample())
        f.GatherSegmentWeighted(false);
    else
        f.GatherSphere(f.P1, f.R);
    if (f.verts.empty()) return false;
    f.RecordUndo();
    f.ReportFaces();
    if (!s.affectGeometry) return false;

    // The drag line runs a radius beyond both ends of the segment; its
    // mirror image carries the mirrored direction.
    const KPoint3 A = f.P1 - f.dir * f.R, B = f.P2 + f.dir * f.R;
    const float lineLength = 2.0f * f.R + f.segmentLength;
    const KPoint3 mA = MirrorPoint(s.symmetry, A), mB = MirrorPoint(s.symmetry, B);
    const KPoint3 mdir = f.segmentLength > 0.0f
                             ? (MirrorPoint(s.symmetry, f.P2) - MirrorPoint(s.symmetry, f.P1)) * (1.0f / f.segmentLength)
                             : KPoint3();

    const int n = std::min({f.vertLimit, sculptCache->GetVertCount(), meshObject->GetWeightCount()});
    if (!f.weighted) f.Centre(f.P2);
    // The move of the vertex at list position i by the growth of its stroke
    // weight, which it records; false when the weight does not grow.
    auto drag = [&](size_t i, KPoint3& move) {
        const int v = f.verts[i];
        if (f.Skipped(v) || v < 0 || v >= n) return false;
        const KPoint3 sp = *sculptCache->GetVert(v);
        float w = f.weighted ? f.Gathered(i) : f.GeomWeight(v, sp, f.P2);
        w = f.Stenciled(v, w);
        if (!(w > 0.0f)) return false;
        w = std::min(f.Masked(v, w), 1.0f);
        const float inc = w - meshObject->GetWeight(v);
        if (!(inc > 0.0f)) return false;
        meshObject->SetWeight(v, w);
        if (!f.symmetric) {
            move = f.dir * (big * inc);
        } else if (lineLength > 0.0f) {
            const float h = (B - A).Cross(A - sp).Length() / lineLength;
            if (h < f.R) {
                if (BetweenEnds(sp, A, B)) move = f.dir * (big * inc);
            } else {
                const float mh = (mB - mA).Cross(mA - sp).Length() / lineLength;
                if (mh < f.R && BetweenEnds(sp, mA, mB)) move = mdir * (big * inc);
            }
        }
        return true;
    };
    // Positions alone: the workers move the vertices (each vertex's weight
    // and move depend only on itself).
    if (f.PositionsOnWorkers()) {
        return f.MoveOnWorkers([&](size_t i) {
            KPoint3 move;
            if (!drag(i, move)) return false;
            f.DeltaVert(f.verts[i]) += move;
            return true;
        });
    }
    bool changed = false;
    for (size_t i = 0; i < f.verts.size(); ++i) {
        KPoint3 move;
        if (!drag(i, move)) continue;
        const int v = f.verts[i];
        f.Moved(v);
        changed = true;
        morphDelta->AddToVertex(v, move);
    }
    return changed;
}

bool KNode::StepDragTexture(InStepFrame& f)
{
    if (!mtlSet) return false;
    KStrokeSettings& s = f.s;
    const float strength = s.paintPressMult * 3.0f;
    const float big = f.R * strength * 4.0f;
    KFalloffCache* curve = s.useFalloff2 ? falloff2 : nullptr;
    std::unique_ptr<KBrushVolume> volume;
    if (0.2f * f.R < f.segmentLength && kStrokeSubSamples >= 2 && !getUseChainPatterns())
        volume.reset(new KBrushVolume(this, f.P1, f.P2, f.R, firstStep, s.textureStrength, curve));
    else
        volume.reset(new KBrushVolume(this, f.P2, f.R, firstStep, s.textureStrength, curve));
    if (!GatherFacesInVolume(*volume, f.faces) || f.faces.empty()) return false;
    if (f.hasPattern && f.PatternMode() == ePatternStamped && patterns)
        volume->SetPattern(patterns->GetSelected(), averagedNormal, brushAxisU, brushAxisV);

    // The workers read the dynamic mask from the record: take it for the
    // corners of the gathered faces here, on the main thread.
    if (s.dynMaskActive) {
        std::vector<int> corners;
        corners.reserve(3 * f.faces.size());
        for (const KMeshFace* face : f.faces)
            for (int k = 0; k < 3; ++k)
                if (f.Has(face->v[k])) corners.push_back(face->v[k]);
        CaptureStrokeDynMask(s, corners);
    }

    PrepareThreadData();
    for (KStrokeThreadData& d : threadData) {
        d.mode = eSculptDrag;
        d.node = this;
        d.symmetric = 0;
        d.pushDirection = cursorNormal;
        d.patternUVChannel = f.useUV ? s.patternUVChannel : nullptr;
        d.strength = big;
        d.useStencil = s.useStencil;
        d.selectionOnly = f.selectionOnly;
        d.projectedPattern = f.projective;
        d.hasPattern = f.hasPattern;
        d.smoothSource = geometrySmoother;
        d.vertFaces = displayCache ? displayCache->GetAdjacency() : nullptr;
        d.faceList = &f.faces;
        d.brushVolume = volume.get();
        d.settings = &s;
    }
    SplitFaces(static_cast<uint32_t>(f.faces.size()));
    RunStrokePass(PaintTextureStepWorker);
    MergeTextureRects(threadData);
    // The records keep nothing of this step.
    for (KStrokeThreadData& d : threadData) {
        d.faceList = nullptr;
        d.brushVolume = nullptr;
        d.settings = nullptr;
    }

    if (hitFace[0] == -1 || hitFace[1] == -1) return false;
    for (int m = 0; m < mtlSet->GetMaterialCount(); ++m) {
        KMaterial* material = mtlSet->GetMaterial(m);
        if (!material) continue;
        for (int t = 0; t < material->GetTextureCount(); ++t) {
            KTexture* texture = material->GetTexture(t);
            if (!texture) continue;
            const int c = texture->GetUVChannel();
            if (c < 0 || c >= meshObject->UVChannelCount()) continue;
            KPoint2 uv;
            if (!HitUV(meshObject->GetUVChannel(c), hitFace[1], hitBary[1], uv)) continue;
            texture->SetStrokeUV(0, texture->GetStrokeUV(1));
            texture->SetStrokeUV(1, uv);
            texture->ClearVectors();
            texture->Smudge(this);
        }
    }
    return false;
}

// Flatten presses the gathered vertices onto the brush plane (and its
// mirror), and evens out their colours and stencil values.
bool KNode::StepFlatten()
{
    if (!octTree) return false;
    // The set-up lays the planes through the stroke start. A stroke switched
    // to flatten on the way (Shift released) still holds the planes of an
    // earlier stroke: they are laid now as the set-up would, with the step's
    // averaged normal for the surface normal at the press.
    if (brushCentres[0] != strokePoints[0]) SetUpFlatten(averagedNormal);
    InStepFrame f(*this);
    const KStrokeSettings& s = f.s;
    const float strength = s.paintPressMult;
    const float colorStrength = std::min(s.vertColorStrength * 10.0f, 1.0f);
    KPoint3 P = brushCentres[0], mP = brushCentres[1];
    KPoint3 n = pushDirections[0], mn = pushDirections[1];

    if (f.CanSubSample() && f.Turn() > 0.1f)
        f.GatherSegmentWeighted(!firstStep);
    else
        f.GatherSphere(f.P1, f.R);
    f.RecordUndo();

    // Accumulating, the plane follows the stroke.
    if (s.accumulate) {
        P = f.P1;
        mP = MirrorPoint(s.symmetry, f.P1);
        if (s.pushPullMode == ePushPullVertexNormal) {
            n = averagedNormal;
            mn = MirrorPoint(s.symmetry, averagedNormal);
        } else if (s.pushPullMode == ePushPullAverageNormal) {
            KPoint3 sum, mirroredSum;
            for (int v : f.verts) {
                const KPoint3* normal = f.Has(v) && displayCache ? displayCache->GetVertNormal(v) : nullptr;
                if (!normal) continue;
                if (s.symmetry >= eSymmetryX && s.symmetry <= eSymmetryZ) {
                    const KPoint3 p = f.Current(v);
                    if ((p - P).LengthSquared() < (p - mP).LengthSquared())
                        sum += *normal;
                    else
                        mirroredSum += *normal;
                } else if (s.symmetry == 4) {
                    sum += *normal;
                }
            }
            n = sum.Normalized();
            mn = mirroredSum.Normalized();
        }
    }

    KPoint3 avgColor;
    float avgStencil = 0.0f;
    if (f.colours || f.stencils) {
        int count = 0;
        for (int v : f.verts) {
            if (!f.Has(v)) continue;
            avgColor += colorDelta->GetColor(v);
            avgStencil += colorDelta->GetStencil(v);
            ++count;
        }
        if (count > 0) {
            avgColor = avgColor * (1.0f / count);
            avgStencil /= count;
        }
        avgColor.Clamp01();
    }

    f.ReportFaces();
    if (!f.weighted) f.Centre(f.P1);
    // The move of one vertex onto the plane, by its weight w (> 0) and
    // current position p.
    auto press = [&](int v, const KPoint3& p, float w) {
        const float t = std::min(strength * w, 1.0f);
        if (s.symmetry >= eSymmetryX && s.symmetry <= eSymmetryZ) {
            if ((p - P).LengthSquared() < (p - mP).LengthSquared()) return n * (t * -(p - P).Dot(n));
            return mn * (t * -(p - mP).Dot(mn));
        }
        return s.symmetry == 4 ? n * (t * -(p - P).Dot(n)) : KPoint3();
    };
    // Positions alone: the workers press the vertices.
    if ((s.symmetry == 4 || (s.symmetry >= eSymmetryX && s.symmetry <= eSymmetryZ)) && f.PositionsOnWorkers()) {
        return f.MoveOnWorkers([&](size_t i) {
            const int v = f.verts[i];
            if (f.Skipped(v) || !f.Has(v)) return false;
            const KPoint3 p = f.Current(v);
            float w = f.weighted ? f.Gathered(i) : f.GeomWeight(v, p, f.P1);
            if (!(w > 0.0f)) return false;
            w = f.Stenciled(v, std::min(w, 1.0f));
            f.DeltaVert(v) += press(v, p, w);
            return true;
        });
    }
    bool changed = false;
    for (size_t i = 0; i < f.verts.size(); ++i) {
        const int v = f.verts[i];
        if (f.Skipped(v) || !f.Has(v)) continue;
        const KPoint3 p = f.Current(v);
        if (f.colours) {
            float w = f.weighted ? f.Gathered(i) : f.ColorWeight(v, p, f.P1);
            w = std::min(f.Masked(v, w), 1.0f);
            if (w > 0.0f) {
                colorDelta->AddColor(v, (avgColor - colorDelta->GetColor(v)) * (colorStrength * w));
                f.Recoloured(v);
            }
        }
        if (f.stencils) {
            float w = f.weighted ? f.Gathered(i) : f.GeomWeight(v, p, f.P1);
            w = std::min(f.Masked(v, w), 1.0f);
            if (w > 0.0f) {
                colorDelta->AddStencil(v, colorStrength * w * (avgStencil - colorDelta->GetStencil(v)));
                f.Restencilled(v);
            }
        }
        if (s.affectGeometry) {
            float w = f.weighted ? f.Gathered(i) : f.GeomWeight(v, p, f.P1);
            if (!(w > 0.0f)) continue;
            w = f.Stenciled(v, std::min(f.Masked(v, w), 1.0f));
            if ((s.symmetry >= eSymmetryX && s.symmetry <= eSymmetryZ) || s.symmetry == 4)
                morphDelta->AddToVertex(v, press(v, p, w));
            f.Moved(v);
            changed = true;
        }
    }
    return changed;
}

}  // namespace DorvantaSDK
