// The skin-cluster input handed to the engine, the face transforms computed from it, and the
// refresh of the node's saved state on "blindData".
#include <reze/MGlobal.h>
#include "core/engine/KNode.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/GraphWalks.h"
#include "reze/binding/MKMesh.h"

using namespace MorvekAttr;

MKMesh* MorvekNode2::getSkinInputMesh() {
    return MorvekSkinInputMesh(thisMObject(), "MorvekNode2: can not get skinCluster input.\n");
}

DorvantaSDK::KXform* MorvekNode2::calcFaceTransformsFromSkin(DorvantaSDK::KMesh* mesh) {
    if (mesh) return CalcFaceTransforms(mesh, nullptr);
    MKMesh* skinInput = getSkinInputMesh();
    if (!skinInput) return nullptr;
    DorvantaSDK::KXform* transforms = CalcFaceTransforms(skinInput, nullptr);
    delete skinInput;
    return transforms;
}

void MorvekNode2::storeBlindData() { refreshBlindData(); }
