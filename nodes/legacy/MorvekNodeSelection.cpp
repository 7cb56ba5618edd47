// The legacy node's falloff-curve, tool-exit, face selection and hiding codes.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addSelectionCodes(CodeOp*) {}
