// Stand-ins for members other groups of the legacy node provide, so that this branch links.
#include "nodes/legacy/MorvekNode.h"
#include "reze/binding/MKNode.h"

bool MorvekNode::InitTransform() { return false; }
void MorvekNode::FinishTransform(bool) { MKNode::FinishTransform(true); }
void MorvekNode::setGeomShapeVisibility(bool) {}
int MorvekNode::updatePartsHiglight() { return 0; }
void MorvekNode::hidePartsHighlight() {}
MKMaterialSet* MorvekNode::createMtlSet(bool, bool) { return nullptr; }
bool MorvekNode::saveTextures() { return true; }
