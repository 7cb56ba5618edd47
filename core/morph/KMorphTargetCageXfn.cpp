#include "core/foundation/KParallelFor.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/subdiv/KMeshBasesUV2.h"

#include <atomic>
#include <cstring>

namespace DorvantaSDK {

namespace {

// Whether the two bases give the same frames, up to the mode, to every corner of a turn of work:
// each has one level, as work does, with the same positions, the same face corners and the same
// UV set, and neither records anything (a turn through the pair then changes nothing in them but
// the vertices it turns). The comparison reads every position and corner, on the workers.
bool SameFramesAtOneLevel(const KMeshBasesUV2& a, const KMeshBasesUV2& b, const KSubdivMesh& work)
{
    if (a.GetLevelCount() != 1 || b.GetLevelCount() != 1 || work.GetLevelCount() != 1) return false;
    if (a.IsRecording() || b.IsRecording() || !a.GetUVSource() || a.GetUVSource() != b.GetUVSource()) return false;
    const int nv = a.KMesh::GetVertCount(), nf = a.KMesh::GetFaceCount();
    if (nv != b.KMesh::GetVertCount() || nf != b.KMesh::GetFaceCount()) return false;
    const KPoint3* pa = a.KMesh::GetVerts();
    const KPoint3* pb = b.KMesh::GetVerts();
    const KMeshFace* fa = a.KMesh::GetFaces();
    const KMeshFace* fb = b.KMesh::GetFaces();
    if (!pa || !pb || !fa || !fb) return false;
    std::atomic<bool> same(true);
    KParallelFor(nv, 65536, [&](int begin, int end) {
        if (std::memcmp(pa + begin, pb + begin, size_t(end - begin) * sizeof(KPoint3)) != 0) same = false;
    });
    KParallelFor(nf, 65536, [&](int begin, int end) {
        for (int k = begin; k < end && same.load(std::memory_order_relaxed); ++k)
            if (std::memcmp(fa[k].v, fb[k].v, sizeof fa[k].v) != 0) same = false;
    });
    return same;
}

}  // namespace

void KMorphTarget::RebuildCageXfn(KMeshBasesUV2* bases, KMeshBasesUV2* cageBases)
{
    if (!HasDeltas() || !bases || !cageBases) return;
    // A delta mesh of the bases' shape (the copy takes only the mesh part).
    KSubdivMesh work(static_cast<const KSubdivMesh&>(*bases));
    CopyToSubdivMesh(&work);
    bases->SetInverseMode(0);
    // At one level the cage bases hold the first bases' frames when their shape is the same: each
    // vertex turns by its frame and back by the frame's inverse in one turn, the frames computed
    // once, as the two turns below would turn it.
    if (SameFramesAtOneLevel(*bases, *cageBases, work)) {
        work.ApplyFrames(-1, [](KXform&, int, int, int) {}, bases, work.GetLevelVertCount(0), true);
        cageBases->SetInverseMode(1);
        SetProxyFromSubdivMesh(&work);
        return;
    }
    // Only the base vertices stay once the levels go: the frames of the others are not taken
    // (nor recorded in the bases, whose records the pair's owner does not keep).
    work.ApplyBases(bases, nullptr, -1, work.GetLevelVertCount(0));
    while (work.GetLevelCount() > 1)
        if (!work.RemoveTopLevel()) break;
    work.SetCurrentLevel(0);
    cageBases->SetInverseMode(1);
    work.ApplyBases(cageBases, nullptr, 0);
    SetProxyFromSubdivMesh(&work);
}

}  // namespace DorvantaSDK
