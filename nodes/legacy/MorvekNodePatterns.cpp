// The legacy node's brush-pattern codes.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addPatternCodes(CodeOp*) {}
