#include <climits>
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
#include "core/morph/KTrackType.h"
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

// Adds a target's deltas times a weight below the level's vertex limit (the
// limit and store the level visitors use), split over the worker pool: every
// vertex is written by one worker only.
void Add(KNode& node, KMorphTarget* target, KSubdivMesh* mesh, float weight, int level)
{
    if (!target || !mesh) return;
    const KMorphTarget::ApplyToSudivMeshProxyCallback limits(mesh, level);
    const std::vector<int>& map = limits.proxy ? target->GetProxyMap() : target->GetDeltaMap();
    int n = static_cast<int>(map.size());
    if (!limits.proxy && limits.count < n) n = limits.count;
    const bool proxy = limits.proxy;
    const int limit = limits.count;
    node.RunPass(n, [&map, target, mesh, weight, proxy, limit](int begin, int end) {
        for (int i = begin; i < end && i < limit; ++i)
            if (map[i] != -1) mesh->AddToGlobalVert(i, target->GetGeometryValue(i, proxy) * weight);
    });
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

}  // namespace

// The interpolating form shared by both track kinds and every store. sculpt
// selects flexor targets and lets a last key of value -1 add the neutral;
// add lays a target with a weight into the store.
typedef std::function<void(KMorphTarget*, float)> AddTarget;

static void ApplyInterpolated(KMorphDelta& delta, KNode& node, int t, KMorphControl2& track, bool sculpt,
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
    const float u = static_cast<float>(t - k.f->GetTime()) / static_cast<float>(k.g->GetTime() - k.f->GetTime());
    float w[4];
    CatmullRom(u, w);
    KMorphKey* keys[4] = {k.f->GetPrev(), k.f, k.g, k.g->GetNext()};
    for (int i = 0; i < 4; ++i)
        if (keys[i] && keys[i]->GetValue() != -1) addKey(keys[i], w[i]);
    delta.SetFrameRange(t, t);
}

static AddTarget AddToLevels(KNode& node, KSubdivMesh* into, int level)
{
    return [&node, into, level](KMorphTarget* target, float w) { Add(node, target, into, w, level); };
}

// The current level of a store as a plain mesh.
static AddTarget AddToMesh(KMesh* into)
{
    return [into](KMorphTarget* target, float w) {
        if (w == 1.0f) {
            KMorphTarget::ApplyToMeshCallback add(into);
            target->Traverse(add, 1, -1);
        } else {
            KMorphTarget::MultAndApplyToMeshClallback add(into, w);
            target->Traverse(add, 1, -1);
        }
    };
}

static void ApplyStep(KMorphDelta& delta, KNode& node, int t, int level, KMorphControl2& track, bool sculpt)
{
    const KeyPair k = SelectKeys(track, t);
    if (!k.f) {
        if (k.g) delta.NarrowFrameRange(INT32_MIN, k.g->GetTime());
        return;
    }
    delta.NarrowFrameRange(k.f->GetTime(), k.g ? k.g->GetTime() : INT32_MAX);
    KMorphTarget* target = sculpt ? SculptTarget(node, k.f) : PhonemeTarget(node, k.f);
    if (!target) return;
    KMorphTarget::ApplyToSudivMeshLvlsCallback add(delta.GetDeltaMesh(), level);
    target->Traverse(add, 1, -1);
}

void KMorphDelta::ApplyPhonemeTrack(int time, int level, KMorphControl2& track)
{
    if (owner && deltaMesh) ApplyInterpolated(*this, *owner, time, track, false, AddToLevels(*owner, deltaMesh, level));
}

void KMorphDelta::ApplyPhonemeTrackStep(int time, int level, KMorphControl2& track)
{
    if (owner && deltaMesh) ApplyStep(*this, *owner, time, level, track, false);
}

void KMorphDelta::ApplySculptTrack(int time, int level, KMorphControl2& track)
{
    if (!owner || !deltaMesh) return;
    // The contributions are gathered apart so that they can be carried
    // through the object's frames as one before they join the delta.
    std::unique_ptr<KSubdivMesh> scratch(new KSubdivMesh(*deltaMesh, false));
    scratch->ZeroAllLevels();
    ApplyInterpolated(*this, *owner, time, track, true, AddToLevels(*owner, scratch.get(), level));
    // Below the same limit as the visitors that filled the scratch mesh.
    const int n = KMorphTarget::ApplyToSudivMeshProxyCallback(scratch.get(), level).count;
    KSubdivMesh* into = deltaMesh;
    KSubdivMesh* from = scratch.get();
    owner->RunPass(n, [into, from](int begin, int end) {
        for (int i = begin; i < end; ++i) into->AddToGlobalVert(i, from->GetGlobalVert(i));
    });
}

void KMorphDelta::ApplySculptTrackStep(int time, int level, KMorphControl2& track)
{
    if (owner && deltaMesh) ApplyStep(*this, *owner, time, level, track, true);
}

namespace {

void ApplyGroups(KMorphDelta& delta, KNode& node, int time, int skipGroup, int level)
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
                group->MultAndApplyToSudivMeshProxy(key->x, key->y, delta.GetDeltaMesh(), level);
                delta.NarrowFrameRange(key->GetTime(), key->GetTime());
                continue;
            }
            control->Evaluate(time, x, y);
        } else {
            control->EvaluateAverage(time, window, x, y);
        }
        group->MultAndApplyToSudivMeshProxy(x, y, delta.GetDeltaMesh(), level);
        delta.SetFrameRange(time, time);
    }
}

// Runs the keyed tracks; false when they were left as they are.
bool ApplyTracks(KMorphDelta& delta, KNode& node, int time, bool force, int level, bool objectSpace)
{
    KControlCollection* tracks = node.GetControls();
    if (!tracks) return false;
    if (!force && delta.IsInFrameRange(time)) return false;
    delta.SetFrameRange(INT32_MIN, INT32_MAX);
    for (int i = 0; i < tracks->GetCount(); ++i) {
        KMorphControl2* track = tracks->GetControl(i);
        if (!track || !track->IsEnabled()) continue;
        const int type = track->GetType();
        if (force) {
            if (type == eTrackPhonemes)
                delta.ApplyPhonemeTrack(time, level, *track);
            else if (type == eTrackCorrectiveSculpt)
                delta.ApplySculptTrack(time, level, *track);
        } else {
            if (type == eTrackPhonemes && objectSpace)
                delta.ApplyPhonemeTrackStep(time, level, *track);
            else if (type == eTrackCorrectiveSculpt)
                delta.ApplySculptTrackStep(time, level, *track);
        }
    }
    return true;
}

void AddPoseCorrections(KNode& node, KSubdivMesh* mesh, int level)
{
    KJointRBFdelta* rbf = node.GetRbfDelta();
    if (!node.getPoseAnimOn() || !rbf || !rbf->GetDeltaMesh() || !node.HasPoseDeltas()) return;
    KSubdivMesh* from = rbf->GetDeltaMesh();
    int n = level >= 1 && level <= mesh->GetLevelCount() ? mesh->GetLevelVertCount(level - 1) : 0;
    if (from->GetVertCount() < n) n = from->GetVertCount();
    node.RunPass(n, [mesh, from](int begin, int end) {
        for (int i = begin; i < end; ++i) mesh->AddToGlobalVert(i, from->GetGlobalVert(i));
    });
}

}  // namespace

void KMorphDelta::EvalTracks(int time, int skipGroup, bool force, int level)
{
    if (!owner || !deltaMesh) return;
    // An unforced evaluation inside the valid range keeps what it has.
    if (!force && IsInFrameRange(time)) return;
    evaluated = true;
    refresh = true;
    ClearAll();
    KMorphTarget* base = owner->getPoseUseCache() ? owner->GetNeutralCTarget() : owner->GetNeutralTarget();
    if (base) {
        KMorphTarget::CopyToSubdivMeshProxyCallback copy(deltaMesh, level);
        base->Traverse(copy, 1, -1);
    }
    const bool ran = ApplyTracks(*this, *owner, time, force, level, true);
    if (owner->getGroupAnimOn()) {
        if (!ran) SetFrameRange(INT32_MIN, INT32_MAX);
        ApplyGroups(*this, *owner, time, skipGroup, level);
    }
    // Pose corrections join only a forced pass over the tracks.
    if (force && owner->GetControls()) AddPoseCorrections(*owner, deltaMesh, level);
}

void KMorphDelta::EvalTracksXfn(int time, int skipGroup, bool force, int level)
{
    if (!owner || !deltaMesh) return;
    if (!force && IsInFrameRange(time)) return;
    evaluated = true;
    refresh = true;
    ClearAll();
    const bool ran = ApplyTracks(*this, *owner, time, force, level, false);
    if (owner->getGroupAnimOn()) {
        if (!ran) SetFrameRange(INT32_MIN, INT32_MAX);
        ApplyGroups(*this, *owner, time, skipGroup, level);
    }
    AddPoseCorrections(*owner, deltaMesh, level);
    KMeshObject* object = owner->GetMeshObject();
    KSubdivMesh* disp = object ? object->GetNeutralDisp() : nullptr;
    if (object && object->GetNeutralShapeBases() && disp) {
        int n = level >= 1 && level <= deltaMesh->GetLevelCount() ? deltaMesh->GetLevelVertCount(level - 1) : 0;
        if (disp->GetVertCount() < n) n = disp->GetVertCount();
        KSubdivMesh* mesh = deltaMesh;
        owner->RunPass(n, [mesh, disp](int begin, int end) {
            for (int i = begin; i < end; ++i) mesh->AddToGlobalVert(i, disp->GetGlobalVert(i));
        });
    }
}

void KMorphDelta::EvalTracksMesh(int time, int skipTrack, bool force)
{
    if (!owner || !deltaMesh) return;
    if (!force && IsInFrameRange(time)) return;
    evaluated = true;
    refresh = true;
    ClearLevel();
    if (KMorphTarget* base = owner->GetNeutralTarget()) {
        KMorphTarget::CopyToMeshCallback copy(deltaMesh);
        base->Traverse(copy, 1, -1);
    }
    bool ran = false;
    if (KControlCollection* tracks = owner->GetControls()) {
        ran = true;
        SetFrameRange(INT32_MIN, INT32_MAX);
        const AddTarget add = AddToMesh(deltaMesh);
        for (int i = 0; i < tracks->GetCount(); ++i) {
            if (i == skipTrack && skipTrack != -1) continue;
            KMorphControl2* track = tracks->GetControl(i);
            if (!track || !track->IsEnabled()) continue;
            const int type = track->GetType();
            if (type != eTrackPhonemes && type != eTrackCorrectiveSculpt) continue;
            const bool sculpt = type == eTrackCorrectiveSculpt;
            if (force) {
                ApplyInterpolated(*this, *owner, time, *track, sculpt, add);
            } else {
                const KeyPair k = SelectKeys(*track, time);
                if (!k.f) {
                    if (k.g) NarrowFrameRange(INT32_MIN, k.g->GetTime());
                    continue;
                }
                NarrowFrameRange(k.f->GetTime(), k.g ? k.g->GetTime() : INT32_MAX);
                KMorphTarget* target = sculpt ? SculptTarget(*owner, k.f) : PhonemeTarget(*owner, k.f);
                if (target) add(target, 1.0f);
            }
        }
        if (force) AddPoseCorrections(*owner, deltaMesh, deltaMesh->GetLevelCount());
    }
    if (owner->getGroupAnimOn()) {
        if (!ran) SetFrameRange(INT32_MIN, INT32_MAX);
        for (int j = 0; j < owner->GetMorphGroupCount(); ++j) {
            KMorphGroup* group = owner->GetMorphGroup(j);
            KGroupControl* control = owner->GetGroupControl(j);
            if (!group || !control || !control->HasKeys()) continue;
            float x = 0.0f, y = 0.0f;
            const int window = group->GetSmoothing() * kTicksPerFrame;
            if (window == 0) {
                if (KGroupKey* key = control->FindKey(time, 0)) {
                    group->ApplyToMesh(key->x, key->y, deltaMesh);
                    NarrowFrameRange(key->GetTime(), key->GetTime());
                    continue;
                }
                control->Evaluate(time, x, y);
            } else {
                control->EvaluateAverage(time, window, x, y);
            }
            group->ApplyToMesh(x, y, deltaMesh);
            SetFrameRange(time, time);
        }
    }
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
    const float u =
        static_cast<float>(time - k.f->GetTime()) / static_cast<float>(k.g->GetTime() - k.f->GetTime());
    float w[4];
    CatmullRom(u, w);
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
