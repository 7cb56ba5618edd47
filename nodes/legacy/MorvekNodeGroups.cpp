// The legacy node's performance-group codes: the group table and its member targets, their
// swatches and colours, previewing a group at a pad point, the keys of each group's controller
// (mirrored on its "groupTracks" curve, the pad point packed into the key value) and the
// followers of a multi-mesh sculpt, which repeat the table changes and the keys.
#include <reze/M3dView.h>
#include <reze/MAnimControl.h>
#include <reze/MColor.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MGlobal.h>
#include <reze/MHWShaderSwatchGenerator.h>
#include <reze/MMatrix.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KNeutralFrames.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekEntryReferrers.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "nodes/legacy/MorvekNode.h"
#include "nodes/sculpt/MorvekGroupRecorder.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/binding/MKGroupControl.h"
#include "reze/binding/MKGroupKey.h"
#include "reze/binding/MKMorphGroup.h"
#include "reze/binding/MKMorphTarget.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

namespace {

// The change values a leader writes into its followers' triggers for each group code.
const int kFollowerGroupTable = 797;
const int kFollowerTrackEval = 678;
const int kFollowerPadPoint = 789;
// Keys within one tick of the current time count as at that time.
const int kKeyTolerance = 1;

void showError(const char* text) { MGlobal::displayError(text); }
void runMel(const MString& command) { MGlobal::executeCommand(command, false, false); }

// Group `k` of the table, after the index error (outside the groups in use) or the null-group
// error.
MKMorphGroup* checkedGroup(const MorvekNode& node, int k) {
    if (k < 0 || k >= node.GetMorphGroupCount()) {
        showError("MorvekNode: there is no group with this index\n");
        return nullptr;
    }
    auto* group = static_cast<MKMorphGroup*>(node.GetMorphGroup(k));
    if (!group) showError("MorvekNode: null performance group\n");
    return group;
}

// The member slot that "param1" names, truncated toward zero; -1 after the slot error.
int checkedSlot(const MorvekNode& node) {
    const int slot = static_cast<int>(node.plug(aParam1).asFloat());
    if (slot >= 0 && slot < KMorphGroup::kMemberCount) return slot;
    showError("MorvekNode: swatch index is out of bounds\n");
    return -1;
}

// The member that "param0" and "param1" name, after the index, null-group, slot or null-target
// error; `groupOut` receives its group.
MKMorphTarget* checkedMember(const MorvekNode& node, MKMorphGroup** groupOut = nullptr) {
    MKMorphGroup* group = checkedGroup(node, node.plug(aParam0).asInt());
    if (groupOut) *groupOut = group;
    if (!group) return nullptr;
    const int slot = checkedSlot(node);
    if (slot < 0) return nullptr;
    MKMorphTarget* member = group->GetTarget(slot);
    if (!member) showError("MorvekNode: null target\n");
    return member;
}

bool unnamed(const KMorphTarget& t) { return !t.GetName() || !*t.GetName(); }

// Names all four members after the group when `member` has no name yet.
void nameMembers(MKMorphGroup& group, const MKMorphTarget& member) {
    if (unnamed(member)) group.RenameTargets();
}

// Controller `k`; a row without one gets a new controller of the node after the controller error.
KGroupControl* controlOrNew(MorvekNode& node, int k) {
    KGroupControl*& row = node.GroupControlRowRef(k);
    if (!row) {
        showError("MorvekNode: null group controller\n");
        row = node.createGroupControl();
    }
    return row;
}

float& channelOf(KPoint3& c, int channel) { return channel == 0 ? c.x : channel == 1 ? c.y : c.z; }

void setGroupColor(MorvekNode& node, int channel) {
    MKMorphGroup* group = checkedGroup(node, node.plug(aParam0).asInt());
    if (!group) return;
    KPoint3 color = group->GetColor();
    channelOf(color, channel) = node.plug(aParam1).asFloat();
    group->SetColor(color);
    group->InvalidateSwatches();
}

// A group with the default colour shows the host's swatch background.
void getGroupColor(MorvekNode& node, int channel) {
    MKMorphGroup* group = checkedGroup(node, node.plug(aParam0).asInt());
    if (!group) return;
    KPoint3 color = group->GetColor();
    if (group->HasDefaultColor()) {
        MColor background;
        MHWShaderSwatchGenerator::getSwatchBackgroundColor(background);
        color = KPoint3(background.r, background.g, background.b);
    }
    node.plug(aParam1).setValue(channelOf(color, channel));
}

// The pad point operands of a forwarded group code.
std::function<void(MFnDependencyNode&)> padOperands(int k, float x, float y) {
    return [k, x, y](MFnDependencyNode& f) {
        f.findPlug("param0").setValue(k);
        f.findPlug("param1").setValue(x);
        f.findPlug("param3").setValue(y);
    };
}

// A group blended into the work area: the blend is tangent space (the NEUTRAL and the members as
// stored) and the work area holds object space, in a session and outside one, so it is turned
// through the bases a member loads through, from the base up to level index `level` (-1 the
// finest).
void turnBlendIntoWorkArea(MorvekNode& node, int level) {
    KMeshBasesUV2* bases = node.loadBases();
    if (KSubdivMesh* work = node.GetDeltaMesh(); bases && work) TurnThroughFrames(*work, bases, 0, level);
}

}  // namespace

void MorvekNode::addGroupCodes(CodeOp* table) {
    using namespace MorvekLegacyCode;
    table[eGetNumGroups] = &MorvekNode::GetNumGroups;
    table[eGetGroupName] = &MorvekNode::GetGroupName;
    table[eSetGroupName] = &MorvekNode::SetGroupName;
    table[eGetGroupFlag] = &MorvekNode::GetGroupFlag;
    table[eAddGroup] = &MorvekNode::AddGroup;
    table[eRemoveGroup] = &MorvekNode::RemoveGroup;
    table[eClearGroupTargets] = &MorvekNode::ClearGroupTargets;
    table[eCreateGroupTarget] = &MorvekNode::CreateGroupTarget;
    table[eLoadGroupTarget] = &MorvekNode::LoadGroupTarget;
    table[eUpdateGroupTargetSwatch] = &MorvekNode::UpdateGroupTargetSwatch;
    table[eWriteGroupSwatch] = &MorvekNode::WriteGroupSwatch;
    table[eWriteGroupSwatchUnmarked] = &MorvekNode::WriteGroupSwatchUnmarked;
    table[eClearGroupTargetFlag] = &MorvekNode::ClearGroupTargetFlag;
    table[eGetGroupTargetName] = &MorvekNode::GetGroupTargetName;
    table[eGroupToFollowers] = &MorvekNode::GroupToFollowers;
    table[eSelectGroupController] = &MorvekNode::SelectGroupController;
    table[eSetGroupWeight] = &MorvekNode::SetGroupWeight;
    table[eKeyGroup] = &MorvekNode::KeyGroup;
    table[eSyncGroupFollowers] = &MorvekNode::SyncGroupFollowers;
    table[eDeleteGroupKey] = &MorvekNode::DeleteGroupKey;
    table[eDeleteGroupKeys] = &MorvekNode::DeleteGroupKeys;
    table[eGetFullRecEval] = &MorvekNode::GetFullRecEval;
    table[eSetFullRecEval] = &MorvekNode::SetFullRecEval;
    table[eIsGroupTargetEmpty] = &MorvekNode::IsGroupTargetEmpty;
    table[eSetGroupColorR] = &MorvekNode::SetGroupColorR;
    table[eGetGroupColorR] = &MorvekNode::GetGroupColorR;
    table[eSetGroupColorG] = &MorvekNode::SetGroupColorG;
    table[eGetGroupColorG] = &MorvekNode::GetGroupColorG;
    table[eSetGroupColorB] = &MorvekNode::SetGroupColorB;
    table[eGetGroupColorB] = &MorvekNode::GetGroupColorB;
}

// ----------------------------------------------------------------------------- the group table

void MorvekNode::GetNumGroups(MPlugArray&) { plug(aParam0).setValue(GetMorphGroupCount()); }

void MorvekNode::GetGroupName(MPlugArray&) {
    MKMorphGroup* group = checkedGroup(*this, plug(aParam0).asInt());
    plug(aParam2).setValue(MString(group ? group->GetName() : "error"));
}

void MorvekNode::SetGroupName(MPlugArray&) {
    const MString name = plug(aParam2).asString();
    MKMorphGroup* group = checkedGroup(*this, plug(aParam0).asInt());
    if (!group) return;
    group->SetName(name.asChar());
    storeBlindData();
}

void MorvekNode::GetGroupFlag(MPlugArray&) {
    const int k = plug(aParam0).asInt();
    if (k < 0 || k >= GetMorphGroupCount()) return showError("MorvekNode: there is no group with this index\n");
    const KGroupControl* control = GetGroupControl(k);
    plug(aParam0).setValue(control && control->HasKeys() ? 1 : 0);
}

void MorvekNode::AddGroup(MPlugArray&) {
    const int n = GetMorphGroupCount();
    auto* group = new MKMorphGroup(this, n, GetBaseVertCount());
    if (!AddMorphGroup(group)) {
        showError("MorvekNode: can not add any more groups\n");
        delete group;
        return;
    }
    KGroupControl*& row = GroupControlRowRef(GetMorphGroupCount() - 1);
    delete static_cast<MKGroupControl*>(row);
    row = createGroupControl();
    const MMatrix world = getNodeTransform();
    for (int s = 0; s < KMorphGroup::kMemberCount; ++s)
        if (MKMorphTarget* member = group->GetTarget(s)) member->UpdateSwatch(world);
    MStatus st;
    MPlug element = plug(aGroupTracks).elementByLogicalIndex(static_cast<unsigned int>(n), &st);
    if (st) MorvekCreateTrackCurve(element, &st);
    if (!st) showError("MorvekNode: can not create animation node for group track.");
    sendToFollowers(MorvekLegacyCode::eAddGroup, "execute0", kFollowerGroupTable);
}

// The controller and the group leave their tables together: each is deleted only once its table
// let it go, so a refusal never leaves a table pointing at a deleted object.
void MorvekNode::RemoveGroup(MPlugArray&) {
    const int k = plug(aParam0).asInt();
    MKMorphGroup* group = checkedGroup(*this, k);
    if (!group) return;
    const int count = GetMorphGroupCount();
    auto* control = static_cast<MKGroupControl*>(GetGroupControl(k));
    if (!control) return showError("MorvekNode: null group controller\n");
    if (!RemoveGroupControl(k)) return showError("MorvekNode: can not remove specified group controller\n");
    delete control;
    if (!RemoveMorphGroup(k)) return showError("MorvekNode: can not remove specified group\n");
    delete group;
    MorvekEntryReferrers(*this).groupDeleted(k, count);
    // Each follower drops its own group k: the tables of a link keep agreeing index by index, as
    // they do after an added group.
    sendToFollowers(MorvekLegacyCode::eRemoveGroup, "execute0", kFollowerGroupTable,
                    [k](MFnDependencyNode& f) { f.findPlug("param0").setValue(k); });
}

void MorvekNode::ClearGroupTargets(MPlugArray&) {
    MKMorphGroup* group = checkedGroup(*this, plug(aParam0).asInt());
    if (!group) return;
    group->ClearTarget(-1);
    MorvekEntryReferrers(*this).groupMembersCleared();
}

// ------------------------------------------------------------------------------- the members

void MorvekNode::CreateGroupTarget(MPlugArray&) {
    KMeshObject* object = GetMeshObject();
    KMeshBasesUV2* bases = storeBases();
    MKMorphGroup* group = nullptr;
    MKMorphTarget* member = checkedMember(*this, &group);
    if (!member) return;
    // A node never evaluated has no sculpt object and no sculpt delta to take the member from.
    if (!object || !GetMorphDelta()) return showError("MorvekNode: can not create group target.\n");
    KMorphTarget* neutral = GetNeutralTarget();
    if (neutral && !neutral->HasDeltas()) return MGlobal::displayWarning("MorvekNode: you need to create NEUTRAL first.");
    const int slot = static_cast<int>(plug(aParam1).asFloat());
    const MMatrix world = getNodeTransform();
    // As a list target, the member takes the work area through the bases whether a session is
    // open or not.
    storeWorkArea(bases, "MorvekNode: can not create group target.\n",
                  [&](KMeshBasesUV2* b) { return group->SetTargetFromNodeDelta(slot, world, b); });
    runMel("MorvekUpdateGrpSwatches");
    storeBlindData();
}

void MorvekNode::LoadGroupTarget(MPlugArray&) {
    askForSession();
    if (IsSculpting()) SetDisplayChanged(true);
    MKMorphGroup* group = nullptr;
    if (!checkedMember(*this, &group)) return;
    const int slot = static_cast<int>(plug(aParam1).asFloat());
    if (!group->LoadToNode(slot, loadBases())) showError("MorvekNode: can not load group target to work area.");
    if (IsSculpting()) refreshSculptDisplay();
    storeBlindData();
}

void MorvekNode::UpdateGroupTargetSwatch(MPlugArray&) {
    MKMorphGroup* group = nullptr;
    MKMorphTarget* member = checkedMember(*this, &group);
    if (!member) return;
    nameMembers(*group, *member);
    member->UpdateSwatch(getNodeTransform());
}

void MorvekNode::WriteGroupSwatch(MPlugArray&) {
    MKMorphGroup* group = nullptr;
    MKMorphTarget* member = checkedMember(*this, &group);
    if (!member) return;
    nameMembers(*group, *member);
    member->WriteMarkedSwatch(true, 0, 0);
}

void MorvekNode::WriteGroupSwatchUnmarked(MPlugArray&) {
    if (MKMorphTarget* member = checkedMember(*this)) member->WriteMarkedSwatch(false, 0, 0);
}

void MorvekNode::ClearGroupTargetFlag(MPlugArray&) {
    if (MKMorphTarget* member = checkedMember(*this)) member->SetSwatchRendered(false);
}

void MorvekNode::GetGroupTargetName(MPlugArray&) {
    MKMorphGroup* group = nullptr;
    MKMorphTarget* member = checkedMember(*this, &group);
    if (!member) return;
    nameMembers(*group, *member);
    plug(aParam2).setValue(MString(member->GetName()));
}

// A group or slot that names no member fails the plug write after its message: the operand the
// caller wrote is still in "param0" and would read as an answer.
void MorvekNode::IsGroupTargetEmpty(MPlugArray&) {
    MKMorphGroup* group = checkedGroup(*this, plug(aParam0).asInt());
    const int slot = group ? checkedSlot(*this) : -1;
    if (slot < 0) return failCode(MStatus::kFailure);
    const KMorphTarget* member = group->GetTarget(slot);
    plug(aParam0).setValue(member && (member->HasDeltas() || member->HasColorDeltas()) ? 0 : 1);
}

// ------------------------------------------------------------------------------------ colours

void MorvekNode::SetGroupColorR(MPlugArray&) { setGroupColor(*this, 0); }
void MorvekNode::SetGroupColorG(MPlugArray&) { setGroupColor(*this, 1); }
void MorvekNode::SetGroupColorB(MPlugArray&) { setGroupColor(*this, 2); }
void MorvekNode::GetGroupColorR(MPlugArray&) { getGroupColor(*this, 0); }
void MorvekNode::GetGroupColorG(MPlugArray&) { getGroupColor(*this, 1); }
void MorvekNode::GetGroupColorB(MPlugArray&) { getGroupColor(*this, 2); }

// ---------------------------------------------------------------------- previewing and tracks

void MorvekNode::GroupToFollowers(MPlugArray&) {
    BeginRenderEvaluation();
    sendToFollowers(MorvekLegacyCode::eGroupToFollowers, "execute", kFollowerTrackEval);
}

void MorvekNode::SelectGroupController(MPlugArray&) {
    // A bad index is reported by the curve update; the sub-track curves are written all the same.
    updateGroupTrackCurve(plug(aParam0).asInt());
    updateActiveSubTrackCurve();
}

void MorvekNode::SetGroupWeight(MPlugArray& affected) {
    const int k = plug(aParam0).asInt();
    MKMorphGroup* group = checkedGroup(*this, k);
    if (!group) return;
    const float x = plug(aParam1).asFloat(), y = plug(aParam3).asFloat();
    group->EvalAt(x, y, 1);
    turnBlendIntoWorkArea(*this, 0);
    ResetChangedRange();
    dirtyOutputGeom(affected);
    M3dView::active3dView().refresh(true, false);
    sendToFollowers(MorvekLegacyCode::eSetGroupWeight, "execute", kFollowerPadPoint, padOperands(k, x, y));
}

// ---------------------------------------------------------------------------------------- keys

void MorvekNode::KeyGroup(MPlugArray&) {
    const int k = plug(aParam0).asInt();
    MKMorphGroup* group = checkedGroup(*this, k);
    if (!group) return;
    const float x = plug(aParam1).asFloat(), y = plug(aParam3).asFloat();

    // The group at the pad point over the tracks (full evaluation) or over the neutral alone.
    if (getFullRecEval()) {
        if (KMorphDelta* delta = GetMorphDelta()) delta->EvalTracks(GetCurrentTime(), k, true, getNumRenderSubdivLvls() + 1);
        if (KSubdivMesh* work = GetDeltaMesh()) group->ApplyToMesh(x, y, work);
        turnBlendIntoWorkArea(*this, -1);
    } else {
        group->EvalAt(x, y, 1);
        turnBlendIntoWorkArea(*this, 0);
    }
    ResetChangedRange();

    const MTime now = MAnimControl::currentTime();
    if (GetGroupRecorder().recording) {
        auto* control = static_cast<MKGroupControl*>(controlOrNew(*this, k));
        if (KGroupKey* key = control->FindKey(now, kKeyTolerance)) {
            key->x = x;
            key->y = y;
            key->value = g_groupKeyPass;
        } else {
            control->InsertKey(new MKGroupKey(now, x, y, g_groupKeyPass));
        }
    }

    MStatus st;
    MPlug element = plug(aGroupTracks).elementByLogicalIndex(static_cast<unsigned int>(k), &st);
    if (!st || element.isNull()) {
        showError("MorvekNode: can not find active group plug\n");
    } else {
        if (!element.isConnected()) {
            MorvekCreateTrackCurve(element, &st);
            if (!st) showError("MorvekNode: can not create animation node for group track.");
        }
        MFnAnimCurve curve(element, &st);
        if (!st) {
            showError("MorvekNode: can not attach MFnAnimCurve function set to group track plug\n");
        } else {
            curve.addKey(now, MorvekPackPadPoint(x, y), MFnAnimCurve::kTangentGlobal, MFnAnimCurve::kTangentGlobal,
                         nullptr, &st);
            if (!st) showError("MorvekNode: can not add key MFnAnimCurve\n");
        }
        MorvekSelectNodeFirst(thisMObject());
        sendToFollowers(MorvekLegacyCode::eKeyGroup, "execute", kFollowerPadPoint, padOperands(k, x, y));
    }
}

void MorvekNode::SyncGroupFollowers(MPlugArray&) {
    rewriteCurves();
    EndRenderEvaluation();
    sendToFollowers(MorvekLegacyCode::eSyncGroupFollowers, "execute", kFollowerPadPoint);
}

// Keys written since the node's initialisation carry the current stamp and stay.
void MorvekNode::DeleteGroupKey(MPlugArray&) {
    const int k = plug(aParam0).asInt();
    // The controller table has a row per group; any other index names none.
    if (k < 0 || k >= GetMorphGroupCount()) return showError("MorvekNode: there is no group with this index\n");
    auto* control = static_cast<MKGroupControl*>(GetGroupControl(k));
    if (!control) return showError("MorvekNode: null group controller\n");
    const MTime now = MAnimControl::currentTime();
    KGroupKey* key = control->FindKey(now, kKeyTolerance);
    if (!key || key->value == g_groupKeyPass) return;
    delete control->RemoveKey(key);
    MStatus st;
    MPlug element = plug(aGroupTracks).elementByLogicalIndex(static_cast<unsigned int>(k), &st);
    if (!st || element.isNull()) return showError("MorvekNode: can not find active group plug\n");
    if (!element.isConnected()) return MGlobal::displayWarning("MorvekNode: group track plug is not connected\n");
    MFnAnimCurve curve(element, &st);
    if (!st) return showError("MorvekNode: can not connect anim node\n");
    const unsigned int closest = curve.findClosest(now, &st);
    if (!st) return showError("MorvekNode: can not find closest key\n");
    if (!curve.remove(closest)) showError("MorvekNode: can not delete key\n");
}

void MorvekNode::DeleteGroupKeys(MPlugArray&) {
    const int k = plug(aParam0).asInt();
    if (k < 0 || k >= GetMorphGroupCount()) return showError("MorvekNode: there is no group with this index\n");
    KGroupControl* control = controlOrNew(*this, k);
    if (control->HasKeys()) {
        control->Clear();
        // A failed removal reports with the text the node has always shown for it.
        if (!MorvekEmptyGroupCurve(thisMObject(), plug(aGroupTracks), k, "MorvekNode: ",
                                   "can not add key MFnAnimCurve\n"))
            return;
    }
    storeBlindData();
}

void MorvekNode::GetFullRecEval(MPlugArray&) { plug(aParam0).setValue(getFullRecEval() ? 1 : 0); }
void MorvekNode::SetFullRecEval(MPlugArray&) { plug(aFullRecEval).setValue(plug(aParam0).asInt() != 0); }
