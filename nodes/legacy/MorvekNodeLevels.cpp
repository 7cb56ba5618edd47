// The legacy node's subdivision-level codes.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addLevelCodes(CodeOp*) {}
