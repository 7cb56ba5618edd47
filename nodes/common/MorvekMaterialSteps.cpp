// The end of making a node's material set, and its end.
#include "nodes/common/MorvekMaterialSteps.h"

#include <string>
#include <reze/MGlobal.h>
#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KLog.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/reze/MKMaterial.h"
#include "maps/reze/MKMaterialSet.h"
#include "maps/reze/MKTexture.h"

using namespace DorvantaSDK;

MKMaterialSet* MorvekFinishMtlSet(KNode& node, MKMaterialSet* set, MPlug showTextures, bool updateGl, bool dropEmpty,
                                  const char* logName) {
    const std::string done1 = std::string(logName) + "::createMtlSet() -- done 1\n";
    if (set->GetMaterialCount() > 0) {
        if (updateGl) {
            for (int i = 0; i < set->GetMaterialCount(); ++i) {
                KMaterial* material = set->GetMaterial(i);
                if (!material) continue;
                for (int t = 0; t < material->GetTextureCount(); ++t) {
                    auto* texture = static_cast<MKTexture*>(material->GetTexture(t));
                    if (!texture) continue;
                    texture->UpdateGlMap(&node);
                    texture->GetProgram().Build();
                }
            }
        }
        if (KMeshObject* object = node.GetMeshObject()) object->ClearMaterialFaces(set->GetUntexturedGroups());
        LogStepIfOpen(done1.c_str());
        return set;
    }
    if (!dropEmpty) {
        LogStepIfOpen(done1.c_str());
        return set;
    }
    if (PaintTextureSettings().textureLoadFailed) {
        bool shown = false;
        if (!showTextures.isNull() && showTextures.getValue(shown) && shown) showTextures.setValue(false);
        MGlobal::executeCommand(
            "if(`checkBoxGrp -exists morvekShowTexChbx` && `checkBoxGrp -q -v1 morvekShowTexChbx`) checkBoxGrp "
            "-edit -v1 false morvekShowTexChbx;");
    }
    delete set;
    LogStepIfOpen((std::string(logName) + "::createMtlSet() -- done 2\n").c_str());
    return nullptr;
}

void MorvekDropMtlSet(KNode& node, const std::function<bool()>& saveTextures) {
    KMaterialSet* set = node.GetMtlSet();
    if (!set) return;
    saveTextures();
    for (int i = 0; i < set->GetMaterialCount(); ++i) {
        KMaterial* material = set->GetMaterial(i);
        if (!material) continue;
        for (int t = 0; t < material->GetTextureCount(); ++t)
            if (auto* texture = dynamic_cast<MKTexture*>(material->GetTexture(t))) texture->ReleaseGl();
    }
    delete set;
    *node.MtlSetRef() = nullptr;
}
