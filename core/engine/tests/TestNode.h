#pragma once

// The one stand-in for a host node in the core tests: every setting answers
// from a plain record that a test fills, and the host hooks answer with fixed
// values (or nothing) and count the calls that tests look at.

#include "core/engine/KNode.h"

namespace DorvantaSDK {
namespace testing {

struct NodeSettings {
    int sculptMode = 0;
    int pushPullMode = 0;
    float paintPressMult = 0.1f;
    bool accumulate = false;
    int symmetry = 4;
    bool doSymmetrySnapping = false;
    float symmetrySnapRadius = 0.0f;
    bool fullRecEval = false;
    bool useFalloff = false;
    bool useFalloff2 = false;
    bool useFalloffCurve = true;
    float falloffRimValue = 0.0f;
    float falloffCenterValue = 1.0f;
    float falloffExtra1 = 1.0f;
    float falloffExtra2 = 1.0f;
    bool useFalloff2Curve = true;
    float falloff2RimValue = 0.0f;
    float falloff2CenterValue = 1.0f;
    float falloff2Extra1 = 1.0f;
    float falloff2Extra2 = 1.0f;
    bool quickFlatten = false;
    int numSmoothIterations = 1;
    int numSharpenIterations = 1;
    int numSmoothIterations2 = 1;
    int numSharpenIterations2 = 1;
    bool alignToMotion = false;
    bool isProjectivePattern = false;
    bool colorAsAlpha = false;
    int patternMode = 0;
    int projectiveTiling[2] = {1, 1};
    bool projectiveTilingFit = false;
    bool affectGeometry = true;
    bool affectVertColor = false;
    bool affectStencil = false;
    bool affectTexture = false;
    bool affectTexStencil = false;
    float vertColorStrength = 0.1f;
    KPoint3 vertexPaintColor = KPoint3(1.0f, 1.0f, 1.0f);
    float textureStrength = 1.0f;
    bool showProjBackground = false;
    float screenOffset[2] = {0.0f, 0.0f};
    bool screenOffsetSet = false;
    bool randPatternRotation = false;
    bool randPatternOffset = false;
    bool randPatternScale = false;
    int maxPatternRotation = 0;
    float maxPatternOffset = 0.0f;
    float minPatternScale = 1.0f;
    float maxPatternScale = 1.0f;
    float projectiveSize[2] = {1.0f, 1.0f};
    int projectiveRot = 0;
    float projectiveOpac = 0.0f;
    bool projectiveTilingFit2 = false;
    int patternUVchannel = 0;
    float uvsetpatternOpac = 0.0f;
    int refimageRot = 0;
    float refimageOpac = 0.0f;
    float refimageSize[2] = {1.0f, 1.0f};
    bool useColorAsStencil = false;
    bool useStencil = false;
    bool invertStencil = false;
    bool useChainPatterns = false;
    bool doSmoothGeomSubdivs = false;
    bool doSmoothColorSubdivs = false;
    bool doSmoothUVSubdivs = false;
    bool numViewSubdivLvls = true;
    int numRenderSubdivLvls = 0;
    bool forceRenderTopLevel = false;
    bool doKeepSmGroups = false;
    bool doSmoothProtectOpenEdges = false;
    bool reservedFlag = false;
    bool underNorm = false;
    bool underTangs = false;
    bool underSkin = false;
    bool underSkinSolid = false;
    bool underVect = false;
    int displayMode = 0;
    float objectOpacity = 0.0f;
    bool useShaders = false;
    bool useShadow = false;
    int shadowFilter = 0;
    int shadowAzm = 0;
    int shadowAlt = 0;
    bool useSpecular = false;
    float specularStren = 0.0f;
    bool useDiffuse = false;
    bool cullBackface = false;
    bool useSSAO = false;
    float sSAOradius = 0.0f;
    int sSAOsamples = 0;
    bool showTextures = false;
    float textureOpac = 0.0f;
    int poseAnimOn = 0;
    bool poseUseCache = false;
    int liveRbfUpdate = 0;
    float rbfExponent = 0.0f;
    float rbfScale = 0.0f;
    int blendSpace = 1;
    int csSpace = 1;
    int psdSpace = 1;
    int mixTargSpace = 1;
    bool neutralize = false;
    bool hiActiveParts = false;
    int groupAnimOn = 0;
    int mixTracksOn = 0;
    bool porjEditMush = false;
    bool dynMasksOn = false;
    int dynMaskActive = 0;
    float dynMaksGamma = 0.0f;
    float dynMaksCeiling = 0.0f;
    int dynMaskAlt = 0;
    int dynMaskAzm = 0;
    bool wrapUVs = false;
    int uVchannel = 0;
    int objSmIt = 0;
    int texChannel = 0;
    float mixTracks = 1.0f;
    bool groupsJointsOn = false;
    bool mixJointsOn = false;
};

class TestNode : public KNode {
public:
    NodeSettings settings;
    int releaseHookCalls = 0;

    bool Marked() const { return mark; }
    void SetMtlSetForTest(KMaterialSet* set) { mtlSet = set; }

    bool queryOption1(int) override { return false; }
    bool queryOption2(int) override { return false; }
    bool queryOption3(int) override { return false; }
    bool CreateColorDelta(MObject&, int) override { return false; }

    bool objectToView(const KPoint3& p, float& x, float& y) override
    {
        x = p.x;
        y = p.y;
        return true;
    }
    bool worldToView(const KPoint3& p, float& x, float& y) override { return objectToView(p, x, y); }
    void objectToWorld(const KPoint3& in, KPoint3& out) override { out = in; }
    KPoint3 getViewDirection() override { return KPoint3(0.0f, 0.0f, 1.0f); }
    KPoint3 getUpDirection() override { return KPoint3(1.0f, 0.0f, 0.0f); }
    KPoint3 getObjViewDirection() override { return KPoint3(0.0f, 0.0f, 1.0f); }
    KPoint3 getObjUpDirection() override { return KPoint3(1.0f, 0.0f, 0.0f); }
    KPoint3 getObjEyePoint() override { return KPoint3(0.0f, 0.0f, 10.0f); }
    void updateBrushTexture() override {}
    KDisplayCache* createDisplayCache(bool) override { return nullptr; }
    void updateLowerLevelsDisplayCaches() override {}
    KProgressCallback* createProgressCallback() override { return nullptr; }
    void reservedHook() override {}
    void onReleaseMeshObject() override { ++releaseHookCalls; }
    bool updatePoseSkin(int) override { return false; }

    int getSculptMode(bool /*withModifiers*/) override { return settings.sculptMode; }
    int getPushPullMode() override { return settings.pushPullMode; }
    float getPaintPressMult(bool /*withPressure*/) override { return settings.paintPressMult; }
    bool getAccumulate() override { return settings.accumulate; }
    int getSymmetry() override { return settings.symmetry; }
    bool getDoSymmetrySnapping() override { return settings.doSymmetrySnapping; }
    float getSymmetrySnapRadius() override { return settings.symmetrySnapRadius; }
    bool getFullRecEval() override { return settings.fullRecEval; }
    bool getUseFalloff() override { return settings.useFalloff; }
    bool getUseFalloff2() override { return settings.useFalloff2; }
    bool getUseFalloffCurve() override { return settings.useFalloffCurve; }
    float getFalloffRimValue() override { return settings.falloffRimValue; }
    float getFalloffCenterValue() override { return settings.falloffCenterValue; }
    float getFalloffExtra1() override { return settings.falloffExtra1; }
    float getFalloffExtra2() override { return settings.falloffExtra2; }
    bool getUseFalloff2Curve() override { return settings.useFalloff2Curve; }
    float getFalloff2RimValue() override { return settings.falloff2RimValue; }
    float getFalloff2CenterValue() override { return settings.falloff2CenterValue; }
    float getFalloff2Extra1() override { return settings.falloff2Extra1; }
    float getFalloff2Extra2() override { return settings.falloff2Extra2; }
    bool getQuickFlatten() override { return settings.quickFlatten; }
    int getNumSmoothIterations() override { return settings.numSmoothIterations; }
    int getNumSharpenIterations() override { return settings.numSharpenIterations; }
    int getNumSmoothIterations2() override { return settings.numSmoothIterations2; }
    int getNumSharpenIterations2() override { return settings.numSharpenIterations2; }
    bool getAlignToMotion() override { return settings.alignToMotion; }
    bool isProjectivePattern() override { return settings.isProjectivePattern; }
    bool getColorAsAlpha() override { return settings.colorAsAlpha; }
    int getPatternMode() override { return settings.patternMode; }
    void getProjectiveTiling(int& tilesX, int& tilesY) override { tilesX = settings.projectiveTiling[0]; tilesY = settings.projectiveTiling[1]; }
    bool getProjectiveTilingFit() override { return settings.projectiveTilingFit; }
    bool getAffectGeometry() override { return settings.affectGeometry; }
    bool getAffectVertColor() override { return settings.affectVertColor; }
    bool getAffectStencil() override { return settings.affectStencil; }
    bool getAffectTexture(bool /*requirePainted*/) override { return settings.affectTexture; }
    bool getAffectTexStencil(bool /*requirePainted*/) override { return settings.affectTexStencil; }
    float getVertColorStrength(bool /*withPressure*/) override { return settings.vertColorStrength; }
    KPoint3 getVertexPaintColor() override { return settings.vertexPaintColor; }
    void setVertexPaintColor(const KPoint3& color) override { settings.vertexPaintColor = color; }
    float getTextureStrength(bool /*withPressure*/) override { return settings.textureStrength; }
    bool getShowProjBackground() override { return settings.showProjBackground; }
    bool getScreenOffset(float& offsetX, float& offsetY) override { offsetX = settings.screenOffset[0]; offsetY = settings.screenOffset[1]; return settings.screenOffsetSet; }
    bool getRandPatternRotation() override { return settings.randPatternRotation; }
    bool getRandPatternOffset() override { return settings.randPatternOffset; }
    bool getRandPatternScale() override { return settings.randPatternScale; }
    int getMaxPatternRotation() override { return settings.maxPatternRotation; }
    float getMaxPatternOffset() override { return settings.maxPatternOffset; }
    float getMinPatternScale() override { return settings.minPatternScale; }
    float getMaxPatternScale() override { return settings.maxPatternScale; }
    void getProjectiveSize(float& sizeX, float& sizeY) override { sizeX = settings.projectiveSize[0]; sizeY = settings.projectiveSize[1]; }
    int getProjectiveRot() override { return settings.projectiveRot; }
    float getProjectiveOpac() override { return settings.projectiveOpac; }
    bool getProjectiveTilingFit2() override { return settings.projectiveTilingFit2; }
    int getPatternUVchannel() override { return settings.patternUVchannel; }
    float getUvsetpatternOpac() override { return settings.uvsetpatternOpac; }
    int getRefimageRot() override { return settings.refimageRot; }
    float getRefimageOpac() override { return settings.refimageOpac; }
    void getRefimageSize(float& sizeX, float& sizeY) override { sizeX = settings.refimageSize[0]; sizeY = settings.refimageSize[1]; }
    bool getUseColorAsStencil() override { return settings.useColorAsStencil; }
    bool getUseStencil() override { return settings.useStencil; }
    bool getInvertStencil() override { return settings.invertStencil; }
    bool getUseChainPatterns() override { return settings.useChainPatterns; }
    bool getDoSmoothGeomSubdivs() override { return settings.doSmoothGeomSubdivs; }
    bool getDoSmoothColorSubdivs() override { return settings.doSmoothColorSubdivs; }
    bool getDoSmoothUVSubdivs() override { return settings.doSmoothUVSubdivs; }
    bool getNumViewSubdivLvls() override { return settings.numViewSubdivLvls; }
    int getNumRenderSubdivLvls() override { return settings.numRenderSubdivLvls; }
    bool getForceRenderTopLevel() override { return settings.forceRenderTopLevel; }
    bool getDoKeepSmGroups() override { return settings.doKeepSmGroups; }
    bool getDoSmoothProtectOpenEdges() override { return settings.doSmoothProtectOpenEdges; }
    bool getReservedFlag() override { return settings.reservedFlag; }
    bool getUnderNorm() override { return settings.underNorm; }
    bool getUnderTangs() override { return settings.underTangs; }
    bool getUnderSkin() override { return settings.underSkin; }
    bool getUnderSkinSolid() override { return settings.underSkinSolid; }
    bool getUnderVect() override { return settings.underVect; }
    int getDisplayMode() override { return settings.displayMode; }
    float getObjectOpacity() override { return settings.objectOpacity; }
    bool getUseShaders() override { return settings.useShaders; }
    bool getUseShadow() override { return settings.useShadow; }
    int getShadowFilter() override { return settings.shadowFilter; }
    int getShadowAzm() override { return settings.shadowAzm; }
    int getShadowAlt() override { return settings.shadowAlt; }
    bool getUseSpecular() override { return settings.useSpecular; }
    float getSpecularStren() override { return settings.specularStren; }
    bool getUseDiffuse() override { return settings.useDiffuse; }
    bool getCullBackface() override { return settings.cullBackface; }
    bool getUseSSAO() override { return settings.useSSAO; }
    float getSSAOradius() override { return settings.sSAOradius; }
    int getSSAOsamples() override { return settings.sSAOsamples; }
    bool getShowTextures() override { return settings.showTextures; }
    float getTextureOpac() override { return settings.textureOpac; }
    int getPoseAnimOn() override { return settings.poseAnimOn; }
    bool getPoseUseCache() override { return settings.poseUseCache; }
    int getLiveRbfUpdate() override { return settings.liveRbfUpdate; }
    float getRbfExponent() override { return settings.rbfExponent; }
    float getRbfScale() override { return settings.rbfScale; }
    int getBlendSpace() override { return settings.blendSpace; }
    int getCsSpace() override { return settings.csSpace; }
    int getPsdSpace() override { return settings.psdSpace; }
    int getMixTargSpace() override { return settings.mixTargSpace; }
    bool getNeutralize() override { return settings.neutralize; }
    bool getHiActiveParts() override { return settings.hiActiveParts; }
    int getGroupAnimOn() override { return settings.groupAnimOn; }
    int getMixTracksOn() override { return settings.mixTracksOn; }
    bool getPorjEditMush() override { return settings.porjEditMush; }
    bool getDynMasksOn() override { return settings.dynMasksOn; }
    int getDynMaskActive() override { return settings.dynMaskActive; }
    float getDynMaksGamma() override { return settings.dynMaksGamma; }
    float getDynMaksCeiling() override { return settings.dynMaksCeiling; }
    int getDynMaskAlt() override { return settings.dynMaskAlt; }
    int getDynMaskAzm() override { return settings.dynMaskAzm; }
    bool getWrapUVs() override { return settings.wrapUVs; }
    int getUVchannel() override { return settings.uVchannel; }
    int getObjSmIt() override { return settings.objSmIt; }
    int getTexChannel() override { return settings.texChannel; }
    float getMixTracks(int /*index*/) override { return settings.mixTracks; }
    bool getGroupsJointsOn() override { return settings.groupsJointsOn; }
    bool getMixJointsOn() override { return settings.mixJointsOn; }

    bool doMultiSculpt() override { return false; }
    bool initMultiSculpt() override { return false; }
    bool finishMultiSculpt() override { return false; }
};

} // namespace testing
} // namespace DorvantaSDK
