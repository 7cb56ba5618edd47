// The engine's settings getters of the sculpt node: the node's getter table (one row per engine
// setting: the attribute, the value answered when it cannot be read, the rule), the getters the
// two node classes share (nodes/common/MorvekNodeGetters.inc) and the few of its own. Also the plug reads
// of the command operands, which report what they cannot read.
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KInputState.h"
#include "core/morph/KPoseParts.h"
#include "core/morph/KPosePartsCollection.h"
#include "reze/gl/GLFunctions.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "nodes/common/MorvekGetterTable.h"
#include "nodes/common/MorvekPoseSteps.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/binding/MKPenPressure.h"
#include "reze/binding/MKPreferences.h"

using namespace MorvekAttr;
using DorvantaSDK::KPoint3;

namespace {

// The id indexes kRows for the long name in the message, so it must be the id of a real attribute.
// A table row marked kNoAttribute has no plug to read and must not be brought here.
void reportUnreadable(Id a) {
    MGlobal::displayError(MString("MorvekNode2: can not read ") + kRows[a].longName + " attribute\n");
}

// The one path behind the operand reads below. T selects the getValue overload, and a null plug is
// caught before getValue is asked. Either failure prints one error and answers the fallback, so
// callers get a usable value and no status to check.
template <typename T>
T readPlug(const MPlug& p, Id a, T fallback) {
    T v = fallback;
    if (p.isNull() || !p.getValue(v)) {
        reportUnreadable(a);
        // The fallback is returned here rather than v, because a failed getValue gives no promise
        // about what it left in v.
        return fallback;
    }
    return v;
}

}  // namespace

// The fallback comes from the attribute's own row in kRows, not from the getter table further
// down. Any default other than zero counts as true.
bool MorvekNode2::plugBool(Id a) const { return readPlug<bool>(plug(a), a, kRows[a].deflt != 0.0); }
// The cast cuts the default toward zero, so a default of 0.75 would be answered as 0.
int MorvekNode2::plugInt(Id a) const { return readPlug<int>(plug(a), a, static_cast<int>(kRows[a].deflt)); }
float MorvekNode2::plugFloat(Id a) const { return readPlug<float>(plug(a), a, static_cast<float>(kRows[a].deflt)); }

// Reads the first two children of a compound attribute. Both share the parent's default as their
// fallback, and each child is reported by itself under the parent's name, so a pair that cannot be
// read at all prints the same error twice.
void MorvekNode2::plugPair(Id a, float& x, float& y) const {
    MPlug p = plug(a);
    const float fallback = static_cast<float>(kRows[a].deflt);
    x = readPlug<float>(p.child(0), a, fallback);
    y = readPlug<float>(p.child(1), a, fallback);
}

namespace {

using S = MorvekSetting;
using R = MorvekGetterRule;

// The scale of the per-mode pressure and colour multipliers (the single-precision 0.1).
const float kStrengthScale = 0.1f;

// The getters' table, in the engine's order. Fallback is what a getter answers when its attribute
// cannot be read; where the getter defines none, the attribute's own default stands in.
#define ROW(setting, attribute, fallback, rule) {S::setting, attribute, fallback, R::rule, 1.0f, nullptr}
// A per-mode row has a fixed fallback of 1.0 and carries its own scale and label, where ROW fills
// these two with 1.0 and null.
#define MODE(setting, attribute, scale, label) {S::setting, attribute, 1.0, R::kModeElement, scale, label}
// Takes the fallback from the attribute's default: NONE(patternMode, aPatternMode, kPlain) gives
// {S::patternMode, aPatternMode, kRows[aPatternMode].deflt, R::kPlain, 1.0f, nullptr}.
#define NONE(setting, attribute, rule) ROW(setting, attribute, kRows[attribute].deflt, rule)
// The fixed size makes the compiler refuse a surplus row, but a forgotten one compiles and leaves
// a zero-filled row at the end, so a new setting needs its row added at the matching place. One
// attribute may serve two settings: aPatternMode is answered as it stands for patternMode and as a
// comparison for isProjectivePattern. Rows with kNoAttribute use the rules kEngine, kPreference or
// kConstant, which name another source than a plug.
const MorvekGetterRow kGetterRows[kMorvekSettingCount] = {
    ROW(sculptMode, aSculptMode, 0, kModifierKeys),
    ROW(pushPullMode, aPushPullMode, 2, kPlain),
    MODE(paintPressMult, aPaintPressMult, kStrengthScale, "PaintPressMult"),
    ROW(accumulate, aAccumulate, 0, kPlain),
    ROW(symmetry, aSymmetry, 4, kPlain),
    ROW(doSymmetrySnapping, aDoSymmetrySnapping, 0, kPlain),
    ROW(symmetrySnapRadius, aSymmetrySnapRadius, 1.0, kPlain),
    ROW(fullRecEval, aFullRecEval, 0, kPlain),
    ROW(useFalloff, aUseFalloff, 0, kPlain),
    ROW(useFalloff2, aUseFalloff2, 0, kPlain),
    ROW(useFalloffCurve, kNoAttribute, 1, kEngine),
    ROW(falloffRimValue, kNoAttribute, 0.0, kEngine),
    ROW(falloffCenterValue, kNoAttribute, 1.0, kEngine),
    ROW(falloffExtra1, kNoAttribute, 1.0, kEngine),
    ROW(falloffExtra2, kNoAttribute, 1.0, kEngine),
    ROW(useFalloff2Curve, kNoAttribute, 1, kEngine),
    ROW(falloff2RimValue, kNoAttribute, 0.0, kEngine),
    ROW(falloff2CenterValue, kNoAttribute, 1.0, kEngine),
    ROW(falloff2Extra1, kNoAttribute, 1.0, kEngine),
    ROW(falloff2Extra2, kNoAttribute, 1.0, kEngine),
    ROW(quickFlatten, aQuickFlatten, 0, kPlain),
    ROW(numSmoothIterations, kNoAttribute, 2, kPreference),
    ROW(numSharpenIterations, kNoAttribute, 1, kPreference),
    ROW(numSmoothIterations2, kNoAttribute, 2, kPreference),
    ROW(numSharpenIterations2, kNoAttribute, 1, kPreference),
    ROW(alignToMotion, aAlignToMotion, 0, kPlain),
    NONE(isProjectivePattern, aPatternMode, kEqualsOne),
    ROW(colorAsAlpha, aColorAsAlpha, 0, kPlain),
    NONE(patternMode, aPatternMode, kPlain),
    ROW(projectiveTiling, aProjectiveTiling, 0, kCompound),
    ROW(projectiveTilingFit, aProjectiveTilingFit, 1, kPlain),
    ROW(affectGeometry, aAffectGeometry, 0, kPlain),
    ROW(affectVertColor, aAffectVertColor, 0, kPlain),
    ROW(affectStencil, aAffectStencil, 0, kPlain),
    ROW(affectTexture, aAffectTexture, 0, kTextureCondition),
    ROW(affectTexStencil, aAffectTexStencil, 0, kTextureCondition),
    MODE(vertColorStrength, aVertColorStrength, kStrengthScale, "vertColorStrength"),
    ROW(vertexPaintColor, aVertexPaintColor, 1.0, kCompound),
    MODE(textureStrength, aTextureStrength, 1.0f, "textureStrength"),
    ROW(showProjBackground, aShowProjBackground, 0, kPlain),
    ROW(screenOffset, aScreenOffset, 0, kCompound),
    ROW(randPatternRotation, aRandPatternRotation, 0, kPlain),
    ROW(randPatternOffset, aRandPatternOffset, 0, kPlain),
    ROW(randPatternScale, aRandPatternScale, 0, kPlain),
    ROW(maxPatternRotation, aMaxPatternRotation, 0, kPlain),
    ROW(maxPatternOffset, aMaxPatternOffset, 1.0, kPlain),
    ROW(minPatternScale, aMinPatternScale, 0.0, kPlain),
    ROW(maxPatternScale, aMaxPatternScale, 1.0, kPlain),
    ROW(projectiveSize, aProjectiveSize, 0, kCompound),
    ROW(projectiveRot, aProjectiveRot, 0, kPlain),
    ROW(projectiveOpac, aProjectiveOpac, 0.0, kPlain),
    NONE(projectiveTilingFit2, aProjectiveTilingFit, kPlain),
    ROW(patternUVchannel, aPatternUVchannel, 0, kPlain),
    ROW(uvsetpatternOpac, aUvsetpatternOpac, 0.0, kPlain),
    ROW(refimageRot, aRefimageRot, 0, kPlain),
    ROW(refimageOpac, aRefimageOpac, 0.0, kPlain),
    ROW(refimageSize, aRefimageSize, 0, kCompound),
    ROW(useColorAsStencil, kNoAttribute, 0, kConstant),
    ROW(useStencil, aUseStencil, 0, kNoComposite),
    ROW(invertStencil, aInvertStencil, 0, kPlain),
    ROW(useChainPatterns, aUseChainPatterns, 0, kPlain),
    ROW(doSmoothGeomSubdivs, aDoSmoothGeomSubdivs, 0, kPlain),
    ROW(doSmoothColorSubdivs, aDoSmoothColorSubdivs, 0, kPlain),
    ROW(doSmoothUVSubdivs, aDoSmoothUVSubdivs, 0, kPlain),
    ROW(numViewSubdivLvls, aNumViewSubdivLvls, 1, kPlain),
    ROW(numRenderSubdivLvls, aNumRenderSubdivLvls, 0, kPlain),
    ROW(forceRenderTopLevel, aForceRenderTopLevel, 0, kPlain),
    ROW(doKeepSmGroups, aDoKeepSmGroups, 0, kPlain),
    ROW(doSmoothProtectOpenEdges, aDoSmoothProtectOpenEdges, 0, kPlain),
    ROW(reservedFlag, kNoAttribute, 0, kConstant),
    ROW(underNorm, aUnderNorm, 0, kPlain),
    ROW(underTangs, aUnderTangs, 0, kPlain),
    ROW(underSkin, aUnderSkin, 0, kPlain),
    ROW(underSkinSolid, aUnderSkinSolid, 0, kPlain),
    ROW(underVect, aUnderVect, 0, kPlain),
    ROW(displayMode, aDisplayMode, 2, kPlain),
    ROW(objectOpacity, aObjectOpacity, 1.0, kPlain),
    ROW(useShaders, aUseShaders, 0, kGLGate),
    ROW(useShadow, aUseShadow, 0, kChannelElement),
    ROW(shadowFilter, aShadowFilter, 5, kPlain),
    ROW(shadowAzm, aShadowAzm, 0, kPlain),
    ROW(shadowAlt, aShadowAlt, 0, kPlain),
    ROW(useSpecular, aUseSpecular, 0, kPlain),
    ROW(specularStren, aSpecularStren, 0.25, kPlain),
    ROW(useDiffuse, aUseDiffuse, 0, kPlain),
    ROW(cullBackface, aCullBackface, 0, kPlain),
    ROW(useSSAO, aUseSSAO, 0, kChannelElement),
    ROW(sSAOradius, aSSAOradius, 0.01, kPlain),
    ROW(sSAOsamples, aSSAOsamples, 9, kPlain),
    ROW(showTextures, aShowTextures, 0, kPlain),
    ROW(textureOpac, aTextureOpac, 0.5, kPlain),
    NONE(poseAnimOn, aPoseAnimOn, kPlain),
    NONE(poseUseCache, aPoseUseCache, kPlain),
    NONE(liveRbfUpdate, aLiveRbfUpdate, kPlain),
    NONE(rbfExponent, aRbfExponent, kPlain),
    NONE(rbfScale, aRbfScale, kPlain),
    ROW(blendSpace, aBlendSpace, 1, kPlain),
    ROW(csSpace, aCsSpace, 1, kPlain),
    ROW(psdSpace, aPsdSpace, 1, kPlain),
    ROW(mixTargSpace, aMixTargSpace, 1, kPlain),
    ROW(neutralize, aNeutralize, 0, kPlain),
    ROW(hiActiveParts, aHiActiveParts, 0, kPartsHighlight),
    NONE(groupAnimOn, aGroupAnimOn, kPlain),
    NONE(mixTracksOn, aMixTracksOn, kPlain),
    NONE(porjEditMush, aPorjEditMush, kPlain),
    ROW(dynMasksOn, aDynMasksOn, 0, kPlain),
    ROW(dynMaskActive, aDynMaskActive, 0, kPlain),
    ROW(dynMaksGamma, aDynMaksGamma, 0.0, kPlain),
    ROW(dynMaksCeiling, aDynMaksCeiling, 0.3, kPlain),
    NONE(dynMaskAlt, aDynMaskAlt, kPlain),
    NONE(dynMaskAzm, aDynMaskAzm, kPlain),
    ROW(wrapUVs, aWrapUVs, 0, kPlain),
    ROW(uVchannel, aUVchannel, 0, kPlain),
    ROW(objSmIt, aObjSmIt, 0, kPlain),
    ROW(texChannel, aTexChannel, 0, kPlain),
    ROW(mixTracks, aMixTracks, 1.0, kMixTrack),
    NONE(groupsJointsOn, aGroupsJointsOn, kPlain),
    NONE(mixJointsOn, aMixJointsOn, kPlain),
};
// The tool size is the node's own setting, read by the sculpt tool.
const MorvekGetterRow kToolSizeRow = MODE(sculptMode, aToolSize, 1.0f, "toolSize");
#undef ROW
#undef MODE
#undef NONE

}  // namespace

// Hands out the table itself, with static lifetime and without a length: a caller must stay below
// kMorvekSettingCount and must not free it.
const MorvekGetterRow* MorvekNode2::getterRows() { return kGetterRows; }

// Builds a new reader at each call, bound to this node's object, the attribute ids, the table and
// the prefix for its messages. It is returned by value, so the node keeps no reader between calls.
MorvekGetterReader MorvekNode2::settings() const {
    return MorvekGetterReader(thisMObject(), s_attrs, kGetterRows, "MorvekNode2: ");
}

// The size is stored per sculpt mode, so the answer changes when the mode does. The row stands
// outside the engine's table and borrows the sculptMode id, which means it must be passed
// explicitly and cannot be looked up by setting.
float MorvekNode2::getToolSize() { return settings().toolSize(kToolSizeRow, getSculptMode(false)); }
// An index of -1 writes the size of the mode active now, the same element getToolSize reads.
// Another index, say 3, writes element 3 whatever mode is active.
void MorvekNode2::setToolSize(float value, int index) {
    settings().writeModeElement(kToolSizeRow, index == -1 ? getSculptMode(false) : index, value);
}

// The reader gets the node's m_mixTrackWeights besides the table row, so the answer for a track
// can depend on more than the attribute. Check this getter when the way those weights are filled
// changes.
float MorvekNode2::getMixTracks(int index) {
    return settings().mixTrack(S::mixTracks, index, m_mixTrackWeights, kMixTrackWeights, kNoMixTrackWeight);
}

// This getter and the three after it read the plug directly and pass by the rows of the table. An
// unreadable shadow filter is therefore answered with the attribute's default from kRows, not with
// the 5 written in its row.
bool MorvekNode2::getProjectiveTilingFit2() { return plugBool(aProjectiveTilingFit); }
float MorvekNode2::getObjectOpacity() { return plugFloat(aObjectOpacity); }
// Answers false while the GL functions are not ready, even with the attribute on. The result is
// thus not the user's choice and must not be written back to the attribute. The GL test is skipped
// when the attribute is off.
bool MorvekNode2::getUseShaders() { return plugBool(aUseShaders) && GLFunctionsReady(); }
int MorvekNode2::getShadowFilter() { return plugInt(aShadowFilter); }

// The included text takes its class name from this macro, which must be set before the include and
// is dropped after it. A getter defined above must not be defined there for this class too, or the
// member would have two bodies.
#define MORVEK_GETTER_NODE MorvekNode2
#include "nodes/common/MorvekNodeGetters.inc"
#undef MORVEK_GETTER_NODE
