// The legacy node's UV-set and map-baking codes.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addUVBakeCodes(CodeOp*) {}
