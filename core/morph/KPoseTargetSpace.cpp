#include "core/morph/KPoseTarget.h"

namespace DorvantaSDK {

// Tangent frames are not available in this build yet; offsets stay where
// they are and the conversion is refused.
bool KPoseTarget::ConvertOffsets(int, KMeshBasesUV2*) { return false; }

} // namespace DorvantaSDK
