// Tweak offsets upstream of the node: a tweak node's "vlist" holds per-vertex offsets of the mesh
// the node receives. Baking moves those offsets into the sculpt (the sculpt object's base and the
// sculpt delta) and zeroes them, so that the sculpt keeps the shape while the tweaks stop moving
// the input.
#include <algorithm>
#include <memory>
#include <reze/MFnDependencyNode.h>
#include <reze/MObjectArray.h>
#include <reze/MPlug.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KLog.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KTopoCaches.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/GraphWalks.h"

using namespace DorvantaSDK;

namespace {

// Visits every offset of a tweak node's "vlist" (element j, then its "vertex" element k, both
// by existing index) whose three components can be read; the visitor answers false to stop.
template <class Visit>
void forEachOffset(const MPlug& lists, Visit visit) {
    for (unsigned int j = 0; j < lists.numElements(); ++j) {
        MPlug vertices = lists.elementByPhysicalIndex(j).child(0);
        if (vertices.isNull()) continue;
        for (unsigned int v = 0; v < vertices.numElements(); ++v) {
            MPlug offset = vertices.elementByPhysicalIndex(v);
            if (offset.isNull() || offset.numChildren() < 3) continue;
            float xyz[3] = {0.0f, 0.0f, 0.0f};
            bool read = true;
            for (unsigned int c = 0; c < 3 && read; ++c) read = static_cast<bool>(offset.child(c).getValue(xyz[c]));
            if (!read) continue;
            if (!visit(offset, xyz)) return;
        }
    }
}

bool nonZero(const float* xyz) { return xyz[0] != 0.0f || xyz[1] != 0.0f || xyz[2] != 0.0f; }

}  // namespace

bool MorvekNode2::HasUpstreamTweaks() {
    if (!GetMorphDelta()) return false;
    MObjectArray tweaks;
    EnumTweaks(thisMObject(), tweaks);
    for (unsigned int t = 0; t < tweaks.length(); ++t) {
        bool found = false;
        forEachOffset(MFnDependencyNode(tweaks[t]).findPlug("vlist"), [&](const MPlug&, const float* xyz) {
            found = nonZero(xyz);
            return !found;
        });
        if (found) return true;
    }
    return false;
}

bool MorvekNode2::BakeUpstreamTweaks() {
    KMorphDelta* delta = GetMorphDelta();
    if (!delta) return false;
    MObjectArray tweaks;
    EnumTweaks(thisMObject(), tweaks);
    KSubdivMesh* d = delta->GetDeltaMesh();
    KMeshObject* object = GetMeshObject();
    KSubdivMesh* b = object ? object->GetMesh() : nullptr;
    if (tweaks.length() > 0 && d && b) {
        const int levels = d->GetLevelCount();
        const int n = d->GetLevelVertCount(levels - 1);
        for (unsigned int t = 0; t < tweaks.length(); ++t) {
            MPlug lists = MFnDependencyNode(tweaks[t]).findPlug("vlist");
            if (lists.isNull()) return false;
            const int baseCount = b->GetLevelVertCount(0);
            bool any = false;
            forEachOffset(lists, [&](const MPlug& offset, const float* xyz) {
                any = static_cast<int>(offset.logicalIndex()) < baseCount && nonZero(xyz);
                return !any;
            });
            if (!any) continue;

            // The sculpt object back at its base and rebuilt, and the animated layers brought to
            // the finest level, so that the displacement below is measured on the current shape.
            object->Resubdivide(nullptr, this, -1);
            EvalLevelRef() = levels - 1;
            if (!IsSculpting() && getNumRenderSubdivLvls() < levels - 1 && AnimationDrivesDelta() && TracksMayEvaluate()) {
                if (getPoseAnimOn() && GetRbfDelta() && HasPoseDeltas()) {
                    LogStepIfOpen("eval rbf delta\n");
                    GetRbfDelta()->ComputeDeltaXfn(levels - 1);
                }
                delta->EvalTracksXfn(GetCurrentTime(), -1, true, levels);
                if (KMixTargetSet* mix = GetMixTargets()) {
                    LogStepIfOpen("eval BS+ delta\n");
                    mix->EvalDeltaXfn(d, levels, -1);
                }
            }

            // The tweaks moved into a copy of the base level and zeroed on the tweak node.
            std::unique_ptr<KMesh> m0(b->GetLevelMesh(0));
            const int m0Count = m0 ? m0->GetVertCount() : 0;
            forEachOffset(lists, [&](MPlug& offset, const float* xyz) {
                const int k = static_cast<int>(offset.logicalIndex());
                if (k >= m0Count || !nonZero(xyz)) return true;
                for (unsigned int c = 0; c < 3; ++c) offset.child(c).setValue(0.0f);
                m_refreshPending = true;
                m0->AddToVert(k, KPoint3(xyz[0], xyz[1], xyz[2]));
                return true;
            });
            if (!m0) continue;

            // S: the moved base subdivided through the same quad levels, minus the sculpt object,
            // which leaves per vertex of every level the displacement the tweaks cause.
            KSubdivMesh s(*m0);
            KTopoCaches* caches = object->GetTopoCaches();
            for (int level = 1; level < levels; ++level) {
                auto* cache = caches ? dynamic_cast<KQuadLevelTopoCache*>(caches->GetCache(level - 1)) : nullptr;
                if (cache) s.ResubdivideQuads(cache, false);
            }
            const int sCount = s.GetVertCount(), bCount = b->GetVertCount(), dCount = d->GetVertCount();
            const int count = std::min(n, std::min(sCount, std::min(bCount, dCount)));
            for (int c = 0; c < count; ++c) s.AddToGlobalVert(c, -b->GetGlobalVert(c));
            // The delta is object space outside a session too: the tweaks add to it as they are.
            for (int c = 0; c < count; ++c) d->AddToGlobalVert(c, s.GetGlobalVert(c));
        }
    }
    return m_refreshPending;
}
