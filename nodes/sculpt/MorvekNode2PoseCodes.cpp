// The operations on the engine's poses: the full-resolution re-evaluation, names, switching a
// pose and its cached twin, storing the work area and the joint rotations into a pose, loading
// a pose back, the joint-name check, posing the skeleton, swatches, adding, deleting, importing
// and extracting poses, and rebuilding the pose blend from the skin.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>
#include <reze/M3dView.h>
#include <reze/MDagPath.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KScalarSmoother.h"
#include "core/morph/KJointRBF.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphGroup.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "nodes/common/MorvekEntryReferrers.h"
#include "nodes/common/MorvekPoseSteps.h"
#include "nodes/common/MorvekTargetDataSteps.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/SkinJoints.h"
#include "reze/binding/MKJoint.h"
#include "reze/binding/MKJointRBFdelta.h"
#include "reze/binding/MKMesh.h"
#include "reze/binding/MKPoseTarget.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;
using DorvantaSDK::LogStepIfOpen;
using morvekcodes::runMel;

namespace {

const char* const kNoSuchPoseDot = "MorvekNode2: there is no pose with such index.";
const char* const kNoSuchPoseNl = "MorvekNode2: there is no pose with such index\n";
const char* const kNoSuchPoseTarget = "MorvekNode2: there is no pose target with such index.";
const char* const kNullPose = "MorvekNode2: null pose.";
const char* const kNoSkin = "Morvek: need to have SkinCluster before Morvek to create Pose.";

// Gives null both for a null entry and for a pose of another class, so callers need one test and
// report the two cases alike.
MKPoseTarget* asPose(KPoseTarget* p) { return dynamic_cast<MKPoseTarget*>(p); }

// Colour offsets alone are enough to make a target count as filled, and a null target counts as
// empty.
bool holdsOffsets(const KMorphTarget* t) { return t && (t->HasDeltas() || t->HasColorDeltas()); }

// Whether i indexes the list; prints the code's index error when it does not.
bool inRange(const std::vector<KPoseTarget*>& list, int i, const char* indexError) {
    // Only the index is checked: a valid one may still lead to a null entry, which callers test
    // for themselves.
    if (i >= 0 && i < static_cast<int>(list.size())) return true;
    MGlobal::displayError(indexError);
    return false;
}

}  // namespace

void MorvekNode2::addPoseCodes(CodeOp* table) {
    table[MorvekCode::eReevalPoses] = &MorvekNode2::ReevalPoses;
    table[MorvekCode::eGetPoseName] = &MorvekNode2::GetPoseName;
    table[MorvekCode::eSetPoseName] = &MorvekNode2::SetPoseName;
    table[MorvekCode::eTogglePose] = &MorvekNode2::TogglePose;
    table[MorvekCode::eCreatePose] = &MorvekNode2::CreatePose;
    table[MorvekCode::eCreatePosePreDef] = &MorvekNode2::CreatePosePreDef;
    table[MorvekCode::eLoadPoseToWorkArea] = &MorvekNode2::LoadPoseToWorkArea;
    table[MorvekCode::eCheckJointNames] = &MorvekNode2::CheckJointNames;
    table[MorvekCode::eGoToPose] = &MorvekNode2::GoToPose;
    table[MorvekCode::eResetPoseSwatch] = &MorvekNode2::ResetPoseSwatch;
    table[MorvekCode::eUpdatePoseSwatch] = &MorvekNode2::UpdatePoseSwatch;
    table[MorvekCode::eGetNumPoses] = &MorvekNode2::GetNumPoses;
    table[MorvekCode::eAddPose] = &MorvekNode2::codeAddPose;
    table[MorvekCode::eDeletePose] = &MorvekNode2::codeDeletePose;
    table[MorvekCode::eImportPose] = &MorvekNode2::ImportPose;
    table[MorvekCode::eExtractPose] = &MorvekNode2::ExtractPose;
    table[MorvekCode::eUpdatePoseDeltas] = &MorvekNode2::UpdatePoseDeltas;
    table[MorvekCode::eIsPoseEmpty] = &MorvekNode2::IsPoseEmpty;
}

// ------------------------------------------------------------------ shared steps

bool MorvekNode2::setPoseJointTrans(int i) {
    // 48 characters hold the longest case: "setPoseJointTrans(-2147483648)" with its newline and
    // terminator takes 32.
    char line[48];
    std::snprintf(line, sizeof line, "setPoseJointTrans(%i)\n", i);
    LogStepIfOpen(line);
    // The range is tested against GetPoses(), never the cached list, so the joint records come
    // from the pose itself even when LoadPoseToWorkArea takes the shape from its cached twin.
    std::vector<KPoseTarget*>& poses = GetPoses();
    if (i < 0 || i >= static_cast<int>(poses.size())) {
        MGlobal::displayError(kNoSuchPoseTarget);
        LogStepIfOpen("pose not found\n");
        return false;
    }
    MObject fmSkin;
    // The second argument is the result of the search for the Fm skin cluster; the object found in
    // fmSkin is not used further.
    writeJointRecords(poses[i], FindFmSkinCluster(thisMObject(), fmSkin));
    LogStepIfOpen("setPoseJointTrans - done\n");
    return true;
}

bool MorvekNode2::storePoseRestPositions(int i) {
    std::vector<KPoseTarget*>& poses = GetPoses();
    if (i < 0 || i >= static_cast<int>(poses.size())) {
        MGlobal::displayError(kNoSuchPoseTarget);
        return false;
    }
    // The return value tells whether the index was valid, which lets CheckJointNames use the same
    // index on the pose list without testing it again.
    takeInputRestVerts(poses[i]);
    return true;
}

// Outside a session a pose takes the rest shape as its skin. An empty pose stays empty (its
// stores sized for the sculpt delta, holding nothing: it is no pose to blend and no reason to
// rebuild the pose blend) but gets a swatch of its own.
static void fillPoseFromRest(MorvekNode2& node, MKPoseTarget* pose, const MMatrix& world) {
    node.takeInputRestVerts(pose);
    KSubdivMesh* deltaMesh = node.GetDeltaMesh();
    // Taken before the store is reset, so that both steps below judge the pose as it came in. A
    // pose that already has deltas gets the new rest shape but keeps its offsets and its swatch.
    const bool hadDeltas = pose->HasDeltas();
    // Sized for the finest level: with 4 levels that is the vertex count of level 3.
    if (!hadDeltas && deltaMesh) pose->ResetDeltaStore(deltaMesh->GetLevelVertCount(deltaMesh->GetLevelCount() - 1));
    if (!hadDeltas) {
        pose->SetSwatchRendered(false);
        pose->RenderSwatch(world);
        pose->WriteSwatch();
    }
}

// ------------------------------------------------------------------ evaluation

void MorvekNode2::ReevalPoses(MorvekCodeCall&) {
    // Evaluates either the active group or the tracks with poses and mix targets, never both in
    // one call. The tests run from "must not touch the delta" to "nothing to do", and each returns
    // early. A delta mesh with fewer than 2 levels is left alone too.
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMesh* deltaMesh = delta ? delta->GetDeltaMesh() : nullptr;
    // Tweaks just baked live in the delta alone until the input is read again: a re-evaluation
    // now would wipe them, and the tweak node already holds zeros.
    if (IsSculpting() || m_refreshPending || !GetMeshObject() || !deltaMesh || deltaMesh->GetLevelCount() < 2)
        return;
    // A load's work gives way to the evaluation asked for, as a fill does: a shape holds it.
    if (delta->WorkArea().Get() == KWorkArea::State::Loaded) delta->WorkArea().On(KWorkArea::Event::Fill);
    // Strokes no shape holds stay: neither a group nor the tracks take them away unasked.
    if (!TracksMayEvaluate()) return;
    const int levels = deltaMesh->GetLevelCount();
    const int active = GetActiveGroup();
    // An index left pointing past the end of the group list is treated like -1, and so is a null
    // group: evaluation goes on to the tracks.
    if (active != -1 && active < GetMorphGroupCount()) {
        if (KMorphGroup* group = GetMorphGroup(active)) {
            group->EvalAtXfn(GetActiveGroupPoint().x, GetActiveGroupPoint().y, levels);
            // The refresh flag is left set after a group was evaluated, so that a later call with
            // no active group does not stop at the NeedsRefresh test and leave the group's shape
            // in the delta.
            delta->SetRefresh(true);
            return;
        }
    }
    // With nothing changed, the full-resolution data is let go instead of being computed again.
    if (!delta->NeedsRefresh()) {
        delta->ReleaseFullRes();
        return;
    }
    // This call takes the index of the finest level, while the tracks and mix targets below take
    // the count: with 3 levels it gets 2 and they get 3. It runs only if the pose blend is
    // switched on, exists and some pose has deltas.
    if (getPoseAnimOn() && GetRbfDelta() && HasPoseDeltas()) GetRbfDelta()->ComputeDeltaXfn(levels - 1);
    // The tracks come out in object space: the mix targets are added in the same space.
    delta->EvalTracksXfn(GetCurrentTime(), -1, true, levels);
    if (KMixTargetSet* mix = GetMixTargets()) mix->EvalDeltaXfn(deltaMesh, levels, -1);
}

// ------------------------------------------------------------------ names and switches

void MorvekNode2::GetPoseName(MorvekCodeCall&) {
    const int i = plugInt(aParam0);
    std::vector<KPoseTarget*>& poses = GetPoses();
    if (i < 0 || i >= static_cast<int>(poses.size())) {
        MGlobal::displayError("MorvekNode2: there is no pose with this index.");
        // Both failures put "error" into param2, so a caller that reads only the plug sees that no
        // name came back.
        plug(aParam2).setValue(MString("error"));
        return;
    }
    if (!poses[i]) {
        MGlobal::displayError("MorvekNode2: null pose target\n");
        plug(aParam2).setValue(MString("error"));
        return;
    }
    // A pose without a name is answered with an empty string, which keeps a null pointer out of
    // MString and tells the case apart from "error".
    plug(aParam2).setValue(MString(poses[i]->GetName() ? poses[i]->GetName() : ""));
}

void MorvekNode2::SetPoseName(MorvekCodeCall&) {
    const int i = plugInt(aParam0);
    // Read before the checks because param2 is both the input and the place of the error answer,
    // which overwrites it.
    const MString name = plugString(aParam2);
    std::vector<KPoseTarget*>& poses = GetPoses();
    if (i < 0 || i >= static_cast<int>(poses.size())) {
        MGlobal::displayError("MorvekNode2: there is no pose target with this index.");
        plug(aParam2).setValue(MString("error"));
        return;
    }
    if (!poses[i]) {
        MGlobal::displayError("MorvekNode2: null pose target.");
        plug(aParam2).setValue(MString("error"));
        return;
    }
    poses[i]->SetName(name.asChar());
    // The name is part of the node's saved state, so that state is renewed at once.
    refreshBlindData();
}

void MorvekNode2::TogglePose(MorvekCodeCall& call) {
    const int i = plugInt(aParam0);
    std::vector<KPoseTarget*>& poses = GetPoses();
    std::vector<KPoseTarget*>& cached = GetPosesC();
    if (!inRange(poses, i, "MorvekNode2: there is no pose with this index.")) return;
    if (!poses[i]) {
        MGlobal::displayError("MorvekNode2: null pose target.");
        return;
    }
    // The cached list may be shorter than the pose list. A pose without a twin is refused before
    // anything changes, so the two can not end up with different states.
    KPoseTarget* twin = i < static_cast<int>(cached.size()) ? cached[i] : nullptr;
    if (!twin) {
        MGlobal::displayError("MorvekNode2: null pose target cache.");
        return;
    }
    // Both switches are set from the pose's own state rather than each being flipped. If the pose
    // is on and its twin off, both end up off, and the two agree from then on.
    const bool enabled = poses[i]->IsEnabled();
    poses[i]->SetEnabled(!enabled);
    twin->SetEnabled(!enabled);
    dirtyOutputGeom(call.affected);
    EvalTimeRef() += 100.0;
    m_rebuildInput = true;
}

// ------------------------------------------------------------------ work area and poses

void MorvekNode2::CreatePose(MorvekCodeCall&) {
    // In a session pose i receives the work area, outside one the input's rest shape. The object
    // and the full-resolution delta are brought up to date first, because the copy into the pose
    // reads them. A null pose or missing skin found after that leaves the pose unwritten, but the
    // preparation is already done.
    const int i = plugInt(aParam0);
    std::vector<KPoseTarget*>& poses = GetPoses();
    if (!inRange(poses, i, kNoSuchPoseNl)) return;
    // Only a neutral target that exists and is empty blocks the call; a node without one may
    // create poses.
    if (KMorphTarget* n = GetNeutralTarget(); n && !n->HasDeltas()) {
        MGlobal::displayWarning("MorvekNode2: you need to create NEUTRAL first.");
        return;
    }
    const bool session = IsSculpting();
    KMeshObject* object = GetMeshObject();
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMesh* deltaMesh = delta ? delta->GetDeltaMesh() : nullptr;
    // With the cache on, the sculpt keeps its place over the re-read input: old minus new
    // positions, added to the delta once the input is read again.
    std::unique_ptr<KSubdivMesh> shift;
    if (session && object && object->GetMesh()) {
        if (getPoseUseCache()) {
            // The copy has to be taken before Resubdivide, which replaces the positions it is
            // meant to remember.
            shift.reset(new KSubdivMesh(*object->GetMesh()));
            MObject input;
            plug(aInputGeom).getValue(input);
            MKMesh wrapped(input);
            // An input without vertices leaves the object as it is, so old minus new comes out as
            // zero and the sculpt is not moved.
            if (wrapped.GetVertCount() > 0) object->Resubdivide(wrapped.GetVert(0), this, -1);
            const int top = shift->GetLevelCount() - 1;
            KSubdivMesh* now = object->GetMesh();
            const int n = std::min(shift->GetLevelVertCount(top), now->GetLevelVertCount(top));
            // Turns the copy into old minus new on the finest level. A vertex at x = 5 before and
            // x = 3 after the re-read leaves 2, and adding that 2 to the delta further down puts
            // the sculpt back at 5.
            for (int v = 0; v < n; ++v) shift->AddToLevelVert(v, -*now->GetLevelVert(v, top), top);
        } else if (KMeshBasesUV2* bases = object->GetBases()) {
            // With the cache off the input is not read again; only the tangent frames are rebuilt
            // over the mesh as it stands.
            bases->Rebuild(object->GetMesh(), object->GetUVChannel(getUVchannel()));
        }
    }
    if (delta) {
        // The update comes before the caching, so that the cache holds the current strokes and not
        // those of an earlier state.
        delta->UpdateFullRes();
        delta->CacheFullRes();
    }
    // A multi-mesh sculpt gives every follower its share of the full-resolution data just updated.
    if (composed()) distributeFollowerDeltas();
    if (shift && deltaMesh) {
        // The shift is read at its own finest level and written at the delta mesh's, as the two
        // may have different level counts. The smaller vertex count bounds the loop, so neither
        // mesh is indexed past its end.
        const int top = deltaMesh->GetLevelCount() - 1;
        const int n = std::min(shift->GetLevelVertCount(shift->GetLevelCount() - 1), deltaMesh->GetLevelVertCount(top));
        for (int v = 0; v < n; ++v) deltaMesh->AddToLevelVert(v, *shift->GetLevelVert(v, shift->GetLevelCount() - 1), top);
    }
    MKPoseTarget* pose = asPose(poses[i]);
    if (!pose) {
        MGlobal::displayError("MorvekNode2: null target.\n");
        refreshBlindData();
        return;
    }
    const MMatrix world = swatchMatrix(false);
    MObject skin;
    // Joint records are taken from the skin, so no pose is stored without one. The saved state is
    // refreshed on this way out too, since the delta may have been shifted above.
    if (!FindSkinCluster(thisMObject(), skin)) {
        MGlobal::displayWarning(kNoSkin);
        refreshBlindData();
        return;
    }
    // The answer is ignored here: joints that share a name do not keep the pose from being stored.
    checkJointNames(pose);
    // The rest shape is taken only if the copy succeeded, as the second call is skipped after a
    // failed first. The swatch is redone in either case.
    if (session) {
        // The pose keeps the rest shape it plays on, as one stored outside a session does: a
        // change of the pose space carries its offsets by it.
        if (!CopyDeltaToPose(pose, object ? object->GetBases() : nullptr) || !takeInputRestVerts(pose))
            MGlobal::displayError("MorvekNode2: can not create target.\n");
        pose->SetSwatchRendered(false);
        pose->UpdateSwatch(world);
    } else {
        fillPoseFromRest(*this, pose, world);
    }
    runMel("MorvekUpdatePoseSwatches");
    // With the pose blend switched off the pose is stored but not entered into the joints'
    // samples.
    if (KJointRBFdelta* rbf = GetRbfDelta(); rbf && getPoseAnimOn()) {
        for (int j = 0; j < rbf->GetJointCount(); ++j) {
            KJointRBF* joint = rbf->GetJoint(j);
            if (!joint) continue;
            bool found = false;
            // Samples are compared by pointer, and the search ends at the first match.
            for (int k = 0; k < joint->GetSampleCount() && !found; ++k) found = joint->GetSamplePose(k) == pose;
            // Storing into a pose again must not give the joint a second sample of it. A joint
            // with samples of A and B updates B when B is stored again, and gains a new sample
            // only for a pose C it does not have.
            if (found) joint->UpdatePoseJoint(pose, -1);
            else joint->AddPose(pose);
        }
    }
    refreshBlindData();
}

// Counterpart of CreatePose for the cached twin: it writes into GetPosesC() and works over the
// shape before deformation. It leaves the pose blend's samples and the saved state alone.
void MorvekNode2::CreatePosePreDef(MorvekCodeCall&) {
    const int i = plugInt(aParam0);
    std::vector<KPoseTarget*>& cached = GetPosesC();
    if (!inRange(cached, i, kNoSuchPoseNl)) return;
    if (KMorphTarget* n = GetNeutralTarget(); n && !n->HasDeltas()) {
        MGlobal::displayWarning("MorvekNode2: you need to create NEUTRAL first.");
        return;
    }
    MObject input = m_inputMeshPreDef;
    // The mesh kept in the node goes first; the plug is read only if there is none.
    if (input.isNull()) plug(aInputGeomPreDef).getValue(input);
    MKMesh wrapped(input);
    // Null when the mesh has no vertices. The object is then not resubdivided, the frames stay a
    // plain copy, and the null is passed on to CopyPoseCFromDelta.
    const KPoint3* positions = wrapped.GetVertCount() > 0 ? wrapped.GetVerts() : nullptr;
    KMeshObject* object = GetMeshObject();
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMesh* deltaMesh = delta ? delta->GetDeltaMesh() : nullptr;
    // Needed only when the delta has more levels than the node's subdivision mesh: 4 against 3
    // resubdivides, 3 against 3 does not.
    if (object && positions && deltaMesh && GetSubdivMesh() &&
        deltaMesh->GetLevelCount() > GetSubdivMesh()->GetLevelCount())
        object->Resubdivide(positions, this, -1);
    // Tangent frames over the pre-deformation shape, beside the object's own.
    std::unique_ptr<KMeshBasesUV2> bases;
    // The copy keeps the object's own frames untouched while these are moved onto the other shape.
    // An object without frames leaves the pointer null, and the copy into the pose is handed that
    // null.
    if (object && object->GetBases()) {
        bases.reset(new KMeshBasesUV2(*object->GetBases()));
        if (positions)
            bases->ResubdivideWithUV(positions, object->GetUVChannel(getUVchannel()), object->GetTopoCaches());
    }
    if (delta) {
        delta->UpdateFullRes();
        delta->CacheFullRes();
    }
    if (composed()) distributeFollowerDeltas();
    MKPoseTarget* pose = asPose(cached[i]);
    if (!pose) {
        MGlobal::displayError("MorvekNode2: null target.\n");
        return;
    }
    const MMatrix world = swatchMatrix(false);
    MObject skin;
    if (!FindSkinCluster(thisMObject(), skin)) {
        MGlobal::displayWarning(kNoSkin);
        return;
    }
    // Outside a session the frames and positions prepared above are not used: the twin takes the
    // rest shape as an ordinary pose does.
    if (!IsSculpting()) {
        fillPoseFromRest(*this, pose, world);
        return;
    }
    if (!CopyPoseCFromDelta(pose, bases.get(), positions)) MGlobal::displayError("MorvekNode2: can not create target.\n");
    pose->SetSwatchRendered(false);
    pose->RenderSwatch(world);
}

// In a session the pose's shape replaces the work area; outside one, at most the joints are set
// and the output is marked dirty. The closing steps run even if the target was null, but not after
// a bad index.
void MorvekNode2::LoadPoseToWorkArea(MorvekCodeCall& call) {
    const bool session = IsSculpting();
    if (session) DisplayDirtyRef() = true;
    const int i = plugInt(aParam0);
    std::vector<KPoseTarget*>& poses = GetPoses();
    std::vector<KPoseTarget*>& cached = GetPosesC();
    if (!inRange(poses, i, kNoSuchPoseTarget)) return;
    KMeshObject* object = GetMeshObject();
    // The index is checked against the pose list, so the cached list needs its own bound here; a
    // missing twin ends up as the null target reported below.
    KPoseTarget* target = getPoseUseCache() ? (i < static_cast<int>(cached.size()) ? cached[i] : nullptr) : poses[i];
    if (!target) {
        MGlobal::displayError("MorvekNode2: null target\n");
    } else {
        // Only in a session does the pose replace the work area; outside one the strokes stay,
        // still work no target holds.
        if (session) {
            // Has to come before the load further down, which overwrites the strokes this step
            // looks after.
            MorvekKeepWorkBeforeFill(thisMObject(), "MorvekNode2: ", "the load", false, MorvekFillReach::kOwnShare);
            if (KMorphDelta* delta = GetMorphDelta()) delta->SetFilled();
        }
        if (plugBool(aPoseJointsOn)) setPoseJointTrans(i);
        if (session) {
            // The object takes the pose's own rest shape before its frames are fetched, because
            // the offsets are loaded through frames that must belong to that shape.
            if (object && target->GetBaseVerts()) object->Resubdivide(target->GetBaseVerts(), this, -1);
            KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
            // When neutralizing, the node's own frames take precedence over the object's, provided
            // the node has any.
            if (getNeutralize() && GetBases()) bases = GetBases();
            if (!LoadTargetToDeltaXfn(target, bases))
                MGlobal::displayError("MorvekNode2: can not load target to work area.");
            m_skipTimeUpdate = true;
            if (KJointRBFdelta* rbf = GetRbfDelta()) rbf->SyncLevels();
        } else {
            dirtyOutputGeom(call.affected);
        }
    }
    if (session) {
        UpdateOctTreeRebuild();
        if (KDisplayCache* cache = GetDisplayCache()) {
            // Invalidated first, so that CalcAll computes from the loaded shape instead of keeping
            // what was cached.
            cache->Invalidate();
            cache->CalcAll();
        }
        // In a session the object already has the loaded pose's shape, so no rebuild of the input
        // is asked for; outside one nothing was loaded and the input is rebuilt.
        m_rebuildInput = false;
    } else {
        m_rebuildInput = true;
    }
    refreshBlindData();
}

// ------------------------------------------------------------------ joints

void MorvekNode2::CheckJointNames(MorvekCodeCall& call) {
    const int i = plugInt(aParam0);
    // Also vouches for the index used on the next line. The rest positions are stored at this
    // point and stay stored even if the name check then fails.
    if (!storePoseRestPositions(i)) return;
    if (!checkJointNames(GetPoses()[i])) return;   // a duplicate stays: nothing else changes
    MObject skin;
    // The pose blend is linked to the skin again only when both exist; without them the output is
    // still marked dirty.
    if (auto* rbf = dynamic_cast<MKJointRBFdelta*>(GetRbfDelta()); rbf && FindSkinCluster(thisMObject(), skin)) {
        rbf->CollectPoses();
        rbf->Relink(skin);
    }
    dirtyOutputGeom(call.affected);
}

void MorvekNode2::GoToPose(MorvekCodeCall& call) {
    // A bad index has already been reported by setPoseJointTrans, so this just leaves without
    // touching the output.
    if (!setPoseJointTrans(plugInt(aParam0))) return;
    if (!IsSculpting()) m_rebuildInput = true;
    dirtyOutputGeom(call.affected);
}

// ------------------------------------------------------------------ swatches

void MorvekNode2::ResetPoseSwatch(MorvekCodeCall&) {
    const int i = plugInt(aParam0);
    std::vector<KPoseTarget*>& poses = GetPoses();
    if (!inRange(poses, i, kNoSuchPoseDot)) return;
    // Only clears the mark: the picture is not drawn here, in contrast to UpdatePoseSwatch.
    if (MKPoseTarget* pose = asPose(poses[i])) pose->SetSwatchRendered(false);
    else MGlobal::displayError(kNullPose);
}

void MorvekNode2::UpdatePoseSwatch(MorvekCodeCall&) {
    const int i = plugInt(aParam0);
    std::vector<KPoseTarget*>& poses = GetPoses();
    if (!inRange(poses, i, kNoSuchPoseNl)) return;
    const MMatrix world = swatchMatrix(false);
    if (MKPoseTarget* pose = asPose(poses[i])) pose->UpdateSwatch(world);
    else MGlobal::displayError("MorvekNode2: null target\n");
}

// ------------------------------------------------------------------ the pose list

void MorvekNode2::GetNumPoses(MorvekCodeCall&) { plug(aParam0).setValue(static_cast<int>(GetPoses().size())); }

void MorvekNode2::codeAddPose(MorvekCodeCall&) {
    // Both start out null, so if AddPose sets no pose the swatch steps are skipped. The twin is
    // received but gets no swatch here.
    KPoseTarget* pose = nullptr;
    KPoseTarget* cached = nullptr;
    AddPose(pose, cached);
    const MMatrix world = swatchMatrix(false);
    if (MKPoseTarget* p = asPose(pose)) {
        p->SetSwatchRendered(false);
        p->RenderSwatch(world);
        p->WriteSwatch();
    }
    refreshBlindData();
}

void MorvekNode2::codeDeletePose(MorvekCodeCall& call) {
    const int i = plugInt(aParam0);
    std::vector<KPoseTarget*>& poses = GetPoses();
    if (!inRange(poses, i, kNoSuchPoseDot)) return;
    // Whatever refers to the pose is dealt with while index i still means this pose; after the
    // deletion it would name its successor or nothing.
    if (MorvekEntryReferrers(*this).poseDeleting(i)) m_rebuildInput = true;
    if (!DeletePose(i)) MGlobal::displayError("MorvekNode2: can not delete pose target.");
    // The output is evaluated again, without the pose's correction.
    else dirtyOutputGeom(call.affected);
    refreshBlindData();
}

void MorvekNode2::ImportPose(MorvekCodeCall& call) {
    if (IsSculpting()) DisplayDirtyRef() = true;
    const int i = plugInt(aParam0);
    // -100 is accepted as "no pose" and ends the call without a message, whereas any other index
    // outside the list is reported as an error.
    if (i == -100) return;
    std::vector<KPoseTarget*>& poses = GetPoses();
    if (!inRange(poses, i, kNoSuchPoseDot)) return;
    MKPoseTarget* pose = asPose(poses[i]);
    if (!pose) {
        MGlobal::displayError(kNullPose);
        return;
    }
    const MObject source = sourceObject();
    if (source.isNull() || !MorvekShapeFitsNode(*this, source, "MorvekNode2: ")) {
        // A missing or unfitting source fails the command that sent the code, while a bad index or
        // null pose above only prints an error.
        call.fail();
        return;
    }
    SetPoseFromMesh(source, pose);
    runMel("release_morvekImportPoseBox");
    const MMatrix world = swatchMatrix(true);
    pose->SetSwatchRendered(false);
    pose->RenderSwatch(world);
    // Written before the MEL call below, so that the refreshed swatches find the new picture on
    // disk.
    pose->WriteSwatch();
    runMel("MorvekUpdatePoseSwatches");
}

void MorvekNode2::ExtractPose(MorvekCodeCall&) {
    const int i = plugInt(aParam0);
    std::vector<KPoseTarget*>& poses = GetPoses();
    if (!inRange(poses, i, kNoSuchPoseDot)) return;
    // Makes a mesh from the pose; the pose and the node's state are left as they are.
    if (MKPoseTarget* pose = asPose(poses[i])) pose->CreateMesh(-1);
    else MGlobal::displayError(kNullPose);
}

void MorvekNode2::UpdatePoseDeltas(MorvekCodeCall&) {
    int blur = 1;
    // Set to 1 again on failure, because the failed read may have written to the variable.
    if (!plug(aPoseWeightsBlurIter).getValue(blur)) blur = 1;
    // The old delta goes with the node's other retired objects.
    MorvekUpdatePoseWeights(*this, thisMObject(), blur, "MorvekNode2: ", [this](KJointRBFdelta* old) {
        // Takes ownership of the old delta without deleting it on the spot. The holder keeps a
        // plain void pointer, so the deleter casts back to KJointRBFdelta to make the right
        // destructor run.
        retired.emplace_back(old, [](void* p) { delete static_cast<KJointRBFdelta*>(p); });
    });
}

void MorvekNode2::IsPoseEmpty(MorvekCodeCall&) {
    // param0 is both question and answer, so the index is read before it is overwritten. Asking
    // about pose 2 that holds offsets leaves 0 in the plug; a second call without setting it again
    // would ask about pose 0.
    const int i = plugInt(aParam0);
    std::vector<KPoseTarget*>& poses = GetPoses();
    const bool valid = i >= 0 && i < static_cast<int>(poses.size());
    // A bad index is answered with 1, the same as an empty pose, and prints no error.
    plug(aParam0).setValue(valid && holdsOffsets(poses[i]) ? 0 : 1);
}
