/*
 * Ties a pose's stored offsets to the space they are expressed in, and reads and writes both with
 * the enabled switch. New poses start enabled and in object space unless a space is given.
 * SetFromNodeDelta fills the pose and records its rest positions, which ConvertSpace later needs
 * to carry offsets into the other space. The label in space must change only together with the
 * offsets it describes.
 */
#include "core/morph/KPoseTarget.h"

#include "core/engine/KNode.h"
#include "core/foundation/KChunkStream.h"
#include "core/morph/KReadAppend.h"
#include "core/morph/KJoint.h"

namespace DorvantaSDK {

KPoseTarget::KPoseTarget(KNode* owner, int baseVertCount)
    : KMorphTarget(owner, baseVertCount), space(eSpaceObject), enabled(true)
{
}

KPoseTarget::KPoseTarget(KNode* owner, const char* name, int baseVertCount)
    : KMorphTarget(owner, name, baseVertCount), space(eSpaceObject), enabled(true)
{
}

KPoseTarget::KPoseTarget(KNode* owner, const char* name, int baseVertCount, int space_)
    : KMorphTarget(owner, name, baseVertCount), space(space_), enabled(true)
{
}

KPoseTarget::KPoseTarget(const KPoseTarget& other)
    : KMorphTarget(other), space(other.space), enabled(other.enabled)
{
}

KPoseTarget::~KPoseTarget() { DeleteJoints(); }

KTargetType KPoseTarget::GetType() const { return eTargetPose; }

void KPoseTarget::SetEnabled(bool value) { enabled = value; }

bool KPoseTarget::SetFromNodeDelta(KMeshBasesUV2* bases)
{
    if (!owner) return false;
    const bool ok = owner->CopyDeltaToPose(this, bases);
    // TakeOwnerRestVerts stands on the left so that it runs even when the copy failed; with the
    // operands swapped, a failed copy would skip it.
    return TakeOwnerRestVerts() && ok;
}

int KPoseTarget::ConvertSpace(int newSpace, KMeshBasesUV2* bases)
{
    if (newSpace == space) return 0;
    // Refuse before relabelling: offsets without the rest shape they were
    // taken on cannot be carried over, and must keep the space they are in.
    if (!CanConvertSpace(newSpace, bases)) return -1;
    // A pose without offsets is only relabelled. A failed conversion returns before space is
    // assigned, so the label still matches the unchanged offsets.
    if (HasDeltas() && !ConvertOffsets(newSpace, bases)) return -1;
    space = newSpace;
    return 1;
}

// The equality test comes first, so a pose already in newSpace needs no bases. For a pose in space
// 1, newSpace 3 is refused, and 2 needs bases and, if there are offsets, a fitting rest shape.
bool KPoseTarget::CanConvertSpace(int newSpace, const KMeshBasesUV2* bases) const
{
    if (newSpace == space) return true;
    if ((newSpace != eSpaceObject && newSpace != eSpaceTangent) || !bases) return false;
    return !HasDeltas() || RestShapeFits(bases);
}

int KPoseTarget::Write(KChunkStream& s)
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    if ((rc = s.WriteMemberInt(kTagSpace, space))) return rc;
    if ((rc = s.WriteMemberBool(kTagEnabled, enabled))) return rc;
    // The base class writes its own chunk inside this member, which lets Read hand the whole of it
    // to KMorphTarget::Read.
    if ((rc = s.BeginChunk(kTagBase))) return rc;
    if ((rc = KMorphTarget::Write(s))) return rc;
    if ((rc = s.EndChunk())) return rc;
    return s.EndChunk();
}

int KPoseTarget::Read(KChunkStream& s)
{
    return s.ReadObject(kTag, [&](uint16_t member) -> int {
        switch (member) {
        case kTagBase:
            return KMorphTarget::Read(s);
        case kTagSpace: {
            int32_t v = 0;
            int rc = s.ReadInt(v);
            if (rc == 0) space = v;
            return rc;
        }
        case kTagEnabled: {
            int32_t v = 0;
            int rc = s.ReadInt(v);
            if (rc == 0) enabled = (v != 0);
            return rc;
        }
        case kTagOldJoint: {
            // Older writers kept a joint straight in the pose chunk.
            return ReadAppend(s, joints, [this] { return CreateJoint(); });
        }
        default:
            return KChunkStream::kUnknownMember;
        }
    });
}

} // namespace DorvantaSDK
