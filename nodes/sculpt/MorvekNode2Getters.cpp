// The engine's settings getters of the sculpt node: each answers from one attribute, read at
// every call in the host's normal context. The plain ones are one line; those with extra rules
// (modifier keys, pen pressure, per-mode and per-channel elements, the mix-track overrides)
// are named functions beside them.
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KInputState.h"
#include "core/morph/KPoseParts.h"
#include "core/morph/KPosePartsCollection.h"
#include "display/reze/GLFunctions.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/binding/MKPenPressure.h"
#include "reze/binding/MKPreferences.h"

using namespace MorvekAttr;
using DorvantaSDK::KPoint3;

namespace {

// The scale of the per-mode pressure and colour multipliers.
const float kStrengthScale = 0.1f;

void reportUnreadable(Id a) {
    MGlobal::displayError(MString("MorvekNode2: can not read ") + kRows[a].longName + " attribute\n");
}

template <typename T>
T readPlug(const MPlug& p, Id a, T fallback) {
    T v = fallback;
    if (p.isNull() || !p.getValue(v)) {
        reportUnreadable(a);
        return fallback;
    }
    return v;
}

}  // namespace

bool MorvekNode2::plugBool(Id a) const { return readPlug<bool>(plug(a), a, kRows[a].deflt != 0.0); }
int MorvekNode2::plugInt(Id a) const { return readPlug<int>(plug(a), a, static_cast<int>(kRows[a].deflt)); }
float MorvekNode2::plugFloat(Id a) const { return readPlug<float>(plug(a), a, static_cast<float>(kRows[a].deflt)); }

void MorvekNode2::plugPair(Id a, float& x, float& y) const {
    MPlug p = plug(a);
    const float fallback = static_cast<float>(kRows[a].deflt);
    x = readPlug<float>(p.child(0), a, fallback);
    y = readPlug<float>(p.child(1), a, fallback);
}

float MorvekNode2::elementForMode(Id a) {
    const int mode = getSculptMode(false);
    float v = 1.0f;
    MPlug p = plug(a);
    if (mode < 0 || p.isNull() || !p.elementByLogicalIndex(static_cast<unsigned int>(mode)).getValue(v)) return 1.0f;
    return v;
}

bool MorvekNode2::affectPainted(Id a, bool requirePainted) {
    if (!plugBool(a)) return false;
    if (!requirePainted) return true;
    const DorvantaSDK::KMaterialSet* set = GetMtlSet();
    if (!set) return false;
    for (int i = 0; i < set->GetMaterialCount(); ++i)
        if (set->GetMaterial(i) && set->GetMaterial(i)->GetTextureCount() > 0) return true;
    return false;
}

// Element 0 counts while the geometry is affected, element 1 while vertex colours are, element
// 2 while the stencil is; the last element read wins.
bool MorvekNode2::perChannelSwitch(Id a) {
    MPlug p = plug(a);
    const unsigned int count = p.numElements();
    bool on = false;
    auto read = [&](unsigned int element) {
        bool v = false;
        if (p.elementByLogicalIndex(element).getValue(v)) on = v;
    };
    if (getAffectGeometry()) read(0);
    if (getAffectVertColor() && count > 1) read(1);
    if (getAffectStencil() && count > 2) read(2);
    return on;
}

// A held Shift picks the mode's smoothing brush whatever the argument; a held Control, when
// asked for, the mode's opposite.
int MorvekNode2::getSculptMode(bool withModifiers) {
    const int mode = plugInt(aSculptMode);
    if (DorvantaSDK::IsShiftPressed()) return DorvantaSDK::GetShiftSculptMode(mode);
    if (withModifiers && DorvantaSDK::IsCtrlPressed()) return DorvantaSDK::GetCtrlSculptMode(mode);
    return mode;
}

float MorvekNode2::getPaintPressMult(bool withPressure) {
    const float v = elementForMode(aPaintPressMult) * kStrengthScale;
    return withPressure ? v * Tablet_GetPressure() : v;
}

float MorvekNode2::getVertColorStrength(bool withPressure) {
    const float v = elementForMode(aVertColorStrength) * kStrengthScale;
    return withPressure ? v * Tablet_GetPressure() : v;
}

float MorvekNode2::getTextureStrength(bool withPressure) {
    const float v = elementForMode(aTextureStrength);
    return withPressure ? v * Tablet_GetPressure() : v;
}

KPoint3 MorvekNode2::getVertexPaintColor() {
    MPlug p = plug(aVertexPaintColor);
    if (!p.isCompound()) return KPoint3(1.0f, 1.0f, 1.0f);
    const Id a = aVertexPaintColor;
    return KPoint3(readPlug<float>(p.child(0), a, 1.0f), readPlug<float>(p.child(1), a, 1.0f),
                   readPlug<float>(p.child(2), a, 1.0f));
}

void MorvekNode2::setVertexPaintColor(const KPoint3& color) {
    MPlug p = plug(aVertexPaintColor);
    p.child(0).setValue(color.x);
    p.child(1).setValue(color.y);
    p.child(2).setValue(color.z);
}

void MorvekNode2::getProjectiveTiling(int& tilesX, int& tilesY) {
    MPlug p = plug(aProjectiveTiling);
    tilesX = readPlug<int>(p.child(0), aProjectiveTiling, 1);
    tilesY = readPlug<int>(p.child(1), aProjectiveTiling, 1);
}

bool MorvekNode2::getScreenOffset(float& offsetX, float& offsetY) {
    plugPair(aScreenOffset, offsetX, offsetY);
    return true;
}

void MorvekNode2::getProjectiveSize(float& sizeX, float& sizeY) { plugPair(aProjectiveSize, sizeX, sizeY); }
void MorvekNode2::getRefimageSize(float& sizeX, float& sizeY) { plugPair(aRefimageSize, sizeX, sizeY); }

// A stencil is never used on a composite of several meshes.
bool MorvekNode2::getUseStencil() {
    const DorvantaSDK::KMeshObject* object = GetMeshObject();
    if (object && object->GetCompMesh()) return false;
    return plugBool(aUseStencil);
}

// An int read as a switch: on unless it reads 0, and on when unreadable.
bool MorvekNode2::getNumViewSubdivLvls() {
    int v = 1;
    return !plug(aNumViewSubdivLvls).getValue(v) || v != 0;
}

bool MorvekNode2::getHiActiveParts() {
    const DorvantaSDK::KPosePartsCollection* parts = GetPoseParts();
    if (!parts || !plugBool(aHiActiveParts)) return false;
    for (int i = 0; i < parts->GetCount(); ++i)
        if (parts->GetPart(i) && parts->GetPart(i)->IsEnabled()) return true;
    return false;
}

// An index past the elements gives 1.0; a keyed element its animated value; otherwise the
// weight last set for the track, when one was set.
float MorvekNode2::getMixTracks(int index) {
    MPlug p = plug(aMixTracks);
    if (index < 0 || static_cast<unsigned int>(index) >= p.numElements()) return 1.0f;
    MPlug element = p.elementByLogicalIndex(static_cast<unsigned int>(index));
    if (element.isDestination()) {
        float v = 1.0f;
        element.getValue(v);
        return v;
    }
    if (index < kMixTrackWeights && m_mixTrackWeights[index] != kNoMixTrackWeight) return m_mixTrackWeights[index];
    return 1.0f;
}

int MorvekNode2::getNumSmoothIterations() { return MKPrefs::numSmoothIterations; }
int MorvekNode2::getNumSharpenIterations() { return MKPrefs::numSharpenIterations; }
int MorvekNode2::getNumSmoothIterations2() { return MKPrefs::numSmoothIterations; }
int MorvekNode2::getNumSharpenIterations2() { return MKPrefs::numSharpenIterations; }

bool MorvekNode2::isProjectivePattern() { return plugInt(aPatternMode) == 1; }
bool MorvekNode2::getAffectTexture(bool requirePainted) { return affectPainted(aAffectTexture, requirePainted); }
bool MorvekNode2::getAffectTexStencil(bool requirePainted) { return affectPainted(aAffectTexStencil, requirePainted); }
// The shader-based display needs every GL entry point: without them these answer false.
bool MorvekNode2::getUseShadow() { return perChannelSwitch(aUseShadow) && GLFunctionsReady(); }
bool MorvekNode2::getUseSSAO() { return perChannelSwitch(aUseSSAO) && GLFunctionsReady(); }
bool MorvekNode2::getProjectiveTilingFit2() { return plugBool(aProjectiveTilingFit); }

// The plain getters, in the engine's order.
int MorvekNode2::getPushPullMode() { return plugInt(aPushPullMode); }
bool MorvekNode2::getAccumulate() { return plugBool(aAccumulate); }
int MorvekNode2::getSymmetry() { return plugInt(aSymmetry); }
bool MorvekNode2::getDoSymmetrySnapping() { return plugBool(aDoSymmetrySnapping); }
float MorvekNode2::getSymmetrySnapRadius() { return plugFloat(aSymmetrySnapRadius); }
bool MorvekNode2::getFullRecEval() { return plugBool(aFullRecEval); }
bool MorvekNode2::getUseFalloff() { return plugBool(aUseFalloff); }
bool MorvekNode2::getUseFalloff2() { return plugBool(aUseFalloff2); }
bool MorvekNode2::getQuickFlatten() { return plugBool(aQuickFlatten); }
bool MorvekNode2::getAlignToMotion() { return plugBool(aAlignToMotion); }
bool MorvekNode2::getColorAsAlpha() { return plugBool(aColorAsAlpha); }
int MorvekNode2::getPatternMode() { return plugInt(aPatternMode); }
bool MorvekNode2::getProjectiveTilingFit() { return plugBool(aProjectiveTilingFit); }
bool MorvekNode2::getAffectGeometry() { return plugBool(aAffectGeometry); }
bool MorvekNode2::getAffectVertColor() { return plugBool(aAffectVertColor); }
bool MorvekNode2::getAffectStencil() { return plugBool(aAffectStencil); }
bool MorvekNode2::getShowProjBackground() { return plugBool(aShowProjBackground); }
bool MorvekNode2::getRandPatternRotation() { return plugBool(aRandPatternRotation); }
bool MorvekNode2::getRandPatternOffset() { return plugBool(aRandPatternOffset); }
bool MorvekNode2::getRandPatternScale() { return plugBool(aRandPatternScale); }
int MorvekNode2::getMaxPatternRotation() { return plugInt(aMaxPatternRotation); }
float MorvekNode2::getMaxPatternOffset() { return plugFloat(aMaxPatternOffset); }
float MorvekNode2::getMinPatternScale() { return plugFloat(aMinPatternScale); }
float MorvekNode2::getMaxPatternScale() { return plugFloat(aMaxPatternScale); }
int MorvekNode2::getProjectiveRot() { return static_cast<int>(plugFloat(aProjectiveRot)); }
float MorvekNode2::getProjectiveOpac() { return plugFloat(aProjectiveOpac); }
int MorvekNode2::getPatternUVchannel() { return plugInt(aPatternUVchannel); }
float MorvekNode2::getUvsetpatternOpac() { return plugFloat(aUvsetpatternOpac); }
int MorvekNode2::getRefimageRot() { return plugInt(aRefimageRot); }
float MorvekNode2::getRefimageOpac() { return plugFloat(aRefimageOpac); }
bool MorvekNode2::getInvertStencil() { return plugBool(aInvertStencil); }
bool MorvekNode2::getUseChainPatterns() { return plugBool(aUseChainPatterns); }
bool MorvekNode2::getDoSmoothGeomSubdivs() { return plugBool(aDoSmoothGeomSubdivs); }
bool MorvekNode2::getDoSmoothColorSubdivs() { return plugBool(aDoSmoothColorSubdivs); }
bool MorvekNode2::getDoSmoothUVSubdivs() { return plugBool(aDoSmoothUVSubdivs); }
int MorvekNode2::getNumRenderSubdivLvls() { return plugInt(aNumRenderSubdivLvls); }
bool MorvekNode2::getForceRenderTopLevel() { return plugBool(aForceRenderTopLevel); }
bool MorvekNode2::getDoKeepSmGroups() { return plugBool(aDoKeepSmGroups); }
bool MorvekNode2::getDoSmoothProtectOpenEdges() { return plugBool(aDoSmoothProtectOpenEdges); }
bool MorvekNode2::getUnderNorm() { return plugBool(aUnderNorm); }
bool MorvekNode2::getUnderTangs() { return plugBool(aUnderTangs); }
bool MorvekNode2::getUnderSkin() { return plugBool(aUnderSkin); }
bool MorvekNode2::getUnderSkinSolid() { return plugBool(aUnderSkinSolid); }
bool MorvekNode2::getUnderVect() { return plugBool(aUnderVect); }
int MorvekNode2::getDisplayMode() { return plugInt(aDisplayMode); }
float MorvekNode2::getObjectOpacity() { return plugFloat(aObjectOpacity); }
bool MorvekNode2::getUseShaders() { return plugBool(aUseShaders) && GLFunctionsReady(); }
int MorvekNode2::getShadowFilter() { return plugInt(aShadowFilter); }
int MorvekNode2::getShadowAzm() { return plugInt(aShadowAzm); }
int MorvekNode2::getShadowAlt() { return plugInt(aShadowAlt); }
bool MorvekNode2::getUseSpecular() { return plugBool(aUseSpecular); }
float MorvekNode2::getSpecularStren() { return plugFloat(aSpecularStren); }
bool MorvekNode2::getUseDiffuse() { return plugBool(aUseDiffuse); }
bool MorvekNode2::getCullBackface() { return plugBool(aCullBackface); }
float MorvekNode2::getSSAOradius() { return plugFloat(aSSAOradius); }
int MorvekNode2::getSSAOsamples() { return plugInt(aSSAOsamples); }
bool MorvekNode2::getShowTextures() { return plugBool(aShowTextures); }
float MorvekNode2::getTextureOpac() { return plugFloat(aTextureOpac); }
int MorvekNode2::getPoseAnimOn() { return plugInt(aPoseAnimOn); }
bool MorvekNode2::getPoseUseCache() { return plugBool(aPoseUseCache); }
int MorvekNode2::getLiveRbfUpdate() { return plugInt(aLiveRbfUpdate); }
float MorvekNode2::getRbfExponent() { return plugFloat(aRbfExponent); }
float MorvekNode2::getRbfScale() { return plugFloat(aRbfScale); }
int MorvekNode2::getBlendSpace() { return plugInt(aBlendSpace); }
int MorvekNode2::getCsSpace() { return plugInt(aCsSpace); }
int MorvekNode2::getPsdSpace() { return plugInt(aPsdSpace); }
int MorvekNode2::getMixTargSpace() { return plugInt(aMixTargSpace); }
bool MorvekNode2::getNeutralize() { return plugBool(aNeutralize); }
int MorvekNode2::getGroupAnimOn() { return plugInt(aGroupAnimOn); }
int MorvekNode2::getMixTracksOn() { return plugBool(aMixTracksOn) ? 1 : 0; }
bool MorvekNode2::getPorjEditMush() { return plugBool(aPorjEditMush); }
bool MorvekNode2::getDynMasksOn() { return plugInt(aDynMasksOn) != 0; }
int MorvekNode2::getDynMaskActive() { return plugInt(aDynMaskActive); }
float MorvekNode2::getDynMaksGamma() { return plugFloat(aDynMaksGamma); }
float MorvekNode2::getDynMaksCeiling() { return plugFloat(aDynMaksCeiling); }
int MorvekNode2::getDynMaskAlt() { return plugInt(aDynMaskAlt); }
int MorvekNode2::getDynMaskAzm() { return plugInt(aDynMaskAzm); }
bool MorvekNode2::getWrapUVs() { return plugBool(aWrapUVs); }
int MorvekNode2::getUVchannel() { return plugInt(aUVchannel); }
int MorvekNode2::getObjSmIt() { return plugInt(aObjSmIt); }
int MorvekNode2::getTexChannel() { return plugInt(aTexChannel); }
bool MorvekNode2::getGroupsJointsOn() { return plugBool(aGroupsJointsOn); }
bool MorvekNode2::getMixJointsOn() { return plugBool(aMixJointsOn); }
