// Upgrades of node data written by older versions: targets stored in object space become tangent
// space deltas, and data without a second neutral gets one copied from the NEUTRAL, with every
// delta re-expressed in the current tangent frames. Each ends by moving the stored evaluation
// time so that the next evaluation re-evaluates the tracks.
#include "core/engine/KMeshObject.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "reze/binding/MKFlexorTarget.h"

using namespace DorvantaSDK;

void MorvekNode2::upgradeDeltasTo5082() {
    if (KMeshObject* object = GetMeshObject()) object->RebuildBases();
    ConvertObj2Tang(0, 0, 0);
    morvekcodes::moveEvalTime(*this, 1.0);
}

void MorvekNode2::upgradeDeltasToXfn() {
    if (auto* neutral = dynamic_cast<MKFlexorTarget*>(GetNeutralTarget())) {
        // The old second neutral is the engine's own; nothing keeps it beyond a call.
        KMorphTarget*& neutralC = *NeutralCTargetRef();
        KMorphTarget* copy = new MKFlexorTarget(*neutral);
        delete neutralC;
        neutralC = copy;
    }
    if (KMeshObject* object = GetMeshObject()) object->RebuildBases();
    const int channel = getUVchannel();
    ConvertTang2Obj(channel, 0);
    ConvertObj2Tang(channel, 0, 0);
    morvekcodes::moveEvalTime(*this, 1.0);
}
