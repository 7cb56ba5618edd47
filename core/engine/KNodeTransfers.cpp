// Moving shape data between the sculpt delta (the work area), the targets
// and imported meshes: targets from meshes and coordinate arrays, the
// neutral from the delta, the delta copied into targets in the space each
// kind keeps, and targets loaded back into the delta.
//
// The transfers that go through frames built on the neutral's shape are in
// KNodeTransfersXfn.cpp.
#include <memory>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/engine/KTransferSteps.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KMixTarget.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/morph/KNeutralFrames.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KTopoCaches.h"

namespace DorvantaSDK {

namespace transferdetail {

namespace {

// Fewest vertices a worker takes in a whole-mesh sum (each vertex is its own).
const int kVertGrain = 65536;

}  // namespace

void Log(const char* text)
{
    if (KTextFile* log = GetLogFile()) TimeLogStep(text, log);
}

int AllVerts(const KSubdivMesh& m) { return m.GetLevelVertCount(m.GetLevelCount() - 1); }

void AddScaled(KSubdivMesh& dst, const KSubdivMesh& src, float s)
{
    const int a = AllVerts(dst), b = AllVerts(src);
    const int n = a < b ? a : b;
    KParallelFor(n, kVertGrain, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) dst.AddToGlobalVert(i, src.GetGlobalVert(i) * s);
    });
}

void SubtractFrom(const KSubdivMesh& from, KSubdivMesh& m)
{
    // m is a copy of from's mesh (the same vertex count on every level).
    const int a = AllVerts(from), b = AllVerts(m);
    const int n = a < b ? a : b;
    // The same sum as adding -1 times m to a copy of `from`, vertex by vertex.
    KParallelFor(n, kVertGrain, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) m.SetGlobalVert(i, from.GetGlobalVert(i) + m.GetGlobalVert(i) * -1.0f);
    });
}

std::unique_ptr<KSubdivMesh> ZeroedCopy(const KSubdivMesh& like)
{
    std::unique_ptr<KSubdivMesh> m(new KSubdivMesh(like, false));
    m->ZeroAllLevels();
    return m;
}

void SubtractTarget(KSubdivMesh& m, KMorphTarget* target)
{
    if (!target || !target->HasDeltas()) return;
    // The walk is limited to the vertices m holds, so a target kept for a
    // deeper level stack never writes past it.
    KMorphTarget::MultAndApplyToSudivMeshProxyCallback subtract(&m, -1.0f, m.GetLevelCount());
    target->Traverse(subtract, 1, -1);
}

std::unique_ptr<KSubdivMesh> NeutralInObjectSpace(KMorphTarget* neutral, const KSubdivMesh& like,
                                                  KMeshBasesUV2* frames)
{
    std::unique_ptr<KSubdivMesh> n = ZeroedCopy(like);
    if (neutral && neutral->HasDeltas()) {
        neutral->CopyToSubdivMesh(n.get());
        if (frames) TurnThroughFrames(*n, frames, 0, -1);
    }
    return n;
}

std::unique_ptr<KMeshBasesUV2> FramesOver(KMeshBasesUV2* from, const KSubdivMesh& shape,
                                          const KSubdivMesh* offsets)
{
    // The frames take the shape into their own mesh (with the lists of the bases they copy) and
    // add the offsets there: no posed copy is held beside theirs. The shape is only read.
    std::unique_ptr<KMeshBasesUV2> frames(
        new KMeshBasesUV2(*from, const_cast<KSubdivMesh*>(&shape), from->GetUVSource()));
    if (offsets) AddScaled(*frames, *offsets, 1.0f);
    // The shape is not theirs: a later copy of these frames must not read it.
    frames->SetSource(nullptr);
    frames->SetInverseMode(1);
    // Made for the caller's turns and dropped after them: what their corners would record (the
    // normals and tangents the view draws from the object's own bases) is never read.
    frames->SetRecording(false);
    return frames;
}

}  // namespace transferdetail

using namespace transferdetail;

namespace {

void ReduceToBase(KSubdivMesh& m)
{
    while (m.GetLevelCount() > 1)
        if (!m.RemoveTopLevel()) break;
    m.SetCurrentLevel(0);
}

// Builds the levels of `like` again over the base of m: a triangle level by
// a smoothed split, a quad level from the sculpt object's topology cache for
// it. A quad level without a cache cannot be made with the same vertex
// numbering, so the stack ends there.
void SubdivideLike(KSubdivMesh& m, const KSubdivMesh& like, KTopoCaches* caches)
{
    const KSubdivCollection* layers = like.GetCollection();
    for (int level = 1; level < like.GetLevelCount(); ++level) {
        const ISubdivLayer* layer = layers ? layers->GetLayer(level) : nullptr;
        const bool triangle = layer && layer->GetType() == eLayerTriangle;
        if (!triangle && !(caches && dynamic_cast<KQuadLevelTopoCache*>(caches->GetCache(level - 1)))) break;
        if (!KMeshBasesUV2::AddLevelAgain(m, caches, level - 1, triangle)) break;
    }
    m.SetCurrentLevel(m.GetLevelCount() - 1);
}

// The imported shape minus the rest shape on every level of the sculpt
// delta, into target; optionally through tangent frames of the rest shape
// and without the neutral. The imported shape is `count` positions of
// `level` of the sculpt object (position(i) for its vertex i): a base-level
// shape is subdivided as the rest shape is; a shape of a finer level replaces
// that level of the subdivided rest shape, the other levels keeping no
// offset.
template <class Position>
bool ImportShape(KNode& node, int count, int level, const Position& position, KMorphTarget* target, bool tangent,
                 bool withoutNeutral)
{
    KMeshObject* object = node.GetMeshObject();
    KSubdivMesh* delta = node.GetDeltaMesh();
    if (!target || !object || !object->GetMesh() || !delta) return false;
    // A shape of another vertex count is refused before anything is touched: the target keeps
    // what it held.
    if (level < 0 || level >= delta->GetLevelCount() || count != delta->GetLevelVertCount(level)) return false;
    int restCount = 0;
    const KPoint3* rest = object->GetRestVerts(restCount);

    KSubdivMesh restShape(*object->GetMesh(), false);
    ReduceToBase(restShape);
    const int restBase = restShape.GetLevelVertCount(0);
    for (int i = 0; rest && i < restCount && i < restBase; ++i) restShape.SetGlobalVert(i, rest[i]);
    KSubdivMesh imported(restShape, false);
    if (level == 0)
        for (int i = 0; i < count && i < restBase; ++i) imported.SetGlobalVert(i, position(i));
    KTopoCaches* caches = object->GetTopoCaches();
    SubdivideLike(restShape, *delta, caches);
    SubdivideLike(imported, *delta, caches);
    if (level > 0) {
        if (imported.GetLevelCount() <= level || imported.GetLevelVertCount(level) != count) return false;
        for (int i = 0; i < count; ++i) *imported.GetLevelVert(i, level) = position(i);
    }
    AddScaled(imported, restShape, -1.0f);

    if (tangent)
        if (KMeshBasesUV2* bases = object->GetBases()) {
            std::unique_ptr<KMeshBasesUV2> frames = FramesOver(bases, restShape, nullptr);
            imported.ApplyBases(frames.get(), nullptr, -1);
        }
    if (withoutNeutral && node.GetNeutralTarget() != target) SubtractTarget(imported, node.GetNeutralTarget());
    target->Clear();
    target->SetBaseVerts(rest, restCount);
    target->SetFromSubdivMesh(&imported);
    return true;
}

bool ImportMesh(KNode& node, KMesh* mesh, KMorphTarget* target, bool tangent, bool withoutNeutral)
{
    if (!mesh) return false;
    return ImportShape(node, mesh->GetVertCount(), 0, [mesh](int i) { return *mesh->GetVert(i); }, target, tangent,
                       withoutNeutral);
}

// The sculpt delta turned through bases' frames into target, then the target's cage frames made.
void StoreTurnedDelta(KNode& node, KMorphTarget* target, const KSubdivMesh& deltaMesh, KMeshBasesUV2* bases)
{
    {
        // The offsets' mesh goes before the conversion makes its own copy of the level's mesh.
        KSubdivMesh offsets(deltaMesh, false);
        if (bases) TurnThroughFrames(offsets, bases, 1, -1);
        target->SetFromSubdivMesh(&offsets);
    }
    node.ConvertTarget(target, true);
}

// The sculpt delta copied into target in the wanted space (0: whatever it
// comes out as). The delta is object space, whether a sculpt phase is open
// or not; with the neutral taken out it is in tangent space. With storeNeutral the neutral itself is stored as it is,
// turned into tangent space by bases.
bool CopyDeltaInSpace(KNode& node, KMorphTarget* target, KMeshBasesUV2* bases, int wanted, bool storeNeutral,
                      float weight = 1.0f)
{
    KMorphDelta* delta = node.GetMorphDelta();
    KSubdivMesh* deltaMesh = delta ? delta->GetDeltaMesh() : nullptr;
    if (!deltaMesh) return true;
    target->ClearGeometry();
    delta->UpdateFullRes();
    delta->CacheFullRes();
    KMorphTarget* neutral = node.GetNeutralTarget();
    if (storeNeutral && target == neutral) {
        StoreTurnedDelta(node, target, *deltaMesh, bases);
        return true;
    }
    KSubdivMesh offsets(*deltaMesh, false);
    // The delta is object space in a session and outside one.
    int space = 1;
    if (neutral && target != neutral) {
        if (bases) TurnThroughFrames(offsets, bases, 1, -1);
        SubtractTarget(offsets, neutral);
        space = 2;
    }
    if (space != wanted && bases) {
        const int direction = wanted == 1 ? 0 : wanted == 2 ? 1 : bases->GetInverseMode();
        TurnThroughFrames(offsets, bases, direction, -1);
    }
    if (weight != 1.0f) {
        const int n = offsets.GetLevelVertCount(offsets.GetLevelCount() - 1);
        for (int i = 0; i < n; ++i) offsets.SetGlobalVert(i, offsets.GetGlobalVert(i) * weight);
    }
    target->SetFromSubdivMesh(&offsets);
    return true;
}

int OwnSpace(int space) { return space == eSpaceObject || space == eSpaceTangent ? space : 0; }

}  // namespace

// --------------------------------------------------------- mesh imports

bool KNode::SetTargetFromMesh(KMesh* mesh, KMorphTarget* target)
{
    return ImportMesh(*this, mesh, target, true, true);
}

bool KNode::SetPoseFromMesh(KMesh* mesh, KPoseTarget* target)
{
    return ImportMesh(*this, mesh, target, getPsdSpace() == eSpaceTangent, false);
}

// Every reader takes a NEUTRAL's offsets as tangent ones, whatever space it was made with (a
// NEUTRAL stored from the work area is turned into the frames too), so an imported NEUTRAL is
// turned as well; another flexor follows its own space.
namespace {

bool ImportsTangent(const KNode& node, const KMorphTarget* target)
{
    const auto* flexor = dynamic_cast<const KFlexorTarget*>(target);
    if (!flexor) return true;
    return target == node.GetNeutralTarget() || target == node.GetNeutralCTarget() ||
           flexor->GetSpace() == eSpaceTangent;
}

}  // namespace

bool KNode::SetFlexorFromMesh(KMesh* mesh, KFlexorTarget* target)
{
    return ImportMesh(*this, mesh, target, ImportsTangent(*this, target), false);
}

// The positions (an OBJ file's) are one per vertex of the active level; they are stored as the
// same shape from a mesh is, not as raw differences: on every level, through the rest shape's
// frames and without the neutral (a flexor, the NEUTRAL among them, as SetFlexorFromMesh stores it).
bool KNode::SetTargetFromPositions(const std::vector<float>& x, const std::vector<float>& y,
                                   const std::vector<float>& z, KMorphTarget* target)
{
    KSubdivMesh* mesh = meshObject ? meshObject->GetMesh() : nullptr;
    if (!target || !mesh) return false;
    const size_t n = static_cast<size_t>(mesh->GetVertCount());
    // Every array is read for every vertex, so each must hold them all; otherwise the target keeps
    // what it held.
    if (x.size() != n || y.size() != n || z.size() != n) return false;
    const bool flexor = dynamic_cast<const KFlexorTarget*>(target) != nullptr;
    return ImportShape(*this, static_cast<int>(n), mesh->GetCurrentLevel(),
                       [&](int i) { return KPoint3(x[size_t(i)], y[size_t(i)], z[size_t(i)]); }, target,
                       ImportsTangent(*this, target), !flexor);
}

// -------------------------------------------------------------- neutral

namespace {

bool NeutralFromDelta(KNode& node, KMorphTarget* neutral, KMeshBasesUV2* bases, const KPoint3* positions,
                      int count)
{
    if (!neutral) return false;
    KSubdivMesh* deltaMesh = node.GetDeltaMesh();
    if (!deltaMesh) return true;
    neutral->SetBaseVerts(positions, count);
    StoreTurnedDelta(node, neutral, *deltaMesh, bases);
    return true;
}

}  // namespace

bool KNode::SetNeutralFromDelta(KMeshBasesUV2* bases)
{
    int count = 0;
    const KPoint3* rest = meshObject ? meshObject->GetRestVerts(count) : nullptr;
    return NeutralFromDelta(*this, neutral, bases, rest, count);
}

bool KNode::SetNeutralCFromDelta(KMeshBasesUV2* bases, const KPoint3* positions)
{
    int count = 0;
    if (meshObject) meshObject->GetRestVerts(count);
    return NeutralFromDelta(*this, neutralC, bases, positions, count);
}

// ------------------------------------------------- delta to target

bool KNode::CopyDeltaToTarget(KMorphTarget* target, KMeshBasesUV2* bases)
{
    if (!target) return false;
    if (!morphDelta || !morphDelta->GetDeltaMesh()) return true;
    target->ClearGeometry();
    KSubdivMesh offsets(*morphDelta->GetDeltaMesh(), false);
    if (bases) offsets.ApplyBases(bases, nullptr, -1);
    // The neutral is laid under every target, so a target keeps only what
    // differs from it.
    if (target != neutral) SubtractTarget(offsets, neutral);
    target->SetFromSubdivMesh(&offsets);
    ConvertTarget(target, true);
    return true;
}

bool KNode::CopyDeltaToPose(KMorphTarget* target, KMeshBasesUV2* bases)
{
    if (!target) return false;
    const KTargetType kind = target->GetType();
    const int wanted = kind == eTargetPose ? getPsdSpace() : kind == eTargetFlexor ? getCsSpace() : 0;
    if (!CopyDeltaInSpace(*this, target, bases, wanted, true)) return false;
    if (!GetDeltaMesh() || target == neutral) return true;
    if (kind == eTargetPose || kind == eTargetFlexor) static_cast<KPoseTarget*>(target)->SetSpace(wanted);
    if (wanted == 2) ConvertTarget(target, true);
    return true;
}

bool KNode::CopyDeltaToMix(KMorphTarget* target, KMeshBasesUV2* bases)
{
    if (!target) return false;
    const int wanted = target->GetType() == eTargetMix ? OwnSpace(static_cast<KMixTarget*>(target)->GetSpace()) : 0;
    if (!CopyDeltaInSpace(*this, target, bases, wanted, false)) return false;
    if (GetDeltaMesh() && wanted == 2) ConvertTarget(target, true);
    return true;
}

bool KNode::CopyDeltaToMixEx(KMorphTarget* target, int uvChannel, int space, float weight)
{
    if (!target) return false;
    std::unique_ptr<KMeshBasesUV2> own;
    KMeshBasesUV2* bases = meshObject ? meshObject->GetBases() : nullptr;
    if (uvChannel >= 0) {
        KUVSubdivChannel* uv = meshObject ? meshObject->GetUVChannel(uvChannel) : nullptr;
        if (!uv || !meshObject->GetMesh()) return false;
        own.reset(new KMeshBasesUV2(meshObject->GetMesh(), uv, 0));
        bases = own.get();
    }
    const bool mix = target->GetType() == eTargetMix;
    if (mix && OwnSpace(space)) static_cast<KMixTarget*>(target)->SetSpace(space);
    const int wanted = mix ? OwnSpace(static_cast<KMixTarget*>(target)->GetSpace()) : 0;
    if (!CopyDeltaInSpace(*this, target, bases, wanted, false, weight)) return false;
    if (GetDeltaMesh() && wanted == 2) ConvertTarget(target, true);
    return true;
}

// ------------------------------------------------- target to delta

bool KNode::LoadTargetToDelta(KMorphTarget* target)
{
    if (!target) return false;
    if (KSubdivMesh* mesh = morphDelta ? morphDelta->GetDeltaMesh() : nullptr) {
        mesh->ZeroAllLevels();
        // A load fills the work area, whichever node kind asks for it.
        morphDelta->SetFilled();
        if (neutral && (target->HasDeltas() || neutral->HasDeltas())) {
            // Every level is taken, in a sculpt phase and outside one, so no sculpted
            // detail is lost.
            const int level = mesh->GetLevelCount();
            KMorphTarget::CopyToSubdivMeshProxyCallback copy(mesh, level);
            neutral->Traverse(copy, 1, -1);
            if (target != neutral && target->HasDeltas()) {
                KMorphTarget::ApplyToSudivMeshProxyCallback add(mesh, level);
                target->Traverse(add, 1, -1);
            }
        }
        morphDelta->CacheFullRes();
    }
    if (colorDelta && getAffectVertColor()) {
        KMorphTarget::CopyToSubdivColorCallback copy(colorDelta);
        target->Traverse(copy, 1, -1);
    }
    return true;
}

}  // namespace DorvantaSDK
