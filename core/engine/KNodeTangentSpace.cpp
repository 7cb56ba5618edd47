// Moving the engine's targets between object space and tangent space, and
// keeping their shapes when the smoothing of the base cage changes.
//
// Every conversion runs on scratch delta meshes (copies of the sculpt
// delta's subdivided mesh holding one target's deltas) and on copies of the
// sculpt object's tangent bases re-subdivided over each target's skin, so
// that a target's deltas are always expressed on the frames of the surface
// it was sculpted on.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <vector>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KMeshSmoother.h"
#include "core/foundation/KXform.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KMixTarget.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphGroup.h"
#include "core/morph/KPoseTarget.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/morph/KNeutralFrames.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KTopoCaches.h"
#include "core/subdiv/KUVSubdivChannel.h"

namespace DorvantaSDK {

namespace {

struct WalkText {
    const char* delta;
    const char* neutral;
    const char* target;
    const char* group;
    const char* member;
    const char* pose;
    const char* flexor;
    const char* mix;
    const char* noChannel;
    const char* nullChannel;
};

const WalkText kToTangentText = {
    "ConvertObj2Tang delta\n",       "ConvertObj2Tang netural\n",
    "ConvertObj2Tang phoneme\n",     "ConvertObj2Tang group\n",
    "ConvertObj2Tang grop target\n", "ConvertObj2Tang pose\n",
    "ConvertObj2Tang flexor\n",      "ConvertObj2Tang mixtarg\n",
    "ConvertObj2Tang -- no UV channel with such index\n",
    "ConvertObj2Tang -- NULL UV channel\n",
};

const WalkText kToObjectText = {
    "ConvertTang2Obj delta\n",        "ConvertTang2Obj netural\n",
    "ConvertTang2Obj phoneme\n",      "ConvertTang2Obj group\n",
    "ConvertTang2Obj group target\n", "ConvertTang2Obj pose\n",
    "ConvertTang2Obj flexor\n",       "ConvertTang2Obj mixtarg\n",
    "ConvertTang2Obj -- no UV channel with such index\n",
    "ConvertTang2Obj -- NULL UV channel\n",
};

void Say(const char* line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// A skin is usable when it holds a position for every base vertex of the
// meshes it is laid on; a shorter one would be read past its end.
bool HasSkin(const KMorphTarget* t, const KSubdivMesh* deltaMesh)
{
    return t && t->GetBaseVerts() && deltaMesh && t->GetBaseVertCount() >= deltaMesh->GetLevelVertCount(0);
}

void ReduceToBase(KSubdivMesh& m)
{
    while (m.GetLevelCount() > 1)
        if (!m.RemoveTopLevel()) break;
    m.SetCurrentLevel(0);
}

bool LevelIsTriangle(const KSubdivMesh* m, int level)
{
    const ISubdivLayer* layer = m && m->GetCollection() ? m->GetCollection()->GetLayer(level) : nullptr;
    return layer && layer->GetType() == eLayerTriangle;
}

// Builds levels 1 .. levels - 1 again over the base of m, of the kinds the
// sculpt delta's levels have.
void SubdivideLike(KSubdivMesh& m, const KSubdivMesh* like, int levels, KTopoCaches* caches)
{
    for (int i = 0; i + 1 < levels; ++i)
        if (!KMeshBasesUV2::AddLevelAgain(m, caches, i, LevelIsTriangle(like, i + 1))) break;
}

// The target's skin smoothed `smoothing` times over the base topology of the
// delta mesh; one position per base vertex.
std::vector<KPoint3> SkinPositions(const KMorphTarget* t, int smoothing, const KSubdivMesh* deltaMesh)
{
    const int n = deltaMesh->GetLevelVertCount(0);
    std::vector<KPoint3> out(t->GetBaseVerts(), t->GetBaseVerts() + n);
    if (smoothing <= 0) return out;
    KMesh* base = deltaMesh->GetLevelMesh(0);
    if (!base) return out;
    for (int i = 0; i < n && i < base->GetVertCount(); ++i) base->SetVert(i, out[i]);
    KMeshSmoother smoother(base);
    smoother.Smooth(smoothing, true);
    if (const KPoint3* values = smoother.GetValues()) std::copy(values, values + n, out.begin());
    delete base;
    return out;
}

void FillFinest(KSubdivMesh& m, KMorphTarget* t)
{
    KMorphTarget::CopyToSubdivMeshCallback copy(&m);
    if (t) t->Traverse(copy, 0, -1);
}

void FillCage(KSubdivMesh& m, KMorphTarget* t)
{
    KMorphTarget::CopyProxyCallback copy(&m);
    if (t) t->Traverse(copy, 0, -1);
}

// One walk over the targets of an engine.
class SpaceWalk {
public:
    SpaceWalk(KNode& node, bool toTangent, bool neutralShaped, bool pairedPoses, int smoothing)
        : node(node),
          toTangent(toTangent),
          neutralShaped(neutralShaped),
          pairedPoses(pairedPoses),
          smoothing(smoothing),
          text(toTangent ? kToTangentText : kToObjectText)
    {
    }

    void Run(int uvIndex, int oldSmoothing);
    // The neutral alone, on the frames of the sculpt object's own UV set;
    // the sculpt delta and the sculpt object's levels are left alone.
    void RunNeutral(int oldSmoothing);

private:
    bool HasAnythingToConvert() const;
    void ConvertAll(int oldSmoothing);
    // Prints the kind line and tells whether the target is converted.
    bool Reach(KMorphTarget* t, const char* line);
    void PlainStep(KMorphTarget* t);
    void NeutralShapedNeutral(KMorphTarget* neutral);
    void NeutralShapedStep(KMorphTarget* t, bool withCage);
    // Poses, flexors and mix targets: converted only in the spaces that
    // hold them in tangent space; their cages are always re-derived.
    void KindStep(KMorphTarget* t, const char* line);

    KNode& node;
    const bool toTangent;
    const bool neutralShaped;
    const bool pairedPoses;
    const int smoothing;
    const WalkText& text;

    KMeshObject* object = nullptr;
    KSubdivMesh* deltaMesh = nullptr;
    KUVSubdivChannel* uv = nullptr;
    KTopoCaches* caches = nullptr;
    KSubdivMesh* D = nullptr;
    KMeshBasesUV2* F = nullptr;
    // Neutral-shaped walk only.
    KSubdivMesh* B0 = nullptr;
    KSubdivMesh* R = nullptr;
    KMeshBasesUV2* F2 = nullptr;
    KSubdivMesh* NX = nullptr;
    KSubdivMesh* NC = nullptr;
};

void SpaceWalk::RunNeutral(int oldSmoothing)
{
    object = node.GetMeshObject();
    if (!object) return;
    KMeshBasesUV2* bases = object->GetBases();
    if (!bases || !bases->GetSource() || !bases->GetSource()->HasBarycentric()) return;
    const int savedMode = bases->GetInverseMode();
    bases->SetInverseMode(toTangent ? 1 : 0);
    deltaMesh = node.GetDeltaMesh();
    KMorphTarget* neutral = node.GetNeutralTarget();
    if (node.GetMorphDelta() && deltaMesh && Reach(neutral, text.neutral)) {
        if (toTangent) node.RebaseTargetSmoothing(neutral, oldSmoothing, smoothing);
        uv = bases->GetUVSource();
        caches = object->GetTopoCaches();
        D = new KSubdivMesh(*deltaMesh);
        F = new KMeshBasesUV2(*bases);
        PlainStep(neutral);
        delete D;
        delete F;
    }
    bases->SetInverseMode(savedMode);
    std::fflush(stdout);
}

void SpaceWalk::Run(int uvIndex, int oldSmoothing)
{
    object = node.GetMeshObject();
    if (!object) return;
    if (uvIndex < 0 || uvIndex >= object->UVChannelCount()) {
        Say(text.noChannel);
        return;
    }
    uv = object->GetUVChannel(uvIndex);
    if (!uv) {
        Say(text.nullChannel);
        return;
    }
    KMeshBasesUV2* bases = object->GetBases();
    if (!bases || !bases->GetSource() || !bases->GetSource()->HasBarycentric()) return;

    int savedMode = bases->GetInverseMode();
    bases->SetInverseMode(toTangent ? 1 : 0);
    // The walk turns everything through the frames of the UV set it is given: the sculpt delta,
    // and the cages each target's offsets are derived into. Over the object's own set, a switch
    // to another set left the delta and the cages turned by the frames of the set switched from.
    KUVSubdivChannel* savedUV = bases->GetUVSource();
    bases->SetUVSource(uv);
    KMorphDelta* delta = node.GetMorphDelta();
    deltaMesh = node.GetDeltaMesh();
    if (delta && deltaMesh && delta->GetMesh()) {
        KSubdivMeshI* objectMesh = object->GetSubdivMeshI();
        if (objectMesh && objectMesh->GetLevelCount() < delta->GetMesh()->GetLevelCount()) {
            object->Resubdivide(nullptr, &node, -1);
            // Re-subdividing may have the host replace the bases.
            if (object->GetBases() != bases) {
                bases = object->GetBases();
                if (!bases) return;
                savedMode = bases->GetInverseMode();
                savedUV = bases->GetUVSource();
                bases->SetInverseMode(toTangent ? 1 : 0);
                bases->SetUVSource(uv);
            }
        }
        caches = object->GetTopoCaches();
        Say(text.delta);
        if (!neutralShaped) deltaMesh->ApplyBases(bases, nullptr, -1);
        if (HasAnythingToConvert()) {
            D = new KSubdivMesh(*deltaMesh);
            F = new KMeshBasesUV2(*bases);
            ConvertAll(oldSmoothing);
            delete D;
            delete F;
            delete F2;
            delete R;
            delete B0;
            delete NX;
            delete NC;
        }
    }
    bases->SetInverseMode(savedMode);
    if (bases->GetUVSource() != savedUV) bases->SetUVSource(savedUV);
    std::fflush(stdout);
}

bool SpaceWalk::HasAnythingToConvert() const
{
    if (node.GetNeutralTarget() || node.GetTargetCount() > 0 || node.GetMorphGroupCount() > 0) return true;
    if (!node.GetPoses().empty() || node.GetNumFlexors() > 0) return true;
    return node.GetMixTargets() && node.GetMixTargets()->GetCount() > 0;
}

bool SpaceWalk::Reach(KMorphTarget* t, const char* line)
{
    if (!t || !t->HasDeltas()) return false;
    Say(line);
    if (!HasSkin(t, deltaMesh)) {
        Say("NULL skin\n");
        return false;
    }
    return true;
}

void SpaceWalk::ConvertAll(int oldSmoothing)
{
    KMorphTarget* neutral = node.GetNeutralTarget();
    if (toTangent && oldSmoothing != smoothing && neutral && neutral->HasDeltas() && HasSkin(neutral, deltaMesh))
        node.RebaseTargetSmoothing(neutral, oldSmoothing, smoothing);

    if (neutralShaped) {
        B0 = new KSubdivMesh(*deltaMesh);
        ReduceToBase(*B0);
        R = new KSubdivMesh(*object->GetMesh());
        ReduceToBase(*R);
        int restCount = 0;
        const KPoint3* rest = object->GetRestVerts(restCount);
        for (int i = 0; rest && i < restCount && i < R->GetLevelVertCount(0); ++i) R->SetGlobalVert(i, rest[i]);
        F2 = new KMeshBasesUV2(*object->GetBases(), R, object->GetBases()->GetUVSource());
        F->SetInverseMode(1);
        F2->SetInverseMode(1);

        if (Reach(neutral, text.neutral)) NeutralShapedNeutral(neutral);
        NX = new KSubdivMesh(*deltaMesh);
        FillFinest(*NX, neutral);
        NC = new KSubdivMesh(*NX);
        ReduceToBase(*NC);
        FillCage(*NC, neutral);
    } else if (Reach(neutral, text.neutral)) {
        PlainStep(neutral);
    }

    for (int i = 0; i < node.GetTargetCount(); ++i) {
        KMorphTarget* t = node.GetTarget(i);
        if (!Reach(t, text.target)) continue;
        if (neutralShaped)
            NeutralShapedStep(t, true);
        else
            PlainStep(t);
    }
    for (int g = 0; g < node.GetMorphGroupCount(); ++g) {
        KMorphGroup* group = node.GetMorphGroup(g);
        if (!group) continue;
        Say(text.group);
        for (int slot = 0; slot < 4; ++slot) {
            KMorphTarget* t = group->GetTarget(slot);
            if (!Reach(t, text.member)) continue;
            if (neutralShaped)
                NeutralShapedStep(t, true);
            else
                PlainStep(t);
        }
    }
    if (node.getPsdSpace() == eSpaceTangent) {
        std::vector<KPoseTarget*>& poses = node.GetPoses();
        std::vector<KPoseTarget*>& paired = node.GetPosesC();
        for (size_t i = 0; i < poses.size(); ++i) {
            KindStep(poses[i], text.pose);
            if (pairedPoses && i < paired.size()) KindStep(paired[i], text.pose);
        }
    }
    if (node.getCsSpace() == eSpaceTangent)
        for (int i = 0; i < node.GetNumFlexors(); ++i) KindStep(node.GetFlexor(i), text.flexor);
    if (KMixTargetSet* set = node.GetMixTargets())
        for (int i = 0; i < set->GetCount(); ++i) {
            KMixTarget* t = set->GetTarget(i);
            if (t && t->GetSpace() == eSpaceTangent) KindStep(t, text.mix);
        }
}

void SpaceWalk::KindStep(KMorphTarget* t, const char* line)
{
    if (!Reach(t, line)) return;
    if (!neutralShaped) {
        PlainStep(t);
        return;
    }
    NeutralShapedStep(t, false);
    node.ConvertTarget(t, true);
}

void SpaceWalk::PlainStep(KMorphTarget* t)
{
    FillFinest(*D, t);
    const std::vector<KPoint3> skin = SkinPositions(t, smoothing, deltaMesh);
    F->ResubdivideWithUV(skin.data(), uv, caches);
    D->ApplyBases(F, nullptr, -1);
    t->ClearGeometry();
    t->SetFromSubdivMesh(D);
    node.ConvertTarget(t, toTangent);
}

void SpaceWalk::NeutralShapedNeutral(KMorphTarget* neutral)
{
    FillFinest(*D, neutral);
    KSubdivMesh C(*D);
    ReduceToBase(C);
    FillCage(C, neutral);
    F2->ResubdivideWithUV(neutral->GetBaseVerts(), uv, caches);
    const std::vector<KPoint3> skin = SkinPositions(neutral, smoothing, deltaMesh);
    F->ResubdivideWithUV(skin.data(), uv, caches);
    D->ApplyBases(F, nullptr, -1);
    neutral->ClearGeometry();
    neutral->SetFromSubdivMesh(D);
    C.ApplyBases(F2, nullptr, -1);
    neutral->SetProxyFromSubdivMesh(&C);
}

// The frames of t's skin carrying the neutral's shape: the neutral's
// tangent deltas are laid on t's skin in object space and added to the
// re-subdivided bases before the frames are taken.
void SpaceWalk::NeutralShapedStep(KMorphTarget* t, bool withCage)
{
    FillFinest(*D, t);
    if (withCage) FillCage(*B0, t);
    const std::vector<KPoint3> skin = SkinPositions(t, smoothing, deltaMesh);
    {
        KSubdivMesh G(*NX);
        F->ResubdivideWithUV(skin.data(), uv, caches);
        F->SetInverseMode(0);
        G.ApplyBases(F, nullptr, -1);
        F->SetInverseMode(1);
        F->ResubdivideWithUVAndDelta(skin.data(), &G, uv, caches);
    }
    D->ApplyBases(F, nullptr, -1);
    t->ClearGeometry();
    t->SetFromSubdivMesh(D);
    if (!withCage) return;
    {
        KSubdivMesh H(*NC);
        F2->ResubdivideWithUV(t->GetBaseVerts(), uv, caches);
        F2->SetInverseMode(0);
        H.ApplyBases(F2, nullptr, -1);
        F2->SetInverseMode(1);
        F2->ResubdivideWithUVAndDelta(t->GetBaseVerts(), &H, uv, caches);
    }
    B0->ApplyBases(F2, nullptr, -1);
    t->SetProxyFromSubdivMesh(B0);
}

// The neutral's pair of bases only turns offsets through its frames; nothing reads what the frames
// record (the display reads the object's own bases), so the records (a normal per vertex, a tangent
// and a bitangent per face: about 12 MB at 200k vertices each, 60 MB at a million) are not kept
// between uses, nor made during the pair's turns here: made, they were fresh pages filled at every
// turn and freed after it. The frames are the same either way; the pair leaves as it did, without
// records and recording for its other users.
class PairWithoutRecords {
public:
    PairWithoutRecords(KMeshBasesUV2* first, KMeshBasesUV2* cage) : pairFirst(first), pairCage(cage)
    {
        for (KMeshBasesUV2* b : {pairFirst, pairCage})
            if (b) {
                b->ReleaseRecords();
                b->SetRecording(false);
            }
    }
    ~PairWithoutRecords()
    {
        for (KMeshBasesUV2* b : {pairFirst, pairCage})
            if (b) {
                b->SetRecording(true);
                b->ReleaseRecords();
            }
    }
    PairWithoutRecords(const PairWithoutRecords&) = delete;
    PairWithoutRecords& operator=(const PairWithoutRecords&) = delete;

private:
    KMeshBasesUV2* pairFirst;
    KMeshBasesUV2* pairCage;
};

}  // namespace

// ------------------------------------------------------------------- walks

void KNode::ConvertObj2Tang(int uvChannel, int oldSmoothing, int newSmoothing)
{
    SpaceWalk(*this, true, false, false, newSmoothing).Run(uvChannel, oldSmoothing);
}

void KNode::ConvertObj2TangXfn(int uvChannel, int oldSmoothing, int newSmoothing)
{
    SpaceWalk(*this, true, true, true, newSmoothing).Run(uvChannel, oldSmoothing);
}

void KNode::ConvertTang2Obj(int uvChannel, int smoothing)
{
    SpaceWalk(*this, false, false, false, smoothing).Run(uvChannel, smoothing);
}

void KNode::ConvertTang2ObjXfn(int uvChannel, int smoothing)
{
    SpaceWalk(*this, false, false, true, smoothing).Run(uvChannel, smoothing);
}

void KNode::ConvertNeutralObj2Tang(int oldSmoothing, int newSmoothing)
{
    SpaceWalk(*this, true, false, false, newSmoothing).RunNeutral(oldSmoothing);
}

void KNode::ConvertNeutralTang2Obj(int smoothing)
{
    SpaceWalk(*this, false, false, false, smoothing).RunNeutral(smoothing);
}

// ------------------------------------------------------------------- cages

namespace {

// The frames a target's cage is derived through. A target other than a neutral or a pose holds
// offsets measured on the NEUTRAL's shape (as it is stored, loaded and played): its cage goes
// through the frames of that shape, at the finest level and at the base level as the base level
// is played. Through the bare skin's frames, a target whose offsets lie where the NEUTRAL moves
// the surface played its cage turned at the base level (0.16 off its load). The frames over the
// shape are made on first use, once for every target.
class NeutralShapePair {
public:
    NeutralShapePair(KMorphTarget* neutral, KMeshBasesUV2* fine, KMeshBasesUV2* cage)
        : neutral(neutral), fine(fine), cage(cage)
    {
    }
    void RebuildCage(KMorphTarget* t, bool overNeutral)
    {
        if (!overNeutral || !neutral || !neutral->HasDeltas()) {
            t->RebuildCageXfn(fine, cage);
            return;
        }
        if (!shapedFine) {
            shapedFine.reset(NeutralCorrectedFrames(neutral, *fine, fine, *fine, fine->GetLevelCount() - 1, nullptr));
            shapedCage.reset(NeutralCorrectedFrames(neutral, *cage, cage, *cage, 0, nullptr));
        }
        t->RebuildCageXfn(shapedFine.get(), shapedCage.get());
        // The pair is left turned as a derivation through it leaves it.
        fine->SetInverseMode(0);
        cage->SetInverseMode(1);
    }

private:
    KMorphTarget* neutral;
    KMeshBasesUV2* fine;
    KMeshBasesUV2* cage;
    std::unique_ptr<KMeshBasesUV2> shapedFine, shapedCage;
};

// A pose or a corrective sculpt keeps the rest shape it was taken on, through whose frames its
// offsets are carried between the spaces: its cage goes through them too (false when it has
// none that fits the object, and the pair is to be taken).
bool CageOverOwnRest(KNode& node, KMorphTarget* t)
{
    if (t == node.GetNeutralTarget() || t == node.GetNeutralCTarget()) return false;
    if (t->GetType() != eTargetPose && t->GetType() != eTargetFlexor) return false;
    KMeshObject* object = node.GetMeshObject();
    return object && static_cast<KPoseTarget*>(t)->RebuildCageOverRest(object->GetBases());
}

}  // namespace

void KNode::ConvertTarget(KMorphTarget* t, bool tangent)
{
    if (!t || !t->HasDeltas()) return;
    KSubdivMesh* deltaMesh = GetDeltaMesh();
    if (!deltaMesh) return;
    if (!tangent) {
        t->RebuildProxy(deltaMesh);
        return;
    }
    if (!meshObject || !meshObject->GetMesh() || !HasSkin(neutral, deltaMesh)) return;
    if (CageOverOwnRest(*this, t)) return;
    BuildNeutralPairIfShort();
    if (!neutralBases || !neutralBases0) return;
    PairWithoutRecords quiet(neutralBases, neutralBases0);
    NeutralShapePair shaped(neutral, neutralBases, neutralBases0);
    shaped.RebuildCage(t, t != neutral && t != neutralC && t->GetType() != eTargetPose);
}

void KNode::RebuildTargets()
{
    KSubdivMesh* deltaMesh = GetDeltaMesh();
    if (!deltaMesh || !meshObject || !meshObject->GetMesh() || !HasSkin(neutral, deltaMesh)) return;
    BuildNeutralPairIfShort();
    if (!neutralBases || !neutralBases0) return;
    PairWithoutRecords quiet(neutralBases, neutralBases0);
    neutral->RebuildCageXfn(neutralBases, neutralBases0);
    if (neutralC) neutralC->RebuildCageXfn(neutralBases, neutralBases0);
    NeutralShapePair shaped(neutral, neutralBases, neutralBases0);
    for (int i = 0; i < GetTargetCount(); ++i)
        if (KMorphTarget* t = GetTarget(i)) shaped.RebuildCage(t, true);
    for (int g = 0; g < GetMorphGroupCount(); ++g) {
        KMorphGroup* group = GetMorphGroup(g);
        for (int slot = 0; group && slot < 4; ++slot)
            if (KMorphTarget* t = group->GetTarget(slot)) shaped.RebuildCage(t, true);
    }
    auto rebuild = [&](KMorphTarget* t, bool tangent, bool overNeutral) {
        if (!t) return;
        if (tangent && CageOverOwnRest(*this, t)) return;
        if (tangent)
            shaped.RebuildCage(t, overNeutral);
        else
            t->RebuildProxy(deltaMesh);
    };
    const bool flexorTangent = getCsSpace() == eSpaceTangent;
    for (int i = 0; i < GetNumFlexors(); ++i) rebuild(GetFlexor(i), flexorTangent, true);
    const bool poseTangent = getPsdSpace() == eSpaceTangent;
    for (KPoseTarget* p : poses) rebuild(p, poseTangent, false);
    if (mixTargets) {
        const bool mixTangent = getMixTargSpace() == eSpaceTangent;
        for (int i = 0; i < mixTargets->GetCount(); ++i) rebuild(mixTargets->GetTarget(i), mixTangent, true);
    }
}

bool KNode::HasPoseDeltas() const
{
    for (const KPoseTarget* p : poses)
        if (p && (p->HasDeltas() || p->HasColorDeltas())) return true;
    return false;
}

bool KNode::HasFlexorDeltas() const
{
    for (const KFlexorTarget* f : flexors)
        if (f && (f->HasDeltas() || f->HasColorDeltas())) return true;
    return false;
}

KFlexorTarget* KNode::FindFlexor(int id) const
{
    for (KFlexorTarget* f : flexors)
        if (f && f->GetFlexorId() == id) return f;
    return nullptr;
}

// ------------------------------------------------------------------- bases

namespace {

bool g_keepUnchangedPairs = true;

}  // namespace

void KNode::SetKeepUnchangedPairs(bool on) { g_keepUnchangedPairs = on; }

void KNode::BuildNeutralPairIfShort()
{
    const KSubdivMesh* deltaMesh = GetDeltaMesh();
    // The pair turns through the frames of the UV set the object's frames are taken from.
    const KUVSubdivChannel* uv = meshObject && meshObject->GetBases() ? meshObject->GetBases()->GetUVSource() : nullptr;
    if (neutralBases && neutralBases0 && neutralBases->GetUVSource() == uv && neutralBases0->GetUVSource() == uv &&
        (!deltaMesh || neutralBases->GetLevelCount() >= deltaMesh->GetLevelCount()))
        return;
    BuildBases(nullptr);
}

void KNode::BuildBases(KSubdivMesh* skinMesh)
{
    BuildBasesPair(neutral, skinMesh, neutralBases, neutralBases0, neutralPairBuild);
}

void KNode::BuildBasesC(KSubdivMesh* skinMesh)
{
    BuildBasesPair(neutralC, skinMesh, neutralCBases, neutralCBases0, neutralCPairBuild);
}

// Today's inputs of a pair built over the sculpt object.
struct KNode::PairInputs {
    const KSubdivMesh* object = nullptr;
    const KPoint3* skin = nullptr;
    int skinCount = 0;
    const KTopoCaches* caches = nullptr;
    std::vector<unsigned char> triangleLevels;
};

bool KNode::PairStillBuilt(const PairBuild& build, const PairInputs& in, const KMeshBasesUV2* first,
                           const KMeshBasesUV2* cage)
{
    if (!g_keepUnchangedPairs || !build.valid || !first || !cage || build.first != first || build.cage != cage)
        return false;
    // A pair built while the topology caches held fewer levels than the delta is short of them.
    if (first->GetLevelCount() != static_cast<int>(in.triangleLevels.size())) return false;
    if (!in.object || !in.skin) return false;
    if (build.caches != in.caches || build.cacheCount != (in.caches ? in.caches->GetCount() : 0)) return false;
    if (build.triangleLevels != in.triangleLevels) return false;
    // The cage is the base level the build made: the skin over the object's base positions, with
    // the object's base faces. Compared value for value with what a build would lay out today.
    const int verts = in.object->GetLevelVertCount(0);
    const int faces = in.object->GetLevelFaceCount(0);
    if (verts <= 0 || faces <= 0 || cage->GetLevelCount() > 1 || cage->GetLevelVertCount(0) != verts || cage->GetLevelFaceCount(0) != faces)
        return false;
    // Global vertex i below the base count is base vertex i: both base levels lie in one array.
    const int n = std::min(verts, in.skinCount);
    const KPoint3* objectBase = in.object->GetLevelVert(0, 0);
    const KPoint3* cageBase = cage->GetLevelVert(0, 0);
    if (std::memcmp(in.skin, cageBase, sizeof(KPoint3) * size_t(n)) != 0 ||
        std::memcmp(objectBase + n, cageBase + n, sizeof(KPoint3) * size_t(verts - n)) != 0)
        return false;
    const KMeshFace* objectFaces = in.object->GetLevelFaceRun(0);
    const KMeshFace* cageFaces = cage->GetLevelFaceRun(0);
    if (objectFaces && cageFaces) return std::memcmp(objectFaces, cageFaces, sizeof(KMeshFace) * size_t(faces)) == 0;
    for (int f = 0; f < faces; ++f)
        if (std::memcmp(in.object->GetLevelFace(f, 0), cage->GetLevelFace(f, 0), sizeof(KMeshFace)) != 0) return false;
    return true;
}

void KNode::BuildBasesPair(KMorphTarget* skinTarget, KSubdivMesh* skinMesh, KMeshBasesUV2*& first,
                           KMeshBasesUV2*& cage, PairBuild& build)
{
    KSubdivMesh* deltaMesh = GetDeltaMesh();
    if (!deltaMesh || !HasSkin(skinTarget, deltaMesh)) return;
    if (!skinMesh && (!meshObject || !meshObject->GetMesh())) return;
    const int levels = deltaMesh->GetLevelCount();
    KUVSubdivChannel* uv = meshObject && meshObject->GetBases() ? meshObject->GetBases()->GetUVSource() : nullptr;
    const KPoint3* skin = skinTarget->GetBaseVerts();

    PairInputs inputs;
    if (!skinMesh) {
        inputs.object = meshObject->GetMesh();
        inputs.skin = skin;
        inputs.skinCount = skinTarget->GetBaseVertCount();
        inputs.caches = meshObject->GetTopoCaches();
        for (int i = 0; i < levels; ++i) inputs.triangleLevels.push_back(LevelIsTriangle(deltaMesh, i) ? 1 : 0);
        // The pair as a build leaves it: its UV set read afresh, turning from tangent space, and
        // nothing recorded by the frames taken since.
        auto asBuilt = [uv](KMeshBasesUV2* bases) {
            bases->SetUVSource(uv);
            bases->SetInverseMode(0);
            bases->ReleaseRecords();
        };
        if (PairStillBuilt(build, inputs, first, cage)) {
            asBuilt(first);
            asBuilt(cage);
            return;
        }
        // The second neutral's skin where it equals the NEUTRAL's (the pre-deformation input is
        // the input): a build makes the NEUTRAL's pair, which is copied.
        if (&build == &neutralCPairBuild && PairStillBuilt(neutralPairBuild, inputs, neutralBases, neutralBases0)) {
            delete first;
            first = new KMeshBasesUV2(*neutralBases);
            delete cage;
            cage = new KMeshBasesUV2(*neutralBases0);
            asBuilt(first);
            asBuilt(cage);
            RecordPairBuild(build, inputs, first, cage);
            return;
        }
    }
    build.valid = false;

    KSubdivMesh* shape = nullptr;
    if (!skinMesh) {
        shape = new KSubdivMesh(*meshObject->GetMesh());
        ReduceToBase(*shape);
    }
    KSubdivMesh* base = new KSubdivMesh(skinMesh ? *skinMesh : *shape);
    ReduceToBase(*base);
    const int n = std::min(base->GetLevelVertCount(0), skinTarget->GetBaseVertCount());
    for (int i = 0; i < n; ++i) base->SetGlobalVert(i, skin[i]);
    if (shape) {
        delete shape;
        shape = new KSubdivMesh(*base);
        SubdivideLike(*shape, deltaMesh, levels, meshObject->GetTopoCaches());
    }

    delete first;
    first = new KMeshBasesUV2(skinMesh ? skinMesh : shape, uv, 0);
    delete cage;
    cage = new KMeshBasesUV2(base, uv, 0);
    // The temporary meshes go; the bases keep their own copies.
    cage->SetSource(nullptr);
    if (shape) first->SetSource(nullptr);
    delete base;
    delete shape;
    if (!skinMesh) RecordPairBuild(build, inputs, first, cage);
}

void KNode::RecordPairBuild(PairBuild& build, const PairInputs& in, const KMeshBasesUV2* first,
                            const KMeshBasesUV2* cage)
{
    build.valid = true;
    build.first = first;
    build.cage = cage;
    build.caches = in.caches;
    build.cacheCount = in.caches ? in.caches->GetCount() : 0;
    build.triangleLevels = in.triangleLevels;
}

KSubdivMesh* KNode::BuildSkinShape(KMorphTarget* t, int smoothing, int levels)
{
    KSubdivMesh* deltaMesh = GetDeltaMesh();
    if (!deltaMesh) return nullptr;
    KSubdivMesh* shape = new KSubdivMesh(*deltaMesh);
    ReduceToBase(*shape);
    shape->ZeroAllLevels();
    if (shape->GetLevelVertCount(0) > 0 && HasSkin(t, deltaMesh)) {
        const std::vector<KPoint3> skin = SkinPositions(t, smoothing, deltaMesh);
        for (int i = 0; i < (int)skin.size(); ++i) shape->SetGlobalVert(i, skin[i]);
    }
    SubdivideLike(*shape, deltaMesh, levels, meshObject ? meshObject->GetTopoCaches() : nullptr);
    return shape;
}

void KNode::RebaseTargetSmoothing(KMorphTarget* t, int oldSmoothing, int newSmoothing)
{
    KSubdivMesh* deltaMesh = GetDeltaMesh();
    if (!t || !deltaMesh) return;
    const int levels = deltaMesh->GetLevelCount();
    KSubdivMesh* X = BuildSkinShape(t, oldSmoothing, levels);
    KSubdivMesh* Y = BuildSkinShape(t, newSmoothing, levels);
    KSubdivMesh Z(*X);
    FillFinest(Z, t);
    const int n = std::min(X->GetLevelVertCount(X->GetLevelCount() - 1), Y->GetLevelVertCount(Y->GetLevelCount() - 1));
    for (int k = 0; k < n; ++k) {
        const KPoint3 shape = X->GetGlobalVert(k) + Z.GetGlobalVert(k);
        Z.SetGlobalVert(k, shape - Y->GetGlobalVert(k));
    }
    t->SetFromSubdivMesh(&Z);
    delete X;
    delete Y;
}

KSubdivMesh* KNode::CalcSkinSmoothingDelta(KMorphTarget* t, int oldSmoothing, int newSmoothing)
{
    KSubdivMesh* deltaMesh = GetDeltaMesh();
    if (!t || !deltaMesh) return nullptr;
    const int levels = deltaMesh->GetLevelCount();
    std::unique_ptr<KSubdivMesh> a(BuildSkinShape(t, oldSmoothing, levels));
    std::unique_ptr<KSubdivMesh> b(BuildSkinShape(t, newSmoothing, levels));
    KSubdivMesh* out = new KSubdivMesh(*deltaMesh);
    out->ZeroGlobalVerts();
    const int n = std::min({out->GetLevelVertCount(levels - 1), a->GetLevelVertCount(a->GetLevelCount() - 1),
                            b->GetLevelVertCount(b->GetLevelCount() - 1)});
    for (int k = 0; k < n; ++k) out->SetGlobalVert(k, b->GetGlobalVert(k) - a->GetGlobalVert(k));
    return out;
}

// ---------------------------------------------------------- face frames

namespace {

// The face frames of a mesh in a new block, each inverted when asked.
KXform* FaceFrames(const KMesh& mesh, bool invert)
{
    const int n = mesh.GetFaceCount();
    KXform* out = static_cast<KXform*>(std::malloc(sizeof(KXform) * (size_t)n));
    if (!out) return nullptr;
    for (int i = 0; i < n; ++i) new (out + i) KXform();
    mesh.GetFaceFrames(out);
    if (invert)
        for (int i = 0; i < n; ++i) out[i].Invert();
    return out;
}

}  // namespace

KXform* KNode::CalcFaceTransforms(KMesh* mesh, KMesh* rest)
{
    if (!meshObject || !meshObject->GetMesh() || !mesh || mesh->GetFaceCount() <= 0) return nullptr;
    std::unique_ptr<KMesh> base;
    if (!rest) {
        base.reset(meshObject->GetMesh()->GetLevelMesh(0));
        rest = base.get();
    }
    if (!rest || rest->GetVertCount() != mesh->GetVertCount() || rest->GetFaceCount() != mesh->GetFaceCount())
        return nullptr;
    KXform* out = FaceFrames(*rest, true);
    KMorphTarget* t = GetTarget(0);
    if (!out || !t || !t->HasDeltas()) return out;
    KMesh posed(*mesh);
    t->ApplyToMesh(&posed);
    KXform* a = FaceFrames(posed, true);
    KXform* b = FaceFrames(*mesh, false);
    if (a && b)
        for (int i = 0; i < mesh->GetFaceCount(); ++i) out[i] = a[i] * b[i] * out[i];
    std::free(a);
    std::free(b);
    return out;
}

KXform* KNode::CalcFaceTransforms(KMesh* mesh, KMesh* rest, bool invert)
{
    if (!meshObject || !mesh || !rest || mesh->GetVertCount() <= 0 || mesh->GetFaceCount() <= 0) return nullptr;
    if (rest->GetFaceCount() != mesh->GetFaceCount()) return nullptr;
    KXform* out = FaceFrames(*rest, true);
    KXform* frames = FaceFrames(*mesh, false);
    if (out && frames)
        for (int i = 0; i < mesh->GetFaceCount(); ++i) {
            out[i] = out[i] * frames[i];
            if (invert) out[i].Invert();
        }
    std::free(frames);
    return out;
}

namespace {

// CalcFaceTransforms composed with the face frames F' of mesh as target 0
// poses it (of mesh itself when target 0 has no deltas): T x F', or, with
// inverse, inverse(F') x inverse(T), the inverse of the first.
KXform* ThroughPosedFrames(KNode& node, KMesh* mesh, KMesh* rest, bool inverse)
{
    KXform* out = node.CalcFaceTransforms(mesh, rest);
    if (!out) return nullptr;
    std::unique_ptr<KMesh> posed;
    KMorphTarget* t = node.GetTarget(0);
    if (t && t->HasDeltas()) {
        posed.reset(new KMesh(*mesh));
        t->ApplyToMesh(posed.get());
    }
    KXform* frames = FaceFrames(posed ? *posed : *mesh, false);
    if (!frames) {
        std::free(out);
        return nullptr;
    }
    for (int i = 0; i < mesh->GetFaceCount(); ++i)
        out[i] = inverse ? frames[i].Inverse() * out[i].Inverse() : out[i] * frames[i];
    std::free(frames);
    return out;
}

}  // namespace

KXform* KNode::CalcPosedFaceTransforms(KMesh* mesh, KMesh* rest)
{
    return ThroughPosedFrames(*this, mesh, rest, false);
}

KXform* KNode::CalcInversePosedFaceTransforms(KMesh* mesh, KMesh* rest)
{
    return ThroughPosedFrames(*this, mesh, rest, true);
}

// ------------------------------------------------------- smoothing change

void KNode::ChangeObjectSmoothing(int a, int b)
{
    if (!meshObject || !meshObject->GetBases()) return;
    KSubdivMesh* DM = GetDeltaMesh();
    if (!DM) return;
    KMeshBasesUV2 F(*meshObject->GetBases());
    KTopoCaches* caches = meshObject->GetTopoCaches();
    DM->ZeroGlobalVerts();
    const int L = DM->GetLevelCount();
    const int V = DM->GetLevelVertCount(L - 1);

    // The neutral's tangent deltas before (NO) and after (NN) the change;
    // zero without a neutral skin.
    KSubdivMesh NO(*DM);
    KSubdivMesh NN(*DM);
    // A target's deltas in a delta mesh, its skin shapes for both counts,
    // and how many vertices all of them share.
    struct Shapes {
        std::unique_ptr<KSubdivMesh> a, b, deltas;
        int n;
    };
    auto shapesOf = [&](KMorphTarget* t) {
        Shapes s{std::unique_ptr<KSubdivMesh>(BuildSkinShape(t, a, L)),
                 std::unique_ptr<KSubdivMesh>(BuildSkinShape(t, b, L)), std::make_unique<KSubdivMesh>(*DM), 0};
        s.n = std::min({V, s.a->GetLevelVertCount(s.a->GetLevelCount() - 1),
                        s.b->GetLevelVertCount(s.b->GetLevelCount() - 1)});
        FillFinest(*s.deltas, t);
        return s;
    };
    // Re-subdivides F over a skin shape and turns m by its frames.
    auto turn = [&](KSubdivMesh& m, const KSubdivMesh* shape, int mode) {
        F.ResubdivideFromMesh(shape, caches);
        F.SetInverseMode(mode);
        m.ApplyBases(&F, nullptr, -1);
    };
    if (HasSkin(neutral, DM)) {
        // The base level shows the input cage plus the offsets its vertices share with the finest
        // level, and past them the shift the neutral's cage keeps (BaseLevelShift). Those offsets
        // take the difference of the two skin shapes at the base vertices; the shift takes it
        // back, so that the base level keeps its shape too.
        std::vector<KPoint3> shift = BaseLevelShift(a);
        const Shapes shapes = shapesOf(neutral);
        KSubdivMesh& N = *shapes.deltas;
        NO = N;
        // Tangent deltas on the old frames to object space: the shape ...
        turn(N, shapes.a.get(), 0);
        for (int k = 0; k < shapes.n; ++k)
            N.AddToGlobalVert(k, shapes.a->GetGlobalVert(k) - shapes.b->GetGlobalVert(k));
        const int base = std::min(shapes.n, DM->GetLevelVertCount(0));
        shift.resize(std::max(shift.size(), static_cast<size_t>(base)));
        for (int k = 0; k < base; ++k)
            shift[static_cast<size_t>(k)] += shapes.b->GetGlobalVert(k) - shapes.a->GetGlobalVert(k);
        // ... measured from the new skin shape, on the new frames.
        turn(N, shapes.b.get(), 1);
        NN = N;
        neutral->SetFromSubdivMesh(&N);
        ConvertTarget(neutral, true);
        SetBaseLevelShift(shift);
    }

    // A pose or flexor delta is measured from the neutral's shape on its own
    // skin: take its shape to object space on the old skin shape and measure
    // it again from the new neutral shape on the new one.
    auto rebase = [&](KMorphTarget* t, bool tangent) {
        if (!t || !t->HasDeltas() || !HasSkin(t, DM)) return;
        const Shapes shapes = shapesOf(t);
        KSubdivMesh& D = *shapes.deltas;
        KSubdivMesh N1(NO);
        turn(N1, shapes.a.get(), 0);
        if (tangent) D.ApplyBases(&F, nullptr, -1);
        for (int k = 0; k < shapes.n; ++k) D.AddToGlobalVert(k, shapes.a->GetGlobalVert(k) + N1.GetGlobalVert(k));
        KSubdivMesh N2(NN);
        turn(N2, shapes.b.get(), 0);
        for (int k = 0; k < shapes.n; ++k)
            D.AddToGlobalVert(k, -(N2.GetGlobalVert(k) + shapes.b->GetGlobalVert(k)));
        if (tangent) {
            F.SetInverseMode(1);
            D.ApplyBases(&F, nullptr, -1);
        }
        t->SetFromSubdivMesh(&D);
        ConvertTarget(t, tangent);
    };
    const bool poseTangent = getPsdSpace() == eSpaceTangent;
    for (size_t i = 0; i < poses.size(); ++i) {
        rebase(poses[i], poseTangent);
        if (i < posesC.size()) rebase(posesC[i], poseTangent);
    }
    const bool flexorTangent = getCsSpace() == eSpaceTangent;
    for (int i = 0; i < GetNumFlexors(); ++i) rebase(GetFlexor(i), flexorTangent);
    DM->ZeroGlobalVerts();
}

namespace {

// A target's offsets at the base vertices in object space, as the cage is derived from the finest
// deltas: the finest deltas through the frames of the finest level of the pair's first bases, or
// the cage through the frames of the pair's cage bases.
std::vector<KPoint3> BaseOffsets(KMorphTarget* t, KMeshBasesUV2* bases, bool cage)
{
    const int mode = bases->GetInverseMode();
    KSubdivMesh m(static_cast<const KSubdivMesh&>(*bases));
    if (cage) {
        ReduceToBase(m);
        FillCage(m, t);
    } else {
        FillFinest(m, t);
    }
    const int n = m.GetLevelVertCount(0);
    bases->SetInverseMode(0);
    m.ApplyBases(bases, nullptr, cage ? 0 : -1, n);
    bases->SetInverseMode(mode);
    std::vector<KPoint3> out(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) out[static_cast<size_t>(k)] = m.GetGlobalVert(k);
    return out;
}

}  // namespace

std::vector<KPoint3> KNode::BaseLevelShift(int smoothing)
{
    std::vector<KPoint3> shift;
    KSubdivMesh* deltaMesh = GetDeltaMesh();
    if (smoothing == 0 || !deltaMesh || !neutral || !neutral->HasDeltas()) return shift;
    if (!meshObject || !meshObject->GetMesh() || !HasSkin(neutral, deltaMesh)) return shift;
    BuildNeutralPairIfShort();
    if (!neutralBases || !neutralBases0) return shift;
    PairWithoutRecords quiet(neutralBases, neutralBases0);
    shift = BaseOffsets(neutral, neutralBases0, true);
    const std::vector<KPoint3> fine = BaseOffsets(neutral, neutralBases, false);
    shift.resize(std::min(shift.size(), fine.size()));
    for (size_t k = 0; k < shift.size(); ++k) shift[k] -= fine[k];
    return shift;
}

void KNode::SetBaseLevelShift(const std::vector<KPoint3>& shift)
{
    KSubdivMesh* deltaMesh = GetDeltaMesh();
    if (!deltaMesh || !neutral || !neutral->HasDeltas() || !meshObject || !meshObject->GetMesh() ||
        !HasSkin(neutral, deltaMesh))
        return;
    BuildNeutralPairIfShort();
    if (!neutralBases || !neutralBases0) return;
    PairWithoutRecords quiet(neutralBases, neutralBases0);
    const std::vector<KPoint3> fine = BaseOffsets(neutral, neutralBases, false);
    KSubdivMesh cage(static_cast<const KSubdivMesh&>(*neutralBases0));
    ReduceToBase(cage);
    cage.ZeroAllLevels();
    const int n = std::min(cage.GetLevelVertCount(0), static_cast<int>(fine.size()));
    for (int k = 0; k < n; ++k) {
        const size_t i = static_cast<size_t>(k);
        cage.SetGlobalVert(k, fine[i] + (i < shift.size() ? shift[i] : KPoint3()));
    }
    const int mode = neutralBases0->GetInverseMode();
    neutralBases0->SetInverseMode(1);
    cage.ApplyBases(neutralBases0, nullptr, 0);
    neutralBases0->SetInverseMode(mode);
    neutral->SetProxyOverDeltas(&cage);
}

}  // namespace DorvantaSDK
