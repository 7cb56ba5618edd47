#pragma once

#include <vector>

namespace DorvantaSDK {

class KJointRBF;
class KMorphTarget;
class KNode;
class KPoseParts;
class KPoseTarget;
struct KPoint3;
class KSubdivMesh;

// The corrective pose delta: turns the current skeleton pose into one offset
// mesh by adding every pose target with a weight from the joints' radial-basis
// weights, per pose part through the part's mask, or over the whole body
// through the summed skin weights of all joints.
class KJointRBFdelta {
public:
    explicit KJointRBFdelta(KNode* owner);
    virtual ~KJointRBFdelta();
    // Asks the UI script procedure "MorvekDoPrintRBFs" when the host knows
    // it; false otherwise. Host-side classes may answer differently.
    virtual bool DoPrintRBFs();
    // The pose part selected in the UI ("MorvekGetSelPosePart"); -1 when the
    // procedure is missing.
    virtual int GetSelPosePart();

    // Recomputes the offsets at level (-1: the finest).
    bool ComputeDeltaXfn(int level);
    // Carries the joints' skin weights to the levels of the sculpt delta.
    bool SyncLevels();
    bool RefreshPartData(KSubdivMesh* mesh);
    // Shows the pose weights that part partIndex gives.
    void PartReport(int partIndex);

    int GetJointCount() const { return static_cast<int>(joints.size()); }
    KJointRBF* GetJoint(int i) const;
    // The joint object of that name, or null.
    KJointRBF* FindJoint(const char* name) const;
    // Takes ownership.
    void AddJoint(KJointRBF* joint) { joints.push_back(joint); }
    // The joint list copied into the caller's vector (the joints stay owned here).
    void CopyJoints(std::vector<KJointRBF*>& out) const { out = joints; }
    KSubdivMesh* GetDeltaMesh() const { return deltaMesh; }

protected:
    // Weight per sample from the products of the listed joints'
    // weights (part null: every active joint), normalised, scaled where a
    // joint took part. skipDisabled leaves disabled poses out of products and
    // sum.
    void SampleWeights(KPoseParts* part, bool skipDisabled, float scale, std::vector<float>& w) const;
    // The entry of list (the pose list or its cached twin) for the pose of
    // sample k of the first joint object; null when that pose is not listed.
    KPoseTarget* SamplePose(const std::vector<KPoseTarget*>& list, int k) const;
    void ApplyPoses(const std::vector<KPoseTarget*>& list, const std::vector<float>& w, KSubdivMesh* mask,
                    int level);
    // Turns the object-space sum into tangent space through the rest frames
    // with the neutral applied.
    void ToTangentSpace(int level, bool useCache);

    KNode* owner;
    KSubdivMesh* deltaMesh;
    std::vector<KJointRBF*> joints;
};

} // namespace DorvantaSDK
