// The engine hooks and host engine operations that the node supplies. Those whose work belongs to
// the node's display, colour, pose-skin and multi-mesh operations do nothing here, as
// those operations are not part of the module yet, and report through their result that nothing
// was made or done, which every engine caller handles.
#include "nodes/sculpt/MorvekNode2.h"

#include <reze/MFnDependencyNode.h>
#include <reze/MObjectArray.h>
#include "commands/MorvekGroupControl.h"
#include "plugin/GraphWalks.h"
#include "reze/binding/MKProgressCallback.h"

bool MorvekNode2::updatePoseSkin(int) { return false; }
bool MorvekNode2::doMultiSculpt() { return false; }
bool MorvekNode2::initMultiSculpt() { return false; }
bool MorvekNode2::finishMultiSculpt() { return false; }

// A new host progress reporter, owned by the caller.
DorvantaSDK::KProgressCallback* MorvekNode2::createProgressCallback() { return new MKProgressCallback; }


void MorvekNode2::getNodeObject(MObject& out) { out = thisMObject(); }
DorvantaSDK::KGroupControl* MorvekNode2::createGroupControl() { return new MorvekGroupControl(this); }

// Composing the follower meshes belongs to the node's multi-mesh operations, which are not part of
// the module yet: nothing is composed.
void MorvekNode2::updateCompositeObject() {}
void MorvekNode2::updateCompositeDelta(int) {}
