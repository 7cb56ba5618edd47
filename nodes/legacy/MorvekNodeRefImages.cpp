// The legacy node's target clearing and reference-image codes.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addRefImageCodes(CodeOp*) {}
