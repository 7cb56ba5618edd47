/*
 * Gives a core pose its saved form and keeps its icon in step with the enabled switch. Writing and
 * reading use the same pair of nested chunk tags around the core pose's own data, so the two must
 * change together.
 */
#include "reze/binding/MKPoseTarget.h"

#include "core/engine/KNode.h"
#include "core/foundation/KChunkStream.h"
#include "reze/binding/MKNestedChunk.h"

using DorvantaSDK::KChunkStream;

namespace {
const char* const kPrefix = "MKPoseTarget: ";
}

MKPoseTarget::MKPoseTarget(DorvantaSDK::KNode* owner, int baseVertCount)
    : MKSwatchTarget(kPrefix, owner, baseVertCount)
{
}

MKPoseTarget::MKPoseTarget(DorvantaSDK::KNode* owner, const char* name, int baseVertCount, int space)
    : MKSwatchTarget(kPrefix, owner, name, baseVertCount, space)
{
}

MKPoseTarget::~MKPoseTarget() = default;

void MKPoseTarget::SetEnabled(bool value)
{
    // The switch is set first because WriteSwatch reads it to choose the frame.
    KPoseTarget::SetEnabled(value);
    WriteSwatch();
}

bool MKPoseTarget::MeshThroughFrames() const
{
    DorvantaSDK::KNode* node = GetOwner();
    return node && node->getPsdSpace() == 2;
}

int MKPoseTarget::WriteTo(KChunkStream& s)
{
    return WriteNestedChunk(s, kTagTarget, kTagCore, kPrefix, [&] { return KPoseTarget::Write(s); });
}

int MKPoseTarget::ReadFrom(KChunkStream& s)
{
    // The old pose is dropped before reading, so a failed read does not bring it back.
    Clear();
    return ReadNestedChunk(s, kTagTarget, kTagCore, kPrefix, [&] { return KPoseTarget::Read(s); });
}
