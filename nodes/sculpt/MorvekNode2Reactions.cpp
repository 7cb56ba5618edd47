// The node's reactions to writes of its ordinary plugs, run before the command dispatch.
#include "nodes/sculpt/MorvekNode2.h"

void MorvekNode2::reactToPlug(const MPlug&, MPlugArray&) {}
