// The legacy node's corrective-sculpt queries and keys.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addCorrectiveCodes(CodeOp*) {}
