// The pose skin: one stored shape of the node (a target, a pose or a mix
// target) applied to the sculpted surface, as a whole mesh the engine draws.

#include <algorithm>

#include <reze/MGlobal.h>
#include <reze/MPoint.h>

#include "core/engine/KMeshObject.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/morph/KPoseTarget.h"
#include "core/morph/KTargetSpace.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "reze/binding/MKNode.h"
#include "reze/binding/MKPreferences.h"

using namespace DorvantaSDK;

struct MKNode::SkinItem {
    enum Kind { kNone, kShape, kMix } kind = kNone;
    KMorphTarget* shape = nullptr;
    int space = 0;
    int mixIndex = -1;
};

namespace {

// Fewest vertices a worker adds.
const int kCopyGrain = 65536;

// Every vertex up to the current level in global numbering and the current
// level's faces, as a standalone mesh. The skin only moves its vertices: its
// faces are the level's own, shared with the sculpt object until either side
// changes them, so a fine level's faces are not copied for every skin.
KMesh* CurrentLevelMesh(const KSubdivMesh& m) { return m.ShareCurrentLevel(); }

KSubdivMesh* ZeroedCopy(const KSubdivMesh& m)
{
    KSubdivMesh* c = new KSubdivMesh(m);
    c->ZeroAllVerts();
    return c;
}

void Apply(const KMorphTarget& shape, KSubdivMesh* mesh)
{
    const_cast<KMorphTarget&>(shape).ApplyToMesh(mesh);
}

bool HasGeometry(const KMorphTarget* t) { return t && t->HasDeltas(); }
bool HasAnyDeltas(const KMorphTarget* t) { return t && (t->HasDeltas() || t->HasColorDeltas()); }

// Turns the copy's offsets through the bases in the tangent-to-object
// direction, whatever mode the bases were left in.
void ToObjectSpace(KSubdivMesh* c, KMeshBasesUV2* bases)
{
    const int mode = bases->GetInverseMode();
    bases->SetInverseMode(0);
    c->ApplyBases(bases, nullptr, -1);
    bases->SetInverseMode(mode);
}

// Adds the first vertices of added (its current level) to the result's.
int AddVerts(KMesh* result, const KMesh& added)
{
    const int n = std::min(result->GetVertCount(), added.GetVertCount());
    // The workers add through the vertices' places only: a subdivided mesh's AddToVert also marks
    // the mesh changed, one flag every worker would write at once. It is marked here instead, as
    // the additions would have marked it.
    DorvantaSDK::KParallelFor(n, kCopyGrain, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) *result->GetVert(i) += *added.GetVert(i);
    });
    if (auto* subdivided = dynamic_cast<KSubdivMesh*>(result); subdivided && n > 0) subdivided->SetDirty(true);
    return added.GetVertCount();
}

}  // namespace

MKNode::SkinItem MKNode::ResolveSkinItem(int i, bool follower)
{
    SkinItem item;
    const int T = GetTargetCount();
    const int P = static_cast<int>(GetPoses().size());
    const int X = GetMixTargets() ? GetMixTargets()->GetCount() : 0;
    if (i < 0) return item;
    if (i < T) {
        item.kind = SkinItem::kShape;
        item.shape = GetTarget(i);
        item.space = eSpaceTangent;
    } else if (i < T + P) {
        item.kind = SkinItem::kShape;
        // A follower's part always comes from the poses themselves and is
        // applied before the frames, whatever the pose space.
        const bool cached = !follower && getPoseUseCache();
        const std::vector<KPoseTarget*>& list = cached ? GetPosesC() : GetPoses();
        const size_t k = static_cast<size_t>(i - T);
        item.shape = k < list.size() ? list[k] : nullptr;
        item.space = follower ? eSpaceTangent : getPsdSpace();
    } else if (i < T + P + X) {
        item.kind = SkinItem::kMix;
        item.mixIndex = i - T - P;
    }
    return item;
}

KMesh* MKNode::MixSkin(int mixIndex, int& added)
{
    KSubdivMesh* M = GetSubdivMesh();
    KMeshBasesUV2* B = meshObject->GetBases();
    KMixTargetSet* set = GetMixTargets();
    if (!M || !B || !set || !set->GetTarget(mixIndex)) return nullptr;
    KMesh* R = CurrentLevelMesh(*M);
    KSubdivMesh* C = ZeroedCopy(*M);
    if (HasAnyDeltas(GetNeutralTarget())) Apply(*GetNeutralTarget(), C);
    ToObjectSpace(C, B);
    set->ApplyOneXfn(mixIndex, -1, C, 1.0f);
    added = AddVerts(R, *C);
    delete C;
    return R;
}

KMesh* MKNode::TangentSkin(const SkinItem& item, int& added)
{
    KSubdivMesh* M = GetSubdivMesh();
    KMeshBasesUV2* B = meshObject->GetBases();
    if (!item.shape || !M || !B) return nullptr;
    KMesh* R = CurrentLevelMesh(*M);
    // Without offsets the skin is the surface as it stands: zero offsets turned through the frames
    // add nothing, so neither a copy of the levels nor their frames is made.
    if (!HasGeometry(GetNeutralTarget()) && !HasGeometry(item.shape)) {
        added = M->GetVertCount();
        return R;
    }
    KSubdivMesh* C = ZeroedCopy(*M);
    if (HasGeometry(GetNeutralTarget())) Apply(*GetNeutralTarget(), C);
    if (item.space == eSpaceTangent && HasGeometry(item.shape)) Apply(*item.shape, C);
    C->ApplyBases(B, nullptr, -1);
    if (item.space == eSpaceObject && HasGeometry(item.shape)) Apply(*item.shape, C);
    added = AddVerts(R, *C);
    delete C;
    return R;
}

KMesh* MKNode::RestShapeSkin(const SkinItem& item, bool follower, int& added)
{
    KSubdivMesh* M = GetSubdivMesh();
    KMeshBasesUV2* B = meshObject->GetBases();
    if (!item.shape || !M || !B) return nullptr;

    // With nothing to turn through the rest shape's frames and nothing to add as it is, the skin
    // is the sculpted surface, each position summed with zero offsets as below: the rest shape and
    // its frames are not made.
    const bool turns = HasGeometry(GetNeutralTarget()) || (item.space == eSpaceTangent && HasGeometry(item.shape));
    const bool addsAsItIs = item.space != eSpaceTangent && HasGeometry(item.shape);
    if (!follower && !turns && !addsAsItIs) {
        if (!item.shape->GetBaseVerts()) MGlobal::displayWarning("Morvek: no pose skin");
        KSubdivMesh* skin = ZeroedCopy(*M);
        added = AddVerts(skin, *M);
        return skin;
    }

    // The item's own rest shape, subdivided as the sculpt object is.
    KSubdivMesh* C0 = new KSubdivMesh(*M);
    const int L = C0->GetLevelCount();
    const int subdivType = L > 1 ? M->GetSubdivKind() : MKPrefs::defaultSubdivType;
    while (C0->GetLevelCount() > 1) C0->RemoveTopLevel();
    if (const KPoint3* rest = item.shape->GetBaseVerts()) {
        const int n = std::min(item.shape->GetBaseVertCount(), C0->GetVertCount());
        for (int v = 0; v < n; ++v) C0->SetVert(v, rest[v]);
    } else {
        MGlobal::displayWarning("Morvek: no pose skin");
    }
    KTopoCaches* caches = meshObject->GetTopoCaches();
    for (int k = 1; k < L && (subdivType == 0 || subdivType == 1); ++k)
        KMeshBasesUV2::AddLevelAgain(*C0, caches, k - 1, subdivType == 0);
    KMeshBasesUV2* B2 = new KMeshBasesUV2(C0, B->GetUVSource(), 0);

    KSubdivMesh* C1 = ZeroedCopy(*M);
    if (follower) {
        if (HasAnyDeltas(GetNeutralTarget())) Apply(*GetNeutralTarget(), C1);
        C1->ApplyBases(B2, nullptr, -1);
        delete B2;
        added = AddVerts(C0, *C1);
        delete C1;
        return C0;
    }

    // A tangent-space item's offsets go through the rest shape's frames
    // with the neutral's; an object-space item is added as it is. Only
    // offsets are turned: positions never pass through a frame.
    bool turned = false;
    if (HasGeometry(GetNeutralTarget())) {
        Apply(*GetNeutralTarget(), C1);
        turned = true;
    }
    if (item.space == eSpaceTangent && HasGeometry(item.shape)) {
        Apply(*item.shape, C1);
        turned = true;
    }
    if (turned) C1->ApplyBases(B2, nullptr, -1);
    KSubdivMesh* C2 = ZeroedCopy(*M);
    KSubdivMesh* C3 = new KSubdivMesh(*M);
    if (item.space != eSpaceTangent && HasGeometry(item.shape)) Apply(*item.shape, C3);
    delete B2;
    const int n = std::min(C1->GetVertCount(), std::min(C2->GetVertCount(), C3->GetVertCount()));
    for (int i = 0; i < n; ++i) C2->AddToVert(i, *C1->GetVert(i) + *C3->GetVert(i));
    added = C1->GetVertCount();
    delete C1;
    delete C3;
    delete C0;
    return C2;
}

KMesh* MKNode::MakeSkin(int i, int type, bool follower, int& added)
{
    added = -1;
    if (!CanMakePoseSkin(type)) return nullptr;
    const SkinItem item = ResolveSkinItem(i, follower);
    KMesh* skin = nullptr;
    if (item.kind == SkinItem::kMix)
        skin = MixSkin(item.mixIndex, added);
    else if (item.kind == SkinItem::kShape)
        skin = type == 2 ? TangentSkin(item, added) : RestShapeSkin(item, follower, added);
    if (skin) return skin;

    // The empty skin keeps the display supplied with a mesh of the right size.
    added = -1;
    KSubdivMesh* M = GetSubdivMesh();
    if (!M) return new KMesh();
    KMesh* empty = CurrentLevelMesh(*M);
    empty->ZeroVerts();
    return empty;
}

KMesh* MKNode::MakePoseSkin(int item, int type)
{
    int added = 0;
    return MakeSkin(item, type, false, added);
}

KMesh* MKNode::MakeFollowerPoseSkin(int item, int type, const MMatrix& leaderWorldToObj)
{
    int added = 0;
    KMesh* skin = MakeSkin(item, type, true, added);
    if (!skin || added < 0) return skin;
    MMatrix objToWorld;
    getObjToWorldMatrix(objToWorld);
    const MMatrix m = objToWorld * leaderWorldToObj;
    const int n = std::min(added, skin->GetVertCount());
    for (int v = 0; v < n; ++v) {
        const KPoint3& p = *skin->GetVert(v);
        const MPoint q = MPoint(p.x, p.y, p.z, 1.0) * m;
        skin->SetVert(v, KPoint3((float)q.x, (float)q.y, (float)q.z));
    }
    return skin;
}
