#include "core/morph/KNeutralFrames.h"

#include <algorithm>

#include "core/foundation/KParallelFor.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

void TurnThroughFrames(KSubdivMesh& mesh, KMeshBasesUV2* frames, int direction, int level, int below)
{
    const int saved = frames->GetInverseMode();
    frames->SetInverseMode(direction);
    mesh.ApplyBases(frames, nullptr, level, below);
    frames->SetInverseMode(saved);
}

void NeutralObjectOffsets(KMorphTarget* neutral, KSubdivMesh& offsets, KMeshBasesUV2* frames, int level)
{
    offsets.ZeroAllLevels();
    if (neutral && neutral->HasDeltas()) {
        KMorphTarget::CopyToSubdivMeshProxyCallback copy(&offsets, level + 1);
        neutral->Traverse(copy, 0, offsets.GetLevelVertCount(level));
        TurnThroughFrames(offsets, frames, 0, level);
    }
}

KMeshBasesUV2* NeutralCorrectedFrames(KMorphTarget* neutral, const KSubdivMesh& like, KMeshBasesUV2* frames,
                                      const KSubdivMesh& rest, int level, KSubdivMesh* offsetsOut)
{
    const int n = like.GetLevelVertCount(level);
    KSubdivMesh offsets(like);
    NeutralObjectOffsets(neutral, offsets, frames, level);
    KSubdivMesh posed(like);
    posed.ZeroAllLevels();
    const int m = std::min(n, rest.GetLevelVertCount(rest.GetLevelCount() > 0 ? rest.GetLevelCount() - 1 : 0));
    KParallelFor(m, 16384, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) posed.SetGlobalVert(i, rest.GetGlobalVert(i) + offsets.GetGlobalVert(i));
    });
    KMeshBasesUV2* result = new KMeshBasesUV2(*frames, &posed, frames->GetUVSource());
    // The posed mesh is a temporary: the frames keep their own copy of it.
    result->SetSource(nullptr);
    // Every caller turns through these frames and drops them: what a turn
    // would record (normals and tangents of a whole level) nobody reads.
    result->SetRecording(false);
    if (offsetsOut) offsetsOut->Assign(offsets);
    return result;
}

} // namespace DorvantaSDK
