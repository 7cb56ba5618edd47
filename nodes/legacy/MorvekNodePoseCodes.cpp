// The legacy node's pose name, pose switch and pose creation codes.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addPoseCodes(CodeOp*) {}
