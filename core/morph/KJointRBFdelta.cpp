/*
 * Blends the offsets of the enabled poses into deltaMesh, each pose weighed by how near the joints
 * are to it and masked per vertex by skin weights. ComputeDeltaXfn clears the mesh, then adds the
 * poses once per pose part with that part's cached mask, or once with a mask summed over all
 * joints. It only reads the joints' sample weights, so ComputeWeights must have run on them
 * before. The first joint's sample list sets the order of the weight array, and SamplePose maps it
 * back to the pose list. SyncLevels and RefreshPartData prepare the skin weights above the base,
 * and PartReport shows one part's weights without changing the mesh.
 */
#include "core/morph/KJointRBFdelta.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KHostHook.h"
#include "core/foundation/KLog.h"
#include "core/morph/KJointRBF.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/morph/KPartJoint.h"
#include "core/morph/KPoseParts.h"
#include "core/morph/KPosePartsCollection.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KTopoCaches.h"

namespace DorvantaSDK {

namespace {

void Log(const char* format, ...)
{
    // Without a log file nothing is formatted. Longer texts are cut to fit the 512-byte buffer.
    KTextFile* log = GetLogFile();
    if (!log) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    TimeLogStep(line, log);
}

// Runs a UI script procedure when the host knows it; false when it does not.
bool RunKnownProcedure(const char* procedure, std::string& answer)
{
    KHostHook* host = KHostHook::Get();
    if (!host) return false;
    // MEL reports an error when an undefined procedure is called, so whatIs is asked first and the
    // procedure runs only when it is known.
    const std::string query = std::string("whatIs \"") + procedure + "\"";
    const std::string known = host->RunMelString(query.c_str());
    if (known.empty() || known == "Unknown") return false;
    answer = host->RunMelString(procedure);
    return true;
}

void Warn(const char* text)
{
    // Fixed texts only: no outside value reaches the command.
    if (KHostHook* host = KHostHook::Get()) host->RunMelString((std::string("warning \"") + text + "\"").c_str());
}

void Inform(const std::string& text)
{
    if (KHostHook* host = KHostHook::Get()) host->ShowInformation(text.c_str());
}

bool Usable(const KPoseTarget* pose) { return pose && pose->IsEnabled(); }

// The sample of joint j that stands for pose, or -1. Each joint holds its
// samples in the order the poses were taught to it, which need not be the
// order of the pose list nor that of another joint.
int SampleOf(const KJointRBF* j, const KPoseTarget* pose)
{
    if (!j || !pose) return -1;
    for (int k = 0; k < j->GetSampleCount(); ++k)
        if (j->GetSamplePose(k) == pose) return k;
    return -1;
}

} // namespace

KJointRBFdelta::KJointRBFdelta(KNode* owner_) : owner(owner_), deltaMesh(nullptr)
{
    // The copy supplies the level layout, and its offsets are then zeroed. Without a delta mesh on
    // the node deltaMesh stays null, and ComputeDeltaXfn and PartReport return early.
    KSubdivMesh* dm = owner ? owner->GetDeltaMesh() : nullptr;
    if (dm) {
        deltaMesh = new KSubdivMesh(*dm);
        deltaMesh->ZeroAllLevels();
    }
}

KJointRBFdelta::~KJointRBFdelta()
{
    // The delta mesh and the joint objects belong to this object; the node and its poses are only
    // pointed at.
    delete deltaMesh;
    for (KJointRBF* j : joints) delete j;
    joints.clear();
}

bool KJointRBFdelta::DoPrintRBFs()
{
    std::string answer;
    if (!RunKnownProcedure("MorvekDoPrintRBFs", answer)) return false;
    return std::atoi(answer.c_str()) != 0;
}

int KJointRBFdelta::GetSelPosePart()
{
    std::string answer;
    // An empty answer is caught here because atoi would turn it into 0, which reads as the first
    // part.
    if (!RunKnownProcedure("MorvekGetSelPosePart", answer) || answer.empty()) return -1;
    return std::atoi(answer.c_str());
}

KJointRBF* KJointRBFdelta::GetJoint(int i) const
{
    return i >= 0 && i < GetJointCount() ? joints[i] : nullptr;
}

KJointRBF* KJointRBFdelta::FindJoint(const char* name) const
{
    if (!name) return nullptr;
    for (KJointRBF* j : joints)
        if (j && j->name && std::strcmp(j->name, name) == 0) return j;
    return nullptr;
}

// Samples are the first joint object's: sample k weighs that joint's sample
// pose k, and every other joint adds its own sample of the same pose. A
// joint holding no sample of a pose leaves that pose's weight alone.
void KJointRBFdelta::SampleWeights(KPoseParts* part, bool skipDisabled, float scale, std::vector<float>& w) const
{
    // Even an inactive first joint sets the number of samples; it just adds no factor below.
    const int S = joints.empty() || !joints[0] ? 0 : joints[0]->GetSampleCount();
    // The weights start at 1 because the joints' values are multiplied into them.
    w.assign(static_cast<size_t>(S), 1.0f);
    std::vector<int> count(static_cast<size_t>(S), 0);
    std::vector<bool> counted(static_cast<size_t>(S), true);
    for (int k = 0; k < S; ++k) {
        KPoseTarget* pose = joints[0]->GetSamplePose(k);
        if (skipDisabled) {
            // A disabled pose keeps its 1 but stays out of the total. That value is not meant for
            // use: ApplyPoses and PartReport test IsEnabled again.
            counted[k] = Usable(pose);
            if (!counted[k]) continue;
        }
        for (KJointRBF* j : joints) {
            if (!j || !j->IsActive()) continue;
            if (part && !part->HasJoint(j->name)) continue;
            const int own = j == joints[0] ? k : SampleOf(j, pose);
            if (own < 0) continue;
            // Two joints with sample weights 0.5, 0.5 and 0.8, 0.2 give products of 0.4 and 0.1.
            // Their total of 0.5 turns these into 0.8 and 0.2, and a scale of 2 then makes them
            // 1.6 and 0.4.
            w[k] *= j->GetWeight(own);
            ++count[k];
        }
    }
    // A single pose has nothing to share its weight with: divided by itself
    // it would weigh 1 at every angle. It keeps its own weight, which falls
    // off as the joints turn away from where it was stored.
    float total = 0.0f;
    int shared = 0;
    for (int k = 0; k < S; ++k)
        if (counted[k]) {
            total += w[k];
            ++shared;
        }
    // A total of 0, when the joints are far from every pose, skips the division and leaves the
    // weights at 0.
    if (total != 0.0f && shared > 1)
        for (float& x : w) x /= total;
    // The setting takes any float, but a pose weighed past this carries its offsets out of the
    // float range once they are added up (inf and NaN in the shape), so it acts as this one does.
    const float kLargestScale = 1000.0f;
    // NaN is tested before the clamp because comparisons with it are false, and min and max would
    // turn it into -1000.
    scale = std::isnan(scale) ? 0.0f : std::max(-kLargestScale, std::min(scale, kLargestScale));
    for (int k = 0; k < S; ++k)
        if (count[k] > 0) w[k] *= scale;
}

KPoseTarget* KJointRBFdelta::SamplePose(const std::vector<KPoseTarget*>& list, int k) const
{
    // Goes from sample k to its pose, then to that pose's place in the pose list, then to the same
    // place in list. If sample 0 is entry 2 of the pose list, the result is list[2]. It is null
    // when the pose has left the pose list or list is shorter.
    KPoseTarget* pose = joints.empty() || !joints[0] ? nullptr : joints[0]->GetSamplePose(k);
    if (!pose || !owner) return nullptr;
    // The list is the pose list or its cached twin, entry for entry.
    const std::vector<KPoseTarget*>& poses = owner->GetPoses();
    for (size_t i = 0; i < poses.size(); ++i)
        if (poses[i] == pose) return i < list.size() ? list[i] : nullptr;
    return nullptr;
}

void KJointRBFdelta::ApplyPoses(const std::vector<KPoseTarget*>& list, const std::vector<float>& w,
                                KSubdivMesh* mask, int level)
{
    // Only the vertices up to the given level are traversed. deltaMesh is not cleared here, which
    // lets ComputeDeltaXfn call this once per part on the same mesh.
    const int m = deltaMesh->GetLevelVertCount(level);
    for (size_t k = 0; k < w.size(); ++k) {
        KPoseTarget* pose = SamplePose(list, static_cast<int>(k));
        Log("pose xx %i  %p\n", static_cast<int>(k), static_cast<void*>(pose));
        if (!pose || !pose->IsEnabled() || !pose->HasDeltas()) continue;
        KMorphTarget::KApplyPoseByMaskProxyCbk apply(w[k], mask, deltaMesh, level);
        pose->Traverse(apply, 0, m);
    }
}

bool KJointRBFdelta::ComputeDeltaXfn(int level)
{
    Log("KJointRBFdelta::ComputeDeltaXfn()\n");
    DoPrintRBFs();
    GetSelPosePart();
    if (!deltaMesh || !owner || joints.empty() || !joints[0]) return false;

    const float scale = owner->getRbfScale();
    const bool useCache = owner->getPoseUseCache();
    const std::vector<KPoseTarget*>& poses = owner->GetPoses();
    const std::vector<KPoseTarget*>& posesC = owner->GetPosesC();
    const int P = static_cast<int>(poses.size());
    const int C = static_cast<int>(posesC.size());
    if (P == 0) return false;
    if (P != C) Log("mismatch cached %i not cached %i\n", C, P);

    const std::vector<KPoseTarget*>& list = useCache ? posesC : poses;
    int filled = 0;
    for (int i = 0; i < P; ++i) {
        // The cached list may be shorter than the pose list; the entries it lacks count as empty
        // poses.
        KPoseTarget* pose = i < static_cast<int>(list.size()) ? list[i] : nullptr;
        Log("pose%i  %p\n", i, static_cast<void*>(pose));
        if (pose && pose->HasDeltas()) ++filled;
    }
    // This return comes before the mesh is cleared, so deltaMesh still holds the offsets of the
    // previous run. The caller has to go by the result.
    if (filled == 0) {
        Log("all empty\n");
        return false;
    }
    Log("not empty poses %i\n", filled);

    const int L = deltaMesh->GetLevelCount() > 0 ? deltaMesh->GetLevelCount() : 1;
    // With 3 levels, a level of -1 or 5 becomes 2, and one of -4 becomes 0.
    if (level == -1 || level >= L) level = L - 1;
    if (level < 0) level = 0;
    // N counts the vertices of the finest level, so the whole mesh is cleared even when a lower
    // level is computed.
    const int N = deltaMesh->GetLevelVertCount(L - 1);
    owner->RunPass(N, [this](int begin, int end) {
        for (int v = begin; v < end; ++v) deltaMesh->SetGlobalVert(v, KPoint3());
    });

    std::vector<float> w;
    KPosePartsCollection* parts = owner->GetPoseParts();
    if (parts && parts->GetCount() > 0) {
        Log("doing poseparts \n");
        for (int p = 0; p < parts->GetCount(); ++p) {
            KPoseParts* part = parts->GetPart(p);
            if (!part || !part->IsEnabled()) continue;
            Log("part %s\n", part->GetName());
            Log("moving enumerated \n");
            // The mask stays with the part between calls and is reused while its level count and
            // finest vertex count match those of deltaMesh.
            KSubdivMesh* mask = part->GetWeightMesh();
            // A mask of another mesh, or of other levels, is made again over this one.
            if (mask && (mask->GetLevelCount() != deltaMesh->GetLevelCount() ||
                         mask->GetLevelVertCount(mask->GetLevelCount() - 1) != N)) {
                delete mask;
                // The pointer is reset right after the delete, so the part does not keep a freed
                // mesh and the test below builds a new one.
                part->SetWeightMeshPtr(nullptr);
            }
            if (!part->GetWeightMesh()) {
                Log("gonna compute mask \n");
                // The failure branch deletes what GetWeightMesh returns, so SetWeightMesh has to
                // leave the part with a mesh of its own and not with deltaMesh itself.
                part->SetWeightMesh(deltaMesh);
                if (!part->FillWeights(joints, level)) {
                    delete part->GetWeightMesh();
                    part->SetWeightMeshPtr(nullptr);
                    std::printf("Morvek: can not cache parts mask!\n");
                    return false;
                }
                if (!part->GetWeightMesh()) {
                    std::printf("Morvek: NULL parts mask!\n");
                    return false;
                }
                Log("mask computed \n");
            }
            // Weights are worked out afresh for each part, because only joints that belong to the
            // part add a factor.
            SampleWeights(part, true, scale, w);
            Log("apply  N poses \n");
            ApplyPoses(list, w, part->GetWeightMesh(), level);
            Log("apply poses done \n");
            Log("part done \n");
        }
        Log("poseparts -- done\n");
    } else {
        Log("whole \n");
        bool anyActive = false;
        for (KJointRBF* j : joints)
            if (j && j->IsActive()) anyActive = true;
        // With no joint active the cleared mesh is already the result, so this counts as success
        // and skips the mask and ToTangentSpace.
        if (!anyActive) return true;

        // The whole-body mask: every joint's skin weight summed per vertex,
        // capped just above 1. Each worker sums its own vertices.
        KSubdivMesh* M = new KSubdivMesh(*deltaMesh);
        const double cap = static_cast<double>(1.000001f);
        owner->RunPass(N, [this, M, cap](int begin, int end) {
            for (int v = begin; v < end; ++v) {
                float x = 0.0f;
                for (KJointRBF* j : joints)
                    if (j) x += j->GetVertexWeight(v);
                // Skin weights of 0.7 and 0.6 sum to 1.3 and are stored as 1. A sum that passes 1
                // only by rounding, up to the cap, is stored unchanged.
                M->SetGlobalVert(v, KPoint3(static_cast<double>(x) > cap ? 1.0f : x, 0.0f, 0.0f));
            }
        });
        // Disabled poses still count in the total here, unlike in the parts. With products of 0.5,
        // 0.25 and 0.25 and the last pose disabled, the first weighs 0.5 here but 0.5 / 0.75,
        // about 0.67, in a part.
        SampleWeights(nullptr, false, scale, w);
        ApplyPoses(list, w, M, level);
        delete M;
        Log("whole -- done\n");
    }

    // Runs once, after all parts or the whole-body pass have added their offsets.
    if (owner->getPsdSpace() == eSpaceObject) ToTangentSpace(level, useCache);
    Log("KJointRBFdelta::ComputeDeltaXfn() -- done\n");
    return true;
}

bool KJointRBFdelta::RefreshPartData(KSubdivMesh* mesh)
{
    if (!mesh || mesh->GetLevelCount() < 2 || joints.empty()) return false;
    const int n = mesh->GetLevelVertCount(mesh->GetLevelCount() - 1);
    const int b = mesh->GetLevelVertCount(0);
    // The coordinates are gathered once and shared by all joints. Entry v - b belongs to vertex v,
    // the indexing RefreshLevelWeights expects: with 8 base vertices, vertex 10 is entry 2.
    std::vector<KPoint3> bary(static_cast<size_t>(n - b));
    KJointRBF::VisitLevelVerts(mesh, [&](const KMeshFace&, int v, const KPoint3& coords) { bary[v - b] = coords; });
    for (KJointRBF* j : joints)
        if (j) j->RefreshLevelWeights(mesh, bary.data());
    return true;
}

// Works on a copy of the object's mesh brought to the delta's level count,
// so the object itself is never left with levels it did not have.
bool KJointRBFdelta::SyncLevels()
{
    KMeshObject* object = owner ? owner->GetMeshObject() : nullptr;
    KSubdivMesh* rest = object ? object->GetMesh() : nullptr;
    KSubdivMesh* dm = owner ? owner->GetDeltaMesh() : nullptr;
    if (!rest || !dm) return false;
    const int a = rest->GetLevelCount();
    const int b = dm->GetLevelCount();
    KTopoCaches* caches = object->GetTopoCaches();
    if (b <= 1 || !caches) return false;
    // With equal level counts the object's own mesh serves directly; it is only read for its faces
    // and coordinates.
    if (a == b) return RefreshPartData(rest);
    if (a > b) return false;

    // The type of the delta's finest layer decides how all the missing levels are built. Without a
    // collection or that layer, quads are assumed.
    int kind = eLayerQuad;
    if (KSubdivCollection* levels = dm->GetCollection())
        if (ISubdivLayer* layer = levels->GetLayer(b - 1)) kind = layer->GetType();
    KSubdivMesh work(*rest);
    // Each pass adds one level: an object with 1 level and a delta with 3 run j = 0 and j = 1.
    for (int j = a - 1; j <= b - 2; ++j) {
        bool ok;
        if (kind == eLayerQuad) {
            // The cast gives null when the cache is missing or of another kind, and the quads are
            // then subdivided from the mesh itself.
            KQuadLevelTopoCache* cache = dynamic_cast<KQuadLevelTopoCache*>(caches->GetCache(j));
            if (cache) {
                ok = work.ResubdivideQuads(cache, false);
            } else {
                KMesh* finest = work.GetTopLevelMesh();
                KEdgeListFlagged edges(finest);
                ok = work.SubdivideQuads(true, true, &edges);
                // The mesh from GetTopLevelMesh is owned here. It is freed only after the
                // subdivision that uses the edge list built from it.
                delete finest;
            }
        } else {
            ok = work.Subdivide(true, true);
        }
        if (!ok) return false;
    }
    // The results go into the joints' levelWeights, so the working copy can be dropped on return.
    return RefreshPartData(&work);
}

void KJointRBFdelta::PartReport(int partIndex)
{
    if (!deltaMesh || !owner || joints.empty() || !joints[0]) return;
    const std::vector<KPoseTarget*>& poses = owner->GetPoses();
    const std::vector<KPoseTarget*>& posesC = owner->GetPosesC();
    // Stricter than ComputeDeltaXfn, which only logs a difference in the two lists' sizes.
    if (poses.empty() || poses.size() != posesC.size()) return;
    const std::vector<KPoseTarget*>& list = owner->getPoseUseCache() ? posesC : poses;
    bool filled = false;
    for (KPoseTarget* p : list)
        if (p && p->HasDeltas()) filled = true;
    // Empty poses only raise a warning; the part's name and joints are still listed, and the pose
    // loop below prints nothing for poses without deltas.
    if (!filled) Warn("All poses are empty");
    KPosePartsCollection* parts = owner->GetPoseParts();
    const int count = parts ? parts->GetCount() : 0;
    if (partIndex == -1 || partIndex >= count || partIndex < 0) {
        Warn("Part with this index does not exist");
        return;
    }
    KPoseParts* part = parts->GetPart(partIndex);
    if (!part) {
        Warn("NULL part");
        return;
    }
    if (!part->IsEnabled()) {
        Warn("This part is exluded form computations. Switch it ON.");
        return;
    }
    std::vector<float> w;
    // The same call with the same scale as in ComputeDeltaXfn, so the numbers shown are the
    // weights the part is blended with.
    SampleWeights(part, true, owner->getRbfScale(), w);
    Inform(std::string("Part: ") + part->GetName());
    Inform("Joints:");
    for (int i = 0; i < part->GetJointCount(); ++i)
        if (KPartJoint* j = part->GetJoint(i)) Inform(j->GetName());
    Inform("RBFs: ");
    for (size_t k = 0; k < w.size(); ++k) {
        // Looks the pose up in the pose list even when the cached list is in use, so the name, the
        // enabled state and the delta test come from the pose itself.
        KPoseTarget* pose = SamplePose(poses, static_cast<int>(k));
        if (!pose || !pose->IsEnabled() || !pose->HasDeltas()) continue;
        const char* name = pose->GetName() ? pose->GetName() : "";
        char number[64];
        std::snprintf(number, sizeof(number), "%g", static_cast<double>(w[k]));
        Inform(std::string("Pose ") + name + " " + number);
        std::printf("%s:%f ", name, static_cast<double>(w[k]));
    }
}

} // namespace DorvantaSDK
