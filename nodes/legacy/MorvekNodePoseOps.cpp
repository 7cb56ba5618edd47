// The legacy node's pose operations.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addPoseOpCodes(CodeOp*) {}
