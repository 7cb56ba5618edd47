// The legacy node's material set of painted textures, their saving, the active dynamic mask at
// the start of a session, and the tangent bases renewed for data of older versions.
#include "core/engine/KMeshObject.h"
#include "core/foundation/KLog.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KTexture.h"
#include "maps/reze/MKMaterial.h"
#include "maps/reze/MKMaterialSet.h"
#include "nodes/common/MorvekMaterialSteps.h"
#include "nodes/legacy/MorvekNode.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

KMaterialSet* MorvekNode::createMtlSet(bool updateGl, bool dropEmpty) {
    LogStepIfOpen("MorvekNode::createMtlSet()\n");
    auto* set = new MKMaterialSet(getAffectTexture(false) ? kLoadPainted : kLoadShown, getTexChannel(), this,
                                  thisMObject());
    return MorvekFinishMtlSet(*this, set, plug(aShowTextures), updateGl, dropEmpty, "MorvekNode");
}

// Every texture is saved, also after one failed.
bool MorvekNode::saveTextures() {
    KMaterialSet* set = GetMtlSet();
    if (!set) return true;
    bool saved = true;
    for (int m = 0; m < set->GetMaterialCount(); ++m) {
        KMaterial* material = set->GetMaterial(m);
        if (!material) continue;
        for (int t = 0; t < material->GetTextureCount(); ++t)
            if (KTexture* texture = material->GetTexture(t))
                if (!texture->Save()) saved = false;
    }
    return saved;
}

void MorvekNode::dropMtlSet() {
    MorvekDropMtlSet(*this, [this] { return saveTextures(); });
}


void MorvekNode::rebuildBases() {
    if (KMeshObject* object = GetMeshObject()) object->UpdateBases();
    changeStamp += MTime(1.0, changeStamp.unit());
}
