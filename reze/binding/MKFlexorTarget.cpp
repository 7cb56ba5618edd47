/*
 * Builds flexor targets from a pose, another flexor or the owner node's deltas, and writes and
 * reads them as nested chunks. Both copying constructors let the base class copy the core target,
 * then pass through TakeFrom for joints and picture. SetFromMorphDelta edits a scratch mesh and
 * hands it to the core only when it is in the node's space.
 */
#include "reze/binding/MKFlexorTarget.h"

#include <memory>

#include <reze/MGlobal.h>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KChunkStream.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "reze/binding/MKJoint.h"
#include "reze/binding/MKNestedChunk.h"
#include "reze/binding/MKPoseTarget.h"

using namespace DorvantaSDK;

namespace {

const char* const kPrefix = "MKFlexorTarget: ";

// Every level of the mesh through the bases in the given mode; the bases'
// mode is restored.
void ThroughBases(KSubdivMesh& mesh, KMeshBasesUV2* bases, int mode)
{
    // Without bases the mesh stays in the space it is in.
    if (!bases) return;
    const int old = bases->GetInverseMode();
    bases->SetInverseMode(mode);
    mesh.ApplyBases(bases, bases->GetSource(), -1);
    bases->SetInverseMode(old);
}

}  // namespace

MKFlexorTarget::MKFlexorTarget(KNode* owner, int baseVertCount, int flexorId)
    : MKSwatchTarget(kPrefix, owner, baseVertCount, flexorId)
{
}

MKFlexorTarget::MKFlexorTarget(KNode* owner, const char* name, int baseVertCount, int flexorId)
    : MKSwatchTarget(kPrefix, owner, name, baseVertCount, flexorId)
{
}

MKFlexorTarget::MKFlexorTarget(const MKPoseTarget& pose, int flexorId)
    : MKSwatchTarget(kPrefix, static_cast<const KPoseTarget&>(pose), flexorId)
{
    int bytes = 0;
    const void* icon = pose.GetIcon(bytes);
    TakeFrom(pose, pose.IsSwatchRendered(), icon, bytes);
}

// The copy keeps the source's flexor id, while a flexor made from a pose gets its id from the
// caller.
MKFlexorTarget::MKFlexorTarget(const MKFlexorTarget& other)
    : MKSwatchTarget(kPrefix, static_cast<const KFlexorTarget&>(other), other.GetFlexorId())
{
    int bytes = 0;
    const void* icon = other.GetIcon(bytes);
    TakeFrom(other, other.IsSwatchRendered(), icon, bytes);
}

MKFlexorTarget::~MKFlexorTarget() = default;

void MKFlexorTarget::TakeFrom(const KPoseTarget& source, bool rendered, const void* icon, int iconBytes)
{
    m_swatch.SetRendered(rendered);
    joints.clear();
    // An empty slot is pushed as null rather than skipped, so joint indices stay those of the
    // source.
    for (KJoint* joint : source.Joints()) joints.push_back(joint ? new MKJoint(*joint) : nullptr);
    if (icon) m_swatch.SetIcon(icon, iconBytes);
}

bool MKFlexorTarget::SetFromNodeDeltaQuiet(KMeshBasesUV2* bases)
{
    // Set before the fill, so the flag stays set even when the fill fails.
    m_swatch.SetRendered(true);
    return KPoseTarget::SetFromNodeDelta(bases);
}

bool MKFlexorTarget::SetFromMorphDelta(KMeshBasesUV2* bases, KMorphDelta* reference)
{
    m_swatch.SetRendered(true);
    KNode* node = GetOwner();
    if (!node) return false;
    if (KMorphDelta* morph = node->GetMorphDelta()) {
        // Happens before the delta mesh is looked up: a morph delta without a mesh leaves the
        // geometry cleared.
        ClearGeometry();
        morph->UpdateFullRes();
        morph->CacheFullRes();
        KSubdivMesh* source = morph->GetDeltaMesh();
        if (source) {
            // The subtraction and the bases change vertices in place, so they work on a copy and
            // the node's delta stays as it was.
            std::unique_ptr<KSubdivMesh> work(new KSubdivMesh(*source));
            // The delta is object space in a session and outside one.
            int workSpace = 1;
            if (reference) {
                if (bases) ThroughBases(*work, bases, 1);
                workSpace = 2;
                KSubdivMesh* other = reference->GetDeltaMesh();
                const int levels = source->GetLevelCount();
                if (!other || other->GetLevelCount() != levels) {
                    MGlobal::displayError("MKFlexorTarget: number of levels mismatch.");
                } else if (levels > 0 && other->GetLevelVertCount(levels - 1) != source->GetLevelVertCount(levels - 1)) {
                    MGlobal::displayError("MKFlexorTarget: number of vertex mismatch.");
                } else if (levels > 0) {
                    const int n = source->GetLevelVertCount(levels - 1);
                    for (int i = 0; i < n; ++i) work->AddToGlobalVert(i, -other->GetGlobalVert(i));
                }
            }
            const int csSpace = node->getCsSpace();
            // Mode 0 leads to space 1 and mode 1 to space 2. With a reference and csSpace 1, the
            // mesh went to space 2 for the subtraction and returns here by mode 0; with csSpace 2
            // it is already there. Without a reference, only csSpace 2 needs a pass. Other csSpace
            // values convert nothing.
            if (csSpace != workSpace && (csSpace == 1 || csSpace == 2)) ThroughBases(*work, bases, csSpace == 1 ? 0 : 1);
            KMorphTarget::SetFromSubdivMesh(work.get());
            SetSpace(csSpace);
        }
    }
    // With a mesh object, the answer is that of the base vertex copy alone.
    if (KMeshObject* object = node->GetMeshObject()) return SetBaseVertsFromMesh(object->GetMesh());
    return true;
}

int MKFlexorTarget::WriteTo(KChunkStream& s)
{
    // ReadFrom has to name the same two tags in the same order.
    return WriteNestedChunk(s, kTagTarget, kTagCore, kPrefix, [&] { return KFlexorTarget::Write(s); });
}

int MKFlexorTarget::ReadFrom(KChunkStream& s)
{
    // Cleared first, so a failed read does not bring the former content back.
    Clear();
    return ReadNestedChunk(s, kTagTarget, kTagCore, kPrefix, [&] { return KFlexorTarget::Read(s); });
}
