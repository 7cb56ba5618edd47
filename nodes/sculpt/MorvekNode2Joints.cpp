// The skin joints and the targets that remember them: a target's joint records put back on the
// scene joints of the same names (the character takes the target's posture), a target given the
// sculpt object's rest positions, and the joint rotations of the animation (tracks, keyed groups
// and mix targets) written into the rotate plugs of the skin's joints.
#include <vector>
#include <reze/M3dView.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnIkJoint.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include <reze/MPlug.h>
#include <reze/MTime.h>
#include "core/foundation/KWhole.h"
#include "core/engine/KMeshObject.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KJoint.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphGroup.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/SkinJoints.h"
#include "reze/binding/MKJoint.h"
#include "reze/binding/MKMesh.h"

using namespace DorvantaSDK;

// Key times count 4000 ticks to the second, so a time of 0.5 s gives tick 2000.
int MorvekNode2::keyTicks(const MTime& time) {
    // Held to the ticks' range, like any time from outside; NaN is tick 0.
    return SaturatedWhole<int>(static_cast<float>(time.as(MTime::kSeconds)) * 4000.0f);
}

// Records are matched to scene joints by name, not by position, so the two lists may differ in
// length and order. A joint without a record keeps its pose, and a record without a joint is
// ignored.
void MorvekNode2::writeJointRecords(KMorphTarget* target, bool upstream) {
    MObjectArray joints;
    if (!target || !CollectJoints(thisMObject(), joints)) return;
    for (unsigned int k = 0; k < joints.length(); ++k) {
        const MString name = MFnDependencyNode(joints[k]).name();
        // The search does not stop at the first match: if two records carry the same name, both
        // are set on the joint, in list order.
        for (KJoint* record : target->Joints())
            if (auto* j = dynamic_cast<MKJoint*>(record); j && j->GetName() && name == j->GetName())
                j->Set(joints[k], true, true, true, upstream);
    }
    // The redraw comes once, after the whole loop, and also when no name matched.
    M3dView::active3dView().refresh(false, true);
}

void MorvekNode2::setTargetJoints(KMorphTarget* target) { writeJointRecords(target, false); }

bool MorvekNode2::copyRestVerts(KMorphTarget* target) {
    int count = 0;
    KMeshObject* object = GetMeshObject();
    const KPoint3* rest = object ? object->GetRestVerts(count) : nullptr;
    return target && rest && target->SetBaseVerts(rest, count);
}

// Prefers the vertices now on the input plug over the object's rest positions, which are the
// fallback.
bool MorvekNode2::takeInputRestVerts(KMorphTarget* target) {
    int count = 0;
    KMeshObject* object = GetMeshObject();
    const KPoint3* rest = object ? object->GetRestVerts(count) : nullptr;
    // The rest positions are required even when the input will be used, because their count is
    // what the input is checked against.
    if (!target || !rest) return false;
    MObject input;
    plug(MorvekAttr::aInputGeom).getValue(input);
    const MKMesh now(input);
    // With 500 rest vertices, an input of 500 is taken, while one of 480 falls through to the rest
    // positions.
    if (now.GetVertCount() == count && now.GetVerts()) return target->SetBaseVerts(now.GetVerts(), count);
    return target->SetBaseVerts(rest, count);
}

// ------------------------------------------------------------------ animated joint rotations

void MorvekNode2::animateJoints(const MTime& time) {
    KMorphDelta* delta = GetMorphDelta();
    if (!delta) return;
    std::vector<KPoint3> rotations;
    delta->EvalJoints(keyTicks(time), rotations);
    // The mix targets come second because they add to the rotations just evaluated from the delta.
    if (KMixTargetSet* mix = GetMixTargets()) mix->AddJointOffsets(rotations, -1);
    writeJointRotations(rotations);
}

void MorvekNode2::animateGroupJoints(KMorphGroup* group, float x, float y) {
    KMorphDelta* delta = GetMorphDelta();
    if (!delta) return;
    std::vector<KPoint3> rotations;
    delta->EvalGroupJoints(group, x, y, rotations);
    writeJointRotations(rotations);
}

// The delta is only a precondition here; the values come from the mix targets alone.
void MorvekNode2::animateMixTargetJoints(int index, float weight) {
    KMixTargetSet* mix = GetMixTargets();
    if (!GetMorphDelta() || !mix) return;
    std::vector<KPoint3> rotations;
    mix->GetJointValues(rotations, index, weight);
    writeJointRotations(rotations);
}

// Rotation i belongs to joint i in the order CollectJoints returns the skin's joints.
bool MorvekNode2::writeJointRotations(const std::vector<KPoint3>& rotations) {
    if (rotations.empty()) return false;
    MObject skin;
    if (!FindSkinCluster(thisMObject(), skin)) return false;
    MObjectArray joints;
    if (!CollectJoints(skin, joints)) return false;
    // Pairing is by index alone, so 4 rotations for 3 joints write nothing rather than pose the
    // wrong joints.
    if (joints.length() != rotations.size()) {
        MGlobal::displayWarning("Dorvanta: number of joints mismatch, can't animate");
        return false;
    }
    for (unsigned int i = 0; i < joints.length(); ++i) {
        // A skipped entry still uses up its index, so later joints keep their own rotations.
        if (!joints[i].hasFn(MFn::kJoint)) continue;
        MStatus st;
        MFnDependencyNode fn(joints[i], &st);
        if (!st) continue;
        MPlug rotate = fn.findPlug("rotate", &st);
        if (!st || rotate.isNull() || !rotate.isCompound()) continue;
        const KPoint3& r = rotations[i];
        rotate.child(0).setValue(r.x);
        rotate.child(1).setValue(r.y);
        rotate.child(2).setValue(r.z);
    }
    // True means the counts matched and the loop ran, even if some joints were skipped.
    return true;
}
