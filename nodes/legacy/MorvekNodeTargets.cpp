// The legacy node's target codes.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addTargetCodes(CodeOp*) {}
