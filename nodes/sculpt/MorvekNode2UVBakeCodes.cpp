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
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphTarget.h"
#include "nodes/common/MorvekBakeSteps.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/binding/MUVSubdivChannel.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;

namespace {

// The sculpt node keeps baking a normal map without the level it cannot find.
const MorvekBakeRules kBakeRules = {"MorvekNode2: ", false, false};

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
    // The conversions leave the sculpt object subdivided to the finest level: the next evaluation
    // sets it up from the input at the level put out, as any later one (or an open) does.
    m_rebuildInput = true;
}

void MorvekNode2::SetObjSmIt(MorvekCodeCall& call) {
    const int n = plugInt(aParam0);
    const int o = plugInt(aObjSmIt);
    if (n == o) return;
    if (n < kObjectSmoothing.lowest || n > kObjectSmoothing.highest) {
        MString text("Morvek: objSmIt takes ");
        text += kObjectSmoothing.lowest;
        text += " to ";
        text += kObjectSmoothing.highest;
        text += "; it stays ";
        text += o;
        MGlobal::displayWarning(text);
        return;
    }
    // A session's caches and its undo stand on the levels as they are: the count changes with the
    // tool put down, where the command that changes it keeps the node's content for its undo.
    if (IsSculpting()) {
        MString text("Morvek: objSmIt changes only with the sculpt tool put down; it stays ");
        text += o;
        MGlobal::displayWarning(text);
        return;
    }
    // The change empties the work area: strokes no target holds go, with a warning and an undo.
    MorvekKeepWorkBeforeFill(thisMObject(), "MorvekNode2: ", "the smoothing change", false, MorvekFillReach::kOwnShare);
    plug(aObjSmIt).setValue(n);
    ChangeObjectSmoothing(o, n);
    // The NEUTRAL, re-expressed over the new smoothing, fills the emptied work area: the shape
    // shown stays the NEUTRAL's, not the bare smoothed cage's.
    KMorphTarget* neutral = GetNeutralTarget();
    KMeshObject* object = GetMeshObject();
    if (neutral && neutral->HasDeltas() && object && neutral->GetBaseVerts()) {
        object->Resubdivide(neutral->GetBaseVerts(), this, -1);
        LoadTargetToDeltaXfn(neutral, loadingBases());
    }
    if (KMorphDelta* delta = GetMorphDelta()) delta->SetFilled();
    spaceChanged(*this, call.affected);
    m_rebuildInput = true;
}

// ------------------------------------------------------------------ bakes

MorvekBakeSettings MorvekNode2::bakeSettings() {
    MorvekBakeSettings s;
    s.readSize(plug(aBakeTexSize));
    s.uvChannel = plugInt(aBakeTexUVChannel);
    s.normalSpace = plugInt(aBakeNormalSpace);
    s.normalLevel = plugInt(aBakeNormalLevel);
    s.normalFile = plugString(aBakeNormalFile);
    s.strength = plugBool(aBakeDispDoStren);
    s.directions = plugBool(aBakeDispDoDirs);
    s.strengthRange = plugInt(aBakeDispStrenRange);
    s.strengthFile = plugString(aBakeDispStrenFile);
    s.directionsFile = plugString(aBakeDispDirsFile);
    s.vertColorFile = plugString(aBakeVertColorFile);
    return s;
}

void MorvekNode2::BakeNormalMap(MorvekCodeCall&) { morvekbake::bakeNormalMap(*this, bakeSettings(), kBakeRules); }

void MorvekNode2::BakeDisplacementMap(MorvekCodeCall&) {
    morvekbake::bakeDisplacementMap(*this, bakeSettings(), kBakeRules);
}

void MorvekNode2::BakeVertColorMap(MorvekCodeCall&) { morvekbake::bakeVertColorMap(*this, bakeSettings(), kBakeRules); }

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
