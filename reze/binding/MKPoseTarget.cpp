#include "reze/binding/MKPoseTarget.h"

#include <cstdlib>

#include "core/engine/KNode.h"
#include "core/foundation/KChunkStream.h"
#include "reze/binding/MKJoint.h"
#include "reze/binding/MKNestedChunk.h"
#include "reze/binding/MKSwatchGeometry.h"
#include "reze/binding/MKTargetMesh.h"

using DorvantaSDK::KChunkStream;

namespace {
const char* const kPrefix = "MKPoseTarget: ";
}

MKPoseTarget::MKPoseTarget(DorvantaSDK::KNode* owner, int baseVertCount)
    : KPoseTarget(owner, baseVertCount), m_swatch(kPrefix)
{
}

MKPoseTarget::MKPoseTarget(DorvantaSDK::KNode* owner, const char* name, int baseVertCount, int space)
    : KPoseTarget(owner, name, baseVertCount, space), m_swatch(kPrefix)
{
}

MKPoseTarget::~MKPoseTarget() = default;

DorvantaSDK::KJoint* MKPoseTarget::CreateJoint() { return new MKJoint(); }

void MKPoseTarget::SetIcon(void* block, int byteCount)
{
    m_swatch.SetIcon(block, byteCount);
    std::free(block);
}

void MKPoseTarget::SetEnabled(bool value)
{
    KPoseTarget::SetEnabled(value);
    WriteSwatch();
}

void MKPoseTarget::Clear()
{
    m_swatch.SetRendered(false);
    KMorphTarget::Clear();
}

bool MKPoseTarget::SetFromSubdivMesh(const MMatrix& world, DorvantaSDK::KSubdivMesh* delta, bool render)
{
    m_swatch.SetRendered(false);
    if (!KMorphTarget::SetFromSubdivMesh(delta)) return false;
    if (render) {
        RenderSwatch(world);
        WriteSwatch();
    }
    return true;
}

bool MKPoseTarget::SetFromNodeDelta(const MMatrix& world, DorvantaSDK::KMeshBasesUV2* bases)
{
    m_swatch.SetRendered(false);
    if (!KPoseTarget::SetFromNodeDelta(bases)) return false;
    RenderSwatch(world);
    WriteSwatch();
    return true;
}

void MKPoseTarget::UpdateSwatch(const MMatrix& world)
{
    if (!HasDeltas() && !HasColorDeltas()) return;
    if (!m_swatch.IsRendered()) RenderSwatch(world);
    WriteSwatch();
}

void MKPoseTarget::RewriteSwatch()
{
    if (HasDeltas() || HasColorDeltas()) WriteSwatch();
}

void MKPoseTarget::RenderSwatch(const MMatrix& world)
{
    if (!HasDeltas() && !HasColorDeltas()) return;
    MKSwatchGeometry geometry;
    const bool built = BuildSwatchGeometry(geometry);
    m_swatch.Render(world, built ? &geometry : nullptr, nullptr);
}

bool MKPoseTarget::BuildSwatchGeometry(MKSwatchGeometry& out) { return BuildPoseSwatchGeometry(*this, out); }

void MKPoseTarget::WriteSwatch() { m_swatch.Write(GetName(), IsEnabled()); }

void MKPoseTarget::WriteMarkedSwatch(bool green, int rowOffset, int columnOffset)
{
    m_swatch.WriteMarked(GetName(), green, rowOffset, columnOffset);
}

void MKPoseTarget::CreateMesh(int level)
{
    DorvantaSDK::KNode* node = GetOwner();
    CreateTargetMesh(*this, level, node && node->getPsdSpace() == 2);
}

int MKPoseTarget::WriteTo(KChunkStream& s)
{
    return WriteNestedChunk(s, kTagTarget, kTagCore, kPrefix, [&] { return KPoseTarget::Write(s); });
}

int MKPoseTarget::ReadFrom(KChunkStream& s)
{
    Clear();
    return ReadNestedChunk(s, kTagTarget, kTagCore, kPrefix, [&] { return KPoseTarget::Read(s); });
}
