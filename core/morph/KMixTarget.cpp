/*
 * Keeps a morph target's offsets together with the space they are expressed in and two switches.
 * Offsets are filled from the owner node's delta, followed by its rest vertices, and can later be
 * re-expressed in another space. Saving nests the base target's data in a chunk of its own ahead
 * of the members added here, and loading takes the same tags back in.
 */
#include "core/morph/KMixTarget.h"

#include <cstdlib>

#include "core/engine/KNode.h"
#include "core/foundation/KChunkStream.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

namespace {

// Runs inside a constructor's initialiser list, so a missing owner or delta mesh has to end as a
// count of 0 there.
int OwnerBaseVertCount(KNode* owner)
{
    KSubdivMesh* dm = owner ? owner->GetDeltaMesh() : nullptr;
    return dm ? dm->GetLevelVertCount(0) : 0;
}

} // namespace

KMixTarget::KMixTarget(KNode* owner, const char* name, int baseVertCount)
    : KMorphTarget(owner, name, baseVertCount), space(eSpaceObject), enabled(true), auxSwitch(true)
{
}

KMixTarget::KMixTarget(KNode* owner)
    : KMorphTarget(owner, OwnerBaseVertCount(owner)), space(eSpaceObject), enabled(true), auxSwitch(true)
{
}

KMixTarget::KMixTarget(const KMixTarget& other)
    : KMorphTarget(other), space(other.space), enabled(other.enabled), auxSwitch(other.auxSwitch)
{
}

KTargetType KMixTarget::GetType() const { return eTargetMix; }

const void* KMixTarget::GetIconPixels(int& byteCount)
{
    byteCount = 0;
    return nullptr;
}

// The block read for a swatch is not kept; it is freed here so it does not
// leak.
void KMixTarget::SetIcon(void* block, int) { std::free(block); }

bool KMixTarget::SetFromNodeDelta(KMeshBasesUV2* bases)
{
    if (!owner) return false;
    const bool ok = owner->CopyDeltaToMix(this, bases);
    // The rest vertices are taken even when the copy failed; with ok tested first, the && would
    // skip that call.
    return TakeOwnerRestVerts() && ok;
}

bool KMixTarget::SetFromNodeDeltaEx(int uvChannel, int space, float weight)
{
    if (!owner) return false;
    // space is the parameter here and hides the member of the same name, which this function does
    // not set itself.
    const bool ok = owner->CopyDeltaToMixEx(this, uvChannel, space, weight);
    return TakeOwnerRestVerts() && ok;
}

void KMixTarget::ConvertSpace(int newSpace)
{
    if (newSpace == space) return;
    // The conversion runs while the member still names the old space, so the label must change
    // after it, not before.
    if (HasDeltas() && !ConvertOffsets(newSpace)) return;
    space = newSpace;
}

int KMixTarget::Write(KChunkStream& s)
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    if ((rc = s.BeginChunk(kTagBase))) return rc;
    if ((rc = KMorphTarget::Write(s))) return rc;
    if ((rc = s.EndChunk())) return rc;
    if ((rc = s.WriteMemberInt(kTagSpace, space))) return rc;
    if ((rc = s.WriteMemberBool(kTagEnabled, enabled))) return rc;
    if ((rc = s.WriteMemberBool(kTagAux, auxSwitch))) return rc;
    return s.EndChunk();
}

int KMixTarget::Read(KChunkStream& s)
{
    return s.ReadObject(kTag, [&](uint16_t member) -> int {
        int32_t v = 0;
        int rc;
        switch (member) {
        case kTagBase:
            return KMorphTarget::Read(s);
        case kTagSpace:
            // A member is assigned only after a successful read; a failing one keeps its earlier
            // value and passes the code on.
            if ((rc = s.ReadInt(v)) == 0) space = v;
            return rc;
        case kTagEnabled:
            if ((rc = s.ReadInt(v)) == 0) enabled = (v != 0);
            return rc;
        case kTagAux:
            if ((rc = s.ReadInt(v)) == 0) auxSwitch = (v != 0);
            return rc;
        default:
            return KChunkStream::kUnknownMember;
        }
    });
}

} // namespace DorvantaSDK
