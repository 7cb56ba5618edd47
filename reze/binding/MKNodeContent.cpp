// The node's content lists on the host side: binding to the input mesh with
// the default content, adding and removing targets, poses and flexors, their
// names, and shapes taken from host meshes.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/engine/KMeshObject.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KMixTarget.h"
#include "core/subdiv/KSubdivMesh.h"
#include "maps/core/KPatternCollection.h"
#include "reze/binding/MKFlexorTarget.h"
#include "reze/binding/MKHostTriangles.h"
#include "reze/binding/MKMesh.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/MKMorphGroup.h"
#include "reze/binding/MKMorphTarget.h"
#include "reze/binding/MKNode.h"
#include "reze/binding/MKPoseTarget.h"

using namespace DorvantaSDK;

namespace {

const char* const kPhonemeNames[17] = {"AH", "BIG_AH", "A",  "EH_A", "OO_W", "OH", "EE_YY", "TT", "TH",
                                       "SS", "KK_JJ",  "LL", "PP_BB", "V_FF", "NN", "MM", "RR"};
const int kPhonemeCount = 17;
const int kDefaultPoses = 6;

// Deletes the old entry and keeps the new one in its place.
template <class T, class U>
void Replace(T*& slot, U* object)
{
    delete slot;
    slot = object;
}

}  // namespace

MString MKNode::GetTargetName(int index)
{
    if (index >= 0 && index < kPhonemeCount) return MString(kPhonemeNames[index]);
    char name[32];
    std::snprintf(name, sizeof name, "EXT_%i", index - kPhonemeCount);
    return MString(name);
}

MString MKNode::PoseName(int k)
{
    char name[32];
    std::snprintf(name, sizeof name, k <= 9 ? "Pose 0%i" : "Pose %i", k);
    return MString(name);
}

int MKNode::GetBaseVertCount() const
{
    KSubdivMesh* mesh = GetSubdivMesh();
    return mesh ? mesh->GetLevelVertCount(0) : 0;
}

KMorphTarget* MKNode::AddExtraTarget()
{
    char name[32];
    std::snprintf(name, sizeof name, "ext %i", GetExtraTargetCount());
    MKMorphTarget* target = new MKMorphTarget(this, name, GetBaseVertCount());
    ExtraTargetsRef().push_back(target);
    return target;
}

bool MKNode::DeleteTarget(int index)
{
    const int s = GetStandardTargetCount();
    if (index < 0 || index >= GetTargetCount()) return false;
    std::vector<KMorphTarget*>& list = index < s ? TargetsRef() : ExtraTargetsRef();
    const size_t k = static_cast<size_t>(index < s ? index : index - s);
    KMorphTarget* target = list[k];
    list.erase(list.begin() + static_cast<long>(k));
    delete target;
    return true;
}

void MKNode::AddPose(KPoseTarget*& pose, KPoseTarget*& cached)
{
    int k = 0;
    for (;; ++k) {
        const MString name = PoseName(k);
        bool taken = false;
        for (KPoseTarget* p : GetPoses())
            if (p && p->GetName() && std::strcmp(p->GetName(), name.asChar()) == 0) taken = true;
        if (!taken) break;
    }
    const MString name = PoseName(k);
    const int n = GetBaseVertCount();
    pose = new MKPoseTarget(this, name.asChar(), n, getPsdSpace());
    GetPoses().push_back(pose);
    cached = new MKPoseTarget(this, name.asChar(), n, getPsdSpace());
    GetPosesC().push_back(cached);
}

bool MKNode::DeletePose(int index)
{
    std::vector<KPoseTarget*>& poses = GetPoses();
    std::vector<KPoseTarget*>& cached = GetPosesC();
    if (index < 0 || static_cast<size_t>(index) >= poses.size()) return false;
    delete poses[index];
    poses.erase(poses.begin() + index);
    // The cached list is kept as long as the pose list; a shorter one (a
    // damaged node) just has nothing to remove.
    if (static_cast<size_t>(index) < cached.size()) {
        delete cached[index];
        cached.erase(cached.begin() + index);
    }
    return true;
}

KFlexorTarget* MKNode::AddFlexor()
{
    const int c = GetNumFlexors();
    char name[32];
    std::snprintf(name, sizeof name, c <= 9 ? "CS 0%i" : "CS %i", c);
    MKFlexorTarget* flexor = new MKFlexorTarget(this, name, GetBaseVertCount(), c);
    flexor->SetSpace(getCsSpace());
    GetFlexors().push_back(flexor);
    return flexor;
}

bool MKNode::HasFlexorSetAside(int flexorNumber) const
{
    for (const FlexorSetAside& aside : flexorsSetAside)
        if (aside.flexor->GetFlexorId() == flexorNumber) return true;
    return false;
}

namespace {

// Takes the first flexor of that number out of the list; null when none has it.
KFlexorTarget* takeFlexor(std::vector<KFlexorTarget*>& flexors, int flexorNumber)
{
    for (size_t k = 0; k < flexors.size(); ++k) {
        if (!flexors[k] || flexors[k]->GetFlexorId() != flexorNumber) continue;
        KFlexorTarget* flexor = flexors[k];
        flexors.erase(flexors.begin() + static_cast<long>(k));
        return flexor;
    }
    return nullptr;
}

}  // namespace

bool MKNode::DeleteFlexor(int flexorNumber)
{
    KFlexorTarget* flexor = takeFlexor(GetFlexors(), flexorNumber);
    delete flexor;
    return flexor != nullptr;
}

bool MKNode::SetFlexorAside(int flexorNumber)
{
    std::vector<KFlexorTarget*>& flexors = GetFlexors();
    for (size_t k = 0; k < flexors.size(); ++k) {
        if (!flexors[k] || flexors[k]->GetFlexorId() != flexorNumber) continue;
        flexorsSetAside.push_back({std::unique_ptr<KFlexorTarget>(flexors[k]), k});
        flexors.erase(flexors.begin() + static_cast<long>(k));
        return true;
    }
    return false;
}

bool MKNode::RestoreFlexorSetAside(int flexorNumber)
{
    // The newest first: undone edits put their flexors back in the order opposite to the one they
    // were set aside in, so that each goes back to the place it had.
    for (auto it = flexorsSetAside.rbegin(); it != flexorsSetAside.rend(); ++it) {
        if (it->flexor->GetFlexorId() != flexorNumber) continue;
        std::vector<KFlexorTarget*>& flexors = GetFlexors();
        flexors.insert(flexors.begin() + static_cast<long>(std::min(it->place, flexors.size())), it->flexor.release());
        flexorsSetAside.erase(std::next(it).base());
        return true;
    }
    return false;
}

namespace {

// The shape of a host mesh handed to one engine import.
template <class F>
bool WithHostMesh(const MObject& hostMesh, F import)
{
    if (!MKHostTriangles::IsMesh(hostMesh)) return false;
    MKMesh mesh(hostMesh);
    return import(&mesh);
}

}  // namespace

bool MKNode::SetTargetFromMesh(const MObject& hostMesh, KMorphTarget* target)
{
    return WithHostMesh(hostMesh, [&](KMesh* m) { return KNode::SetTargetFromMesh(m, target); });
}

bool MKNode::SetPoseFromMesh(const MObject& hostMesh, KPoseTarget* pose)
{
    return WithHostMesh(hostMesh, [&](KMesh* m) { return KNode::SetPoseFromMesh(m, pose); });
}

bool MKNode::SetMixTargetFromMesh(const MObject& hostMesh, KMixTarget* target)
{
    // A mix target takes its shape as a morph target does, as offsets in the tangent frames, and
    // says so: labelled object space (a new target's label), the evaluation would turn them
    // through the frames a second time.
    return WithHostMesh(hostMesh, [&](KMesh* m) {
        const bool set = KNode::SetTargetFromMesh(m, target);
        if (set && target) target->SetSpace(eSpaceTangent);
        return set;
    });
}

void MKNode::ReleaseReplacedMesh()
{
    ClearDisplayCaches();
    ClearOctTrees();
    delete SculptCacheRef();
    SculptCacheRef() = nullptr;
    ReleaseMeshObject();
    delete morphDelta;
    morphDelta = nullptr;
    delete colorDelta;
    colorDelta = nullptr;
    paintUnderHighlight.reset();
}

void MKNode::InitFromMesh(const MObject& hostMesh, bool createDefaultContent)
{
    ReadPrefs();
    if (MKHostTriangles::IsMesh(hostMesh)) {
        // The mesh, its UV sets and its colours are read from one triangle table.
        MKHostTriangles::Scope oneRead(hostMesh);
        if (!meshObject) SetMeshObject(new MKMeshObject(this, hostMesh));
        if (!GetMorphDelta()) CreateMorphDelta();
        if (!GetColorDelta()) {
            MObject mesh = hostMesh;
            CreateColorDelta(mesh, 0);
        }
        int restCount = 0;
        if (meshObject && !meshObject->GetRestVerts(restCount)) {
            uint8_t changed = 0;
            KSubdivMesh* mesh = GetSubdivMesh();
            const int finest = mesh ? mesh->GetLevelCount() - 1 : 0;
            static_cast<MKMeshObject*>(meshObject)->Update(changed, hostMesh, finest, this);
        }
        if (createDefaultContent) {
            const int n = GetBaseVertCount();
            if (!GetNeutralTarget()) *NeutralTargetRef() = new MKFlexorTarget(this, "NEUTRAL", n, 0);
            if (!GetNeutralCTarget()) *NeutralCTargetRef() = new MKFlexorTarget(this, "NEUTRAL", n, 0);
            std::vector<KMorphTarget*>& standard = TargetsRef();
            standard.resize(kPhonemeCount, nullptr);
            for (int i = 0; i < kPhonemeCount; ++i)
                Replace(standard[i], new MKMorphTarget(this, GetTargetName(i).asChar(), n));
            Replace(GroupRowRef(0), new MKMorphGroup(this, 0, n));
            Replace(GroupControlRowRef(0), createGroupControl());
            GroupCountRef() = 1;
            std::vector<KPoseTarget*>& poses = GetPoses();
            std::vector<KPoseTarget*>& cached = GetPosesC();
            poses.resize(kDefaultPoses, nullptr);
            cached.resize(kDefaultPoses, nullptr);
            for (int k = 0; k < kDefaultPoses; ++k) {
                Replace(poses[k], new MKPoseTarget(this, PoseName(k).asChar(), n, getPsdSpace()));
                Replace(cached[k], new MKPoseTarget(this, PoseName(k).asChar(), n, getPsdSpace()));
            }
            // A node set up again (a reopened scene) keeps the pictures it read.
            if (!RefImagesRef()) {
                RefImagesRef() = NewRefImageCollection(true);
            }
        }
        // A sculpt object built before the sculpt delta existed has no neutral shape and no frames
        // on it, and the tracks would play their tangent-space targets unturned until the input
        // next changes. It gets them now, over the delta and the neutral this node starts with.
        if (meshObject && !meshObject->HasNeutralData()) meshObject->RebuildNeutralData();
    }
    Replace(*PatternCollectionRef(), NewPatternCollection());
}
