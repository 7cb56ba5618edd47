// The legacy node's neutralize and NEUTRAL-target codes: neutralising on and off, rebuilding the
// NEUTRAL, loading it into the work area, keying it, folding it into the other targets, its joints
// and swatch, importing it from a mesh or an OBJ file, extracting it and the emptiness answer.
#include <vector>
#include <reze/M3dView.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include <reze/MTime.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphTarget.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "nodes/common/MorvekEntryReferrers.h"
#include "nodes/common/MorvekTargetDataSteps.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "nodes/legacy/MorvekNode.h"
#include "reze/util/SkinJoints.h"
#include "reze/binding/MKFlexorTarget.h"
#include "reze/binding/MKJoint.h"
#include "reze/binding/MKMesh.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

namespace {

const char* const kNullNeutral = "MorvekNode: null neutral.";

bool holdsOffsets(const KMorphTarget* t) { return t && (t->HasDeltas() || t->HasColorDeltas()); }

void runMel(const MString& command) { MGlobal::executeCommand(command, false, false); }

int intOf(const MPlug& p) {
    int v = 0;
    p.getValue(v);
    return v;
}

}  // namespace

void MorvekNode::addNeutralCodes(CodeOp* table) {
    table[MorvekLegacyCode::eNeutralize] = &MorvekNode::Neutralize;
    table[MorvekLegacyCode::eRebuildNeutralJoints] = &MorvekNode::RebuildNeutralJoints;
    table[MorvekLegacyCode::eEnsureNeutralFromInput] = &MorvekNode::EnsureNeutralFromInput;
    table[MorvekLegacyCode::eCreateDeltaFromNeutral] = &MorvekNode::CreateDeltaFromNeutral;
    table[MorvekLegacyCode::eAddNeutralKey] = &MorvekNode::AddNeutralKey;
    table[MorvekLegacyCode::eClearNeutralSwatchFlag] = &MorvekNode::ClearNeutralSwatchFlag;
    table[MorvekLegacyCode::eFoldNeutralIntoTargets] = &MorvekNode::FoldNeutralIntoTargets;
    table[MorvekLegacyCode::eSetNeutralJoints] = &MorvekNode::SetNeutralJoints;
    table[MorvekLegacyCode::eRetransformNeutral] = &MorvekNode::RetransformNeutral;
    table[MorvekLegacyCode::eImportNeutral] = &MorvekNode::ImportNeutral;
    table[MorvekLegacyCode::eImportNeutralFromFile] = &MorvekNode::ImportNeutralFromFile;
    table[MorvekLegacyCode::eExtractNeutral] = &MorvekNode::ExtractNeutral;
    table[MorvekLegacyCode::eIsNeutralEmpty] = &MorvekNode::IsNeutralEmpty;
}

MKFlexorTarget* MorvekNode::hostNeutral() const { return dynamic_cast<MKFlexorTarget*>(GetNeutralTarget()); }

// ------------------------------------------------------------------ neutralisation

void MorvekNode::refreshNeutralizedDisplay() {
    if (!IsSculpting()) return;
    UpdateOctTreeRebuild();
    refreshSculptCache();
    SetDisplayChanged(true);
    if (KDisplayCache* cache = GetDisplayCache()) {
        cache->Invalidate();
        cache->CalcAll();
    }
}

void MorvekNode::Neutralize(MPlugArray& affected) {
    if (intOf(plug(aParam0)) != 0) {
        // A refusal has unticked the editor's box and warned; nothing is refreshed.
        if (!MorvekNeutralizeChecksAndBases(*this, getUVchannel())) return;
        // The neutral-shape mesh follows the NEUTRAL's skin again on every switch-on.
        GetMeshObject()->RebuildNeutralData();
        plug(aNeutralize).setValue(true);
    } else {
        KMeshBasesUV2*& bases = NeutralBasesRef();
        delete bases;
        bases = nullptr;
        plug(aNeutralize).setValue(false);
    }
    refreshNeutralizedDisplay();
    dirtyOutputGeom(affected);
}

// ------------------------------------------------------------------ rebuilding from the input

void MorvekNode::RebuildNeutralJoints(MPlugArray&) {
    updateNeutralFromInput();
    storeBlindData();
}

void MorvekNode::EnsureNeutralFromInput(MPlugArray&) {
    if (KMorphTarget* n = GetNeutralTarget(); n && !n->HasDeltas()) updateNeutralFromInput();
}

// ------------------------------------------------------------------ the work area and joints

void MorvekNode::CreateDeltaFromNeutral(MPlugArray& affected) {
    const bool session = IsSculpting();
    if (session) SetDisplayChanged(true);
    KMorphTarget* neutral = GetNeutralTarget();
    if (!neutral) {
        MGlobal::displayError("MorvekNode: null target\n");
    } else {
        // The NEUTRAL is stored in tangent space and the work area is in object space, in a
        // session and outside one: it is loaded through the bases either way.
        KMeshObject* object = GetMeshObject();
        if (object && neutral->GetBaseVerts()) object->Resubdivide(neutral->GetBaseVerts(), this, -1);
        KMeshBasesUV2* bases = loadBases();
        const bool loaded = bases ? LoadTargetToDeltaXfn(neutral, bases) : LoadTargetToDelta(neutral);
        if (!loaded) MGlobal::displayError("MorvekNode: can not create delta from neutral.");
        if (intOf(plug(aParam0)) != 0) applyPoseJoints(neutral);
        if (!session) {
            inputDirty = true;
            dirtyOutputGeom(affected);
        }
    }
    if (session) refreshSculptDisplay();
    M3dView::active3dView().refresh(true, true);
    storeBlindData();
}

void MorvekNode::SetNeutralJoints(MPlugArray&) {
    KMorphTarget* neutral = GetNeutralTarget();
    if (!neutral) return;
    MObjectArray joints;
    if (CollectJoints(thisMObject(), joints)) {
        for (unsigned int k = 0; k < joints.length(); ++k) {
            const MString name = MFnDependencyNode(joints[k]).name();
            for (KJoint* record : neutral->Joints()) {
                auto* j = dynamic_cast<MKJoint*>(record);
                if (!j || !j->GetName() || name != j->GetName()) continue;
                j->Set(joints[k], true, true, true, false);
                break;
            }
        }
    }
    M3dView::active3dView().refresh(false, true);
}

// ------------------------------------------------------------------ keying

void MorvekNode::AddNeutralKey(MPlugArray&) {
    KControlCollection* tracks = getControlCollection();
    if (tracks) {
        if (!holdsOffsets(GetNeutralTarget())) {
            MGlobal::displayWarning("Morvek: Can not create keyframe for an empty neutral target.");
            return;
        }
        float value = 0.0f;
        plug(aParam1).getValue(value);
        // -1 names the NEUTRAL; a key already at this time is re-pointed to it.
        if (!MorvekKeyActiveTrack(*tracks, plug(aSubTracks), thisMObject(), MTime(value, MTime::uiUnit()), -1, false,
                                  "MorvekNode: "))
            return;
        sendToFollowers(MorvekLegacyCode::eAddNeutralKey, "execute", 234,
                        [&](MFnDependencyNode& f) { f.findPlug("param1").setValue(value); });
    }
    changeStamp += MTime(100.0, changeStamp.unit());
    storeBlindData();
}

// ------------------------------------------------------------------ swatch and folding

void MorvekNode::ClearNeutralSwatchFlag(MPlugArray&) {
    if (MKFlexorTarget* n = hostNeutral()) n->SetSwatchRendered(false);
    else MGlobal::displayError(kNullNeutral);
}

void MorvekNode::RetransformNeutral(MPlugArray&) {
    if (MKFlexorTarget* n = hostNeutral()) n->UpdateSwatch(getNodeTransform());
    else MGlobal::displayError(kNullNeutral);
}

void MorvekNode::FoldNeutralIntoTargets(MPlugArray&) {
    MKFlexorTarget* neutral = hostNeutral();
    if (!neutral) return;
    if (!holdsOffsets(neutral)) {
        MGlobal::displayInfo("MorvekNode: NEUTRAL is empty already.");
        return;
    }
    const int keepTargets = intOf(plug(aParam0));
    const MMatrix world = getNodeTransform();
    KMorphDelta* delta = GetMorphDelta();
    if (delta && delta->GetMeshComp()) {
        MGlobal::displayWarning("MorvekNode: this operation currently not supported for mesh compisitions.");
        return;
    }
    KSubdivMesh* deltaMesh = GetDeltaMesh();
    if (keepTargets == 0 && deltaMesh && MorvekAnyTargetHoldsDeltas(*this)) {
        // Every target keeps its shape over the emptied NEUTRAL: target := target + NEUTRAL.
        KSubdivMesh scratch(*deltaMesh, false);
        MorvekRebaseTargets(*this, neutral, nullptr, 0, scratch, world);
    }
    if (neutral->HasDeltas()) neutral->ClearGeometry();
    if (neutral->HasColorDeltas()) neutral->ClearColors();
    neutral->SetSwatchRendered(false);
    neutral->UpdateSwatch(world);
    runMel("MorvekUpdateNeutral");
    MorvekRestampTargetSwatches(*this, world);
    updatePoseSkin(intOf(plug(aBlendTarg)));
    neutralReshaped();
}

// ------------------------------------------------------------------ import, export, state

// This node's files hold no base-level cage for its targets, and a target's cage is derived through
// the NEUTRAL's shape: a scene opened derives every cage over the NEUTRAL it holds, so the live node
// derives them again whenever the NEUTRAL changes (a fold that empties it, an import), or it plays
// otherwise than its scene opens to.
void MorvekNode::neutralReshaped() {
    RebuildTargets();
    MorvekEntryReferrers(*this).neutralChanged();
}

void MorvekNode::ImportNeutral(MPlugArray&) {
    MGlobal::displayInfo("eImportNeutral");
    if (IsSculpting()) SetDisplayChanged(true);
    MKFlexorTarget* neutral = hostNeutral();
    if (!neutral) {
        MGlobal::displayError(kNullNeutral);
        return;
    }
    MObject source;
    plug(aParam2).getValue(source);
    if (source.isNull()) {
        MGlobal::displayError("MorvekNode: null source object.");
        failCode(MStatus::kFailure);
        return;
    }
    if (!MorvekShapeFitsNode(*this, source, "MorvekNode: ")) {
        failCode(MStatus::kFailure);
        return;
    }
    {
        MKMesh mesh(source);
        SetFlexorFromMesh(&mesh, neutral);
    }
    neutralReshaped();
    neutral->SetSwatchRendered(false);
    neutral->UpdateSwatch(getNodeTransform());
    runMel("MorvekUpdateNeutral");
}

void MorvekNode::ImportNeutralFromFile(MPlugArray&) {
    if (IsSculpting()) SetDisplayChanged(true);
    MKFlexorTarget* neutral = hostNeutral();
    if (!neutral) {
        MGlobal::displayError("MorvekNode: null netural.");
        return;
    }
    MString path;
    plug(aParam2).getValue(path);
    // A file that does not hold one finite position per vertex of the active level (missing,
    // truncated, of another mesh, or no file at all) leaves the NEUTRAL as it was, in words.
    std::vector<float> xs, ys, zs;
    if (!MorvekReadObjTargetPositions(*this, path, "MorvekNode: ", xs, ys, zs)) {
        failCode(MStatus::kFailure);
        return;
    }
    SetTargetFromPositions(xs, ys, zs, neutral);
    neutralReshaped();
    neutral->SetSwatchRendered(false);
    neutral->UpdateSwatch(getNodeTransform());
    runMel("MorvekUpdateNeutral");
}

void MorvekNode::ExtractNeutral(MPlugArray&) {
    if (MKFlexorTarget* n = hostNeutral()) n->CreateMesh(-1);
    else MGlobal::displayError(kNullNeutral);
}

void MorvekNode::IsNeutralEmpty(MPlugArray&) { plug(aParam0).setValue(holdsOffsets(GetNeutralTarget()) ? 0 : 1); }
