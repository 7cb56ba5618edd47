// The legacy node's input replacement, delta-point and paint-layer codes.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addMeshEditCodes(CodeOp*) {}
