// The engine's side of the dynamic view masks and the stencil projection.

#include "core/engine/KNode.h"

namespace DorvantaSDK {

float KNode::ActiveDynMaskValue(const KPoint3&) { return 1.0f; }

void KNode::MarkProjectedVertex(int) {}

}  // namespace DorvantaSDK
