// Tweak offsets upstream of the node: a tweak node's "vlist" holds per-vertex offsets of the mesh
// the node receives. Baking moves those offsets into the sculpt (the sculpt object's base and the
// sculpt delta) and zeroes them, so that the sculpt keeps the shape while the tweaks stop moving
// the input.
#include <algorithm>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MObjectArray.h>
#include <reze/MPlug.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KLog.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KWorkArea.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/binding/MKHostTriangles.h"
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
    EnumInputTweaks(thisMObject(), tweaks);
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

// The base positions the node's input carries now, through the tweak nodes as they stand; false
// when the input cannot be read or has another vertex count.
bool MorvekNode2::inputBaseNow(std::vector<KPoint3>& base, int count) {
    MObject mesh = currentInputMesh();
    if (mesh.isNull() || count < 1) return false;
    base.assign(static_cast<size_t>(count), KPoint3());
    MFnMesh fn(mesh);
    return static_cast<int>(fn.numVertices()) == count && MKHostTriangles::ReadPoints(mesh, base.data(), count) >= 0;
}

bool MorvekNode2::BakeUpstreamTweaks() {
    KMorphDelta* delta = GetMorphDelta();
    if (!delta) return false;
    MObjectArray tweaks;
    EnumInputTweaks(thisMObject(), tweaks);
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

            // The base the tweaks move: the input as it comes now, less the offsets. The sculpt
            // object may have been built from the tweaked input (a first evaluation, a scene read
            // back) or from the input before the tweak was made; the input tells which.
            std::vector<KPoint3> tweaked;
            const bool live = inputBaseNow(tweaked, baseCount);
            if (!live) {
                int restCount = 0;
                const KPoint3* rest = object->GetRestVerts(restCount);
                if (rest && restCount == baseCount) tweaked.assign(rest, rest + baseCount);
                else for (int k = 0; k < baseCount; ++k) tweaked.push_back(b->GetGlobalVert(k));
            }
            std::vector<KPoint3> untweaked(tweaked);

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

            // The offsets taken off the tweak node: out of the live input's base, or onto the
            // rest base when there is no input to read.
            forEachOffset(lists, [&](MPlug& offset, const float* xyz) {
                const int k = static_cast<int>(offset.logicalIndex());
                if (k >= baseCount || !nonZero(xyz)) return true;
                for (unsigned int c = 0; c < 3; ++c) offset.child(c).setValue(0.0f);
                m_refreshPending = true;
                const KPoint3 moved(xyz[0], xyz[1], xyz[2]);
                if (live) untweaked[k] = untweaked[k] - moved;
                else tweaked[k] = tweaked[k] + moved;
                return true;
            });

            // Every level built from both bases by the sculpt object's own builder: their
            // difference is what the tweaks move, and nothing else. The object keeps the base
            // without the tweaks, which is what the input carries from now on.
            std::vector<KPoint3> moved;
            if (!object->LevelsMovedBy(untweaked.data(), tweaked.data(), this, moved)) continue;
            const int count = std::min(n, std::min(static_cast<int>(moved.size()), d->GetVertCount()));
            // The delta is object space outside a session too: the tweaks add to it as they are.
            for (int c = 0; c < count; ++c) d->AddToGlobalVert(c, moved[c]);
            // What the tweaks moved is work no shape holds yet, as a stroke's is.
            delta->WorkArea().On(KWorkArea::Event::Stroke);
        }
    }
    return m_refreshPending;
}
