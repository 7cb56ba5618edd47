#pragma once
// One joint of the skin cluster that deforms the sculpted mesh, as a core
// radial-basis joint: its channel values come from the joint node's own
// translate, rotate and scale plugs (local values, host units), and its
// per-vertex map from the skin cluster's weights of that joint.
#include <reze/MMatrix.h>
#include <reze/MObject.h>

#include "core/morph/KJointRBF.h"

namespace DorvantaSDK {
class KNode;
class KScalarSmoother;
}

class MKJointRBF : public DorvantaSDK::KJointRBF {
public:
    // An empty joint for the stream reader; the joint node is set later.
    explicit MKJointRBF(DorvantaSDK::KNode* owner);
    // Reads the joint and its skin weights; the joint count is not used.
    // No pose is attached here.
    MKJointRBF(DorvantaSDK::KNode* owner, const MObject& joint, const MObject& skinCluster, int jointCount);
    ~MKJointRBF() override;

    // Re-reads the joint (a joint or any transform) and recomputes the pose
    // weights; answers whether every channel could be read.
    bool Update(const MObject& joint, float exponent, float scale);
    // Reads translate, rotate and scale; false when the node has no function
    // set or a plug is missing (the other plugs are still read).
    bool ReadJoint(const MObject& joint);
    // The joint's weight for every element of the skin's weight list, stored
    // in the per-vertex map; answers how many were read (0 when the skin does
    // not list the joint, which leaves the map as it was).
    int LoadWeights(const MObject& skinCluster, const char* jointName);
    // The same weights smoothed over the smoother's mesh the given number of
    // times; answers how many were read.
    int LoadSmoothedWeights(const MObject& skinCluster, const char* jointName,
                            DorvantaSDK::KScalarSmoother* smoother, int iterations);
    void SetJointObject(const MObject& joint) { jointNode = joint; }
    // Per base vertex, the distance to the joint's world position carried
    // into the object space that worldToObject gives; answers the count
    // written, 0 without an owner or a sculpt object.
    int ComputeDistanceMap(const MMatrix& worldToObject);

    MObject jointNode;

private:
    // The checks shared by the weight loads, then FindMatrixIndex; -1 (after
    // a message) when the joint's element is not found.
    int SkinIndexOf(const MObject& skinCluster, const char* jointName, bool fmFallback) const;
    // The logical index of the skin's `matrix` element fed by the joint of
    // that name, -1 when none; the last match wins.
    int FindMatrixIndex(const MObject& skinCluster, const char* jointName, bool allowTransforms) const;
    // Reads the joint's weight of every weight-list element into sink(v, w);
    // answers how many were read, -1 when the skin has no weights to read.
    template <class Sink>
    int ReadWeightList(const MObject& skinCluster, int matrixIndex, Sink sink);
};
