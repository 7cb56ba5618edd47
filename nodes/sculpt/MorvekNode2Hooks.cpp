// The host engine operations that the node supplies. The multi-mesh and pose-skin hooks are in
// MorvekNode2MultiSculpt.cpp, the tweak operations in MorvekNode2Tweaks.cpp; its group controls
// carry the key-edit callbacks of their curves.
#include "nodes/sculpt/MorvekNode2.h"

#include "nodes/common/MorvekGroupControl.h"
#include "reze/binding/MKProgressCallback.h"

// A new host progress reporter, owned by the caller.
DorvantaSDK::KProgressCallback* MorvekNode2::createProgressCallback() { return new MKProgressCallback; }

void MorvekNode2::getNodeObject(MObject& out) { out = thisMObject(); }
DorvantaSDK::KGroupControl* MorvekNode2::createGroupControl() { return new MorvekGroupControl(this); }
