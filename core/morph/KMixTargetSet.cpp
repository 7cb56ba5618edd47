/*
 * Blends a node's weighted mix targets into a delta mesh and into joint rotations. Each evaluation
 * walks the list, takes a weight per index from the node's tracks or the solo choice, drops
 * disabled or unweighted targets, and adds the rest either directly or turned through frames.
 * EvalDelta picks the route from each target's own space, EvalDeltaXfn from the node's setting,
 * and ApplyOneXfn handles a single target. Results are added to what the mesh already holds, so
 * the caller decides its starting content.
 */
#include "core/morph/KMixTargetSet.h"

#include <cstdio>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KChunkStream.h"
#include "core/morph/KReadAppend.h"
#include "core/foundation/KLog.h"
#include "core/morph/KJoint.h"
#include "core/morph/KMixTarget.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

namespace {

void LogLine(const char* text)
{
    if (KTextFile* log = GetLogFile()) TimeLogStep(text, log);
}

} // namespace

KMixTargetSet::KMixTargetSet(KNode* owner_) : owner(owner_) {}

KMixTargetSet::~KMixTargetSet()
{
    for (KMixTarget* t : targets) delete t;
    targets.clear();
}

KMixTarget* KMixTargetSet::GetTarget(int i) const
{
    return i >= 0 && i < GetCount() ? targets[i] : nullptr;
}

// Solo raises one target to full weight but does not mute the others, which keep their track
// values. A negative solo matches no list index. Without an owner every target except the soloed
// one weighs 0.
float KMixTargetSet::Weight(int i, int solo) const
{
    if (i == solo) return 1.0f;
    return owner ? owner->getMixTracks(i) : 0.0f;
}

void KMixTargetSet::EvalDelta(KSubdivMesh* delta, int levelCount, int solo)
{
    LogLine("KMixTargetSet::EvalDelta() \n");
    if (delta) {
        for (int i = 0; i < GetCount(); ++i) {
            KMixTarget* t = targets[i];
            if (!t) continue;
            const float w = Weight(i, solo);
            // Written as a negated comparison so that a NaN weight is skipped too; w <= 0 would
            // let it through into the mesh.
            if (!(w > 0.0f) || !t->IsEnabled()) continue;
            if (t->GetSpace() == eSpaceTangent) {
                KMorphTarget::MultAndApplyToMeshClallback apply(delta, w);
                t->Traverse(apply, 0, -1);
            } else if (t->GetSpace() == eSpaceObject && t->GetBaseVerts()) {
                AddThroughFrames(t, w, delta, levelCount, 1, nullptr);
            }
        }
    }
    LogLine("KMixTargetSet::EvalDelta() -- done\n");
}

void KMixTargetSet::EvalDeltaXfn(KSubdivMesh* delta, int levelCount, int solo)
{
    if (KTextFile* log = GetLogFile()) {
        char line[96];
        std::snprintf(line, sizeof(line), "KMixTargetSet::EvalDeltaXfn() levels %i \n", levelCount);
        TimeLogStep(line, log);
    }
    if (!delta || !owner) return;
    const int S = owner->getMixTargSpace();
    // The neutral-corrected frames are a whole level's frames: made when the first target turns
    // through them. They depend on the delta's levels and counts only, never on what the targets
    // before have added to it.
    const Reach reach = ReachOf(delta, levelCount);
    KMeshBasesUV2* frames = nullptr;
    bool framesMade = false;
    // The flag is kept apart from the pointer because NeutralFrames may return null: that answer
    // is remembered as well, and the attempt is not repeated for every target.
    auto neutralFrames = [&] {
        if (!framesMade) frames = NeutralFrames(delta, reach.level);
        framesMade = true;
        return frames;
    };
    for (int i = 0; i < GetCount(); ++i) {
        KMixTarget* t = targets[i];
        if (!t) continue;
        const float w = Weight(i, solo);
        if (!(w > 0.0f) || !t->IsEnabled()) continue;
        if (S == eSpaceObject) {
            KMorphTarget::MultAndApplyToMeshClallback apply(delta, w);
            t->Traverse(apply, 0, -1);
        } else if (S == eSpaceTangent && t->GetBaseVerts() && neutralFrames()) {
            AddThroughFrames(t, w, delta, levelCount, 0, frames, &reach);
        }
    }
    // Making them turns a neutral's deltas through the object's frames, which keep what that turn
    // records for the display's tangent and normal draws: that turn is made without them.
    if (S == eSpaceTangent && !framesMade) TurnNeutralOnly(delta, reach.level);
    DeleteFrames(frames);
    LogLine("KMixTargetSet::EvalDeltaXfn() -- done\n");
}

void KMixTargetSet::ApplyOneXfn(int index, int levelCount, KSubdivMesh* delta, float weight)
{
    if (!delta || !owner) return;
    // Any level count outside 1 to count means all levels. With 3 levels, -1, 0 and 5 all become
    // 3, while 2 stays 2 and m is then the vertex count of level 1.
    const int count = delta->GetLevelCount() > 0 ? delta->GetLevelCount() : 1;
    int A = levelCount;
    if (A == -1 || A > count || A < 1) A = count;
    KMixTarget* t = GetTarget(index);
    if (!t) return;
    // A weight of exactly 0 asks for the track value, so a caller cannot use it to request no
    // effect.
    if (weight == 0.0f) weight = owner->getMixTracks(index);
    if (!(weight > 0.0f) || !t->IsEnabled()) return;
    const int m = delta->GetLevelVertCount(A - 1);
    if (t->GetSpace() == eSpaceTangent) {
        // Frames are built for any target stored in tangent space, whatever
        // the node's own mix-target space says.
        if (!t->GetBaseVerts()) return;
        const Reach reach = ReachOf(delta, A);
        KMeshBasesUV2* frames = NeutralFrames(delta, reach.level);
        if (frames) AddThroughFrames(t, weight, delta, A, 0, frames, &reach);
        DeleteFrames(frames);
    } else if (t->GetSpace() == eSpaceObject) {
        KMorphTarget::MultAndApplyToSudivMeshLvlsCallback apply(delta, weight, A);
        t->Traverse(apply, 0, m);
    }
}

// Adds the target's rotation relative to the neutral, so a target equal to the neutral contributes
// nothing. For one component with target 30, neutral 10 and w 0.5, the sum grows by 10. values is
// resized to the target's joint count, except when the target has no joints, which leaves it
// untouched.
void KMixTargetSet::AddTargetJointOffset(std::vector<KPoint3>& values, KMixTarget* target, float w)
{
    const std::vector<KJoint*>& joints = target->Joints();
    const size_t J = joints.size();
    if (J == 0) return;
    if (values.size() != J) values.resize(J);
    KMorphTarget* neutral = owner ? owner->GetNeutralTarget() : nullptr;
    const size_t nj = neutral ? neutral->Joints().size() : 0;
    for (size_t s = 0; s < J; ++s) {
        KJoint* tj = joints[s];
        KJoint* n = s < nj ? neutral->Joints()[s] : nullptr;
        if (!tj || !n) continue;
        values[s] += (tj->rotate - n->rotate) * w;
    }
}

// Accumulates on top of the values passed in. The result is 0 only without an owner or with mix
// joints switched off; 1 does not tell whether a target contributed.
int KMixTargetSet::AddJointOffsets(std::vector<KPoint3>& values, int solo)
{
    if (!owner || !owner->getMixJointsOn()) return 0;
    for (int i = 0; i < GetCount(); ++i) {
        KMixTarget* t = targets[i];
        if (!t || !t->IsEnabled()) continue;
        const float w = Weight(i, solo);
        if (w > 0.0f) AddTargetJointOffset(values, t, w);
    }
    return 1;
}

void KMixTargetSet::GetJointValues(std::vector<KPoint3>& values, int index, float weight)
{
    if (!owner || !owner->getMixJointsOn()) return;
    KMorphTarget* neutral = owner->GetNeutralTarget();
    // Unlike AddJointOffsets, this starts from the neutral's absolute rotations, replacing the
    // caller's values. Neutral 10 and target 30 at weight 0.25 give 10 + 20 x 0.25 = 15, and
    // weight 1 gives the target's own rotation.
    if (neutral && !neutral->Joints().empty()) {
        const std::vector<KJoint*>& nj = neutral->Joints();
        values.resize(nj.size());
        for (size_t s = 0; s < nj.size(); ++s) values[s] = nj[s] ? nj[s]->rotate : KPoint3();
    }
    KMixTarget* t = GetTarget(index);
    if (!t) return;
    if (weight == 0.0f) weight = owner->getMixTracks(index);
    if (weight > 0.0f && t->IsEnabled()) AddTargetJointOffset(values, t, weight);
}

int KMixTargetSet::Write(KChunkStream& s)
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    for (KMixTarget* t : targets) {
        // Empty slots leave no chunk, so the stream does not record slot positions.
        if (!t) continue;
        if ((rc = s.BeginChunk(kTagTarget))) return rc;
        if ((rc = t->Write(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    return s.EndChunk();
}

int KMixTargetSet::Read(KChunkStream& s)
{
    return s.ReadObject(kTag, [&](uint16_t member) -> int {
        if (member != kTagTarget) return KChunkStream::kUnknownMember;
        // New targets come from the virtual factory, so the derived class chooses their concrete
        // type. The list is not cleared here before reading.
        return ReadAppend(s, targets, [this] { return CreateMixTarget(); });
    });
}

} // namespace DorvantaSDK
