// The legacy node's mix-target and mix-track key codes.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addMixTargetCodes(CodeOp*) {}
