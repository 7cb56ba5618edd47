// The legacy node's UV-set and bake codes: the number and names of the sculpt object's UV sets,
// the UV set that every target's tangent space is built from, and baking the sculpt into normal,
// displacement and vertex-colour images from the bake attributes.
#include <reze/MGlobal.h>
#include "core/engine/KMeshObject.h"
#include "nodes/common/MorvekBakeSteps.h"
#include "nodes/common/MorvekPlugValues.h"
#include "nodes/legacy/MorvekNode.h"
#include "reze/binding/MUVSubdivChannel.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;
using morvekplugs::boolOf;
using morvekplugs::intOf;
using morvekplugs::stringOf;

namespace {

// A normal map over a level the object does not have is not baked at all; a vertex-colour bake
// needs painted colours.
const MorvekBakeRules kBakeRules = {"MorvekNode: ", true, true};

MorvekBakeSettings bakeSettings(const MorvekNode& node) {
    MorvekBakeSettings s;
    s.readSize(node.plug(aBakeTexSize));
    s.uvChannel = intOf(node.plug(aBakeTexUVChannel));
    s.normalSpace = intOf(node.plug(aBakeNormalSpace));
    s.normalLevel = intOf(node.plug(aBakeNormalLevel));
    s.normalFile = stringOf(node.plug(aBakeNormalFile));
    s.strength = boolOf(node.plug(aBakeDispDoStren));
    s.directions = boolOf(node.plug(aBakeDispDoDirs));
    s.strengthRange = intOf(node.plug(aBakeDispStrenRange));
    s.strengthFile = stringOf(node.plug(aBakeDispStrenFile));
    s.directionsFile = stringOf(node.plug(aBakeDispDirsFile));
    s.vertColorFile = stringOf(node.plug(aBakeVertColorFile));
    return s;
}

}  // namespace

void MorvekNode::addUVBakeCodes(CodeOp* table) {
    using namespace MorvekLegacyCode;
    table[eGetNumUVSets] = &MorvekNode::GetNumUVSets;
    table[eGetUVSetName] = &MorvekNode::GetUVSetName;
    table[eSetUVChannel] = &MorvekNode::SetUVChannel;
    table[eBakeNormalMap] = &MorvekNode::BakeNormalMap;
    table[eBakeDisplacementMap] = &MorvekNode::BakeDisplacementMap;
    table[eBakeVertColorMap] = &MorvekNode::BakeVertColorMap;
}

void MorvekNode::GetNumUVSets(MPlugArray&) {
    KMeshObject* object = GetMeshObject();
    if (!object) {
        plug(aParam0).setValue(0);
        MGlobal::displayError("MorvekNode: can not retrive number of UV sets - null object");
        return;
    }
    plug(aParam0).setValue(object->UVChannelCount());
}

void MorvekNode::GetUVSetName(MPlugArray&) {
    const int i = intOf(plug(aParam0));
    KMeshObject* object = GetMeshObject();
    if (!object) {
        plug(aParam2).setValue(MString("none"));
        MGlobal::displayError("MorvekNode: can not retrieve UV set name - null object\n");
        return;
    }
    // A negative index is outside the list as much as one past its end.
    const int count = object->UVChannelCount();
    auto* set = i >= 0 && i < count ? dynamic_cast<MUVSubdivChannel*>(object->UVChannelAt(i)) : nullptr;
    const char* error = nullptr;
    if (count <= 0) error = "MorvekNode: can not retrieve UV set name - no sets\n";
    else if (i < 0 || i >= count) error = "MorvekNode: can not retrieve UV set name - index is out of range\n";
    else if (!set) error = "MorvekNode: can not retrieve UV set name - null set\n";
    if (error) {
        plug(aParam2).setValue(MString("error"));
        MGlobal::displayError(error);
        return;
    }
    plug(aParam2).setValue(set->GetName());
}

void MorvekNode::SetUVChannel(MPlugArray& affected) {
    const int u = intOf(plug(aUVchannel));
    const int p = intOf(plug(aParam0));
    if (u == p) return;
    // Re-expressing every target over a set the object does not have would lose them all.
    KMeshObject* object = GetMeshObject();
    if (!object || p < 0 || p >= object->UVChannelCount() || !object->UVChannelAt(p)) {
        MGlobal::displayError("MorvekNode: there is no UV set with such index.");
        return;
    }
    plug(aUVchannel).setValue(p);
    ConvertTang2Obj(u, 0);
    ConvertObj2Tang(p, 0, 0);
    object->RebuildBases();
    dirtyOutputGeom(affected);
    // The next evaluation runs the animation again.
    changeStamp += MTime(1.0, changeStamp.unit());
    // The conversions leave the sculpt object subdivided to the finest level: the next evaluation
    // sets it up from the input at the level put out, as any later one (or an open) does.
    inputDirty = true;
}

void MorvekNode::BakeNormalMap(MPlugArray&) { morvekbake::bakeNormalMap(*this, bakeSettings(*this), kBakeRules); }

void MorvekNode::BakeDisplacementMap(MPlugArray&) {
    morvekbake::bakeDisplacementMap(*this, bakeSettings(*this), kBakeRules);
}

void MorvekNode::BakeVertColorMap(MPlugArray&) {
    morvekbake::bakeVertColorMap(*this, bakeSettings(*this), kBakeRules);
}
