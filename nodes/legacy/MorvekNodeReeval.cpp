// The legacy node's re-evaluation, material-set and animation-state codes.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addReevalCodes(CodeOp*) {}
