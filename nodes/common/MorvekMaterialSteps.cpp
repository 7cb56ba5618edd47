// The end of making a node's material set, and its end.
#include "nodes/common/MorvekMaterialSteps.h"

#include <string>
#include <reze/MGlobal.h>
#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KMorphDelta.h"
#include "core/foundation/KLog.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/reze/MKMaterial.h"
#include "maps/reze/MKMaterialSet.h"
#include "maps/reze/MKTexture.h"
#include "reze/binding/MKNode.h"
#include "reze/util/ShadingTextures.h"

using namespace DorvantaSDK;

namespace {

// Each painted picture of a set, by file: f(texture, file) for the textures that have one.
template <typename F>
void forEachNamedTexture(KMaterialSet& set, F f) {
    for (int i = 0; i < set.GetMaterialCount(); ++i) {
        KMaterial* material = set.GetMaterial(i);
        if (!material) continue;
        for (int t = 0; t < material->GetTextureCount(); ++t)
            if (KTexture* texture = material->GetTexture(t); texture && texture->GetFileName()[0] != '\0')
                f(*texture, std::string(texture->GetFileName()));
    }
}

// The undo copies of a set about to go, kept by the node under each picture's file.
void keepTextureUndo(KNode& node, KMaterialSet& set) {
    auto* engine = dynamic_cast<MKNode*>(&node);
    if (!engine) return;
    forEachNamedTexture(set, [engine](KTexture& texture, const std::string& file) {
        if (texture.GetUndoCount() == 0) return;
        MKNode::KeptTextureUndo& kept = engine->KeptTextureUndoRef()[file];
        if (kept.width != texture.GetWidth() || kept.height != texture.GetHeight()) kept = MKNode::KeptTextureUndo();
        kept.width = texture.GetWidth();
        kept.height = texture.GetHeight();
        for (std::vector<unsigned char>& copy : texture.TakeUndoCopies()) kept.before.push_back(std::move(copy));
        while (static_cast<int>(kept.before.size()) > MKTexture::kUndoLevels) kept.before.erase(kept.before.begin());
    });
}

// A new set's textures take up the copies an earlier set of the same pictures left.
void giveBackTextureUndo(KNode& node, KMaterialSet& set) {
    auto* engine = dynamic_cast<MKNode*>(&node);
    if (!engine || engine->KeptTextureUndoRef().empty()) return;
    forEachNamedTexture(set, [engine](KTexture& texture, const std::string& file) {
        auto found = engine->KeptTextureUndoRef().find(file);
        if (found == engine->KeptTextureUndoRef().end()) return;
        if (found->second.width == texture.GetWidth() && found->second.height == texture.GetHeight())
            texture.PutOlderUndoCopies(found->second.before, MKTexture::kUndoLevels);
        engine->KeptTextureUndoRef().erase(found);
    });
}

}  // namespace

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
        giveBackTextureUndo(node, *set);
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
    keepTextureUndo(node, *set);
    for (int i = 0; i < set->GetMaterialCount(); ++i) {
        KMaterial* material = set->GetMaterial(i);
        if (!material) continue;
        for (int t = 0; t < material->GetTextureCount(); ++t)
            if (auto* texture = dynamic_cast<MKTexture*>(material->GetTexture(t))) texture->ReleaseGl();
    }
    delete set;
    *node.MtlSetRef() = nullptr;
}

void MorvekDropTextureStrokeRecords(KNode& node) {
    if (KMorphDelta* delta = node.GetMorphDelta()) delta->Undo();
    if (KColorDelta* colors = node.GetColorDelta()) colors->Undo();
}

bool MorvekUndoKeptTextureStroke(KNode& node, const MObject& object) {
    auto* engine = dynamic_cast<MKNode*>(&node);
    if (!engine || node.GetMtlSet()) return false;
    bool undone = false;
    for (auto& [file, kept] : engine->KeptTextureUndoRef()) {
        if (kept.before.empty()) continue;
        const std::vector<unsigned char> before = std::move(kept.before.back());
        kept.before.pop_back();
        if (before.size() != static_cast<size_t>(kept.width) * kept.height * 4) continue;
        if (MKTexture::WritePicture(before.data(), kept.width, kept.height, file)) undone = true;
        else MGlobal::displayError(MString("Morvek: can not write the texture ") + file.c_str() + " back as it was before the stroke");
    }
    if (undone) ReloadDiffuseTextures(object);
    return undone;
}
