// The legacy node's performance-group codes, group keys and colours.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addGroupCodes(CodeOp*) {}
