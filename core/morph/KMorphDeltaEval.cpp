#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KJoint.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphGroup.h"
#include "core/morph/KMorphKey.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/morph/KNeutralFrames.h"
#include "core/morph/KTargetSpace.h"
#include "core/morph/KTargetSum.h"
#include "core/morph/KTrackType.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

namespace {

// Group windows are kept in frames of 25 per second.
const int kTicksPerFrame = 4000 / 25;

struct KeyPair {
    KMorphKey* f;  // at or before the time
    KMorphKey* g;  // after f (or at or after the time without f)
};

KeyPair SelectKeys(const KMorphControl2& track, int t)
{
    KeyPair k;
    k.f = track.FindKey(t, 0);
    if (!k.f) k.f = track.FindKeyAtOrBefore(t);
    if (k.f) {
        k.g = k.f->GetNext();
    } else {
        k.g = track.FindKey(t, 0);
        if (!k.g) k.g = track.FindKeyAtOrAfter(t);
    }
    return k;
}

KMorphTarget* PhonemeTarget(const KNode& node, const KMorphKey* key)
{
    if (!key) return nullptr;
    if (key->GetValue() == -1) return node.GetNeutralTarget();
    return key->GetValue() >= 0 && key->GetValue() < node.GetTargetCount() ? node.GetTarget(key->GetValue())
                                                                             : nullptr;
}

KMorphTarget* SculptTarget(const KNode& node, const KMorphKey* key)
{
    if (!key) return nullptr;
    if (key->GetValue() == -1) return node.GetNeutralTarget();
    return node.FindFlexor(key->GetValue());
}

// The level index of a level number (from 1), kept on the mesh's levels so
// that a frame pass never falls through to "the finest" by accident.
int LevelIndex(const KSubdivMesh* mesh, int level)
{
    const int levels = mesh ? mesh->GetLevelCount() : 0;
    const int index = std::min(level, levels) - 1;
    return index > 0 ? index : 0;
}

// The global vertices a level number reaches (the visitors' own limit).
int LevelLimit(KSubdivMesh* mesh, int level)
{
    return mesh && mesh->GetLevelCount() > 0 ? morphdetail::LevelVertLimit(mesh, level, nullptr) : 0;
}

// The terms an evaluation has listed for one mesh and not laid in yet.
// Tracks and groups list their targets here; anything that reads or writes
// the mesh otherwise flushes first, so every vertex still receives its terms
// in track order. zero: the first flush also clears every level (ClearAll
// folded into the same pass). plain: the terms are for the mesh's current
// level, which is then marked changed when anything was added.
struct PendingSum {
    PendingSum(KNode& node, KSubdivMesh* mesh, bool zero = false, bool plain = false)
        : node(node), mesh(mesh), zero(zero), plain(plain)
    {
    }
    ~PendingSum() { Flush(); }
    PendingSum(const PendingSum&) = delete;
    PendingSum& operator=(const PendingSum&) = delete;
    void Flush()
    {
        if (!mesh || (sum.IsEmpty() && !zero)) return;
        const int reach = sum.AddTo(mesh, zero);
        if (plain && reach > 0) mesh->SetDirty(true);
        zero = false;
    }
    KNode& node;
    KSubdivMesh* mesh;
    bool zero;
    bool plain;
    KTargetSum sum;
};

// into += from over n vertices: global ones, or the current level's. Global vertices reach
// through every level of from, whichever level is current: a mesh shown at its base still
// carries the detail of the levels above it.
void AddMesh(KNode& node, KSubdivMesh* into, const KSubdivMesh* from, int n, bool plain)
{
    const int levels = from->GetLevelCount();
    const int globals = levels > 0 ? from->GetLevelVertCount(levels - 1) : from->GetVertCount();
    n = std::min(n, plain ? std::min(into->GetVertCount(), from->GetVertCount()) : globals);
    node.RunPass(n, [into, from, plain](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            if (plain)
                *into->GetVert(i) += *from->GetVert(i);
            else
                into->AddToGlobalVert(i, from->GetGlobalVert(i));
        }
    });
    if (plain && n > 0) into->SetDirty(true);
}

// Catmull-Rom weights of the keys before f, f, g and after g at u.
void CatmullRom(float u, float w[4])
{
    const float u2 = u * u;
    const float u3 = u2 * u;
    w[0] = (2.0f * u2 - u3 - u) * 0.5f;
    w[1] = (3.0f * u3 - 5.0f * u2 + 2.0f) * 0.5f;
    w[2] = (4.0f * u2 - 3.0f * u3 + u) * 0.5f;
    w[3] = (u3 - u2) * 0.5f;
}

// (t - from) / (to - from) from the tick differences; the differences are
// taken wide so that keys at the ends of the tick range do not overflow.
float KeyFraction(int t, int from, int to)
{
    return static_cast<float>(static_cast<int64_t>(t) - from) / static_cast<float>(static_cast<int64_t>(to) - from);
}

// Lays a target with a weight into a store.
typedef std::function<void(KMorphTarget*, float)> AddTarget;

// The interpolating form shared by both track kinds and every store. sculpt
// selects flexor targets and lets a last key of value -1 add the neutral.
void ApplyInterpolated(KMorphDelta& delta, KNode& node, int t, KMorphControl2& track, bool sculpt,
                       const AddTarget& add)
{
    KMorphKey* first = track.GetFirst();
    if (!first) return;
    auto targetOf = [&](const KMorphKey* k) { return sculpt ? SculptTarget(node, k) : PhonemeTarget(node, k); };
    auto addKey = [&](const KMorphKey* k, float w) {
        if (KMorphTarget* target = targetOf(k)) add(target, w);
    };
    if (!first->GetNext()) {
        const int v = first->GetValue();
        const int limit = sculpt ? node.GetNumFlexors() : node.GetTargetCount();
        if (v != -1 && v >= 0 && v < limit) {
            addKey(first, 1.0f);
            return;
        }
    }
    const KeyPair k = SelectKeys(track, t);
    if (!k.f) {
        if (k.g) delta.NarrowFrameRange(INT32_MIN, k.g->GetTime());
        return;
    }
    if (!k.g) {
        if (sculpt || k.f->GetValue() != -1) addKey(k.f, 1.0f);
        delta.NarrowFrameRange(k.f->GetTime(), INT32_MAX);
        return;
    }
    float w[4];
    CatmullRom(KeyFraction(t, k.f->GetTime(), k.g->GetTime()), w);
    KMorphKey* keys[4] = {k.f->GetPrev(), k.f, k.g, k.g->GetNext()};
    for (int i = 0; i < 4; ++i)
        if (keys[i] && keys[i]->GetValue() != -1) addKey(keys[i], w[i]);
    delta.SetFrameRange(t, t);
}

// The stepwise form: the key at or before the time with weight 1, and the
// range up to the next key.
void ApplyStepped(KMorphDelta& delta, KNode& node, int t, KMorphControl2& track, bool sculpt, const AddTarget& add)
{
    const KeyPair k = SelectKeys(track, t);
    if (!k.f) {
        if (k.g) delta.NarrowFrameRange(INT32_MIN, k.g->GetTime());
        return;
    }
    delta.NarrowFrameRange(k.f->GetTime(), k.g ? k.g->GetTime() : INT32_MAX);
    if (KMorphTarget* target = sculpt ? SculptTarget(node, k.f) : PhonemeTarget(node, k.f)) add(target, 1.0f);
}

// Lists each target a track lays in at a level number (from 1): the
// base-cage store for the base of a finer mesh, else the finest-level store.
AddTarget IntoLevels(KTargetSum& sum, KSubdivMesh* into, int level)
{
    bool proxy = false;
    const int limit = into && into->GetLevelCount() > 0 ? morphdetail::LevelVertLimit(into, level, &proxy) : 0;
    return [&sum, proxy, limit](KMorphTarget* target, float w) { sum.Add(target, w, proxy, limit); };
}

// The finest-level store below a level number, never the base-cage store.
AddTarget IntoLevelsFinest(KTargetSum& sum, KSubdivMesh* into, int level)
{
    const int limit = LevelLimit(into, level);
    return [&sum, limit](KMorphTarget* target, float w) { sum.Add(target, w, false, limit); };
}

// IntoLevelsFinest when the evaluation reads the finest store at every level, else IntoLevels.
AddTarget IntoLevelsAt(KTargetSum& sum, KSubdivMesh* into, int level, bool finest)
{
    return finest ? IntoLevelsFinest(sum, into, level) : IntoLevels(sum, into, level);
}

// Whether an evaluation through these frames at a level number coarser than the delta's finest
// reads the finest store and turns through the finest frames (for the level's vertices only):
// so it does whenever the frames hold the finest level. A level shows the finest-level offsets of
// its vertices, as a stored target is loaded into the work area and as it was stored from it;
// turned through the frames of the coarser level instead, the same offsets came out turned (by
// the difference between the two levels' frames, which planar UVs or a smoothed cage make large).
// Frames of the base alone (the sculpt object outside a session with the output at the base) are
// the cage's own, which the base-cage store is expressed in.
bool ReadsFinest(const KSubdivMesh* mesh, const KMeshBasesUV2* frames, int level)
{
    if (!mesh || !frames) return false;
    const int levels = mesh->GetLevelCount();
    return level < levels && frames->GetLevelCount() >= levels;
}

AddTarget IntoCurrentLevel(KTargetSum& sum, KSubdivMesh* into)
{
    const int limit = into ? into->GetVertCount() : 0;
    return [&sum, limit](KMorphTarget* target, float w) { sum.Add(target, w, false, limit); };
}

// Corrective sculpts kept in object space go into the frames' tangent space
// before they join the delta, which holds tangent-space offsets until its
// entry point carries the whole of it out through the neutral's frames.
bool TurnsCorrectives(KNode& node, KMeshBasesUV2* frames)
{
    return frames && node.getCsSpace() == eSpaceObject;
}

// Gathers what fill lays in on a zeroed copy of the delta mesh, carries the
// copy into tangent space when the node keeps corrective sculpts in object
// space (frames at frameLevel, an index or -1 for the finest; with below,
// only the vertices numbered below it), and adds n of its vertices to the
// delta: global ones, or the current level's (plain). The delta's pending
// terms are laid in first.
void AddThroughFrames(PendingSum& delta, KMeshBasesUV2* frames, int frameLevel,
                      const std::function<void(PendingSum&)>& fill, const std::function<int(KSubdivMesh*)>& count,
                      int below = -1)
{
    delta.Flush();
    std::unique_ptr<KSubdivMesh> scratch(new KSubdivMesh(*delta.mesh));
    scratch->ZeroAllLevels();
    {
        PendingSum into(delta.node, scratch.get(), false, delta.plain);
        fill(into);
    }
    if (TurnsCorrectives(delta.node, frames)) TurnThroughFrames(*scratch, frames, 1, frameLevel, below);
    AddMesh(delta.node, delta.mesh, scratch.get(), count(scratch.get()), delta.plain);
}

// The per-track forms, listing into the pending terms of a delta mesh (the
// level-number forms) or of its current level (the Mesh forms, plain).
// finest: the evaluation reads the finest store at every level (ReadsFinest).
void PhonemeTrack(KMorphDelta& delta, PendingSum& p, int time, int level, KMorphControl2& track, bool finest = false)
{
    ApplyInterpolated(delta, p.node, time, track, false, IntoLevelsAt(p.sum, p.mesh, level, finest));
}

void PhonemeTrackStep(KMorphDelta& delta, PendingSum& p, int time, int level, KMorphControl2& track)
{
    ApplyStepped(delta, p.node, time, track, false, IntoLevelsFinest(p.sum, p.mesh, level));
}

// The frame level (an index, -1 the finest) and the vertices a turn at a level number reaches.
int FrameLevel(const KSubdivMesh* mesh, int level, bool finest)
{
    return finest ? -1 : LevelIndex(mesh, level);
}

int FrameReach(KSubdivMesh* mesh, int level, bool finest)
{
    return finest ? LevelLimit(mesh, level) : -1;
}

void SculptTrackXfn(KMorphDelta& delta, PendingSum& p, int time, int level, KMorphControl2& track,
                    KMeshBasesUV2* frames, bool finest = false)
{
    AddThroughFrames(
        p, frames, FrameLevel(p.mesh, level, finest),
        [&](PendingSum& scratch) {
            ApplyInterpolated(delta, p.node, time, track, true, IntoLevelsAt(scratch.sum, scratch.mesh, level, finest));
        },
        // The scratch copy holds nothing past what the visitors reached.
        [level](KSubdivMesh* scratch) { return LevelLimit(scratch, level); }, FrameReach(p.mesh, level, finest));
}

void SculptTrackStep(KMorphDelta& delta, PendingSum& p, int time, int level, KMorphControl2& track,
                     KMeshBasesUV2* frames, bool finest = false)
{
    if (!TurnsCorrectives(p.node, frames)) {
        ApplyStepped(delta, p.node, time, track, true, IntoLevelsFinest(p.sum, p.mesh, level));
        return;
    }
    AddThroughFrames(
        p, frames, FrameLevel(p.mesh, level, finest),
        [&](PendingSum& scratch) {
            ApplyStepped(delta, p.node, time, track, true, IntoLevelsFinest(scratch.sum, scratch.mesh, level));
        },
        [level](KSubdivMesh* scratch) { return LevelLimit(scratch, level); }, FrameReach(p.mesh, level, finest));
}

void PhonemeTrackMesh(KMorphDelta& delta, PendingSum& p, int time, KMorphControl2& track)
{
    ApplyInterpolated(delta, p.node, time, track, false, IntoCurrentLevel(p.sum, p.mesh));
}

void PhonemeTrackMeshStep(KMorphDelta& delta, PendingSum& p, int time, KMorphControl2& track)
{
    ApplyStepped(delta, p.node, time, track, false, IntoCurrentLevel(p.sum, p.mesh));
}

void SculptTrackMeshXfn(KMorphDelta& delta, PendingSum& p, int time, KMorphControl2& track, KMeshBasesUV2* frames)
{
    AddThroughFrames(
        p, frames, -1,
        [&](PendingSum& scratch) {
            ApplyInterpolated(delta, p.node, time, track, true, IntoCurrentLevel(scratch.sum, scratch.mesh));
        },
        [](KSubdivMesh* scratch) { return scratch->GetVertCount(); });
}

void SculptTrackMeshStep(KMorphDelta& delta, PendingSum& p, int time, KMorphControl2& track, KMeshBasesUV2* frames)
{
    if (!TurnsCorrectives(p.node, frames)) {
        ApplyStepped(delta, p.node, time, track, true, IntoCurrentLevel(p.sum, p.mesh));
        return;
    }
    AddThroughFrames(
        p, frames, -1,
        [&](PendingSum& scratch) {
            ApplyStepped(delta, p.node, time, track, true, IntoCurrentLevel(scratch.sum, scratch.mesh));
        },
        [](KSubdivMesh* scratch) { return scratch->GetVertCount(); });
}

}  // namespace

void KMorphDelta::ApplyPhonemeTrack(int time, int level, KMorphControl2& track)
{
    if (!owner || !deltaMesh) return;
    PendingSum p(*owner, deltaMesh);
    PhonemeTrack(*this, p, time, level, track);
}

void KMorphDelta::ApplyPhonemeTrackStep(int time, int level, KMorphControl2& track)
{
    if (!owner || !deltaMesh) return;
    PendingSum p(*owner, deltaMesh);
    PhonemeTrackStep(*this, p, time, level, track);
}

void KMorphDelta::ApplySculptTrack(int time, int level, KMorphControl2& track)
{
    KMeshObject* object = owner ? owner->GetMeshObject() : nullptr;
    ApplySculptTrackXfn(time, level, track, object ? object->GetBases() : nullptr);
}

void KMorphDelta::ApplySculptTrackXfn(int time, int level, KMorphControl2& track, KMeshBasesUV2* frames)
{
    if (!owner || !deltaMesh) return;
    PendingSum p(*owner, deltaMesh);
    SculptTrackXfn(*this, p, time, level, track, frames);
}

void KMorphDelta::ApplySculptTrackStep(int time, int level, KMorphControl2& track, KMeshBasesUV2* frames)
{
    if (!owner || !deltaMesh) return;
    PendingSum p(*owner, deltaMesh);
    SculptTrackStep(*this, p, time, level, track, frames);
}

void KMorphDelta::ApplyPhonemeTrackMesh(int time, KMorphControl2& track)
{
    if (!owner || !deltaMesh) return;
    PendingSum p(*owner, deltaMesh, false, true);
    PhonemeTrackMesh(*this, p, time, track);
}

void KMorphDelta::ApplyPhonemeTrackMeshStep(int time, KMorphControl2& track)
{
    if (!owner || !deltaMesh) return;
    PendingSum p(*owner, deltaMesh, false, true);
    PhonemeTrackMeshStep(*this, p, time, track);
}

void KMorphDelta::ApplySculptTrackMesh(int time, KMorphControl2& track)
{
    KMeshObject* object = owner ? owner->GetMeshObject() : nullptr;
    ApplySculptTrackMeshXfn(time, track, object ? object->GetBases() : nullptr);
}

void KMorphDelta::ApplySculptTrackMeshXfn(int time, KMorphControl2& track, KMeshBasesUV2* frames)
{
    if (!owner || !deltaMesh) return;
    PendingSum p(*owner, deltaMesh, false, true);
    SculptTrackMeshXfn(*this, p, time, track, frames);
}

void KMorphDelta::ApplySculptTrackMeshStep(int time, KMorphControl2& track, KMeshBasesUV2* frames)
{
    if (!owner || !deltaMesh) return;
    PendingSum p(*owner, deltaMesh, false, true);
    SculptTrackMeshStep(*this, p, time, track, frames);
}

namespace {

typedef std::function<void(KMorphGroup*, float, float)> BlendGroup;

// Each keyed group blended at its pad point for the time; the range narrows
// to the times that point holds.
void ApplyGroups(KMorphDelta& delta, KNode& node, int time, int skipGroup, const BlendGroup& blend)
{
    for (int j = 0; j < node.GetMorphGroupCount(); ++j) {
        if (skipGroup != -1 && j == skipGroup) continue;
        KMorphGroup* group = node.GetMorphGroup(j);
        KGroupControl* control = node.GetGroupControl(j);
        if (!group || !control || !control->HasKeys()) continue;
        const int window = group->GetSmoothing() * kTicksPerFrame;
        float x = 0.0f, y = 0.0f;
        if (window == 0) {
            if (KGroupKey* key = control->FindKey(time, 0)) {
                blend(group, key->x, key->y);
                delta.NarrowFrameRange(key->GetTime(), key->GetTime());
                continue;
            }
            control->Evaluate(time, x, y);
        } else {
            control->EvaluateAverage(time, window, x, y);
        }
        blend(group, x, y);
        delta.SetFrameRange(time, time);
    }
}

// A group's members at its pad point, listed as targets with their weights.
BlendGroup ListPadMembers(KTargetSum& sum, bool proxy, int limit)
{
    return [&sum, proxy, limit](KMorphGroup* group, float x, float y) {
        KMorphTarget* members[2];
        float weights[2];
        const int n = group->PadMembers(x, y, members, weights);
        for (int i = 0; i < n; ++i) sum.Add(members[i], weights[i], proxy, limit);
    };
}

// At a level number: the base-cage stores for the base of a finer mesh, unless the evaluation
// reads the finest store at every level (ReadsFinest).
BlendGroup BlendIntoLevels(KTargetSum& sum, KSubdivMesh* mesh, int level, bool finest = false)
{
    bool proxy = false;
    const int limit = morphdetail::LevelVertLimit(mesh, level, &proxy);
    return ListPadMembers(sum, proxy && !finest, limit);
}

// On the current level; nothing past its vertices.
BlendGroup BlendIntoCurrentLevel(KTargetSum& sum, KSubdivMesh* mesh)
{
    return ListPadMembers(sum, false, mesh->GetVertCount());
}

void AddPoseCorrections(KNode& node, KSubdivMesh* mesh, int level)
{
    KJointRBFdelta* rbf = node.GetRbfDelta();
    if (!node.getPoseAnimOn() || !rbf || !rbf->GetDeltaMesh() || !node.HasPoseDeltas()) return;
    AddMesh(node, mesh, rbf->GetDeltaMesh(), LevelLimit(mesh, level), false);
}

// Hands apply (corrective sculpt or not, track) the enabled phoneme and
// corrective-sculpt tracks in collection order, one left out unless
// skipTrack is -1, from the full range; false without a collection.
template <class Apply>
bool RunTracks(KNode& node, KMorphDelta& delta, int skipTrack, const Apply& apply)
{
    KControlCollection* tracks = node.GetControls();
    if (!tracks) return false;
    delta.SetFrameRange(INT32_MIN, INT32_MAX);
    for (int i = 0; i < tracks->GetCount(); ++i) {
        if (skipTrack != -1 && i == skipTrack) continue;
        KMorphControl2* track = tracks->GetControl(i);
        if (!track || !track->IsEnabled()) continue;
        const int type = track->GetType();
        if (type == eTrackPhonemes || type == eTrackCorrectiveSculpt) apply(type == eTrackCorrectiveSculpt, *track);
    }
    return true;
}

}  // namespace

void KMorphDelta::EvalTracks(int time, int skipGroup, bool force, int level)
{
    if (!owner || !deltaMesh) return;
    // An unforced evaluation inside the valid range keeps what it has.
    if (!force && IsInFrameRange(time)) return;
    SetFilledByTracks();
    refresh = true;
    ClearAll();
    KMorphTarget* base = owner->getPoseUseCache() ? owner->GetNeutralCTarget() : owner->GetNeutralTarget();
    if (base) {
        KMorphTarget::CopyToSubdivMeshProxyCallback copy(deltaMesh, level);
        base->Traverse(copy, 1, LevelLimit(deltaMesh, level));
    }
    KMeshObject* object = owner->GetMeshObject();
    KMeshBasesUV2* frames = object ? object->GetBases() : nullptr;
    PendingSum p(*owner, deltaMesh);
    const bool ran = RunTracks(*owner, *this, -1, [&](bool sculpt, KMorphControl2& track) {
        if (force) {
            if (sculpt)
                SculptTrackXfn(*this, p, time, level, track, frames);
            else
                PhonemeTrack(*this, p, time, level, track);
        } else if (sculpt) {
            SculptTrackStep(*this, p, time, level, track, frames);
        } else {
            PhonemeTrackStep(*this, p, time, level, track);
        }
    });
    // Pose corrections join only a forced pass over the tracks.
    if (ran && force) {
        p.Flush();
        AddPoseCorrections(*owner, deltaMesh, level);
    }
    if (owner->getGroupAnimOn()) {
        if (!ran) SetFrameRange(INT32_MIN, INT32_MAX);
        ApplyGroups(*this, *owner, time, skipGroup, BlendIntoLevels(p.sum, deltaMesh, level));
    }
    p.Flush();
}

void KMorphDelta::EvalTracksXfn(int time, int skipGroup, bool force, int level)
{
    if (!owner || !deltaMesh) return;
    if (!force && IsInFrameRange(time)) return;
    SetFilledByTracks();
    refresh = true;
    // Clearing the delta mesh joins the first pass that lays targets in; an
    // attached composite is cleared whole, as ever.
    const bool clearInPass = !meshComp;
    if (!clearInPass) ClearAll();
    PendingSum p(*owner, deltaMesh, clearInPass);
    KMeshObject* object = owner->GetMeshObject();
    KMeshBasesUV2* shapeFrames = object ? object->GetNeutralShapeBases() : nullptr;
    const bool finest = ReadsFinest(deltaMesh, shapeFrames, level);
    bool cages = false;
    morphdetail::LevelVertLimit(deltaMesh, level, &cages);
    baseHoldsCage = cages && !finest;
    const bool ran = RunTracks(*owner, *this, -1, [&](bool sculpt, KMorphControl2& track) {
        if (force) {
            if (sculpt)
                SculptTrackXfn(*this, p, time, level, track, shapeFrames, finest);
            else
                PhonemeTrack(*this, p, time, level, track, finest);
        } else if (sculpt) {
            // Phonemes are left to the forced pass in this space.
            SculptTrackStep(*this, p, time, level, track, shapeFrames, finest);
        }
    });
    if (owner->getGroupAnimOn()) {
        if (!ran) SetFrameRange(INT32_MIN, INT32_MAX);
        ApplyGroups(*this, *owner, time, skipGroup, BlendIntoLevels(p.sum, deltaMesh, level, finest));
    }
    p.Flush();
    AddPoseCorrections(*owner, deltaMesh, level);
    // Everything so far is tangent space on the neutral's shape: carry it
    // out through that shape's frames and lay the neutral itself under it.
    KSubdivMesh* disp = object ? object->GetNeutralDisp() : nullptr;
    if (shapeFrames && disp) {
        TurnThroughFrames(*deltaMesh, shapeFrames, 0, FrameLevel(deltaMesh, level, finest),
                          FrameReach(deltaMesh, level, finest));
        AddMesh(*owner, deltaMesh, disp, LevelLimit(object->GetMesh(), level), false);
    }
}

void KMorphDelta::EvalTracksRebased(int time, int skipTrack, bool force)
{
    if (!owner || !deltaMesh) return;
    if (!force && IsInFrameRange(time)) return;
    SetFilledByTracks();
    refresh = true;
    ClearLevel();
    KMeshObject* object = owner->GetMeshObject();
    KSubdivMesh* objectMesh = object ? object->GetMesh() : nullptr;
    KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
    const int levels = deltaMesh->GetLevelCount();
    const int top = LevelIndex(deltaMesh, levels);

    // The neutral in object space, and frames rebuilt on the shape it gives
    // the object's current positions.
    KSubdivMesh neutralCopy(*deltaMesh);
    neutralCopy.ZeroAllLevels();
    std::unique_ptr<KMeshBasesUV2> frames;
    KMorphTarget* neutral = owner->GetNeutralTarget();
    if (bases && objectMesh) {
        frames.reset(NeutralCorrectedFrames(neutral, *deltaMesh, bases, *objectMesh, top, &neutralCopy));
    } else if (neutral) {
        // Without frames the offsets pass as they are.
        KMorphTarget::CopyToSubdivMeshProxyCallback copy(&neutralCopy, levels);
        neutral->Traverse(copy, 1, LevelLimit(&neutralCopy, levels));
    }

    KMeshBasesUV2* shapeFrames = frames.get();
    PendingSum p(*owner, deltaMesh, false, true);
    const bool ran = RunTracks(*owner, *this, skipTrack, [&](bool sculpt, KMorphControl2& track) {
        if (force) {
            if (sculpt)
                SculptTrackMeshXfn(*this, p, time, track, shapeFrames);
            else
                PhonemeTrackMesh(*this, p, time, track);
        } else if (sculpt) {
            SculptTrackMeshStep(*this, p, time, track, shapeFrames);
        } else {
            PhonemeTrackMeshStep(*this, p, time, track);
        }
    });
    if (ran && force) {
        p.Flush();
        AddPoseCorrections(*owner, deltaMesh, levels);
    }
    if (owner->getGroupAnimOn()) {
        if (!ran) SetFrameRange(INT32_MIN, INT32_MAX);
        ApplyGroups(*this, *owner, time, -1, BlendIntoCurrentLevel(p.sum, deltaMesh));
    }
    p.Flush();
    if (shapeFrames) TurnThroughFrames(*deltaMesh, shapeFrames, 0, top);
    AddMesh(*owner, deltaMesh, &neutralCopy, LevelLimit(&neutralCopy, levels), false);
}

void KMorphDelta::EvalTracksMesh(int time, int skipTrack, bool force)
{
    if (!owner || !deltaMesh) return;
    if (!force && IsInFrameRange(time)) return;
    SetFilledByTracks();
    refresh = true;
    ClearLevel();
    PendingSum p(*owner, deltaMesh, false, true);
    // Every stored vertex that the current level holds.
    IntoCurrentLevel(p.sum, deltaMesh)(owner->GetNeutralTarget(), 1.0f);
    KMeshObject* object = owner->GetMeshObject();
    KMeshBasesUV2* frames = object ? object->GetBases() : nullptr;
    const bool ran = RunTracks(*owner, *this, skipTrack, [&](bool sculpt, KMorphControl2& track) {
        if (force) {
            if (sculpt)
                SculptTrackMeshXfn(*this, p, time, track, frames);
            else
                PhonemeTrackMesh(*this, p, time, track);
        } else if (sculpt) {
            SculptTrackMeshStep(*this, p, time, track, frames);
        } else {
            PhonemeTrackMeshStep(*this, p, time, track);
        }
    });
    if (ran && force) {
        p.Flush();
        AddPoseCorrections(*owner, deltaMesh, deltaMesh->GetLevelCount());
    }
    if (owner->getGroupAnimOn()) {
        if (!ran) SetFrameRange(INT32_MIN, INT32_MAX);
        ApplyGroups(*this, *owner, time, -1, BlendIntoCurrentLevel(p.sum, deltaMesh));
    }
    p.Flush();
}

// ---------------------------------------------------------- joint rotations

namespace {

bool HasJoints(const KMorphTarget* t)
{
    return t && !t->Joints().empty();
}

// out += w x (target rotation - neutral rotation) where both hold a joint;
// out grows to the target's joint count first.
void AddJoints(const KMorphTarget* target, const KMorphTarget* neutral, float w, std::vector<KPoint3>& out)
{
    if (!target) return;
    const std::vector<KJoint*>& joints = target->Joints();
    if (out.size() != joints.size()) out.resize(joints.size(), KPoint3());
    if (!neutral) return;
    const std::vector<KJoint*>& base = neutral->Joints();
    for (size_t i = 0; i < joints.size() && i < base.size(); ++i)
        if (joints[i] && base[i]) out[i] += (joints[i]->rotate - base[i]->rotate) * w;
}

void FillNeutralJoints(const KNode& node, std::vector<KPoint3>& out)
{
    const KMorphTarget* neutral = node.GetNeutralTarget();
    if (!HasJoints(neutral)) return;
    const std::vector<KJoint*>& joints = neutral->Joints();
    out.resize(joints.size(), KPoint3());
    for (size_t i = 0; i < joints.size(); ++i)
        if (joints[i]) out[i] = joints[i]->rotate;
}

}  // namespace

void KMorphDelta::ApplyPhonemeTrackJoints(int time, KMorphControl2& track, std::vector<KPoint3>& out)
{
    if (!owner) return;
    const KMorphTarget* neutral = owner->GetNeutralTarget();
    KMorphKey* first = track.GetFirst();
    if (!first) return;
    if (!first->GetNext()) {
        const int v = first->GetValue();
        if (v >= 0 && v < owner->GetTargetCount()) {
            AddJoints(PhonemeTarget(*owner, first), neutral, 1.0f, out);
            return;
        }
    }
    const KeyPair k = SelectKeys(track, time);
    if (!k.f) return;
    if (!k.g) {
        if (k.f->GetValue() != -1) AddJoints(PhonemeTarget(*owner, k.f), neutral, 1.0f, out);
        return;
    }
    float w[4];
    CatmullRom(KeyFraction(time, k.f->GetTime(), k.g->GetTime()), w);
    KMorphKey* keys[4] = {k.f->GetPrev(), k.f, k.g, k.g->GetNext()};
    for (int i = 0; i < 4; ++i)
        if (keys[i] && keys[i]->GetValue() != -1) AddJoints(PhonemeTarget(*owner, keys[i]), neutral, w[i], out);
}

void KMorphDelta::ApplyGroupJoints(KMorphGroup* group, float x, float y, std::vector<KPoint3>& out)
{
    if (!owner || !group) return;
    const KMorphTarget* neutral = owner->GetNeutralTarget();
    KMorphGroup::RotateAndClamp(x, y);
    if (x != 0.0f) AddJoints(group->GetTarget(x > 0.0f ? 0 : 3), neutral, x > 0.0f ? x : -x, out);
    if (y != 0.0f) AddJoints(group->GetTarget(y > 0.0f ? 1 : 2), neutral, y > 0.0f ? y : -y, out);
}

void KMorphDelta::EvalGroupJoints(KMorphGroup* group, float x, float y, std::vector<KPoint3>& out)
{
    if (!owner || !owner->getGroupsJointsOn() || !owner->getGroupAnimOn()) return;
    FillNeutralJoints(*owner, out);
    ApplyGroupJoints(group, x, y, out);
}

void KMorphDelta::EvalJoints(int time, std::vector<KPoint3>& out)
{
    if (!owner) return;
    const bool groupJoints = owner->getGroupsJointsOn() && owner->getGroupAnimOn();
    std::vector<KMorphControl2*> jointTracks;
    if (KControlCollection* tracks = owner->GetControls())
        for (int i = 0; i < tracks->GetCount(); ++i) {
            KMorphControl2* track = tracks->GetControl(i);
            if (track && track->IsEnabled() && track->GetType() == eTrackPhonemes && track->GetJointFlag())
                jointTracks.push_back(track);
        }
    if (groupJoints || (owner->getMixTracksOn() && owner->getMixJointsOn()) || !jointTracks.empty())
        FillNeutralJoints(*owner, out);
    for (KMorphControl2* track : jointTracks) ApplyPhonemeTrackJoints(time, *track, out);
    if (!groupJoints) return;
    for (int j = 0; j < owner->GetMorphGroupCount(); ++j) {
        KMorphGroup* group = owner->GetMorphGroup(j);
        KGroupControl* control = owner->GetGroupControl(j);
        if (!group || !control || !control->HasKeys()) continue;
        const int t = time - group->GetTimeOffset() * kTicksPerFrame;
        const int window = group->GetSmoothing() * kTicksPerFrame;
        float x = 0.0f, y = 0.0f;
        if (window == 0) {
            if (KGroupKey* key = control->FindKey(t, 0)) {
                x = key->x;
                y = key->y;
            } else {
                control->Evaluate(t, x, y);
            }
        } else {
            control->EvaluateAverage(t, window, x, y);
        }
        ApplyGroupJoints(group, x, y, out);
    }
}

}  // namespace DorvantaSDK
