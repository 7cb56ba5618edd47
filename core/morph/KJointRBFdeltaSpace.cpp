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
//
// A level between the base and the finest is played through the finest
// frames, for its own vertices (the offsets it shows are the finest offsets
// of those vertices, as a stored target is): the sum goes in through the same
// frames, or it would come out turned by the difference between that level's
// frames and the finest. The base level and the finest go through their own.
void KJointRBFdelta::ToTangentSpace(int level, bool useCache)
{
    std::printf("level %i\n", level);
    if (KTextFile* log = GetLogFile()) TimeLogStep("gonna do xfroms\n", log);
    KMeshObject* object = owner->GetMeshObject();
    KSubdivMesh* rest = object ? object->GetMesh() : nullptr;
    KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
    if (!rest || !bases) return;
    KMorphTarget* neutral = useCache ? owner->GetNeutralCTarget() : owner->GetNeutralTarget();
    const int finest = deltaMesh->GetLevelCount() - 1;
    const bool middle = level > 0 && level < finest && rest->GetLevelCount() > finest && bases->GetLevelCount() > finest;
    const int framesLevel = middle ? finest : level;
    // The frames the object keeps of its shape with the neutral are those the evaluation turns
    // the delta out through: made once for every frame played, not at each.
    KMorphTarget* shapeNeutral = owner->getPoseAnimOn() && owner->getPoseUseCache() ? owner->GetNeutralCTarget()
                                                                                     : owner->GetNeutralTarget();
    KMeshBasesUV2* shaped = middle && neutral == shapeNeutral ? object->GetNeutralShapeBases() : nullptr;
    if (shaped && shaped->GetLevelCount() > finest) {
        TurnThroughFrames(*deltaMesh, shaped, 1, finest, deltaMesh->GetLevelVertCount(level));
        return;
    }
    std::unique_ptr<KMeshBasesUV2> frames(NeutralCorrectedFrames(neutral, *deltaMesh, bases, *rest, framesLevel));
    TurnThroughFrames(*deltaMesh, frames.get(), 1, framesLevel, middle ? deltaMesh->GetLevelVertCount(level) : -1);
}

} // namespace DorvantaSDK
