#include "core/morph/KMixTarget.h"
#include "core/morph/KMixTargetSet.h"

namespace DorvantaSDK {

// Tangent frames are not available in this build yet: offsets that would
// have to pass through them are left as they are.
bool KMixTarget::ConvertOffsets(int) { return false; }

KMeshBasesUV2* KMixTargetSet::NeutralFrames(KSubdivMesh*, int) { return nullptr; }

bool KMixTargetSet::AddThroughFrames(KMixTarget*, float, KSubdivMesh*, int, int, KMeshBasesUV2*) { return false; }

void KMixTargetSet::DeleteFrames(KMeshBasesUV2*) {}

} // namespace DorvantaSDK
