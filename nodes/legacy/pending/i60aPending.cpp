// Members of the legacy node that other work builds, given their smallest honest form so that
// this branch links; they go when their own files land.
#include <reze/MGlobal.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KColorDelta.h"
#include "core/morph/KControlCollection.h"
#include "nodes/legacy/MorvekNode.h"

// Track curves: nothing is rewritten yet.
int MorvekNode::updateActiveSubTrackCurve() { return getControlCollection() && getControlCollection()->GetActive() >= 0 ? 0 : -1; }
void MorvekNode::clearGroupTrackCurves() {}

// Parts highlight: not shown yet; hiding clears the colours the highlight would have painted.
int MorvekNode::updatePartsHiglight() { return 0; }
void MorvekNode::hidePartsHighlight() {
    if (DorvantaSDK::KColorDelta* colors = GetColorDelta()) colors->ClearColors();
    MGlobal::executeCommand("polyOptions -global -colorShadedDisplay 0;", false, false);
}

// Material sets: none is made yet, so there is nothing to save.
MKMaterialSet* MorvekNode::createMtlSet(bool, bool) { return nullptr; }
bool MorvekNode::saveTextures() { return true; }
void MorvekNode::updateDynMask() {}
void MorvekNode::rebuildBases() {
    if (DorvantaSDK::KMeshObject* object = GetMeshObject()) object->UpdateBases();
    changeStamp += MTime(1.0, changeStamp.unit());
}

// Multi-mesh composites are not built yet, so there is none to split or refresh.
void MorvekNode::splitCompositionQuiet() {}
void MorvekNode::refreshComposition() {}
