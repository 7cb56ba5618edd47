// The performance-group codes of the sculpt node: the group table and its member targets, their
// swatches and colours, the keys of each group's track (mirrored on "groupTracks"), and blending
// a group into the sculpt delta at a pad point, smoothed through the node's pad histories.
#include <memory>
#include <utility>
#include <reze/M3dView.h>
#include <reze/MAnimControl.h>
#include <reze/MColor.h>
#include <reze/MDagPath.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MGlobal.h>
#include <reze/MHWShaderSwatchGenerator.h>
#include <reze/MMatrix.h>
#include <reze/MSelectionList.h>
#include "core/engine/KMeshObject.h"
#include "nodes/common/MorvekEntryReferrers.h"
#include "nodes/common/MorvekGroupControl.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "nodes/sculpt/MorvekGroupRecorder.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "reze/util/NodeFinders.h"
#include "reze/binding/MKGroupControl.h"
#include "reze/binding/MKGroupKey.h"
#include "reze/binding/MKMorphGroup.h"
#include "reze/binding/MKMorphTarget.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;
using morvekcodes::runMel;
using morvekcodes::sendToFollowers;

// One slot shared by all sculpt nodes. KeyGroup sets its group on each request that names a valid
// group, but its control only while the recorder is recording, so the two need not come from the
// same request.
MorvekNode2::PendingGroupKey MorvekNode2::s_pendingGroupKey;

namespace {

// The change values a leader writes into its followers' triggers for each group code.
const int kFollowerGroupTable = 797;
const int kFollowerBeginBlend = 678;
// Blend, key and end-of-blend requests all use this value. What tells them apart is the code sent
// along with it.
const int kFollowerBlend = 789;

// Being void, it lets a void handler report and leave in one statement, as in "return
// showError(...)".
void showError(const char* text) { MGlobal::displayError(text); }

// A group's swatch colour channel: 0 red, 1 green, 2 blue.
bool unnamed(const KMorphTarget& t) { return !t.GetName() || !*t.GetName(); }

// Returns a reference into the caller's colour, so setGroupColor can assign through it. The colour
// must outlive the use, and any channel other than 0 or 1 means z.
float& channelOf(KPoint3& c, int channel) { return channel == 0 ? c.x : channel == 1 ? c.y : c.z; }

}  // namespace

// Enters the handlers at the index of their code, so the table must reach past the largest code
// used here. The handlers take their operands from the node's parameter plugs and write answers
// over those same plugs, which means a caller has to set the operands again after an answer has
// replaced them.
void MorvekNode2::addGroupCodes(CodeOp* table) {
    using namespace MorvekCode;
    table[eGetNumGroups] = &MorvekNode2::GetNumGroups;
    table[eGetGroupName] = &MorvekNode2::GetGroupName;
    table[eSetGroupName] = &MorvekNode2::SetGroupName;
    table[eGroupHasKeys] = &MorvekNode2::GroupHasKeys;
    table[eAddGroup] = &MorvekNode2::AddGroup;
    table[eCloneGroup] = &MorvekNode2::CloneGroup;
    table[eRemoveGroup] = &MorvekNode2::RemoveGroup;
    table[eClearGroup] = &MorvekNode2::ClearGroup;
    table[eCreateGroupTarget] = &MorvekNode2::CreateGroupTarget;
    table[eLoadGroupTarget] = &MorvekNode2::LoadGroupTarget;
    table[eUpdateGroupSwatch] = &MorvekNode2::UpdateGroupSwatch;
    table[eWriteGroupSwatch] = &MorvekNode2::WriteGroupSwatch;
    table[eWriteGroupSwatchAnim] = &MorvekNode2::WriteGroupSwatchAnim;
    table[eClearGroupTargetFlag] = &MorvekNode2::ClearGroupTargetFlag;
    table[eGetGroupTargetName] = &MorvekNode2::GetGroupTargetName;
    // The registered handler is the wrapper, not BeginGroupBlend itself: the wrapper also clears
    // the pad histories and tells the followers. The same holds for the end of the blend below.
    table[eBeginGroupBlend] = &MorvekNode2::CodeBeginGroupBlend;
    table[eSelectGroupController] = &MorvekNode2::SelectGroupController;
    table[eBlendGroup] = &MorvekNode2::BlendGroup;
    table[eKeyGroup] = &MorvekNode2::KeyGroup;
    table[eEndGroupBlend] = &MorvekNode2::CodeEndGroupBlend;
    table[eDeleteGroupKey] = &MorvekNode2::DeleteGroupKey;
    table[eClearGroupKeys] = &MorvekNode2::ClearGroupKeys;
    table[eGetFullRecEval] = &MorvekNode2::GetFullRecEval;
    table[eSetFullRecEval] = &MorvekNode2::SetFullRecEval;
    table[eIsGroupTargetEmpty] = &MorvekNode2::IsGroupTargetEmpty;
    table[eSetGroupColorR] = &MorvekNode2::SetGroupColorR;
    table[eGetGroupColorR] = &MorvekNode2::GetGroupColorR;
    table[eSetGroupColorG] = &MorvekNode2::SetGroupColorG;
    table[eGetGroupColorG] = &MorvekNode2::GetGroupColorG;
    table[eSetGroupColorB] = &MorvekNode2::SetGroupColorB;
    table[eGetGroupColorB] = &MorvekNode2::GetGroupColorB;
    table[eGetGroupsActive] = &MorvekNode2::GetGroupsActive;
}

// ------------------------------------------------------------------------------ shared steps

MKMorphGroup* MorvekNode2::checkedGroup(int k) {
    // Valid indices run from 0 to the count less one: with three groups, 3 is refused. The message
    // is printed here, so callers can just return on null.
    if (k < 0 || k >= GetMorphGroupCount()) {
        showError("MorvekNode2: there is no group with this index\n");
        return nullptr;
    }
    // The cast is unchecked and relies on the table holding MKMorphGroup objects, which is what
    // AddGroup and CloneGroup put there.
    auto* group = static_cast<MKMorphGroup*>(GetMorphGroup(k));
    if (!group) showError("MorvekNode2: null performance group\n");
    return group;
}

// Reports both a slot out of range and an empty slot. Code for which an empty slot is a normal
// answer, such as IsGroupTargetEmpty, has to do its own range check instead.
MKMorphTarget* MorvekNode2::checkedMember(MKMorphGroup& group, int slot) {
    if (slot < 0 || slot >= KMorphGroup::kMemberCount) {
        showError("MorvekNode2: swatch index is out of bounds\n");
        return nullptr;
    }
    MKMorphTarget* member = group.GetTarget(slot);
    if (!member) showError("MorvekNode2: null target\n");
    return member;
}

MKMorphTarget* MorvekNode2::checkedGroupMember(MKMorphGroup** groupOut) {
    MKMorphGroup* group = checkedGroup(plugInt(aParam0));
    if (groupOut) *groupOut = group;
    // The slot is the float operand truncated.
    return group ? checkedMember(*group, static_cast<int>(plugFloat(aParam1))) : nullptr;
}

MMatrix MorvekNode2::swatchTransform() {
    MDagPath path;
    const MObject self = thisMObject();
    // The second finder runs when the first finds nothing. Having no mesh selected is an ordinary
    // state, so the identity matrix is returned without a message.
    if (!FindSelectedMeshOf(self, path) && !FindSelectedMeshOfAE(self, path)) return MMatrix();
    MStatus st;
    MMatrix world = path.inclusiveMatrix(&st);
    if (!st) {
        showError("MorvekNode2: can not grab node transformation\n");
        return MMatrix();
    }
    return world;
}

// The curve of group k sits at logical index k of groupTracks, which is how the key handlers find
// it again. Both steps report into the same status, so one message covers a missing element and a
// failed curve.
void MorvekNode2::makeGroupTrackCurve(int k) {
    MStatus st;
    MPlug element = plug(aGroupTracks).elementByLogicalIndex(k, &st);
    if (st) morvekcodes::createTrackCurve(element, &st);
    if (!st) showError("MorvekNode2: can not create animation node for group track.");
}

// Empty slots are skipped, so this can be called on a group with only some of its members present.
void MorvekNode2::updateMemberSwatches(MKMorphGroup& group, const MMatrix& world) {
    for (int s = 0; s < KMorphGroup::kMemberCount; ++s)
        if (MKMorphTarget* member = group.GetTarget(s)) member->UpdateSwatch(world);
}

// ----------------------------------------------------------------------------- the group table

void MorvekNode2::GetNumGroups(MorvekCodeCall&) { plug(aParam0).setValue(GetMorphGroupCount()); }

void MorvekNode2::GetGroupName(MorvekCodeCall&) {
    MKMorphGroup* group = checkedGroup(plugInt(aParam0));
    // A refused index writes "error" over param2, so the caller does not take text left from an
    // earlier request for the name.
    plug(aParam2).setValue(group ? group->GetName() : "error");
}

void MorvekNode2::SetGroupName(MorvekCodeCall&) {
    MKMorphGroup* group = checkedGroup(plugInt(aParam0));
    if (!group) return;
    // The character pointer belongs to a temporary string that dies at the end of this statement,
    // so it must not be kept in a variable and used later.
    group->SetName(plugString(aParam2).asChar());
    refreshBlindData();
}

void MorvekNode2::GroupHasKeys(MorvekCodeCall&) {
    const int k = plugInt(aParam0);
    if (!checkedGroup(k)) return;
    KGroupControl* control = GetGroupControl(k);
    // A group without a control is answered as having no keys, not as an error.
    plug(aParam0).setValue(control && control->HasKeys() ? 1 : 0);
}

// Takes ownership of both pointers: they go into the node's tables on success and are deleted on
// refusal, so a caller must not touch them after false. The count read before adding is the new
// index. With two groups present n is 2, and the group, its control row and its curve all get
// index 2.
bool MorvekNode2::appendGroup(MKMorphGroup* group, KGroupControl* control) {
    const int n = GetMorphGroupCount();
    if (!AddMorphGroup(group)) {
        showError("MorvekNode2: can not add any more groups\n");
        delete group;
        delete static_cast<MKGroupControl*>(control);
        return false;
    }
    // The row is a reference into the node's table, so the assignment installs the control.
    // Whatever the row held before is freed first; a null there is harmless to delete.
    KGroupControl*& row = GroupControlRowRef(n);
    delete static_cast<MKGroupControl*>(row);
    row = control;
    updateMemberSwatches(*group, swatchTransform());
    makeGroupTrackCurve(n);
    return true;
}

void MorvekNode2::AddGroup(MorvekCodeCall&) {
    const int n = GetMorphGroupCount();
    // The followers are told after this node has accepted the group. Sending first would let them
    // gain a group that is refused here, and the indices of the linked nodes would no longer
    // agree.
    if (!appendGroup(new MKMorphGroup(this, n, GetBaseVertCount()), createGroupControl())) return;
    sendToFollowers(*this, MorvekCode::eAddGroup, "execute0", kFollowerGroupTable);
}

void MorvekNode2::CloneGroup(MorvekCodeCall&) {
    const int k = plugInt(aParam0);
    auto* source = k < GetMorphGroupCount() ? static_cast<MKMorphGroup*>(GetMorphGroup(k)) : nullptr;
    if (!source) return showError("MorvekNode2: group with this index not found.");
    auto* control = static_cast<MorvekGroupControl*>(GetGroupControl(k));
    // A source without a control gives the clone a fresh one instead of an empty row.
    KGroupControl* copy = control ? new MorvekGroupControl(*control) : createGroupControl();
    // On failure the copy is already deleted, so it must not be asked for its keys. On success the
    // table owns it and the pointer stays usable below.
    if (!appendGroup(new MKMorphGroup(*source), copy)) return;
    // The copy plays the keys it took over: its new curve holds them too.
    if (copy->HasKeys()) morvekcodes::rekeyGroupTrack(*this, GetMorphGroupCount() - 1);
    // Each follower clones its own group k: left to its own "param0", it would clone whatever an
    // earlier operation left there, or nothing.
    sendToFollowers(*this, MorvekCode::eCloneGroup, "execute0", kFollowerGroupTable,
                    [k](MFnDependencyNode& f) { f.findPlug("param0").setValue(k); });
}

void MorvekNode2::RemoveGroup(MorvekCodeCall&) {
    const int k = plugInt(aParam0);
    if (!checkedGroup(k)) return;
    // Taken before anything is removed, because the referrers are given the old count: deleting
    // group 1 of 4 passes 1 and 4, not 3.
    const int count = GetMorphGroupCount();
    auto* control = static_cast<MKGroupControl*>(GetGroupControl(k));
    if (!control) return showError("MorvekNode2: null group controller\n");
    // The control leaves the table before it is deleted, so that the table does not hold a freed
    // pointer. The group below is treated in the same order.
    if (!RemoveGroupControl(k)) return showError("MorvekNode2: can not remove specified group controller\n");
    delete control;
    KMorphGroup* group = GetMorphGroup(k);
    if (!group) return showError("MorvekNode2: null performance group\n");
    if (!RemoveMorphGroup(k)) return showError("MorvekNode2: can not remove specified group\n");
    delete static_cast<MKMorphGroup*>(group);
    MorvekEntryReferrers(*this).groupDeleted(k, count);
    // Each follower drops its own group k, so that the tables of a link keep agreeing index by
    // index, as they do after an added or cloned group.
    sendToFollowers(*this, MorvekCode::eRemoveGroup, "execute0", kFollowerGroupTable,
                    [k](MFnDependencyNode& f) { f.findPlug("param0").setValue(k); });
}

void MorvekNode2::ClearGroup(MorvekCodeCall&) {
    MKMorphGroup* group = checkedGroup(plugInt(aParam0));
    if (!group) return;
    // Empties the members but keeps the group, its name and colour, and its control with the keys,
    // so the indices of the other groups do not move.
    for (int s = 0; s < KMorphGroup::kMemberCount; ++s) group->ClearTarget(s);
    MorvekEntryReferrers(*this).groupMembersCleared();
}

// ------------------------------------------------------------------------------- the members

void MorvekNode2::CreateGroupTarget(MorvekCodeCall&) {
    KMeshObject* object = GetMeshObject();
    KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
    // Done before the member is filled, so that the copy is expressed in bases that match the
    // present mesh and UV channel.
    if (bases) bases->Rebuild(object->GetMesh(), object->GetUVChannel(getUVchannel()));
    MKMorphTarget* member = checkedGroupMember();
    if (!member) return;
    KMorphTarget* neutral = GetNeutralTarget();
    // Stops when the neutral target exists but holds no deltas. A node with no neutral target at
    // all goes on.
    if (neutral && !neutral->HasDeltas()) {
        MGlobal::displayWarning("MorvekNode2: you need to create NEUTRAL first.");
        return;
    }
    // A multi-mesh sculpt gives every follower its share first.
    const bool composite = composed();
    if (composite) distributeFollowerDeltas();
    const MMatrix world = swatchTransform();
    // As a list target, the member takes the work area whether a session is open or not.
    if (bases) {
        // The inverse mode holds for the copy and the swatch update alone. The bases belong to the
        // mesh object and are used by other steps, so it must be set back to 0 on each way out; an
        // early return added in this block would leave them inverted.
        bases->SetInverseMode(1);
        if (!CopyFromDeltaXfn(member, bases)) showError("MorvekNode2: can not create target.");
        member->SetSwatchRendered(false);
        member->UpdateSwatch(world);
        bases->SetInverseMode(0);
    } else if (IsSculpting()) {
        showError("MorvekNode2: can not transform - null bases.\n");
    }
    if (composite) sendGroupMemberToComposition(MorvekCode::eCreateGroupTarget);
    if (!IsSculpting()) fillTargetOutsideSession(member, world);
    checkJointNames(member);
    runMel("MorvekUpdateGrpSwatches");
    refreshBlindData();
}

void MorvekNode2::LoadGroupTarget(MorvekCodeCall&) {
    m_skipTimeUpdate = true;
    if (GetMorphDelta()) GetMorphDelta()->SetFilled();
    MKMorphTarget* member = checkedGroupMember();
    if (member) {
        // The joints are posed before the shape is loaded, and the input is marked for rebuilding
        // because moved joints change the mesh that comes in.
        if (plugBool(aGroupsJointsOn)) {
            setTargetJoints(member);
            m_rebuildInput = true;
        }
        KMeshObject* object = GetMeshObject();
        // A member with base vertices brings its own base shape. The mesh is subdivided from it
        // first and the bases are fetched afterwards, so the delta is loaded against the member's
        // shape and not the previous one.
        if (object && member->GetBaseVerts()) object->Resubdivide(member->GetBaseVerts(), this, -1);
        KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
        // With neutralize on in a session, the node's own bases take the place of the mesh's, if
        // it has them.
        if (IsSculpting() && getNeutralize() && GetBases()) bases = GetBases();
        if (!LoadTargetToDeltaXfn(member, bases)) showError("MorvekNode2: can not load target to work area.");
        if (IsSculpting() && composed()) {
            // The order matters: the followers load their own members first, then the composite is
            // refreshed from the pieces, then the sculpt cache is filled from the new composite.
            sendGroupMemberToComposition(MorvekCode::eLoadGroupTarget);
            refreshDeltaComposite(-1);
            fillSculptCache();
        }
    }
    if (IsSculpting()) {
        UpdateOctTreeRebuild();
        if (KDisplayCache* cache = GetDisplayCache()) {
            // Invalidated first, so that the recalculation does not keep values from the shape
            // before the load. This part also runs when no member was found.
            cache->Invalidate();
            cache->CalcAll();
        }
    }
    refreshBlindData();
}

// The followers of a multi-mesh sculpt repeat a member code on their own member of the same group
// and slot.
void MorvekNode2::sendGroupMemberToComposition(int code) {
    const int k = plugInt(aParam0);
    const float slot = plugFloat(aParam1);
    // The operands are passed as addresses of locals, so they are good for the length of this
    // call. The slot stays a float, as in param1, and a follower truncates it just as this node
    // did.
    sendToComposedFollowers(code, "execute", 1, &k, &slot);
}

void MorvekNode2::UpdateGroupSwatch(MorvekCodeCall&) {
    MKMorphGroup* group = nullptr;
    MKMorphTarget* member = checkedGroupMember(&group);
    if (!member) return;
    // Naming is done by the group for its targets, so one unnamed member triggers it for the
    // group. The write and name handlers below do the same before they use the name.
    if (unnamed(*member)) group->RenameTargets();
    member->UpdateSwatch(swatchTransform());
}

void MorvekNode2::WriteGroupSwatch(MorvekCodeCall&) {
    MKMorphGroup* group = nullptr;
    MKMorphTarget* member = checkedGroupMember(&group);
    if (!member) return;
    if (unnamed(*member)) group->RenameTargets();
    member->WriteMarkedSwatch(true, 0, 0);
}

void MorvekNode2::WriteGroupSwatchAnim(MorvekCodeCall&) {
    // Differs from WriteGroupSwatch in the first argument and in leaving out the naming step.
    if (MKMorphTarget* member = checkedGroupMember()) member->WriteMarkedSwatch(false, 0, 0);
}

void MorvekNode2::ClearGroupTargetFlag(MorvekCodeCall&) {
    if (MKMorphTarget* member = checkedGroupMember()) member->SetSwatchRendered(false);
}

void MorvekNode2::GetGroupTargetName(MorvekCodeCall&) {
    MKMorphGroup* group = nullptr;
    MKMorphTarget* member = checkedGroupMember(&group);
    if (!member) return;
    if (unnamed(*member)) group->RenameTargets();
    plug(aParam2).setValue(member->GetName());
}

// A group or slot that names no member fails the trigger write after its message: the operand
// the caller wrote is still in "param0" and would read as an answer.
void MorvekNode2::IsGroupTargetEmpty(MorvekCodeCall& call) {
    MKMorphGroup* group = checkedGroup(plugInt(aParam0));
    if (!group) return call.fail();
    // The slot is checked here and not through checkedGroupMember, because that treats a null
    // member as an error while here it is a valid answer.
    const int slot = static_cast<int>(plugFloat(aParam1));
    if (slot < 0 || slot >= KMorphGroup::kMemberCount) {
        showError("MorvekNode2: swatch index is out of bounds\n");
        return call.fail();
    }
    KMorphTarget* member = group->GetTarget(slot);
    // Either kind of content makes a member non-empty: one with colour deltas and no position
    // deltas answers 0.
    plug(aParam0).setValue(!member || (!member->HasDeltas() && !member->HasColorDeltas()) ? 1 : 0);
}

// ------------------------------------------------------------------------------------ colours

void MorvekNode2::setGroupColor(int channel) {
    MKMorphGroup* group = checkedGroup(plugInt(aParam0));
    if (!group) return;
    KPoint3 color = group->GetColor();
    // Only one channel changes, the other two are kept from the group: (0.2, 0.5, 0.1) with
    // channel 1 and operand 0.8 becomes (0.2, 0.8, 0.1). The swatches are invalidated afterwards
    // because they were drawn with the old colour.
    channelOf(color, channel) = plugFloat(aParam1);
    group->SetColor(color);
    group->InvalidateSwatches();
}

void MorvekNode2::getGroupColor(int channel) {
    MKMorphGroup* group = checkedGroup(plugInt(aParam0));
    if (!group) return;
    KPoint3 color = group->GetColor();
    // A group still on its default colour answers the swatch background instead of its stored
    // value. The answer goes to param1, so param0 keeps the group index and a caller can ask for
    // the three channels in turn.
    if (group->HasDefaultColor()) {
        MColor background;
        MHWShaderSwatchGenerator::getSwatchBackgroundColor(background);
        color = KPoint3(background.r, background.g, background.b);
    }
    plug(aParam1).setValue(channelOf(color, channel));
}

void MorvekNode2::SetGroupColorR(MorvekCodeCall&) { setGroupColor(0); }
void MorvekNode2::SetGroupColorG(MorvekCodeCall&) { setGroupColor(1); }
void MorvekNode2::SetGroupColorB(MorvekCodeCall&) { setGroupColor(2); }
void MorvekNode2::GetGroupColorR(MorvekCodeCall&) { getGroupColor(0); }
void MorvekNode2::GetGroupColorG(MorvekCodeCall&) { getGroupColor(1); }
void MorvekNode2::GetGroupColorB(MorvekCodeCall&) { getGroupColor(2); }

// ---------------------------------------------------------------------------------- blending

void MorvekNode2::CodeBeginGroupBlend(MorvekCodeCall&) {
    KMeshObject* object = GetMeshObject();
    // With no mesh yet, or one without vertices, there is nothing to blend into, so the input is
    // asked for again.
    if (!object || object->GetVertCount() == 0) m_rebuildInput = true;
    BeginGroupBlend();
    // Emptied so that the first points of this blend are not smoothed or delayed with points left
    // from the last one.
    m_padHistory1.clear();
    m_padHistory2.clear();
    m_padHistory3.clear();
    sendToFollowers(*this, MorvekCode::eBeginGroupBlend, "execute", kFollowerBeginBlend);
}

void MorvekNode2::SelectGroupController(MorvekCodeCall&) {
    // The curve of the chosen group is rekeyed before the track curves as a whole are rewritten.
    morvekcodes::rekeyGroupTrack(*this, plugInt(aParam0));
    morvekcodes::rewriteTrackCurves(*this);
}

// The plugs follow the layout BlendGroup and KeyGroup read: group in param0, x in param1, y in
// param3. A change to one side has to be made on the other.
void MorvekNode2::sendPadPointToFollowers(int code, int k, float x, float y) {
    sendToFollowers(*this, code, "execute", kFollowerBlend, [k, x, y](MFnDependencyNode& f) {
        f.findPlug("param0").setValue(k);
        f.findPlug("param1").setValue(x);
        f.findPlug("param3").setValue(y);
    });
}

void MorvekNode2::BlendGroup(MorvekCodeCall& call) {
    if (GetMorphDelta()) GetMorphDelta()->SetRefresh(true);
    const int k = plugInt(aParam0);
    const float x = plugFloat(aParam1), y = plugFloat(aParam3);
    MKMorphGroup* group = checkedGroup(k);
    if (!group) return;
    // KeyGroup may have left a group here for the evaluation to blend at a recorded point. It is
    // dropped so that it does not take over from the point being blended by hand.
    GetGroupRecorder().group = nullptr;
    // G, the geometry point, is smoothed by history A; C, the joint point, may lag through history
    // C and is then smoothed by history B.
    float gx = x, gy = y, cx = x, cy = y;
    const int blur = group->GetSmoothing(), delay = group->GetTimeOffset();
    // In the code the histories are numbered: A is m_padHistory1, B is m_padHistory2 and C is
    // m_padHistory3. With smoothing and delay both 0, the geometry and the joints use the raw pad
    // point.
    if (blur != 0) {
        m_padHistory1.setMaxCount(blur);
        m_padHistory1.push(gx, gy);
        m_padHistory1.sum(gx, gy);
    }
    // The delay comes before the joint smoothing, so history B receives points that already lag.
    // With a delay of 0, it is fed the same point as history A.
    if (delay != 0) {
        m_padHistory3.setMaxCount(delay);
        m_padHistory3.push(cx, cy);
        m_padHistory3.front(cx, cy);
    }
    if (blur != 0) {
        m_padHistory2.setMaxCount(blur);
        m_padHistory2.push(cx, cy);
        m_padHistory2.sum(cx, cy);
    }
    KSubdivMesh* work = GetDeltaMesh();
    // One more than the current level is passed: 3 at level 2. Without a work mesh it is 1, the
    // same as at level 0.
    group->EvalAtXfn(gx, gy, work ? work->GetCurrentLevel() + 1 : 1);
    // The skin joints follow the joint point where the node drives them from the group.
    m_groupJointPoint = {cx, cy};
    animateGroupJoints(group, cx, cy);
    ResetChangedRange();
    SetActiveGroup(k, KPoint2(gx, gy));
    dirtyOutputGeom(call.affected);
    M3dView::active3dView().refresh();
    // The raw point is sent, not gx and gy: each follower runs this same handler with its own
    // histories, and a smoothed point would be smoothed a second time there.
    sendPadPointToFollowers(MorvekCode::eBlendGroup, k, x, y);
    // The blend went into each node's own work area; a multi-mesh session sculpts and hands back
    // the composite, which would otherwise keep what it held before the blend.
    if (IsSculpting() && composed()) {
        refreshDeltaComposite(-1);
        fillSculptCache();
    }
}

void MorvekNode2::KeyGroup(MorvekCodeCall&) {
    if (GetMorphDelta()) GetMorphDelta()->SetRefresh(true);
    const int k = plugInt(aParam0);
    const float x = plugFloat(aParam1), y = plugFloat(aParam3);
    MKMorphGroup* group = checkedGroup(k);
    if (!group) return;
    // The evaluation blends the recorder's group at its point instead of the tracks; with full
    // recursive evaluation the tracks are evaluated as they are.
    MorvekGroupRecorder& recorder = GetGroupRecorder();
    recorder.x = x;
    recorder.y = y;
    recorder.group = plugBool(aFullRecEval) ? nullptr : group;
    s_pendingGroupKey.group = group;
    ResetChangedRange();
    // Outside a recording pass no key is made; the request just moves the recorder's point.
    if (recorder.recording) {
        KGroupControl*& row = GroupControlRowRef(k);
        if (!row) {
            showError("MorvekNode2: null group controller\n");
            row = createGroupControl();
        }
        s_pendingGroupKey.control = row;
        // The point is keyed at the time it was measured for: the recorder moves the time on
        // only after this request.
        auto* control = static_cast<MKGroupControl*>(row);
        const MTime now = MAnimControl::currentTime();
        // A key already at this time is updated in place, so passing the same frame again does not
        // add a second one. The pass number stored in value is what DeleteGroupKey compares to
        // leave the running pass alone.
        if (KGroupKey* key = control->FindKey(now, 1)) {
            key->x = x;
            key->y = y;
            key->value = g_groupKeyPass;
        } else {
            control->InsertKey(new MKGroupKey(now, x, y, g_groupKeyPass));
        }
    }
    sendPadPointToFollowers(MorvekCode::eKeyGroup, k, x, y);
}

void MorvekNode2::CodeEndGroupBlend(MorvekCodeCall&) {
    // KeyGroup writes its points to the control and not to the animation curves, so the curves are
    // brought up to date here, before the blend is closed.
    morvekcodes::rewriteCurves(*this);
    EndGroupBlend();
    sendToFollowers(*this, MorvekCode::eEndGroupBlend, "execute", kFollowerBlend);
}

// -------------------------------------------------------------------------------------- keys

void MorvekNode2::DeleteGroupKey(MorvekCodeCall&) {
    const int k = plugInt(aParam0);
    auto* control = static_cast<MKGroupControl*>(GetGroupControl(k));
    if (!control) return showError("MorvekNode2: null group controller\n");
    const MTime now = MAnimControl::currentTime();
    KGroupKey* key = control->FindKey(now, 1);
    // Keys of the pass being recorded stay: the recorder is still writing them.
    if (!key || key->value == g_groupKeyPass) return;
    // A key exists twice, in the control and on the curve. RemoveKey hands the key back and it is
    // freed here; the rest of the handler takes out the curve's copy.
    delete control->RemoveKey(key);
    MStatus st;
    MPlug element = plug(aGroupTracks).elementByLogicalIndex(k, &st);
    if (!st || element.isNull()) return showError("MorvekNode2: can not find active group plug\n");
    // The curve function set is attached through the plug's connection, so an unconnected plug has
    // no curve to edit and ends in a warning.
    if (!element.isConnected()) {
        MGlobal::displayWarning("MorvekNode2: group track plug is not connected\n");
        return;
    }
    MFnAnimCurve curve(element, &st);
    if (!st) return showError("MorvekNode2: can not connect anim node\n");
    // This finds the nearest key at any distance, so the step counts on the curve mirroring the
    // control and holding a key for the one just removed.
    const unsigned int closest = curve.findClosest(now, &st);
    if (!st) return showError("MorvekNode2: can not find closest key\n");
    if (!curve.remove(closest)) showError("MorvekNode2: can not delete key\n");
}

void MorvekNode2::ClearGroupKeys(MorvekCodeCall&) {
    const int k = plugInt(aParam0);
    if (!checkedGroup(k)) return;
    KGroupControl*& row = GroupControlRowRef(k);
    if (!row) {
        showError("MorvekNode2: null group controller\n");
        // The row is a reference, so the new control lands in the table. It starts without keys,
        // and the curve step below is then skipped.
        row = createGroupControl();
    }
    // The control is cleared first and its curve emptied after it. If the curve cannot be emptied,
    // the handler leaves before the blind data is refreshed.
    if (row->HasKeys()) {
        row->Clear();
        if (!MorvekEmptyGroupCurve(thisMObject(), plug(aGroupTracks), k, "MorvekNode2: ",
                                   "can not delete group track key\n"))
            return;
    }
    refreshBlindData();
}

void MorvekNode2::GetFullRecEval(MorvekCodeCall&) { plug(aParam0).setValue(plugBool(aFullRecEval) ? 1 : 0); }
// Any operand other than zero switches it on, and the getter above answers 1 or 0, so writing 5
// reads back as 1.
void MorvekNode2::SetFullRecEval(MorvekCodeCall&) { plug(aFullRecEval).setValue(plugInt(aParam0) != 0); }
void MorvekNode2::GetGroupsActive(MorvekCodeCall&) { plug(aParam0).setValue(plugInt(aGroupsActive)); }
