// The legacy node's session, hit-test, undo and spike-clearing codes.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addSessionCodes(CodeOp*) {}
