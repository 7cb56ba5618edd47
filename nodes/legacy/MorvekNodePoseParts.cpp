// The legacy node's pose-part, parts-mask and joint-highlight codes.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addPosePartCodes(CodeOp*) {}
