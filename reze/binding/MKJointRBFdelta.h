#pragma once
// The host side of the corrective pose delta: keeps one radial-basis joint
// per joint of the skin cluster that deforms the mesh, linked along the joint
// hierarchy and given the node's poses, refreshes their channel values before
// every computation and answers the core's two questions through the UI
// scripts' procedures.
#include <functional>

#include <reze/MObject.h>
#include <reze/MObjectArray.h>
#include <reze/MString.h>

#include "core/morph/KJointRBFdelta.h"

namespace DorvantaSDK {
class KChunkStream;
class KNode;
class KScalarSmoother;
}

class MKJointRBF;

class MKJointRBFdelta : public DorvantaSDK::KJointRBFdelta {
public:
    enum { kTag = 2080, kTagJoint = 2081 };

    // An empty list, for the stream reader.
    explicit MKJointRBFdelta(DorvantaSDK::KNode* owner);
    // One joint per joint of the skin cluster, linked and carried to the
    // levels.
    MKJointRBFdelta(const MObject& skinCluster, DorvantaSDK::KNode* owner);
    ~MKJointRBFdelta() override;

    // "MorvekDoPrintRBFs" of the UI scripts; false when it is unknown.
    bool DoPrintRBFs() override;
    // "MorvekGetSelPosePart" of the UI scripts; -1 when it is unknown.
    int GetSelPosePart() override;

    // Refreshes every joint from the scene (rebuilding the list when the
    // skin's joint count changed) and computes the delta at the level (-1
    // the finest). False for a wrong object or a skin without joints.
    bool ComputeDelta(const MObject& skinCluster, int level);
    // After a load: binds the read joints to the skin's joints by name, gives
    // them the poses and links them. A skin whose joint count differs from
    // the list is refused.
    void LoadJoints(const MObject& skinCluster);
    // Links the joints along the hierarchy again; answers whether the object
    // is a skin cluster.
    bool Relink(const MObject& skinCluster);
    // Gives every joint the node's current pose set again (and drops the
    // links, which Relink makes again).
    void CollectPoses();
    bool ReloadSmoothedWeights(const MObject& skinCluster, DorvantaSDK::KScalarSmoother* smoother, int iterations);
    bool ReloadWeights(const MObject& skinCluster);

    // Only adds links: running it twice lists every child twice.
    void LinkHierarchy(const MObjectArray& joints);
    void ClearJoints();
    void CreateJoints(const MObjectArray& joints, const MObject& skinCluster);

    int WriteTo(DorvantaSDK::KChunkStream& stream) const;
    int ReadFrom(DorvantaSDK::KChunkStream& stream);

private:
    // The last joint of the list with that name, or null.
    DorvantaSDK::KJointRBF* LastNamed(const MString& name) const;
    // The skin's joints when the object is a skin cluster; 0 otherwise.
    static int SkinJoints(const MObject& skinCluster, MObjectArray& joints);
    // Calls reload for every joint named like a skin joint, when the skin's
    // joint count matches the list.
    void ForSkinJointsByName(const MObject& skinCluster,
                             const std::function<void(MKJointRBF*, const MString&)>& reload);
    // Asks the UI scripts' procedure when the host knows it.
    static bool RunKnownProcedure(const char* procedure, int& answer);
};
