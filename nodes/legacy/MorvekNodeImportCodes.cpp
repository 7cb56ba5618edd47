// The legacy node's displacement-map and mesh-data import codes.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addImportCodes(CodeOp*) {}
