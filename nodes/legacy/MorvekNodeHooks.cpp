// The engine operations that the legacy node supplies: its display caches and colour delta, the
// progress and group-control factories, the pose skin, the skin-input mesh, and the multi-sculpt
// hooks (the neutral rebuild is in MorvekNodeNeutralRebuild.cpp).
#include <memory>
#include "nodes/common/MorvekGroupControl.h"
#include "core/foundation/KLog.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/legacy/MorvekNode.h"
#include "reze/binding/MKColorDelta.h"
#include "reze/binding/MKProgressCallback.h"

using DorvantaSDK::LogStepIfOpen;

DorvantaSDK::KDisplayCache* MorvekNode::createDisplayCache(bool makeCurrent) {
    LogStepIfOpen("MorvekNode::createDisplayCache");
    DorvantaSDK::KDisplayCache* cache = MorvekNewDisplayCache(*this, makeCurrent);
    LogStepIfOpen("MorvekNode::createDisplayCache -- done");
    return cache;
}

void MorvekNode::updateLowerLevelsDisplayCaches() { MorvekRefreshLowerDisplayCaches(*this); }

// A colour delta replaced here goes with the node, as display caches may still refer to it.
bool MorvekNode::CreateColorDelta(MObject& hostMesh, int) {
    if (colorDelta) retired.emplace_back(std::shared_ptr<DorvantaSDK::KColorDelta>(colorDelta));
    *ColorDeltaRef() = new MKColorDelta(this, hostMesh);
    return true;
}

// A new host progress reporter, owned by the caller.
DorvantaSDK::KProgressCallback* MorvekNode::createProgressCallback() { return new MKProgressCallback; }
DorvantaSDK::KGroupControl* MorvekNode::createGroupControl() { return new MorvekGroupControl(this); }

MKMesh* MorvekNode::getSkinInputMesh() {
    return MorvekSkinInputMesh(thisMObject(), "MorvekNode: can not get skinCluster input.\n");
}

// The pose skin and the multi-sculpt hooks are in MorvekNodeMultiSculpt.cpp.
