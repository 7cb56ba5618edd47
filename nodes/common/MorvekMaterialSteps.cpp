// The end of making a node's material set, and its end.
#include "nodes/common/MorvekMaterialSteps.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MImage.h>
#include "display/core/KDisplayCache.h"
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

// A checksum of the file's bytes (0 when it cannot be read): what the undo of a stroke compares
// with what the stroke left there.
unsigned long long fileChecksum(const std::string& file) {
    FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return 0;
    unsigned long long hash = 1469598103934665603ull;
    unsigned char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        for (size_t i = 0; i < n; ++i) hash = (hash ^ buffer[i]) * 1099511628211ull;
    const bool read = !std::ferror(in);
    std::fclose(in);
    return read ? hash : 0;
}

// The undo copies of a set about to go (its textures just written to their files), kept by the
// node under each picture's file with a checksum of the file as written.
void keepTextureUndo(KNode& node, KMaterialSet& set) {
    auto* engine = dynamic_cast<MKNode*>(&node);
    if (!engine) return;
    forEachNamedTexture(set, [engine](KTexture& texture, const std::string& file) {
        if (texture.GetUndoCount() == 0) return;
        MKNode::KeptTextureUndo& kept = engine->KeptTextureUndoRef()[file];
        if (kept.width != texture.GetWidth() || kept.height != texture.GetHeight()) kept = MKNode::KeptTextureUndo();
        kept.width = texture.GetWidth();
        kept.height = texture.GetHeight();
        std::vector<long long> tags;
        for (std::vector<unsigned char>& copy : texture.TakeUndoCopies(&tags)) kept.before.push_back(std::move(copy));
        kept.tags.insert(kept.tags.end(), tags.begin(), tags.end());
        kept.tags.resize(kept.before.size(), 0);
        while (static_cast<int>(kept.before.size()) > MKTexture::kUndoLevels) {
            kept.before.erase(kept.before.begin());
            kept.tags.erase(kept.tags.begin());
        }
        kept.written = fileChecksum(file);
    });
}

// A new set's textures take up the copies an earlier set of the same pictures left, unless the
// file no longer holds what those strokes left (the user put another picture there): then the
// copies go, since they would take the new picture back to an older one.
void giveBackTextureUndo(KNode& node, KMaterialSet& set) {
    auto* engine = dynamic_cast<MKNode*>(&node);
    if (!engine || engine->KeptTextureUndoRef().empty()) return;
    forEachNamedTexture(set, [engine](KTexture& texture, const std::string& file) {
        auto found = engine->KeptTextureUndoRef().find(file);
        if (found == engine->KeptTextureUndoRef().end()) return;
        const MKNode::KeptTextureUndo& kept = found->second;
        if (kept.width == texture.GetWidth() && kept.height == texture.GetHeight() &&
            kept.written == fileChecksum(file))
            texture.PutOlderUndoCopies(kept.before, MKTexture::kUndoLevels, &kept.tags);
        engine->KeptTextureUndoRef().erase(found);
    });
}

// What an undo of the kept copies did.
enum class KeptUndo { kNone, kUndone, kRefused };

// Writes back, for each file whose newest kept copy belongs to undo entry `entry` (any entry when
// 0), that copy, when the file still holds what the strokes left; a copy is dropped only once it
// is written. Each file refused or not written is named in words.
KeptUndo undoKept(MKNode& engine, long long entry) {
    KeptUndo result = KeptUndo::kNone;
    for (auto& [file, kept] : engine.KeptTextureUndoRef()) {
        if (kept.before.empty() || (entry != 0 && kept.tags.back() != entry)) continue;
        if (kept.before.back().size() != static_cast<size_t>(kept.width) * kept.height * 4) continue;
        if (fileChecksum(file) != kept.written) {
            MGlobal::displayError(MString("Morvek: the texture stroke is not undone: ") + file.c_str() +
                                  " has changed since the stroke, and the undo keeps it as it is.");
            if (result == KeptUndo::kNone) result = KeptUndo::kRefused;
            continue;
        }
        if (!MKTexture::WritePicture(kept.before.back().data(), kept.width, kept.height, file)) {
            MGlobal::displayError(MString("Morvek: can not write the texture ") + file.c_str() +
                                  " back as it was before the stroke");
            if (result == KeptUndo::kNone) result = KeptUndo::kRefused;
            continue;
        }
        kept.before.pop_back();
        kept.tags.pop_back();
        kept.written = fileChecksum(file);
        result = KeptUndo::kUndone;
    }
    return result;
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

namespace {

// The undo entries made for whole edits of a painted channel, with what each edit kept.
struct Stencil {
    std::string file;
    int width = 0, height = 0;
    std::vector<unsigned char> bytes;
};
struct PaintEdit {
    bool colours = false, textures = false;
    std::string what;
    // The texture stencils before the edit, for its undo (kept for the newest few such edits).
    std::vector<Stencil> stencils;
    bool stencilsKept = false;
};
std::map<long long, PaintEdit>& paintEdits() {
    static std::map<long long, PaintEdit> edits;
    return edits;
}

// The picture file's texels as the host reads them (what WritePicture wrote), if they are
// width x height RGBA.
bool readPicture(const std::string& file, int width, int height, std::vector<unsigned char>& out) {
    MImage image;
    unsigned w = 0, h = 0;
    if (!image.readFromFile(file.c_str(), MImage::kByte) || !image.pixels()) return false;
    image.getSize(w, h);
    if (static_cast<int>(w) != width || static_cast<int>(h) != height || image.depth() != 4) return false;
    out.assign(image.pixels(), image.pixels() + static_cast<size_t>(width) * height * 4);
    return true;
}

// Each texture's stencil, by its picture's file.
std::vector<Stencil> stencilsOf(KNode& node) {
    std::vector<Stencil> out;
    if (KMaterialSet* set = node.GetMtlSet())
        for (int i = 0; i < set->GetMaterialCount(); ++i) {
            KMaterial* material = set->GetMaterial(i);
            KTexture* texture = material ? material->GetTexture(0) : nullptr;
            if (!texture || !texture->GetStencilPixels()) continue;
            const unsigned char* b = texture->GetStencilPixels();
            out.push_back({texture->GetFileName(), texture->GetWidth(), texture->GetHeight(),
                           std::vector<unsigned char>(b, b + texture->GetByteCount())});
        }
    return out;
}

KTexture* textureOf(KNode& node, const std::string& file);

// Puts the stencils back into the textures of the same pictures and sizes; false when one has
// no such texture any more.
bool putStencils(KNode& node, const std::vector<Stencil>& stencils) {
    bool all = true;
    for (const Stencil& st : stencils) {
        KTexture* texture = textureOf(node, st.file);
        if (!texture || !texture->GetStencilPixels() || texture->GetWidth() != st.width ||
            texture->GetHeight() != st.height) {
            all = false;
            continue;
        }
        std::memcpy(texture->GetStencilPixels(), st.bytes.data(), st.bytes.size());
        texture->UploadStencil();
        texture->UpdateDisplayMap(&node);
    }
    return all;
}

// The first texture of each material of the set painted from `file`; null when none.
KTexture* textureOf(KNode& node, const std::string& file) {
    if (KMaterialSet* set = node.GetMtlSet())
        for (int i = 0; i < set->GetMaterialCount(); ++i) {
            KMaterial* material = set->GetMaterial(i);
            KTexture* texture = material ? material->GetTexture(0) : nullptr;
            if (texture && file == texture->GetFileName()) return texture;
        }
    return nullptr;
}

}  // namespace

struct MorvekPaintEditResult {
    std::string what;
    // The colours, stencil and their marks, on every level.
    std::unique_ptr<KColorDelta::UndoData> colours;
    struct Picture {
        std::string file;
        int width = 0, height = 0;
        std::vector<unsigned char> before, after;
    };
    std::vector<Picture> pictures;
    // The texture stencils the edit left.
    std::vector<Stencil> stencils;
};

std::shared_ptr<MorvekPaintEditResult> MorvekKeepPaintEditResult(KNode& node, long long entry) {
    auto found = paintEdits().find(entry);
    if (entry == 0 || found == paintEdits().end()) return nullptr;
    auto result = std::make_shared<MorvekPaintEditResult>();
    result->what = found->second.what;
    if (KColorDelta* c = node.GetColorDelta(); c && found->second.colours) {
        result->colours = std::make_unique<KColorDelta::UndoData>(*c);
    }
    if (found->second.stencilsKept) result->stencils = stencilsOf(node);
    if (!found->second.textures) return result;
    if (KMaterialSet* set = node.GetMtlSet()) {
        for (int i = 0; i < set->GetMaterialCount(); ++i) {
            KMaterial* material = set->GetMaterial(i);
            KTexture* texture = material ? material->GetTexture(0) : nullptr;
            if (!texture || !texture->GetPixels() || texture->GetUndoCount() == 0 || texture->NewestUndoTag() != entry)
                continue;
            MorvekPaintEditResult::Picture p{texture->GetFileName(), texture->GetWidth(), texture->GetHeight(), {}, {}};
            p.after.assign(texture->GetPixels(), texture->GetPixels() + texture->GetByteCount());
            result->pictures.push_back(std::move(p));
        }
    } else if (auto* engine = dynamic_cast<MKNode*>(&node)) {
        // The tool was put down: the edit's picture is in the file, the copy from before it kept.
        for (auto& [file, kept] : engine->KeptTextureUndoRef()) {
            if (kept.before.empty() || kept.tags.back() != entry) continue;
            MorvekPaintEditResult::Picture p{file, kept.width, kept.height, kept.before.back(), {}};
            if (readPicture(file, kept.width, kept.height, p.after)) result->pictures.push_back(std::move(p));
        }
    }
    return result;
}

void MorvekNotePaintEditUndone(KNode& node, long long entry, MorvekPaintEditResult& result) {
    auto found = paintEdits().find(entry);
    if (found != paintEdits().end() && found->second.stencilsKept) {
        const bool kept = !found->second.stencils.empty() || result.stencils.empty();
        if (!kept)
            MGlobal::displayError(MString("MorvekStroke: ") + found->second.what.c_str() +
                                  " of the texture stencil is not undone: no copy of the stencil from before it is kept.");
        else if (!putStencils(node, found->second.stencils))
            MGlobal::displayError(MString("MorvekStroke: ") + found->second.what.c_str() +
                                  " of the texture stencil is not undone: its texture is gone.");
    }
    for (MorvekPaintEditResult::Picture& p : result.pictures) {
        if (!p.before.empty()) continue;
        KTexture* texture = textureOf(node, p.file);
        if (texture && texture->GetPixels() && texture->GetWidth() == p.width && texture->GetHeight() == p.height)
            p.before.assign(texture->GetPixels(), texture->GetPixels() + texture->GetByteCount());
    }
}

bool MorvekRedoPaintEdit(KNode& node, const MObject& object, long long entry, const MorvekPaintEditResult& result) {
    bool whole = true;
    if (KColorDelta* c = node.GetColorDelta(); c && result.colours) {
        // The entry's next undo takes back what this puts back, the store's marks with it.
        c->PushUndo(true);
        whole = c->PutBack(*result.colours);
    } else {
        if (c) c->PushEmptyUndo();
        whole = !result.colours;
    }
    if (KMorphDelta* delta = node.GetMorphDelta()) delta->PushEmptyUndo();
    auto* engine = dynamic_cast<MKNode*>(&node);
    bool reload = false;
    for (const MorvekPaintEditResult::Picture& p : result.pictures) {
        const auto notAgain = [&](const char* why) {
            MGlobal::displayError(MString("MorvekStroke: ") + result.what.c_str() + " is not applied again by redo: " +
                                  p.file.c_str() + why);
            whole = false;
        };
        if (KTexture* texture = textureOf(node, p.file)) {
            auto* host = dynamic_cast<MKTexture*>(texture);
            if (!host || texture->GetWidth() != p.width || texture->GetHeight() != p.height) {
                notAgain(" is another picture now.");
                continue;
            }
            texture->SetUndoTag(entry);
            texture->PushUndo();
            host->ShowPicture(p.after.data());
            texture->UpdateDisplayMap(&node);
            continue;
        }
        // The tool was put down: the file holds what the undo left, unless it was replaced since.
        std::vector<unsigned char> now;
        if (!engine || p.before.empty() || !readPicture(p.file, p.width, p.height, now) || now != p.before) {
            notAgain(" has changed since the undo, and the redo keeps it as it is.");
            continue;
        }
        if (!MKTexture::WritePicture(p.after.data(), p.width, p.height, p.file)) {
            notAgain(" can not be written.");
            continue;
        }
        MKNode::KeptTextureUndo& kept = engine->KeptTextureUndoRef()[p.file];
        if (kept.width != p.width || kept.height != p.height) kept = MKNode::KeptTextureUndo();
        kept.width = p.width;
        kept.height = p.height;
        kept.before.push_back(p.before);
        kept.tags.push_back(entry);
        kept.tags.resize(kept.before.size(), 0);
        kept.written = fileChecksum(p.file);
        reload = true;
    }
    if (reload) ReloadDiffuseTextures(object);
    if (!result.stencils.empty() && !putStencils(node, result.stencils)) {
        MGlobal::displayError(MString("MorvekStroke: ") + result.what.c_str() +
                              " of the texture stencil is not applied again by redo: its texture is gone.");
        whole = false;
    }
    if (KDisplayCache* cache = node.GetDisplayCache()) {
        cache->Invalidate();
        cache->CalcAll();
    }
    if (engine) engine->surfaceChanged = true;
    // The outputs evaluate again with the colours back.
    MPlug input = MFnDependencyNode(object).findPlug("param3");
    if (!input.isNull()) input.setValue(input.asFloat());
    return whole;
}

namespace {

// Keeps what entry `entry` takes back of an edit named `what`: with `textureStencils` a copy of
// each texture's stencil, which copies are kept for the newest few such edits, as a texture keeps
// its undo copies.
void keepPaintEdit(KNode& node, long long entry, bool colours, bool textures, const char* what,
                   bool textureStencils) {
    PaintEdit& edit = paintEdits()[entry];
    edit = PaintEdit{colours, textures, what ? what : "the edit", {}, textureStencils};
    if (!textureStencils) return;
    edit.stencils = stencilsOf(node);
    int newer = 0;
    for (auto it = paintEdits().rbegin(); it != paintEdits().rend(); ++it)
        if (!it->second.stencils.empty() && ++newer > MKTexture::kUndoLevels) it->second.stencils.clear();
}

}  // namespace

void MorvekKeepStencilsBeforeStroke(KNode& node, long long entry) {
    if (entry != 0) keepPaintEdit(node, entry, false, false, "the stroke", true);
}

void MorvekKeepBeforePaintEdit(KNode& node, long long entry, bool colours, bool textures, const char* what,
                               bool textureStencils) {
    if (entry == 0) return;
    keepPaintEdit(node, entry, colours, textures, what, textureStencils);
    if (textures)
        if (KMaterialSet* set = node.GetMtlSet())
            for (int i = 0; i < set->GetMaterialCount(); ++i) {
                KMaterial* material = set->GetMaterial(i);
                KTexture* texture = material ? material->GetTexture(0) : nullptr;
                if (!texture) continue;
                texture->SetUndoTag(entry);
                texture->PushUndo();
            }
    if (KColorDelta* c = node.GetColorDelta()) {
        if (colours) c->PushUndo(true);
        else c->PushEmptyUndo();
    }
    if (KMorphDelta* delta = node.GetMorphDelta()) delta->PushEmptyUndo();
}

void MorvekDropTextureStrokeRecords(KNode& node) {
    if (KMorphDelta* delta = node.GetMorphDelta()) delta->Undo();
    if (KColorDelta* colors = node.GetColorDelta()) colors->Undo();
}

bool MorvekUndoKeptTextureStroke(KNode& node, const MObject& object) {
    auto* engine = dynamic_cast<MKNode*>(&node);
    if (!engine || node.GetMtlSet()) return false;
    const KeptUndo done = undoKept(*engine, 0);
    if (done == KeptUndo::kUndone) ReloadDiffuseTextures(object);
    return done != KeptUndo::kNone;
}

void MorvekUndoTextureStrokeEntry(KNode& node, const MObject& object, long long entry) {
    auto* engine = dynamic_cast<MKNode*>(&node);
    if (!engine) return;
    bool found = false;
    if (KMaterialSet* set = node.GetMtlSet())
        for (int i = 0; i < set->GetMaterialCount(); ++i) {
            KMaterial* material = set->GetMaterial(i);
            KTexture* texture = material ? material->GetTexture(0) : nullptr;
            if (!texture || texture->GetUndoCount() == 0 || texture->NewestUndoTag() != entry) continue;
            found = true;
            if (texture->Undo()) texture->UpdateDisplayMap(&node);
        }
    // The pictures a dropped set wrote (the tool put down, or another channel painted since).
    const KeptUndo kept = undoKept(*engine, entry);
    if (kept == KeptUndo::kUndone) ReloadDiffuseTextures(object);
    if (!found && kept == KeptUndo::kNone) MGlobal::displayError(kTextureStrokeLost);
}
