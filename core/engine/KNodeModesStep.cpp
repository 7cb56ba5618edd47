// The gathering brushes that change the gathered vertices in the step
// itself: attract and repel, sharpen, erase, drag and flatten.

#include "core/engine/KNode.h"

namespace DorvantaSDK {

bool KNode::StepAttractRepel(int) { return false; }
bool KNode::StepSharpen() { return false; }
bool KNode::StepErase() { return false; }
bool KNode::StepDrag() { return false; }
bool KNode::StepFlatten() { return false; }

}  // namespace DorvantaSDK
