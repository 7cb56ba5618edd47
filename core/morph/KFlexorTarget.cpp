/*
 * Adds an integer id to a pose target and stores it beside the pose's data. Write puts the pose's
 * record and the id into separate members of one chunk, and Read picks them by tag, so it accepts
 * them in either order. The id is taken as given, with no check that it is unique.
 */
#include "core/morph/KFlexorTarget.h"

#include "core/foundation/KChunkStream.h"

namespace DorvantaSDK {

KFlexorTarget::KFlexorTarget(KNode* owner, int baseVertCount, int id)
    : KPoseTarget(owner, baseVertCount), flexorId(id)
{
}

KFlexorTarget::KFlexorTarget(KNode* owner, const char* name, int baseVertCount, int id)
    : KPoseTarget(owner, name, baseVertCount), flexorId(id)
{
}

// The copy takes the id passed in, not the one held by the source.
KFlexorTarget::KFlexorTarget(const KFlexorTarget& other, int id) : KPoseTarget(other), flexorId(id) {}

KFlexorTarget::KFlexorTarget(const KPoseTarget& pose, int id) : KPoseTarget(pose), flexorId(id) {}

KTargetType KFlexorTarget::GetType() const { return eTargetFlexor; }

int KFlexorTarget::Write(KChunkStream& s)
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    if ((rc = s.BeginChunk(kTagPose))) return rc;
    if ((rc = KPoseTarget::Write(s))) return rc;
    // The pose member must be closed before the id is written, or the id would land inside it.
    if ((rc = s.EndChunk())) return rc;
    if ((rc = s.WriteMemberInt(kTagId, flexorId))) return rc;
    return s.EndChunk();
}

int KFlexorTarget::Read(KChunkStream& s)
{
    return s.ReadObject(kTag, [&](uint16_t member) -> int {
        switch (member) {
        case kTagPose:
            return KPoseTarget::Read(s);
        case kTagId: {
            int32_t v = 0;
            int rc = s.ReadInt(v);
            // A failed read leaves the old id in place.
            if (rc == 0) flexorId = v;
            return rc;
        }
        default:
            return KChunkStream::kUnknownMember;
        }
    });
}

} // namespace DorvantaSDK
