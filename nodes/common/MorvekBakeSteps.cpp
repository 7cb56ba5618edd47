// Baking a node's sculpt into normal, displacement and vertex-colour images. A bake names a UV set
// of the sculpt object, bakes the selected faces (or, after the user agrees, all of them) and
// writes its image files; the map objects live only for the bake.
#include "nodes/common/MorvekBakeSteps.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <reze/MGlobal.h>
#include "core/engine/KMeshObject.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KUVChannel.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "maps/reze/MKDisplacementMap.h"
#include "maps/reze/MKNormalMap.h"
#include "maps/reze/MKVColorMap.h"
#include "reze/binding/MKNode.h"

using namespace DorvantaSDK;

void MorvekBakeSettings::readSize(const MPlug& size) {
    width = height = 0;
    if (!size.isCompound() || size.numChildren() < 2) return;
    int w = 0, h = 0;
    size.child(0).getValue(w);
    size.child(1).getValue(h);
    width = w > 0 ? static_cast<unsigned>(w) : 0;
    height = h > 0 ? static_cast<unsigned>(h) : 0;
}

namespace {

const char* const kNoMappingSet = "Morvek Bake: specified mapping set does not exist";

// The UV set the bake settings name, or null after the warning that ends the bake.
KUVSubdivChannel* bakeChannel(KMeshObject* object, int u) {
    KUVSubdivChannel* set = object && u >= 0 && u < object->UVChannelCount() ? object->UVChannelAt(u) : nullptr;
    if (!set) MGlobal::displayWarning(kNoMappingSet);
    return set;
}

// A multi-mesh sculpt shows as a composite delta mesh or as the object's composite.
bool refuseComposite(const KSubdivMesh* deltaMesh, const KMeshObject* object, const char* prefix) {
    const bool composite = (deltaMesh && deltaMesh->IsComposite()) || (object && object->GetCompMesh());
    if (!composite) return false;
    MGlobal::displayWarning(MString(prefix) + "this operation is not supported for mesh compositions,");
    MGlobal::displayWarning("            exit sculpting mode and try again.");
    return true;
}

bool refuseNoGeometry(KMeshObject* object, const KSubdivMesh* deltaMesh) {
    if (object && object->GetMesh() && deltaMesh) return false;
    MGlobal::displayWarning("Morvek Bake: no geometry");
    return true;
}

// Restricts the map to the selected faces, or asks whether to bake every face; then bakes.
template <class Map>
void bakeSelection(Map& map, KMeshObject* object) {
    std::vector<unsigned char> marks;
    if (object->HasSelection()) {
        marks.resize(static_cast<size_t>(std::max(object->GetFaceCount(), 0)));
        for (size_t f = 0; f < marks.size(); ++f) marks[f] = object->IsFaceSelected(static_cast<int>(f)) ? 1 : 0;
        map.SetSelection(true, marks.data());
    } else {
        MString answer;
        MGlobal::executeCommand(
            "confirmDialog -title \"Dorvanta\" -message \"Nothing is selected. Bake for all faces?\" -button \"Yes\" "
            "-button \"No\" -defaultButton \"Yes\" -cancelButton \"No\" -dismissString \"No\"",
            answer, false, false);
        if (answer != "Yes") return;
    }
    map.BakeAndWrite();
}

// The UV set's level that pairs with the object mesh's current level; the caller deletes it.
std::unique_ptr<KUVChannel> currentLevelUVs(KUVSubdivChannel* set, KMeshObject* object) {
    return std::unique_ptr<KUVChannel>(set->ExtractLevel(object->GetMesh()->GetCurrentLevel()));
}

}  // namespace

namespace morvekbake {

void bakeNormalMap(MKNode& node, const MorvekBakeSettings& s, const MorvekBakeRules& rules) {
    MKNormalMap map;
    map.Allocate(s.width, s.height);
    map.SetFile(s.normalFile);
    KMeshObject* object = node.GetMeshObject();
    KSubdivMesh* deltaMesh = node.GetDeltaMesh();
    KUVSubdivChannel* set = bakeChannel(object, s.uvChannel);
    if (!set || refuseNoGeometry(object, deltaMesh) || refuseComposite(deltaMesh, object, rules.prefix)) return;
    KSubdivMesh* mesh = object->GetMesh();
    map.SetMeshes(mesh, deltaMesh);

    std::unique_ptr<KMesh> low;
    std::unique_ptr<KUVChannel> uvs;
    if (s.normalSpace == 0) {
        map.SetTangentSpace(true);
        const int l = s.normalLevel;
        if (l >= 0 && l < mesh->GetLevelCount() && l < deltaMesh->GetLevelCount()) {
            // The low mesh: level l of the object carrying level l of the sculpt.
            low.reset(mesh->GetLevelMesh(l));
            const int n = std::min(low->GetVertCount(), deltaMesh->GetLevelVertCount(l));
            for (int v = 0; v < n; ++v) low->SetVert(v, *deltaMesh->GetLevelVert(v, l));
            map.SetLowMesh(low.get());
            uvs.reset(set->ExtractLevel(l));
            map.SetLowUVChannel(uvs.get());
        } else {
            MGlobal::displayError(kNoMappingSet);
            if (rules.missingLevelEndsBake) return;
        }
    } else if (s.normalSpace == 1) {
        map.SetTangentSpace(false);
        uvs = currentLevelUVs(set, object);
        map.SetUVChannel(uvs.get());
    }
    bakeSelection(map, object);
}

void bakeDisplacementMap(MKNode& node, const MorvekBakeSettings& s, const MorvekBakeRules& rules) {
    KMeshObject* object = node.GetMeshObject();
    KSubdivMesh* deltaMesh = node.GetDeltaMesh();
    if (refuseNoGeometry(object, deltaMesh) || refuseComposite(deltaMesh, object, rules.prefix)) return;
    MKDisplacementMap map;
    map.Allocate(s.width, s.height);
    map.SetStrengthMode(s.strengthRange);
    if (!s.strength && !s.directions) {
        MGlobal::displayWarning("Morvek: you need to select some/both of 'Strength' or 'Direction' options.");
        return;
    }
    float largest = 0.0f;
    for (int l = 0; l < std::max(deltaMesh->GetLevelCount(), 1); ++l)
        for (int v = 0; v < deltaMesh->GetLevelVertCount(l); ++v)
            if (const KPoint3* d = deltaMesh->GetLevelVert(v, l)) largest = std::max(largest, d->Length());
    MGlobal::displayInfo(MString("Morvek: baking displacement max magnitude: ") + largest);
    // Signed: a sculpt below the surface bakes darker than mid grey and imports back below it.
    map.SetStrength(s.strength, false, largest);
    map.SetDirections(s.directions);
    if (s.strength) {
        if (s.strengthFile.length() == 0) {
            MGlobal::displayWarning("Morvek: you need to specify 'Strength' ouput file.");
            return;
        }
        map.SetStrengthFile(s.strengthFile);
    }
    if (s.directions) {
        if (s.directionsFile.length() == 0) {
            MGlobal::displayWarning("Morvek: you need to specify 'Direction' ouput file.");
            return;
        }
        map.SetDirectionFile(s.directionsFile);
    }
    KUVSubdivChannel* set = bakeChannel(object, s.uvChannel);
    if (!set) return;
    std::unique_ptr<KUVChannel> uvs = currentLevelUVs(set, object);
    map.SetUVChannel(uvs.get());
    map.SetMeshes(object->GetMesh(), deltaMesh);
    bakeSelection(map, object);
}

void bakeVertColorMap(MKNode& node, const MorvekBakeSettings& s, const MorvekBakeRules& rules) {
    MKVColorMap map;
    map.Allocate(s.width, s.height);
    map.SetFile(s.vertColorFile);
    KMeshObject* object = node.GetMeshObject();
    KUVSubdivChannel* set = bakeChannel(object, s.uvChannel);
    if (!set || !object->GetMesh()) return;
    // Without painted colours there is nothing to bake.
    if (rules.needsColorDelta && !node.GetColorDelta()) {
        MGlobal::displayWarning("Morvek Bake: no vertex colours");
        return;
    }
    std::unique_ptr<KUVChannel> uvs = currentLevelUVs(set, object);
    map.SetUVChannel(uvs.get());
    map.SetSources(node.GetColorDelta(), object->GetMesh());
    bakeSelection(map, object);
}

}  // namespace morvekbake
