#include "reze/binding/MKMorphTarget.h"

#include <cstdlib>

#include <reze/MColor.h>

#include "core/foundation/KChunkStream.h"
#include "reze/binding/MKJoint.h"
#include "reze/binding/MKNestedChunk.h"
#include "reze/binding/MKSwatchGeometry.h"
#include "reze/binding/MKTargetMesh.h"

using DorvantaSDK::KChunkStream;

namespace {
const char* const kPrefix = "MKMorphTarget: ";
}

MKMorphTarget::MKMorphTarget(DorvantaSDK::KNode* owner, int baseVertCount)
    : KMorphTarget(owner, baseVertCount), m_swatch(kPrefix), m_marked(false)
{
}

MKMorphTarget::MKMorphTarget(DorvantaSDK::KNode* owner, const char* name, int baseVertCount)
    : KMorphTarget(owner, name, baseVertCount), m_swatch(kPrefix), m_marked(false)
{
}

MKMorphTarget::MKMorphTarget(const MKMorphTarget& other)
    : KMorphTarget(other), m_swatch(other.m_swatch), m_marked(other.m_marked)
{
}

MKMorphTarget::~MKMorphTarget() = default;

DorvantaSDK::KJoint* MKMorphTarget::CreateJoint() { return new MKJoint(); }

void MKMorphTarget::SetIcon(void* block, int byteCount)
{
    m_swatch.SetIcon(block, byteCount);
    std::free(block);
}

void MKMorphTarget::ClearSwatchFlags()
{
    m_swatch.SetRendered(false);
    m_marked = false;
}

void MKMorphTarget::Clear()
{
    ClearSwatchFlags();
    KMorphTarget::Clear();
}

bool MKMorphTarget::SetFromSubdivMesh(const MMatrix& world, DorvantaSDK::KSubdivMesh* delta, bool render)
{
    ClearSwatchFlags();
    if (!KMorphTarget::SetFromSubdivMesh(delta)) return false;
    if (render) {
        RenderSwatch(world);
        WriteSwatch();
    }
    return true;
}

bool MKMorphTarget::SetFromNodeDelta(const MMatrix& world, DorvantaSDK::KMeshBasesUV2* bases)
{
    ClearSwatchFlags();
    if (!CopyFromNode(bases)) return false;
    RenderSwatch(world);
    WriteSwatch();
    return true;
}

void MKMorphTarget::RebuildSwatch(const MMatrix& world)
{
    ClearSwatchFlags();
    RenderSwatch(world);
    WriteSwatch();
}

void MKMorphTarget::UpdateSwatch(const MMatrix& world)
{
    if (!m_swatch.IsRendered()) RenderSwatch(world);
    m_marked = false;
    WriteSwatch();
}

void MKMorphTarget::RewriteSwatch()
{
    m_marked = false;
    WriteSwatch();
}

void MKMorphTarget::RenderSwatch(const MMatrix& world)
{
    if (!HasDeltas() && !HasColorDeltas()) return;
    MKSwatchGeometry geometry;
    const bool built = BuildSwatchGeometry(geometry);
    const MColor colour(GetColor().x, GetColor().y, GetColor().z, 1.0f);
    m_swatch.Render(world, built ? &geometry : nullptr, HasDefaultColor() ? nullptr : &colour);
}

bool MKMorphTarget::BuildSwatchGeometry(MKSwatchGeometry& out) { return BuildTargetSwatchGeometry(*this, out); }

void MKMorphTarget::WriteSwatch() { m_swatch.Write(GetName(), false); }

void MKMorphTarget::WriteMarkedSwatch(bool green, int rowOffset, int columnOffset)
{
    m_marked = true;
    m_swatch.WriteMarked(GetName(), green, rowOffset, columnOffset);
}

void MKMorphTarget::CreateMesh(int level) { CreateTargetMesh(*this, level, true); }

void MKMorphTarget::CreateMeshWithGroups(const MObject& meshShape, const MObject& sourceGeometry, int level)
{
    ReplaceTargetMesh(*this, meshShape, sourceGeometry, level);
}

int MKMorphTarget::WriteTo(KChunkStream& s)
{
    return WriteNestedChunk(s, kTagTarget, kTagCore, kPrefix, [&] { return KMorphTarget::Write(s); });
}

int MKMorphTarget::ReadFrom(KChunkStream& s)
{
    Clear();
    return ReadNestedChunk(s, kTagTarget, kTagCore, kPrefix, [&] { return KMorphTarget::Read(s); });
}
