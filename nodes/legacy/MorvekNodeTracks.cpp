// The legacy node's animation-track codes and the track curves.
#include "nodes/legacy/MorvekNode.h"

void MorvekNode::addTrackCodes(CodeOp*) {}
