/*
 * Keeps a morph target's swatch and its icon file in step. The swatch carries a rendered flag,
 * which decides whether UpdateSwatch has to render, while m_marked tells whether the file was last
 * written in its marked form. Plain writes clear the mark and a marked write sets it. Saving and
 * reading go through the nested-chunk helpers around the core target's chunk.
 */
#include "reze/binding/MKMorphTarget.h"

#include "core/foundation/KChunkStream.h"
#include "reze/binding/MKNestedChunk.h"

using DorvantaSDK::KChunkStream;

namespace {
const char* const kPrefix = "MKMorphTarget: ";
}

MKMorphTarget::MKMorphTarget(DorvantaSDK::KNode* owner, int baseVertCount)
    : MKSwatchTarget(kPrefix, owner, baseVertCount), m_marked(false)
{
}

MKMorphTarget::MKMorphTarget(DorvantaSDK::KNode* owner, const char* name, int baseVertCount)
    : MKSwatchTarget(kPrefix, owner, name, baseVertCount), m_marked(false)
{
}

// The cast selects the base constructor that takes a core target, so the swatch has to be copied
// separately in the body.
MKMorphTarget::MKMorphTarget(const MKMorphTarget& other)
    : MKSwatchTarget(kPrefix, static_cast<const KMorphTarget&>(other)), m_marked(other.m_marked)
{
    m_swatch = other.m_swatch;
}

// The joints recorded with a host target (the skin's joints stored by the target and group member
// creation, or read with the node) belong to it.
MKMorphTarget::~MKMorphTarget() { DeleteJoints(); }

void MKMorphTarget::ClearSwatchFlags()
{
    m_swatch.SetRendered(false);
    m_marked = false;
}

// Null means that the target has its default colour. Otherwise the answer points into the caller's
// storage and is valid only as long as that lives.
const MColor* MKMorphTarget::SwatchClearColour(MColor& storage) const
{
    if (HasDefaultColor()) return nullptr;
    storage = MColor(GetColor().x, GetColor().y, GetColor().z, 1.0f);
    return &storage;
}

// Renders even when a rendered swatch exists, unlike UpdateSwatch, which reuses it.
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

void MKMorphTarget::WriteMarkedSwatch(bool green, int rowOffset, int columnOffset)
{
    m_marked = true;
    m_swatch.WriteMarked(GetName(), green, rowOffset, columnOffset);
}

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
    // Cleared before reading, since the target may already hold content from earlier use.
    Clear();
    return ReadNestedChunk(s, kTagTarget, kTagCore, kPrefix, [&] { return KMorphTarget::Read(s); });
}
