// The legacy node's saved state, node files and namespace codes.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addSaveRestoreCodes(CodeOp*) {}
