// The engine's side of the dynamic view masks and the stencil projection.

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/engine/KStrokeSettings.h"
#include "core/morph/KMorphDelta.h"
#include "core/foundation/KSubdivMeshI.h"
#include "display/core/KDynMask.h"
#include "display/core/KStencilProjection.h"
#include "maps/core/KPatternCollection.h"

namespace DorvantaSDK {

// Gives the neutral 1.0 both when the masks are switched off and when the active index has no
// mask.
float KNode::ActiveDynMaskValue(const KPoint3& p)
{
    if (!getDynMasksOn()) return 1.0f;
    KDynMask* mask = GetDynMask(getDynMaskActive());
    return mask ? mask->GetValue(this, p) : 1.0f;
}

// Samples the mask that the stroke settings name by index, not the node's active one, and doesn't
// consult the on/off switch. Without an object mesh the stored values are emptied, so none from an
// earlier capture remain.
void KNode::CaptureStrokeDynMask(KStrokeSettings& s, const std::vector<int>& verts)
{
    KSubdivMeshI* mesh = meshObject ? meshObject->GetSubdivMeshI() : nullptr;
    if (!mesh) {
        s.dynMaskValues.clear();
        return;
    }
    KSubdivMeshI* delta = morphDelta ? morphDelta->GetMesh() : nullptr;
    const int deltaCount = delta ? delta->GetVertCount() : 0;
    KDynMask* mask = GetDynMask(s.dynMaskIndex);
    s.CaptureDynMask(mesh->GetVertCount(), verts, [&](int v) {
        if (!mask) return 1.0f;
        KPoint3 p = *mesh->GetVert(v);
        // The mask is read at the sculpted position, base plus delta. The delta mesh may be
        // shorter: with 100 delta vertices, vertex 99 is offset and vertex 100 keeps its base
        // position.
        if (v < deltaCount) p += *delta->GetVert(v);
        return mask->GetValue(this, p);
    });
}

void KNode::MarkProjectedVertex(int v)
{
    if (stencilProjection) stencilProjection->MarkVertex(v);
}

namespace {

// The projected pattern is in use: pattern mode 1 with a selected pattern.
bool ReadsProjectedPattern(KNode& node, KPatternCollection* patterns)
{
    return patterns && patterns->GetSelected() && node.getPatternMode() == ePatternProjected;
}

}  // namespace

// Recomputes in full, but only when the projection is out of date and its pattern is in use.
void KNode::RefreshStencilProjection()
{
    if (stencilProjection && !stencilProjection->IsCurrent() && ReadsProjectedPattern(*this, patterns))
        stencilProjection->CalcAll();
}

void KNode::UpdateStencilProjection()
{
    if (stencilProjection && ReadsProjectedPattern(*this, patterns)) stencilProjection->CalcChanged();
}

// Unlike the two above, recomputes whatever the pattern mode or the projection's current state.
void KNode::ReprojectStencil()
{
    if (stencilProjection) stencilProjection->CalcAll();
}

}  // namespace DorvantaSDK
