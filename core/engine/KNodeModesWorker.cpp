// The gathering brushes whose per-vertex or per-texel work runs on the
// stroke workers: push and pull, smooth and relax, clone and restore.

#include "core/engine/KNode.h"

namespace DorvantaSDK {

bool KNode::StepPushPull(int) { return false; }
bool KNode::StepSmooth(int) { return false; }
bool KNode::StepClone() { return false; }
bool KNode::StepRestore() { return false; }

}  // namespace DorvantaSDK
