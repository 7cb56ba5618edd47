// The UV sets of the sculpt object, the two settings every target's tangent space depends on
// (the UV set and the object smoothing count), baking the sculpt into normal, displacement and
// vertex-colour images, and taking over the offsets of an upstream tweak node.
#include <algorithm>
#include <memory>
#include <vector>
#include <reze/M3dView.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include "core/engine/KMeshObject.h"
#include "core/subdiv/KUVChannel.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "maps/reze/MKDisplacementMap.h"
#include "maps/reze/MKNormalMap.h"
#include "maps/reze/MKVColorMap.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/binding/MUVSubdivChannel.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;

namespace {

const char* const kNoMappingSet = "Morvek Bake: specified mapping set does not exist";

// The bake size: width then height of the compound, 0 by 0 when the plug is no such compound.
void bakeSize(const MPlug& size, unsigned& width, unsigned& height) {
    width = height = 0;
    if (!size.isCompound() || size.numChildren() < 2) return;
    int w = 0, h = 0;
    size.child(0).getValue(w);
    size.child(1).getValue(h);
    width = w > 0 ? static_cast<unsigned>(w) : 0;
    height = h > 0 ? static_cast<unsigned>(h) : 0;
}

// The UV set the bake settings name, or null after the warning that ends the bake.
KUVSubdivChannel* bakeChannel(KMeshObject* object, int u) {
    KUVSubdivChannel* set = object && u >= 0 && u < object->UVChannelCount() ? object->UVChannelAt(u) : nullptr;
    if (!set) MGlobal::displayWarning(kNoMappingSet);
    return set;
}

// A multi-mesh sculpt shows as a composite delta mesh or as the object's composite.
bool refuseComposite(const KSubdivMesh* deltaMesh, const KMeshObject* object) {
    const bool composite = (deltaMesh && deltaMesh->IsComposite()) || (object && object->GetCompMesh());
    if (!composite) return false;
    MGlobal::displayWarning("MorvekNode2: this operation is not supported for mesh compositions,");
    MGlobal::displayWarning("            exit sculpting mode and try again.");
    return true;
}

bool refuseNoGeometry(KMeshObject* object, const KSubdivMesh* deltaMesh) {
    if (object && object->GetMesh() && deltaMesh) return false;
    MGlobal::displayWarning("Morvek Bake: no geometry");
    return true;
}

// Restricts the map to the selected faces of the current level, or asks whether to bake every
// face; then bakes. False when the user declined.
template <class Map>
bool bakeSelection(Map& map, KMeshObject* object) {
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
        if (answer != "Yes") return false;
    }
    map.BakeAndWrite();
    return true;
}

// The UV set's level that pairs with the object mesh's current level; the caller deletes it.
std::unique_ptr<KUVChannel> currentLevelUVs(KUVSubdivChannel* set, KMeshObject* object) {
    return std::unique_ptr<KUVChannel>(set->ExtractLevel(object->GetMesh()->GetCurrentLevel()));
}

}  // namespace

void MorvekNode2::addUVBakeCodes(CodeOp* table) {
    table[MorvekCode::eGetNumUVSets] = &MorvekNode2::GetNumUVSets;
    table[MorvekCode::eGetUVSetName] = &MorvekNode2::GetUVSetName;
    table[MorvekCode::eSetUVChannel] = &MorvekNode2::SetUVChannel;
    table[MorvekCode::eSetObjSmIt] = &MorvekNode2::SetObjSmIt;
    table[MorvekCode::eBakeNormalMap] = &MorvekNode2::BakeNormalMap;
    table[MorvekCode::eBakeDisplacementMap] = &MorvekNode2::BakeDisplacementMap;
    table[MorvekCode::eBakeVertColorMap] = &MorvekNode2::BakeVertColorMap;
    table[MorvekCode::eBakeUpstreamTweaks] = &MorvekNode2::codeBakeUpstreamTweaks;
}

// ------------------------------------------------------------------ UV sets and spaces

void MorvekNode2::GetNumUVSets(MorvekCodeCall&) {
    KMeshObject* object = GetMeshObject();
    if (!object) {
        plug(aParam0).setValue(0);
        MGlobal::displayError("MorvekNode2: can not retrive number of UV sets - null object");
        return;
    }
    plug(aParam0).setValue(object->UVChannelCount());
}

void MorvekNode2::GetUVSetName(MorvekCodeCall&) {
    const int i = plugInt(aParam0);
    KMeshObject* object = GetMeshObject();
    if (!object) {
        plug(aParam2).setValue(MString("none"));
        MGlobal::displayError("MorvekNode2: can not retrieve UV set name - null object\n");
        return;
    }
    const int count = object->UVChannelCount();
    const char* error = nullptr;
    auto* set = i >= 0 && i < count ? dynamic_cast<MUVSubdivChannel*>(object->UVChannelAt(i)) : nullptr;
    if (count <= 0) error = "MorvekNode2: can not retrieve UV set name - no sets\n";
    else if (i < 0 || i >= count) error = "MorvekNode2: can not retrieve UV set name - index is out of range\n";
    else if (!set) error = "MorvekNode2: can not retrieve UV set name - null set\n";
    if (error) {
        plug(aParam2).setValue(MString("error"));
        MGlobal::displayError(error);
        return;
    }
    plug(aParam2).setValue(set->GetName());
}

// Marks what every space change dirties and moves the evaluation time so that it runs again.
static void spaceChanged(MorvekNode2& node, MPlugArray& affected) {
    node.dirtyOutputGeom(affected);
    MPlug cbk = node.plug(aDisplayCbk);
    affected.append(cbk);
    if (cbk.isArray())
        for (unsigned int i = 0; i < cbk.numElements(); ++i) affected.append(cbk.elementByPhysicalIndex(i));
    node.EvalTimeRef() += 1.0;
}

void MorvekNode2::SetUVChannel(MorvekCodeCall& call) {
    const int c = plugInt(aParam0);
    const int u = plugInt(aUVchannel);
    if (c == u) return;
    // Re-expressing every target over a set the object does not have would lose them all.
    KMeshObject* object = GetMeshObject();
    if (!object || c < 0 || c >= object->UVChannelCount() || !object->UVChannelAt(c)) {
        MGlobal::displayError("MorvekNode2: there is no UV set with such index.");
        return;
    }
    plug(aUVchannel).setValue(c);
    const int s = plugInt(aObjSmIt);
    ConvertTang2Obj(u, s);
    ConvertObj2Tang(c, s, s);
    object->RebuildBases();
    spaceChanged(*this, call.affected);
}

void MorvekNode2::SetObjSmIt(MorvekCodeCall& call) {
    const int n = plugInt(aParam0);
    const int o = plugInt(aObjSmIt);
    if (n == o) return;
    plug(aObjSmIt).setValue(n);
    ChangeObjectSmoothing(o, n);
    spaceChanged(*this, call.affected);
    m_rebuildInput = true;
}

// ------------------------------------------------------------------ bakes

void MorvekNode2::BakeNormalMap(MorvekCodeCall&) {
    MKNormalMap map;
    unsigned width = 0, height = 0;
    bakeSize(plug(aBakeTexSize), width, height);
    map.Allocate(width, height);
    map.SetFile(plugString(aBakeNormalFile));
    KMeshObject* object = GetMeshObject();
    KSubdivMesh* deltaMesh = GetDeltaMesh();
    KUVSubdivChannel* set = bakeChannel(object, plugInt(aBakeTexUVChannel));
    if (!set || refuseNoGeometry(object, deltaMesh) || refuseComposite(deltaMesh, object)) return;
    KSubdivMesh* mesh = object->GetMesh();
    map.SetMeshes(mesh, deltaMesh);

    std::unique_ptr<KMesh> low;
    std::unique_ptr<KUVChannel> uvs;
    const int space = plugInt(aBakeNormalSpace);
    if (space == 0) {
        map.SetTangentSpace(true);
        const int l = plugInt(aBakeNormalLevel);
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
        }
    } else if (space == 1) {
        map.SetTangentSpace(false);
        uvs = currentLevelUVs(set, object);
        map.SetUVChannel(uvs.get());
    }
    bakeSelection(map, object);
}

void MorvekNode2::BakeDisplacementMap(MorvekCodeCall&) {
    KMeshObject* object = GetMeshObject();
    KSubdivMesh* deltaMesh = GetDeltaMesh();
    if (refuseNoGeometry(object, deltaMesh) || refuseComposite(deltaMesh, object)) return;
    MKDisplacementMap map;
    unsigned width = 0, height = 0;
    bakeSize(plug(aBakeTexSize), width, height);
    map.Allocate(width, height);
    const bool strength = plugBool(aBakeDispDoStren);
    const bool directions = plugBool(aBakeDispDoDirs);
    map.SetStrengthMode(plugInt(aBakeDispStrenRange));
    if (!strength && !directions) {
        MGlobal::displayWarning("Morvek: you need to select some/both of 'Strength' or 'Direction' options.");
        return;
    }
    float largest = 0.0f;
    for (int l = 0; l < std::max(deltaMesh->GetLevelCount(), 1); ++l)
        for (int v = 0; v < deltaMesh->GetLevelVertCount(l); ++v)
            if (const KPoint3* d = deltaMesh->GetLevelVert(v, l)) largest = std::max(largest, d->Length());
    MGlobal::displayInfo(MString("Morvek: baking displacement max magnitude: ") + largest);
    map.SetStrength(strength, true, largest);
    map.SetDirections(directions);
    if (strength) {
        const MString file = plugString(aBakeDispStrenFile);
        if (file.length() == 0) {
            MGlobal::displayWarning("Morvek: you need to specify 'Strength' ouput file.");
            return;
        }
        map.SetStrengthFile(file);
    }
    if (directions) {
        const MString file = plugString(aBakeDispDirsFile);
        if (file.length() == 0) {
            MGlobal::displayWarning("Morvek: you need to specify 'Direction' ouput file.");
            return;
        }
        map.SetDirectionFile(file);
    }
    KUVSubdivChannel* set = bakeChannel(object, plugInt(aBakeTexUVChannel));
    if (!set) return;
    std::unique_ptr<KUVChannel> uvs = currentLevelUVs(set, object);
    map.SetUVChannel(uvs.get());
    map.SetMeshes(object->GetMesh(), deltaMesh);
    bakeSelection(map, object);
}

void MorvekNode2::BakeVertColorMap(MorvekCodeCall&) {
    MKVColorMap map;
    unsigned width = 0, height = 0;
    bakeSize(plug(aBakeTexSize), width, height);
    map.Allocate(width, height);
    map.SetFile(plugString(aBakeVertColorFile));
    KMeshObject* object = GetMeshObject();
    KUVSubdivChannel* set = bakeChannel(object, plugInt(aBakeTexUVChannel));
    if (!set || !object->GetMesh()) return;
    std::unique_ptr<KUVChannel> uvs = currentLevelUVs(set, object);
    map.SetUVChannel(uvs.get());
    map.SetSources(GetColorDelta(), object->GetMesh());
    bakeSelection(map, object);
}

// ------------------------------------------------------------------ upstream tweaks

void MorvekNode2::codeBakeUpstreamTweaks(MorvekCodeCall& call) {
    if (BakeUpstreamTweaks()) {
        dirtyOutputGeom(call.affected);
        M3dView::active3dView().refresh(false, false);
    }
    MObjectArray followers;
    connectedFollowers(followers);
    for (unsigned int k = 0; k < followers.length(); ++k)
        sendCode(followers[k], MorvekCode::eBakeUpstreamTweaks, "execute", 890, nullptr);
}
