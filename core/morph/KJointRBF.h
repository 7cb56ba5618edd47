#pragma once

#include <functional>
#include <vector>

#include "core/morph/KJoint.h"

namespace DorvantaSDK {

class KChunkStream;
struct KMeshFace;
class KNode;
class KPoseTarget;
class KSubdivMesh;

// One skinned joint that weighs the pose samples by how close its current
// orientation is to the orientation each pose was sculpted at. It also keeps
// the joint's skin weights per base vertex and carried up to the finest
// level, which the corrective pose delta uses as masks.
class KJointRBF : public KJoint {
public:
    enum { kTag = 2064, kTagJoint = 2065, kTagBaseWeights = 2066, kTagLevelWeights = 2067 };

    explicit KJointRBF(KNode* owner);
    // Points at poses, their joints and other joint objects only; owns none.
    ~KJointRBF() override;

    // Adds the pose as a sample when it holds a joint of this joint's name.
    bool AddPose(KPoseTarget* pose);
    // Takes the pose's joint of this name again for the sample at index
    // (-1 or out of range: the first sample of that pose).
    bool UpdatePoseJoint(KPoseTarget* pose, int index);
    bool RemovePose(KPoseTarget* pose);
    // Empties the samples and the hierarchy links, which the host side builds
    // again after the pose set changed.
    void ClearPoses()
    {
        samplePoses.clear();
        sampleJoints.clear();
        weights.clear();
        children.clear();
        parent = nullptr;
    }
    // Links are only added: nothing checks a child for being listed twice.
    void SetParent(KJointRBF* p) { parent = p; }
    void AddChild(KJointRBF* c) { children.push_back(c); }
    // The spread of the sampled rotation lengths that ComputeWeights stored.
    float GetRange() const { return rotLengthRange; }
    void SetScale(float value) { rangeWeight = value; }
    float GetScale() const { return rangeWeight; }

    // One normalised weight per sample from the angle between the current
    // and each sampled orientation; false without samples. The scale is
    // handed on by the host and not used here.
    bool ComputeWeights(float exponent, float scale);

    // Kernel of two orientations given as chains of Euler rotations (first
    // element the joint itself, then its parents): the product of how well
    // the x axes and the z axes agree, raised to exponent.
    static float ChainKernel(const std::vector<KPoint3>& sample, const std::vector<KPoint3>& current,
                             float exponent);
    static float Kernel(const KPoint3& sample, const KPoint3& current, float exponent);

    float GetWeight(int i) const;
    int GetSampleCount() const { return static_cast<int>(samplePoses.size()); }
    KPoseTarget* GetSamplePose(int i) const;
    KJoint* GetSampleJoint(int i) const;
    // The skin weight of a global vertex (base entries first, then levels);
    // 0 past both maps.
    float GetVertexWeight(int v) const;
    bool IsActive() const { return active; }

    // Carries the base weights to every vertex above the base through the
    // barycentric coordinates of each such vertex in its base face.
    bool RefreshLevelWeights(KSubdivMesh* mesh, const KPoint3* bary);
    // Visits every vertex above the base once, at the first finest-level
    // corner that reaches it, with its base face and its barycentric
    // coordinates there; false when the mesh has no finer level.
    static bool VisitLevelVerts(
        KSubdivMesh* mesh,
        const std::function<void(const KMeshFace& baseFace, int vertex, const KPoint3& coords)>& visit);

    int Write(KChunkStream& stream) const;
    int Read(KChunkStream& stream);

    KNode* owner;
    std::vector<KPoseTarget*> samplePoses;
    std::vector<KJoint*> sampleJoints;
    std::vector<float> weights;
    std::vector<float> baseWeights;
    std::vector<float> levelWeights;
    KJointRBF* parent;
    std::vector<KJointRBF*> children;
    bool active;
    float maxRotLength;
    float minRotLength;
    float rotLengthRange;
    float rangeWeight;

private:
    void SampleChain(int sample, KJoint* first, std::vector<KPoint3>& chain) const;
    void CurrentChain(std::vector<KPoint3>& chain) const;
};

} // namespace DorvantaSDK
