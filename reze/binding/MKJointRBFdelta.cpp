// The host side of the corrective pose delta: the joint list kept in step with
// the skin cluster, the hierarchy links, the per-joint scales and the answers
// to the core through the UI scripts.
#include "reze/binding/MKJointRBFdelta.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <reze/MFnDagNode.h>
#include <reze/MGlobal.h>

#include "core/engine/KNode.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KLog.h"
#include "core/morph/KPoseTarget.h"
#include "reze/util/SkinJoints.h"
#include "reze/binding/MKJointRBF.h"

using namespace DorvantaSDK;

namespace {

void Log(const std::string& text)
{
    // Without an open log file the step is dropped silently, so callers can log unconditionally.
    if (KTextFile* log = GetLogFile()) TimeLogStep(text.c_str(), log);
}

// A null name matches nothing, not even an empty one, so unnamed joints drop out of every lookup
// by name.
bool SameName(const char* a, const MString& b) { return a && b == MString(a); }

MString NodeName(const MObject& node) { return MFnDependencyNode(node).name(); }

// The host side of a joint of the list; null for a joint that a caller added
// as a plain core joint, which has no scene joint to read.
MKJointRBF* HostJoint(KJointRBF* j) { return dynamic_cast<MKJointRBF*>(j); }

} // namespace

MKJointRBFdelta::MKJointRBFdelta(KNode* owner_) : KJointRBFdelta(owner_) {}

MKJointRBFdelta::MKJointRBFdelta(const MObject& skinCluster, KNode* owner_) : KJointRBFdelta(owner_)
{
    // Without an owner the skin is not even enumerated and the list stays empty. The order
    // matters: LinkHierarchy finds joints by name in the list, so CreateJoints has to fill it
    // first.
    MObjectArray skinJoints;
    if (owner && SkinJoints(skinCluster, skinJoints) > 0) {
        CreateJoints(skinJoints, skinCluster);
        LinkHierarchy(skinJoints);
        SyncLevels();
    }
}

MKJointRBFdelta::~MKJointRBFdelta() {}

int MKJointRBFdelta::SkinJoints(const MObject& skinCluster, MObjectArray& joints)
{
    if (!skinCluster.hasFn(MFn::kSkinClusterFilter)) return 0;
    return EnumJoints(skinCluster, joints);
}

// The loop runs on past a match, so among joints that share a name the last one wins. Hierarchy
// links therefore all go to that one.
KJointRBF* MKJointRBFdelta::LastNamed(const MString& name) const
{
    KJointRBF* found = nullptr;
    for (KJointRBF* j : joints)
        if (j && SameName(j->name, name)) found = j;
    return found;
}

// Looks the procedure up with whatIs before calling it, so a missing one is never executed. True
// means the call itself succeeded; what the procedure returned is in answer.
bool MKJointRBFdelta::RunKnownProcedure(const char* procedure, int& answer)
{
    MString kind;
    MGlobal::executeCommand(MString("whatIs ") + procedure, kind, false, false);
    if (kind == MString("Unknown")) return false;
    return (bool)MGlobal::executeCommand(procedure, answer, false, false);
}

bool MKJointRBFdelta::DoPrintRBFs()
{
    // False covers three cases alike: an unknown procedure, a failed call and an answer of 0.
    int answer = 0;
    if (!RunKnownProcedure("MorvekDoPrintRBFs", answer)) return false;
    return answer != 0;
}

int MKJointRBFdelta::GetSelPosePart()
{
    int answer = -1;
    if (!RunKnownProcedure("MorvekGetSelPosePart", answer)) return -1;
    return answer;
}

// The list owns its joints. Pointers obtained from it earlier, including the parent and child
// links between joints, are dead after this call.
void MKJointRBFdelta::ClearJoints()
{
    for (KJointRBF* j : joints) delete j;
    joints.clear();
}

// Appends without clearing, so a rebuild calls ClearJoints first. Starting from an empty list,
// entry i belongs to skin joint i, which is the pairing ComputeDelta tries first.
void MKJointRBFdelta::CreateJoints(const MObjectArray& skinJoints, const MObject& skinCluster)
{
    const int count = (int)skinJoints.length();
    for (int i = 0; i < count; ++i) {
        MKJointRBF* j = new MKJointRBF(owner, skinJoints[i], skinCluster, count);
        if (owner)
            for (KPoseTarget* pose : owner->GetPoses()) j->AddPose(pose);
        joints.push_back(j);
    }
}

// Visits each skin joint and resolves its scene parent and children by name within the list. A
// pair is linked from both ends: the child's turn sets the parent, the parent's turn adds the
// child. Errors are reported per node and do not stop the rest.
void MKJointRBFdelta::LinkHierarchy(const MObjectArray& skinJoints)
{
    for (unsigned int i = 0; i < skinJoints.length(); ++i) {
        const MObject& node = skinJoints[i];
        if (!node.hasFn(MFn::kDagNode)) {
            MGlobal::displayError(MString("MKJointRBFdelta: mjoint[") + (int)i + "] does not hava MFn::kDagNode api.");
            continue;
        }
        MFnDagNode dag(node);
        const MString name = dag.name();
        KJointRBF* self = LastNamed(name);
        if (!self) continue;

        MStatus st;
        const unsigned int parents = dag.parentCount();
        if (parents > 1)
            MGlobal::displayWarning(MString("MKJointRBFdelta: we consider only single parent of ") + name +
                                    " - skpping extra ones.");
        // Only parent 0 is followed. A parent that is not in the list, such as a group above the
        // root joint, is passed over without a message and sets no link.
        if (parents >= 1) {
            MObject parent = dag.parent(0, &st);
            if (!st || parent.isNull()) {
                MGlobal::displayError(MString("MKJointRBFdelta: can not retrieve parent of ") + name + ".");
            } else if (!parent.hasFn(MFn::kDagNode)) {
                MGlobal::displayError(MString("MKJointRBFdelta: parent node of ") + name +
                                      " does not hava MFn::kDagNode api.");
            } else if (KJointRBF* p = LastNamed(NodeName(parent))) {
                self->SetParent(p);
            }
        }

        const unsigned int children = dag.childCount();
        for (unsigned int c = 0; c < children; ++c) {
            MObject child = dag.child(c, &st);
            if (!st || child.isNull()) {
                MGlobal::displayError(MString("MKJointRBFdelta: can not retrieve child of ") + name + ".");
                continue;
            }
            if (!child.hasFn(MFn::kDagNode)) {
                MGlobal::displayError(MString("MKJointRBFdelta: child node of ") + name +
                                      " does not hava MFn::kDagNode api.");
                continue;
            }
            // Scene children that are not joints of this skin find no match here and are skipped
            // silently.
            if (KJointRBF* k = LastNamed(NodeName(child))) self->AddChild(k);
        }
    }
}

void MKJointRBFdelta::CollectPoses()
{
    // Clearing comes before the owner test, so without an owner the joints end up with no poses
    // rather than old ones.
    for (KJointRBF* j : joints)
        if (j) j->ClearPoses();
    if (!owner) return;
    for (KJointRBF* j : joints)
        if (j)
            for (KPoseTarget* pose : owner->GetPoses()) j->AddPose(pose);
}

void MKJointRBFdelta::LoadJoints(const MObject& skinCluster)
{
    MObjectArray skinJoints;
    if (SkinJoints(skinCluster, skinJoints) == 0) return;
    // The counts are compared before anything is bound, so a refused skin leaves the list as it
    // was.
    if ((int)skinJoints.length() != GetJointCount()) {
        MGlobal::displayError(MString("MKJointRBFdelta: joints counts do not match (skinCluster: ") +
                              (int)skinJoints.length() + " loaded: " + GetJointCount() + ")");
        return;
    }
    // Order does not matter here, only names. Every host joint with a matching name is bound,
    // unlike LastNamed, which picks one.
    for (unsigned int i = 0; i < skinJoints.length(); ++i) {
        const MString name = NodeName(skinJoints[i]);
        for (KJointRBF* j : joints)
            if (MKJointRBF* h = HostJoint(j))
                if (SameName(h->name, name)) h->SetJointObject(skinJoints[i]);
    }
    // Poses are added without clearing the joints first, unlike in CollectPoses.
    if (owner)
        for (KJointRBF* j : joints)
            if (j)
                for (KPoseTarget* pose : owner->GetPoses()) j->AddPose(pose);
    LinkHierarchy(skinJoints);
}

bool MKJointRBFdelta::Relink(const MObject& skinCluster)
{
    // A skin cluster without joints still answers true; only a wrong object type gives false.
    if (!skinCluster.hasFn(MFn::kSkinClusterFilter)) return false;
    MObjectArray skinJoints;
    if (SkinJoints(skinCluster, skinJoints) > 0) LinkHierarchy(skinJoints);
    return true;
}

void MKJointRBFdelta::ForSkinJointsByName(const MObject& skinCluster,
                                          const std::function<void(MKJointRBF*, const MString&)>& reload)
{
    MObjectArray skinJoints;
    // A mismatch is silent here: no callback runs, and the reload methods still go on to
    // SyncLevels.
    if (SkinJoints(skinCluster, skinJoints) == 0 || (int)skinJoints.length() != GetJointCount()) return;
    for (unsigned int i = 0; i < skinJoints.length(); ++i) {
        const MString name = NodeName(skinJoints[i]);
        for (KJointRBF* j : joints)
            if (MKJointRBF* h = HostJoint(j))
                if (SameName(h->name, name)) reload(h, name);
    }
}

bool MKJointRBFdelta::ReloadSmoothedWeights(const MObject& skinCluster, KScalarSmoother* smoother, int iterations)
{
    ForSkinJointsByName(skinCluster, [&](MKJointRBF* j, const MString& name) {
        j->LoadSmoothedWeights(skinCluster, name.asChar(), smoother, iterations);
    });
    // The answer is that of SyncLevels and does not tell whether any joint was reloaded.
    return SyncLevels();
}

bool MKJointRBFdelta::ReloadWeights(const MObject& skinCluster)
{
    ForSkinJointsByName(skinCluster,
                        [&](MKJointRBF* j, const MString& name) { j->LoadWeights(skinCluster, name.asChar()); });
    return SyncLevels();
}

// Works in a fixed order: match the list to the skin, update every joint, derive the scales from
// the resulting ranges, then run the core computation, which comes last so that it sees the new
// scales.
bool MKJointRBFdelta::ComputeDelta(const MObject& skinCluster, int level)
{
    Log("MKJointRBFdelta::ComputeDelta()\n");
    // Tested here rather than through SkinJoints, whose 0 would not tell a wrong object from a
    // skin without joints.
    if (!skinCluster.hasFn(MFn::kSkinClusterFilter)) {
        MGlobal::displayError("MKJointRBFdelta: object does not have kSkinClusterFilter api.");
        Log("MKJointRBFdelta::ComputeDelta() -- done0\n");
        return false;
    }
    MObjectArray skinJoints;
    if (EnumJoints(skinCluster, skinJoints) == 0) {
        MGlobal::displayError("MKJointRBFdelta: no joint objects.");
        Log("MKJointRBFdelta::ComputeDelta() -- done0\n");
        return false;
    }
    const int count = (int)skinJoints.length();
    // Only the count triggers a rebuild. A skin with the same number of joints in another order
    // keeps the list and is matched by name below.
    if (count != GetJointCount()) {
        ClearJoints();
        CreateJoints(skinJoints, skinCluster);
        LinkHierarchy(skinJoints);
        SyncLevels();
    }
    // Both factors are equal by now, so 20 joints log 400.
    Log("jrbf->Update() for all joint*jointrbfs: " + std::to_string(count * GetJointCount()) + "\n");

    // Without an owner both values are 0, which makes every scale set below 0 as well.
    const float exponent = owner ? owner->getRbfExponent() : 0.0f;
    const float rbfScale = owner ? owner->getRbfScale() : 0.0f;
    for (int i = 0; i < count; ++i) {
        MKJointRBF* r = HostJoint(GetJoint(i));
        if (!r || !r->name) continue;
        const MString name = NodeName(skinJoints[i]);
        // The usual case: list and skin are in the same order, so the search through the whole
        // list is avoided.
        if (SameName(r->name, name)) {
            r->Update(skinJoints[i], exponent, rbfScale);
            continue;
        }
        bool found = false;
        // The orders differ, so the whole list is searched. There is no early exit: every joint
        // with this name is updated.
        for (KJointRBF* j : joints)
            if (MKJointRBF* h = HostJoint(j))
                if (SameName(h->name, name)) {
                    h->Update(skinJoints[i], exponent, rbfScale);
                    found = true;
                }
        if (!found) MGlobal::displayError("MKJointRBFdelta: can not find joint rbf with correspondent name.");
    }
    Log("jrbf->Update() done\n");

    // Each joint's scale follows how widely its poses spread, relative to the
    // joint whose poses spread most.
    float widest = 0.0f;
    for (KJointRBF* j : joints)
        if (j && j->GetRange() != 0.0f && j->GetRange() > widest) widest = j->GetRange();
    // When no joint has a positive range there is nothing to relate to; this also keeps the
    // division below away from zero. All scales then stay as they were.
    if (widest > 0.0f) {
        for (KJointRBF* j : joints) {
            // A joint without a positive range keeps its previous scale.
            if (!j || !(j->GetRange() > 0.0f)) continue;
            // With a scale setting of 2 and an exponent of 2, a joint of range 30 beside a widest
            // of 60 has ratio 0.5 and gets 2 x 0.25 = 0.5, while the widest itself gets the full
            // 2.
            const double ratio = (double)j->GetRange() / (double)widest;
            j->SetScale((float)((double)rbfScale * std::pow(ratio, (double)exponent)));
        }
    }

    Log("gonna ComputeDelta2()\n");
    const bool ok = ComputeDeltaXfn(level);
    Log("MKJointRBFdelta::ComputeDelta() -- done\n");
    return ok;
}

// Writes one outer chunk with a nested chunk per joint. Null entries are left out, so the list
// read back can be shorter. The first error returns at once, with the chunks still open.
int MKJointRBFdelta::WriteTo(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    for (KJointRBF* j : joints) {
        if (!j) continue;
        if ((rc = s.BeginChunk(kTagJoint))) return rc;
        if ((rc = j->Write(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    return s.EndChunk();
}

int MKJointRBFdelta::ReadFrom(KChunkStream& s)
{
    return s.ReadObject(kTag, [&](uint16_t member) -> int {
        if (member != kTagJoint) return KChunkStream::kUnknownMember;
        // The joint starts with an owner but no scene joint; LoadJoints binds that by name later.
        MKJointRBF* j = new MKJointRBF(owner);
        // A joint that fails to read is freed before it enters the list; those read before it
        // stay.
        if (int rc = j->Read(s)) {
            delete j;
            return rc;
        }
        joints.push_back(j);
        return 0;
    });
}
