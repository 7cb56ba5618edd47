// The legacy node's track-curve, stencil-pattern, dynamic-mask and display-map codes.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addMapCodes(CodeOp*) {}
