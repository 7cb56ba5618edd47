#include "core/morph/KJointRBFdelta.h"

#include <cstdio>
#include <memory>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KLog.h"
#include "core/morph/KNeutralFrames.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

// Poses stored in object space are summed there; the sum is handed on in
// tangent space, through the frames of the rest shape with the neutral
// applied. Without frames on the object the sum stays as it is.
void KJointRBFdelta::ToTangentSpace(int level, bool useCache)
{
    std::printf("level %i\n", level);
    if (KTextFile* log = GetLogFile()) TimeLogStep("gonna do xfroms\n", log);
    KMeshObject* object = owner->GetMeshObject();
    KSubdivMesh* rest = object ? object->GetMesh() : nullptr;
    KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
    if (!rest || !bases) return;
    KMorphTarget* neutral = useCache ? owner->GetNeutralCTarget() : owner->GetNeutralTarget();
    std::unique_ptr<KMeshBasesUV2> frames(NeutralCorrectedFrames(neutral, *deltaMesh, bases, *rest, level));
    TurnThroughFrames(*deltaMesh, frames.get(), 1, level);
}

} // namespace DorvantaSDK
