// Stand-ins for members another branch builds, so that this branch links: the multi-sculpt
// composition is not built here, so there is never a composite to split or build again.
#include "nodes/legacy/MorvekNode.h"

bool MorvekNode::buildComposition() { return false; }
void MorvekNode::splitComposition() {}
