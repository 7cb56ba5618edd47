// The legacy node's neutralize and NEUTRAL-target codes.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addNeutralCodes(CodeOp*) {}
