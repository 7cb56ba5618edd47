/*
 * Weighs the pose samples of a joint by how near its present rotation is to the rotation stored in
 * each, and carries its skin weights from the base mesh to the finest level. samplePoses,
 * sampleJoints and weights run in parallel: AddPose fills them, ComputeWeights overwrites the
 * weights, and GetWeight reads them by the same index. The sample joints are borrowed from the
 * poses, so UpdatePoseJoint has to run when a pose replaces its joint. In object space whole
 * parent chains are compared instead of single rotations, and RefreshLevelWeights needs
 * baseWeights to be filled first.
 */
#include "core/morph/KJointRBF.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/engine/KNode.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KXform.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

namespace {

bool SameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

KJoint* FindJoint(const KMorphTarget* target, const char* name)
{
    if (!target || !name) return nullptr;
    for (KJoint* j : target->Joints())
        if (j && SameName(j->name, name)) return j;
    return nullptr;
}

// The x and z axes of the frame a chain of Euler rotations builds.
void ChainAxes(const std::vector<KPoint3>& chain, KPoint3& x, KPoint3& z)
{
    // All rotations go into one frame in chain order, the joint's own first and then its parents',
    // each as x, y, z. Both chains given to ChainKernel must follow this order to be comparable.
    KXform R;
    R.SetIdentity();
    for (const KPoint3& r : chain) {
        R.RotateX(r.x);
        R.RotateY(r.y);
        R.RotateZ(r.z);
    }
    x = R.RotateVector(KPoint3(1.0f, 0.0f, 0.0f));
    z = R.RotateVector(KPoint3(0.0f, 0.0f, 1.0f));
}

int WriteWeights(KChunkStream& s, uint16_t tag, const std::vector<float>& w)
{
    // An empty map writes no member at all, so Read then leaves the map of the receiving joint as
    // it was.
    if (w.empty()) return 0;
    return s.WriteMemberData(tag, w.data(), static_cast<uint32_t>(w.size() * sizeof(float)), sizeof(float));
}

int ReadWeights(KChunkStream& s, std::vector<float>& w)
{
    void* block = nullptr;
    uint32_t bytes = 0;
    int rc = s.ReadData(block, bytes, sizeof(float));
    // Only whole floats are taken: a block of 10 bytes would give 2 entries. An empty block or a
    // failed read leaves w unchanged, and the block is freed on every path.
    if (rc == 0 && block && bytes >= sizeof(float)) {
        const size_t n = bytes / sizeof(float);
        w.resize(n);
        std::memcpy(w.data(), block, n * sizeof(float));
    }
    std::free(block);
    return rc;
}

} // namespace

KJointRBF::KJointRBF(KNode* owner_)
    : owner(owner_),
      parent(nullptr),
      active(false),
      maxRotLength(0.0f),
      minRotLength(0.0f),
      rotLengthRange(0.0f),
      rangeWeight(0.0f)
{
}

KJointRBF::~KJointRBF() {}

bool KJointRBF::AddPose(KPoseTarget* pose)
{
    if (!name || !pose) return false;
    KJoint* j = FindJoint(pose, name);
    if (!j) return false;
    samplePoses.push_back(pose);
    sampleJoints.push_back(j);
    // The three arrays grow together. The weight stays 0 until ComputeWeights runs.
    weights.push_back(0.0f);
    return true;
}

bool KJointRBF::UpdatePoseJoint(KPoseTarget* pose, int index)
{
    if (!name) return false;
    int k = -1;
    if (index != -1 && index >= 0 && index < GetSampleCount()) {
        k = index;
    } else {
        for (int i = 0; i < GetSampleCount(); ++i)
            if (samplePoses[i] == pose) {
                k = i;
                break;
            }
    }
    // An index that is in range but holds another pose fails here; it does not fall back to the
    // search.
    if (k < 0 || samplePoses[k] != pose) return false;
    // This stores null when the pose no longer holds a joint of this name, so users of
    // sampleJoints must check each entry.
    sampleJoints[k] = FindJoint(pose, name);
    return true;
}

bool KJointRBF::RemovePose(KPoseTarget* pose)
{
    if (!pose || samplePoses.empty()) return false;
    for (size_t i = 0; i < samplePoses.size(); ++i)
        if (samplePoses[i] == pose) {
            // Erasing at the same position in all three arrays keeps sample i, its joint and its
            // weight together.
            samplePoses.erase(samplePoses.begin() + i);
            sampleJoints.erase(sampleJoints.begin() + i);
            weights.erase(weights.begin() + i);
            return true;
        }
    return false;
}

float KJointRBF::ChainKernel(const std::vector<KPoint3>& sample, const std::vector<KPoint3>& current,
                             float exponent)
{
    KPoint3 xp, zp, xc, zc;
    ChainAxes(sample, xp, zp);
    ChainAxes(current, xc, zc);
    float dx = xp.Dot(xc);
    // Each dot product is clamped before the two are multiplied, since two negative ones would
    // otherwise give a positive match. A joint turned 60 degrees about z has dx 0.5 and dz 1, so k
    // is 0.5, and an exponent of 2 gives 0.25; from 90 degrees on the result is 0.
    if (dx < 0.0f) dx = 0.0f;
    float dz = zp.Dot(zc);
    if (dz < 0.0f) dz = 0.0f;
    const float k = dz * dx;
    // Written as a negated test so that NaN also ends as 0. It keeps zero away from pow too, where
    // an exponent of 0 would give 1 and a negative one infinity.
    if (!(k > 0.0f)) return 0.0f;
    return static_cast<float>(std::pow(static_cast<double>(k), static_cast<double>(exponent)));
}

float KJointRBF::Kernel(const KPoint3& sample, const KPoint3& current, float exponent)
{
    return ChainKernel(std::vector<KPoint3>(1, sample), std::vector<KPoint3>(1, current), exponent);
}

// The sample side of the chain comes from the pose: each next element is the
// pose's joint named like the skeleton parent of the previous one. The walk
// is bounded by the number of joint objects so that a looped parent link
// cannot hold it forever.
void KJointRBF::SampleChain(int sample, KJoint* first, std::vector<KPoint3>& chain) const
{
    // The joint's own rotation is stored first, so the chain has one element even when there is no
    // delta object to look up parents in.
    chain.assign(1, first->rotate);
    KJointRBFdelta* delta = owner ? owner->GetRbfDelta() : nullptr;
    KPoseTarget* pose = samplePoses[sample];
    if (!delta) return;
    // With 3 joint objects at most 3 parents follow the first element, 4 in all, which is the same
    // cap CurrentChain uses when a delta object exists.
    const int limit = delta->GetJointCount();
    KJoint* cur = first;
    for (int step = 0; step < limit; ++step) {
        KJointRBF* obj = delta->FindJoint(cur->name);
        if (!obj || !obj->parent) return;
        KJoint* next = FindJoint(pose, obj->parent->name);
        // The chain ends at the first parent the pose holds no joint for, so it can be shorter
        // than the current chain.
        if (!next) return;
        chain.push_back(next->rotate);
        cur = next;
    }
}

void KJointRBF::CurrentChain(std::vector<KPoint3>& chain) const
{
    chain.clear();
    const KJointRBF* j = this;
    // A looped parent link ends the chain after as many steps as joints exist.
    const size_t limit = owner && owner->GetRbfDelta() ? owner->GetRbfDelta()->GetJointCount() + 1 : 1024;
    while (j && chain.size() < limit) {
        chain.push_back(j->rotate);
        j = j->parent;
    }
}

bool KJointRBF::ComputeWeights(float exponent, float /*scale*/)
{
    const int S = GetSampleCount();
    if (S == 0) return false;
    if (owner && owner->getPsdSpace() == eSpaceObject) {
        std::vector<KPoint3> current, sample;
        // The current chain is the same for every sample, so it is built once; only the sample
        // side changes in the loop.
        CurrentChain(current);
        for (int i = 0; i < S; ++i) {
            KJoint* J = sampleJoints[i];
            if (!J || !samplePoses[i]) continue;
            SampleChain(i, J, sample);
            weights[i] = ChainKernel(sample, current, exponent);
        }
    } else {
        for (int i = 0; i < S; ++i)
            if (sampleJoints[i]) weights[i] = Kernel(sampleJoints[i]->rotate, rotate, exponent);
    }

    // A joint whose samples all sit at its present angle cannot tell the
    // poses apart and stays out of their weights; a single sample always
    // tells how near the joint is to it, so its joint always takes part.
    const double threshold = static_cast<double>(0.9999f);
    active = S == 1;
    for (float w : weights)
        if (static_cast<double>(w) < threshold) active = true;
    // Weights of 1, 1 and 1 become 1, 0 and 0 here, and the result is still true. Callers have to
    // ask IsActive to learn that the joint takes no part. The rotation lengths keep the values of
    // the last active run.
    if (!active) {
        for (int i = 1; i < S; ++i) weights[i] = 0.0f;
        return true;
    }

    // The start values lie outside the expected lengths, so the first joint sets both. Lengths of
    // 0.5 and 1.5 give a range of 1.
    maxRotLength = -10000.0f;
    minRotLength = 100000.0f;
    for (KJoint* j : sampleJoints) {
        if (!j) continue;
        const float len = j->rotate.Length();
        if (len > maxRotLength) maxRotLength = len;
        if (len < minRotLength) minRotLength = len;
    }
    rotLengthRange = maxRotLength - minRotLength;

    // One sample keeps its kernel value: divided by itself it would weigh 1
    // at every angle.
    float sum = 0.0f;
    for (float w : weights) sum += w;
    // Kernels of 0.6 and 0.2 become 0.75 and 0.25. When every kernel is 0 the division is skipped
    // and the weights stay 0.
    if (sum > 0.0f && S > 1)
        for (float& w : weights) w /= sum;
    return true;
}

float KJointRBF::GetWeight(int i) const
{
    return i >= 0 && i < static_cast<int>(weights.size()) ? weights[i] : 0.0f;
}

KPoseTarget* KJointRBF::GetSamplePose(int i) const
{
    return i >= 0 && i < GetSampleCount() ? samplePoses[i] : nullptr;
}

KJoint* KJointRBF::GetSampleJoint(int i) const
{
    return i >= 0 && i < GetSampleCount() ? sampleJoints[i] : nullptr;
}

float KJointRBF::GetVertexWeight(int v) const
{
    if (v < 0) return 0.0f;
    const size_t b = baseWeights.size();
    if (static_cast<size_t>(v) < b) return baseWeights[v];
    // With 8 base entries, vertex 10 reads levelWeights[2].
    const size_t l = static_cast<size_t>(v) - b;
    return l < levelWeights.size() ? levelWeights[l] : 0.0f;
}

bool KJointRBF::VisitLevelVerts(
    KSubdivMesh* mesh, const std::function<void(const KMeshFace& baseFace, int vertex, const KPoint3& coords)>& visit)
{
    if (!mesh || mesh->GetLevelCount() < 2) return false;
    const int L = mesh->GetLevelCount() - 1;
    const int n = mesh->GetLevelVertCount(L);
    const int b = mesh->GetLevelVertCount(0);
    // The walk goes base face by base face, so a vertex on an edge shared by two of them is
    // reported with the lower-numbered face only.
    const int baseFaces = mesh->GetLevelFaceCount(0);
    // Base corners are never visited: they are not above the base.
    std::vector<unsigned char> visited(static_cast<size_t>(n), 0);
    for (int v = 0; v < b && v < n; ++v) visited[v] = 1;
    std::vector<int> faces;
    std::vector<KBaryCorners> coords;
    for (int f = 0; f < baseFaces; ++f) {
        const KMeshFace& face = *mesh->GetLevelFace(f, 0);
        faces.clear();
        coords.clear();
        // Fills two parallel lists: coords[i] holds the barycentric coordinates of the three
        // corners of the finest-level face faces[i].
        mesh->GetFaceBarycentrics(f, faces, coords);
        for (size_t i = 0; i < faces.size(); ++i) {
            const KMeshFace* fine = mesh->GetLevelFace(faces[i], L);
            for (int c = 0; c < 3; ++c) {
                const int v = fine->v[c];
                if (v < 0 || v >= n || visited[v]) continue;
                visited[v] = 1;
                visit(face, v, coords[i].corner[c]);
            }
        }
    }
    return true;
}

bool KJointRBF::RefreshLevelWeights(KSubdivMesh* mesh, const KPoint3* bary)
{
    if (!mesh || !bary || mesh->GetLevelCount() < 2 || baseWeights.empty()) return false;
    const int n = mesh->GetLevelVertCount(mesh->GetLevelCount() - 1);
    const int b = mesh->GetLevelVertCount(0);
    // One entry per vertex above the base. Vertices that no face reaches keep 0.
    levelWeights.assign(static_cast<size_t>(n - b), 0.0f);
    return VisitLevelVerts(mesh, [&](const KMeshFace& face, int v, const KPoint3&) {
        // bary starts at the first vertex above the base and must hold n - b entries. Base weights
        // of 1, 0.5 and 0 with coordinates (0.5, 0.5, 0) give 0.75.
        const KPoint3& t = bary[v - b];
        levelWeights[v - b] = GetVertexWeight(face.v[0]) * t.x + GetVertexWeight(face.v[1]) * t.y +
                              GetVertexWeight(face.v[2]) * t.z;
    });
}

int KJointRBF::Write(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    // KJoint::Write opens a chunk of its own, which is nested in this member so that Read can hand
    // it whole to KJoint::Read. Samples, parent and children are pointers and are not saved; they
    // have to be linked again after loading.
    if ((rc = s.BeginChunk(kTagJoint))) return rc;
    if ((rc = KJoint::Write(s))) return rc;
    if ((rc = s.EndChunk())) return rc;
    if ((rc = WriteWeights(s, kTagBaseWeights, baseWeights))) return rc;
    if ((rc = WriteWeights(s, kTagLevelWeights, levelWeights))) return rc;
    return s.EndChunk();
}

int KJointRBF::Read(KChunkStream& s)
{
    return s.ReadObject(kTag, [&](uint16_t member) -> int {
        switch (member) {
        case kTagJoint:
            return KJoint::Read(s);
        case kTagBaseWeights:
            return ReadWeights(s, baseWeights);
        case kTagLevelWeights:
            return ReadWeights(s, levelWeights);
        default:
            return KChunkStream::kUnknownMember;
        }
    });
}

} // namespace DorvantaSDK
