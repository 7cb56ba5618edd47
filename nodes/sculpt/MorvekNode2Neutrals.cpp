// Rebuilding the two neutrals from the node's input meshes: the sculpt object takes the input's
// positions as its new base, the sculpt delta becomes the neutral (the second neutral for the
// pre-deformation input), and with mode 0 ("param0") the stored targets are re-expressed over the
// new neutral so that every shape stays where it was: new target = old target + old neutral -
// sculpt delta.
#include <algorithm>
#include <memory>
#include <vector>
#include <reze/MDagPath.h>
#include <reze/MGlobal.h>
#include <reze/MMatrix.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KParallelFor.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphGroup.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekEntryReferrers.h"
#include "nodes/common/MorvekTargetDataSteps.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/NodeFinders.h"
#include "reze/binding/MKFlexorTarget.h"
#include "reze/binding/MKMesh.h"
#include "reze/binding/MKMorphTarget.h"
#include "reze/binding/MKPoseTarget.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;

namespace {

// The world matrix of the mesh the node feeds (identity when none is found).
MMatrix NodeWorldMatrix(const MObject& node) {
    MDagPath path;
    if (!FindSelectedMeshOf(node, path) && !FindSelectedMeshOfAE(node, path)) return MMatrix();
    MStatus st;
    MMatrix m = path.inclusiveMatrix(&st);
    if (!st) {
        MGlobal::displayError("MorvekNode2: can not grab node transformation\n");
        return MMatrix();
    }
    return m;
}

// The input mesh as the sculpt object's new base positions; false, changing nothing, for no mesh
// or another vertex count.
bool ResubdivideFromInput(KNode& node, const MKMesh& mesh) {
    KMeshObject* object = node.GetMeshObject();
    if (!object || !object->GetMesh()) return false;
    if (mesh.GetVertCount() <= 0 || mesh.GetVertCount() != object->GetMesh()->GetLevelVertCount(0)) return false;
    return object->Resubdivide(mesh.GetVerts(), &node, -1);
}

// Target + neutral - S, vertex by vertex below n, given to the target as its new deltas.
template <class HostTarget>
void Reexpress(KMorphTarget* target, KMorphTarget* neutral, const KSubdivMesh* s, KSubdivMesh& m, int n,
               const MMatrix& world) {
    HostTarget* host = dynamic_cast<HostTarget*>(target);
    if (!host || !target->HasDeltas()) return;
    m.ZeroAllLevels();
    KMorphTarget::CopyToSubdivMeshCallback copy(&m);
    target->Traverse(copy, 1, -1);
    if (neutral && neutral->HasDeltas()) {
        KMorphTarget::ApplyToSubdivMeshCallback add(&m);
        neutral->Traverse(add, 1, -1);
    }
    for (int i = 0; s && i < n; ++i) m.SetGlobalVert(i, m.GetGlobalVert(i) - s->GetGlobalVert(i));
    host->SetFromSubdivMesh(world, &m, false);
}

template <class HostTarget>
void RefreshSwatch(KMorphTarget* target, const MMatrix& world) {
    HostTarget* host = dynamic_cast<HostTarget*>(target);
    if (!host || !(target->HasDeltas() || target->HasColorDeltas())) return;
    host->SetSwatchRendered(false);
    host->UpdateSwatch(world);
}

// A neutral that ends up without geometry deltas holds one zero delta, so that it counts as
// holding deltas and gets a swatch.
void KeepOneDelta(KNode& node, KMorphTarget* neutral) {
    if (!neutral || neutral->HasDeltas()) return;
    KSubdivMesh* d = node.GetDeltaMesh();
    const int finest = d ? d->GetLevelVertCount(d->GetLevelCount() - 1) : 1;
    const int base = d ? d->GetLevelVertCount(0) : 1;
    neutral->SetZeroGeometry(finest > 0 ? finest : 1, base > 0 ? base : 1);
}

// The neutral's joints taken from the skin upstream, when there is one.
void TakeSkinJoints(MorvekNode2& node, KMorphTarget* neutral) {
    MObject skin;
    if (FindSkinCluster(node.thisMObject(), skin)) node.checkJointNames(neutral);
}

}  // namespace

int MorvekNode2::updateNeutralFromInput() {
    KMeshObject* object = GetMeshObject();
    if (object && object->GetBases() && object->GetMesh())
        object->GetBases()->Rebuild(object->GetMesh(), object->GetUVChannel(getUVchannel()));
    if (getPoseUseCache()) {
        MObject input;
        plug(aInputGeom).getValue(input);
        ResubdivideFromInput(*this, MKMesh(input));
    }
    object = GetMeshObject();
    KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
    KMorphTarget* neutral = GetNeutralTarget();
    if (!neutral) {
        MGlobal::displayError("MorvekNode2: null target.");
    } else {
        const int mode = plugInt(aParam0);
        const MMatrix world = NodeWorldMatrix(thisMObject());
        TakeSkinJoints(*this, neutral);
        KSubdivMesh* d = GetDeltaMesh();
        if (mode == 0 && d) {
            bool any = false;
            for (int i = 0; i < GetTargetCount() && !any; ++i) any = GetTarget(i) && GetTarget(i)->HasDeltas();
            for (int i = 0; i < GetNumFlexors() && !any; ++i) any = GetFlexor(i) && GetFlexor(i)->HasDeltas();
            for (KPoseTarget* p : GetPoses()) any = any || (p && p->HasDeltas());
            for (int g = 0; g < GetMorphGroupCount() && !any; ++g)
                for (int k = 0; k < 4 && !any; ++k)
                    any = GetMorphGroup(g) && GetMorphGroup(g)->GetTarget(k) && GetMorphGroup(g)->GetTarget(k)->HasDeltas();
            if (any) {
                KSubdivMesh m(*d, false);
                const int n = d->GetLevelVertCount(d->GetLevelCount() - 1);
                std::unique_ptr<KSubdivMesh> s = MorvekTangentCopy(*d, bases);
                rebaseTargetsOverNeutral(neutral, s.get(), n, m, world);
            }
        }
        MorvekStoreDeltaAsNeutral(*this, bases, "MorvekNode2: ");
        KeepOneDelta(*this, GetNeutralTarget());
        RefreshSwatch<MKFlexorTarget>(GetNeutralTarget(), world);
        MGlobal::executeCommand("MorvekUpdateNeutral");
        for (int i = 0; i < GetTargetCount(); ++i) RefreshSwatch<MKMorphTarget>(GetTarget(i), world);
        MGlobal::executeCommand("MorvekUpdateSwatches");
        for (int g = 0; g < GetMorphGroupCount(); ++g)
            if (KMorphGroup* group = GetMorphGroup(g))
                for (int k = 0; k < 4; ++k) RefreshSwatch<MKMorphTarget>(group->GetTarget(k), world);
        MGlobal::executeCommand("MorvekUpdateGrpSwatches");
        bool posed = false;
        for (KPoseTarget* p : GetPoses()) posed = posed || (p && (p->HasDeltas() || p->HasColorDeltas()));
        if (posed) {
            if (IsSculpting()) MGlobal::executeCommand("setToolTo selectSuperContext");
            for (size_t i = 0; i < GetPoses().size(); ++i) {
                KPoseTarget* p = GetPoses()[i];
                if (!p || !(p->HasDeltas() || p->HasColorDeltas())) continue;
                setPoseJointTrans(static_cast<int>(i));
                RefreshSwatch<MKPoseTarget>(p, world);
            }
            MGlobal::executeCommand("MorvekUpdatePoseSwatches");
        }
        updatePoseSkin(plugInt(aBlendTarg));
    }
    // The pose data is evaluated again over the new neutral.
    if (GetRbfDelta() && getPoseAnimOn()) m_rebuildInput = true;
    // The tracks lay the NEUTRAL under what they play: its shape is made again from the new one.
    MorvekEntryReferrers(*this).neutralRebuiltFromInput();
    BuildBases(nullptr);
    return 0;
}

int MorvekNode2::updateNeutralFromInputPreDef() {
    MObject input;
    plug(aInputGeomPreDef).getValue(input);
    // One reading of the input serves the new base positions and the second bases.
    const MKMesh preDef(input);
    ResubdivideFromInput(*this, preDef);
    KMeshObject* object = GetMeshObject();
    KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
    KMorphTarget* neutralC = GetNeutralCTarget();
    KSubdivMesh* d = GetDeltaMesh();
    if (!neutralC) {
        MGlobal::displayError("MorvekNode2: null target.");
    } else if (d && object && object->GetMesh()) {
        const int mode = plugInt(aParam0);
        const MMatrix world = NodeWorldMatrix(thisMObject());
        TakeSkinJoints(*this, neutralC);
        const int n = d->GetLevelVertCount(d->GetLevelCount() - 1);
        bool any = false;
        for (KPoseTarget* p : GetPosesC()) any = any || (p && p->HasDeltas());
        if (mode == 0 && any) {
            KSubdivMesh m(*d, false);
            std::unique_ptr<KSubdivMesh> s = MorvekTangentCopy(*d, bases);
            for (KPoseTarget* p : GetPosesC()) Reexpress<MKPoseTarget>(p, neutralC, s.get(), m, n, world);
        }
        // The second bases over the pre-deformation positions.
        std::unique_ptr<KMeshBasesUV2> second;
        if (bases && preDef.GetVertCount() == object->GetMesh()->GetLevelVertCount(0)) {
            second.reset(new KMeshBasesUV2(*bases));
            second->ResubdivideWithUV(preDef.GetVerts(), object->GetUVChannel(getUVchannel()), object->GetTopoCaches());
        }
        if (GetMorphDelta()) GetMorphDelta()->UpdateFullRes();
        // The neutralC is taken from the delta plus the difference between the base mesh and the
        // second bases' mesh; the delta's own values are put back exactly afterwards.
        if (bases) {
            // Each vertex on its own: the copies and sums go to the workers.
            const int all = d->GetVertCount();
            std::vector<KPoint3> kept(static_cast<size_t>(all));
            KParallelFor(all, 8192, [&](int begin, int end) {
                for (int i = begin; i < end; ++i) kept[static_cast<size_t>(i)] = d->GetGlobalVert(i);
            });
            if (second) {
                const KSubdivMesh* base = object->GetMesh();
                const KMeshBasesUV2* moved = second.get();
                KParallelFor(std::min(n, all), 8192, [&](int begin, int end) {
                    for (int i = begin; i < end; ++i)
                        d->SetGlobalVert(i, d->GetGlobalVert(i) + base->GetGlobalVert(i) - moved->GetGlobalVert(i));
                });
            }
            bases->SetInverseMode(1);
            if (!SetNeutralCFromDelta(bases, preDef.GetVertCount() > 0 ? preDef.GetVerts() : nullptr))
                MGlobal::displayError("MorvekNode2: can not create target.");
            bases->SetInverseMode(0);
            KParallelFor(all, 8192, [&](int begin, int end) {
                for (int i = begin; i < end; ++i) d->SetGlobalVert(i, kept[static_cast<size_t>(i)]);
            });
        } else {
            MGlobal::displayError("MorvekNode2: can not transform - null bases.");
        }
        KeepOneDelta(*this, GetNeutralCTarget());
        RefreshSwatch<MKFlexorTarget>(GetNeutralCTarget(), world);
        MGlobal::executeCommand("MorvekUpdateNeutral");
    }
    MorvekEntryReferrers(*this).neutralRebuiltFromInput();
    BuildBasesC(nullptr);
    return 0;
}

void MorvekNode2::rebaseTargetsOverNeutral(KMorphTarget* neutral, const KSubdivMesh* s, int n, KSubdivMesh& scratch,
                                           const MMatrix& world) {
    MorvekRebaseTargets(*this, neutral, s, n, scratch, world);
}
