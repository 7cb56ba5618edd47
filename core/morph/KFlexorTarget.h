#pragma once

#include "core/morph/KPoseTarget.h"

namespace DorvantaSDK {

// A pose target with an id; the host finds and deletes flexors by it.
class KFlexorTarget : public KPoseTarget {
public:
    enum { kTag = 1872, kTagPose = 1873, kTagId = 1874 };

    KFlexorTarget(KNode* owner, int baseVertCount, int flexorId);
    KFlexorTarget(KNode* owner, const char* name, int baseVertCount, int flexorId);
    KFlexorTarget(const KFlexorTarget& other, int flexorId);
    // A flexor made from a pose: the pose's core data (joints are not copied).
    KFlexorTarget(const KPoseTarget& pose, int flexorId);

    KTargetType GetType() const override;
    int GetFlexorId() const { return flexorId; }
    void SetFlexorId(int id) { flexorId = id; }

    int Write(KChunkStream& stream);
    int Read(KChunkStream& stream);

protected:
    int flexorId;
};

} // namespace DorvantaSDK
