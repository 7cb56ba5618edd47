// The engine hooks and host engine operations that the node supplies. Those whose work belongs to
// the node's display, colour, pose-skin, multi-mesh and evaluation operations do nothing here, as
// those operations are not part of the module yet, and report through their result that nothing
// was made or done, which every engine caller handles.
#include "nodes/sculpt/MorvekNode2.h"

#include "reze/binding/MKGroupControl.h"
#include "reze/binding/MKProgressCallback.h"

bool MorvekNode2::updatePoseSkin(int) { return false; }
bool MorvekNode2::doMultiSculpt() { return false; }
bool MorvekNode2::initMultiSculpt() { return false; }
bool MorvekNode2::finishMultiSculpt() { return false; }

// A new host progress reporter, owned by the caller.
DorvantaSDK::KProgressCallback* MorvekNode2::createProgressCallback() { return new MKProgressCallback; }

// Rebuilding the neutrals from "inputGeom" / "inputGeomPreDef" needs the node's evaluation, which
// is not part of the module yet: nothing is read.
int MorvekNode2::updateNeutralFromInput() { return 0; }
int MorvekNode2::updateNeutralFromInputPreDef() { return 0; }

void MorvekNode2::getNodeObject(MObject& out) { out = thisMObject(); }
DorvantaSDK::KGroupControl* MorvekNode2::createGroupControl() { return new MKGroupControl(this); }
