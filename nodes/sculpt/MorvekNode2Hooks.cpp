// The engine hooks whose work belongs to the node's display, colour, pose-skin and multi-mesh
// operations. Those operations are not part of the module yet: each hook here does nothing and
// reports through its result that nothing was made or done, which every engine caller handles.
#include "nodes/sculpt/MorvekNode2.h"

#include "reze/binding/MKProgressCallback.h"

bool MorvekNode2::CreateColorDelta(MObject&, int) { return false; }
DorvantaSDK::KDisplayCache* MorvekNode2::createDisplayCache(bool) { return nullptr; }
void MorvekNode2::updateLowerLevelsDisplayCaches() {}
bool MorvekNode2::updatePoseSkin(int) { return false; }
bool MorvekNode2::doMultiSculpt() { return false; }
bool MorvekNode2::initMultiSculpt() { return false; }
bool MorvekNode2::finishMultiSculpt() { return false; }

// A new host progress reporter, owned by the caller.
DorvantaSDK::KProgressCallback* MorvekNode2::createProgressCallback() { return new MKProgressCallback; }
