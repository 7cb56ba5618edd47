// The sculpt node's attribute set as a table, one row per attribute in the order the node type
// holds them, and initialize, which creates the attributes, adds them and declares what affects
// the outputs, each pass a loop over the rows.
#include <reze/MGlobal.h>
#include "nodes/common/MorvekAttrFactory.h"
#include "nodes/sculpt/MorvekNode2.h"

namespace MorvekAttr {

using T = Type;

// The add-failure texts are host-facing and kept as they are, misspellings included.
const Row kRows[kAttrCount] = {
    {aInputGeom, "inputGeom", "ig", T::Mesh, 0, true, 0, false, "add inputGeom attribute."},
    {aInputGeomPreDef, "inputGeomPreDef", "igp", T::Mesh, 0, true, 0, false, "add inputGeomPreDef attribute."},
    {aOutputGeom, "outputGeom", "og", T::Mesh, 0, true, 0, false, "add outputGeom attribute."},
    {aOutputProxy, "outputProxy", "op", T::Mesh, 0, true, 0, false, "add outputProxy attribute."},
    {aInTime, "inTime", "it", T::Time, 0, false, 0, false, "add time attribute."},
    {aBrush, "brush", "br", T::FloatMatrix, 0, false, 0, false, "add brush attribute."},
    {aWorldToObj, "worldToObj", "w2o", T::FloatMatrix, 0, false, 0, false, "add worldToObj attribute\n"},
    {aBrushadj, "brushadj", "brj", T::FloatMatrix, 0, false, 0, false, "add brush adjustment attribute\n"},
    {aSculptMode, "sculptMode", "sm", T::Int, 0, false, 0, true, "add sculptMode attribute\n"},
    {aLastSculptMode1, "lastSculptMode1", "lm1", T::Int, -1, true, 0, false, "add lastSculptMode1 attribute\n"},
    {aLastSculptMode2, "lastSculptMode2", "lm2", T::Int, -1, true, 0, false, "add lastSculptMode2 attribute\n"},
    {aPushPullMode, "pushPullMode", "ppm", T::Int, 2, false, 0, true, "add pushPullMode attribute\n"},
    {aPaintPressMult, "paintPressMult", "pmu", T::Float, 1.0, false, kArray, true, "add paintPressMult attribute\n"},
    {aToolSize, "toolSize", "tsz", T::Float, 0.1, true, kArray|kDeleteOnDisconnect|kStatusTested, false, "add ToolSize attribute\n"},
    {aAccumulate, "accumulate", "acc", T::Bool, 0, false, 0, true, "add accumulate attribute\n"},
    {aSymmetry, "symmetry", "sym", T::Int, 4, false, 0, true, "add symmetry attribute\n"},
    {aFullRecEval, "fullRecEval", "fre", T::Bool, 1, true, 0, true, "add fullRecEval attribute\n"},
    {aUseFalloff, "useFalloff", "useFl", T::Bool, 1, false, 0, true, "add useFalloff attribute\n"},
    {aFalloff, "falloff", "fl", T::CurveRamp, 0, true, kStatusTested, false, "add Falloff attribute\n"},
    {aUseFalloff2, "useFalloff2", "uF2", T::Bool, 1, false, 0, true, "add useFalloff2 attribute\n"},
    {aFalloff2, "falloff2", "fl2", T::CurveRamp, 0, true, kStatusTested, false, "add falloff2 attribute\n"},
    {aStartX, "startX", "stX", T::Float, 0.0, false, 0, false, "add startX attribute\n"},
    {aStartY, "startY", "stY", T::Float, 0.0, false, 0, false, "add startY attribute\n"},
    {aStartZ, "startZ", "stZ", T::Float, 0.0, false, 0, false, "add startZ attribute\n"},
    {aScreenx, "screenx", "scx", T::Float, 0.0, false, 0, false, "add screenX attribute\n"},
    {aScreeny, "screeny", "scy", T::Float, 0.0, false, 0, false, "add screenY attribute\n"},
    {aBlendTarg, "blendTarg", "bt", T::Int, 0, true, 0, false, "add blend target attribute\n"},
    {aBlendSpace, "blendSpace", "bs", T::Int, 2, true, 0, true, "add BlendSpace attribute\n"},
    {aCsSpace, "csSpace", "cs", T::Int, 1, true, 0, true, "add CS Space attribute\n"},
    {aPsdSpace, "psdSpace", "pss", T::Int, 1, true, 0, true, "add PSD Space attribute\n"},
    {aCommnad, "commnad", "cm", T::Int, 0, false, 0, false, "add command attribute\n"},
    {aParam0, "param0", "p0", T::Int, 0, false, 0, false, "add param0 attribute\n"},
    {aParam1, "param1", "p1", T::Float, 0.0, false, 0, false, "add param1 attribute\n"},
    {aParam2, "param2", "p2", T::Generic, 0, false, kStatusTested, false, "add param2 attribute\n"},
    {aParam3, "param3", "p3", T::Float, 0.0, false, 0, false, "add param3 attribute."},
    {aExecute, "execute", "ex", T::Int, 0, false, 0, false, "add execute attribute."},
    {aExecute0, "execute0", "ex0", T::Int, 0, false, 0, false, "add execute0 attribute."},
    {aLead, "lead", "le", T::Int, 0, false, 0, false, "add lead attribute."},
    {aFollowers, "followers", "fo", T::Int, 0, false, 0, false, "add followers attribute."},
    {aMultiSculpt, "multiSculpt", "ms", T::Bool, 0, true, 0, false, "add multi-sculpt attribute."},
    {aBlindData, "blindData", "bd", T::BlindData, 0, true, kStatusTested, false, "add blind data attribute."},
    {aDisplayCbk, "displayCbk", "dcb", T::SurfaceCallback, 0, false, kStatusTested, false, "add displayCbk attribute."},
    {aStencilCbk, "stencilCbk", "scb", T::StencilCallback, 0, false, kStatusTested, false, "add sctencilCbk attribute."},
    {aRefimageCbk, "refimageCbk", "rcb", T::RefImageCallback, 0, false, kStatusTested, false, "add refimageCbk attribute."},
    {aUnderNorm, "underNorm", "uwn", T::Bool, 0, false, 0, true, "add m_moUnderNormals attribute."},
    {aUnderTangs, "underTangs", "uwt", T::Bool, 0, false, 0, true, "add m_moUnderTangs attribute."},
    {aUnderSkin, "underSkin", "uws", T::Bool, 0, false, 0, true, "add m_moUnderSkin attribute."},
    {aUnderSkinSolid, "underSkinSolid", "uwd", T::Bool, 0, false, 0, true, "add m_moUnderSkinSokid attribute."},
    {aUnderVect, "underVect", "uwv", T::Bool, 0, false, 0, true, "add m_moUnderVect attribute."},
    {aDisplayMode, "displayMode", "dimo", T::Int, 3, true, 0, true, "add displayMode attribute."},
    {aUseShaders, "useShaders", "glsl", T::Bool, 1, true, 0, true, "add useShader attribute."},
    {aUseShadow, "useShadow", "shdw", T::Bool, 0, true, kArray, true, "add useShadow attribute."},
    {aShadowFilter, "shadowFilter", "shfl", T::Int, 7, true, 0, true, "add shadowFilter attribute."},
    {aShadowAzm, "shadowAzm", "shaz", T::Int, 27, true, 0, true, "add shadowAzm attribute."},
    {aShadowAlt, "shadowAlt", "shal", T::Int, -142, true, 0, true, "add shadowAlt attribute."},
    // Short for "specular"; scripts and saved scenes address the switch by it, so it stays.
    {aUseSpecular, "useSpecular", "spec", T::Bool, 1, true, 0, true, "add useSpeculars attribute."},
    {aSpecularStren, "specularStren", "spst", T::Float, 0.45, true, 0, true, "add specularStren attribute."},
    {aUseDiffuse, "useDiffuse", "diff", T::Bool, 1, true, 0, true, "add useDiffuse attribute."},
    {aCullBackface, "cullBackface", "cull", T::Bool, 1, true, 0, true, "add cullBackface attribute."},
    {aObjectOpacity, "objectOpacity", "oo", T::Float, 1.0, true, 0, true, "add objOpacity attribute."},
    {aUseSSAO, "useSSAO", "ssao", T::Bool, 1, true, kArray, true, "add useSSAO attribute."},
    {aSSAOradius, "SSAOradius", "ssar", T::Float, 0.007, true, 0, true, "add SSAOradius attribute."},
    {aSSAOsamples, "SSAOsamples", "sssa", T::Int, 20, true, 0, true, "add SSAOsamples attribute."},
    {aShowTextures, "showTextures", "shtx", T::Bool, 0, true, 0, true, "add ShowTextures attribute."},
    {aTextureOpac, "textureOpac", "txop", T::Float, 1.0, true, 0, true, "add TextureOpac attribute."},
    {aSubTracks, "subTracks", "st", T::Int, 2, true, kArray|kKeyable|kDeleteOnDisconnect|kStatusTested, false, "add sub tracks attribute."},
    {aPoseJointsOn, "poseJointsOn", "pjo", T::Bool, 1, true, 0, false, "add PoseJointsOn attribute."},
    {aGroupsJointsOn, "groupsJointsOn", "gjo", T::Bool, 0, true, 0, true, "add GroupsJointsOn attribute."},
    {aMixJointsOn, "mixJointsOn", "mjo", T::Bool, 0, true, 0, true, "add MixJointsOn attribute."},
    {aFlexorJointsOn, "flexorJointsOn", "fjo", T::Bool, 1, true, 0, false, "add FlexorJointsOn attribute."},
    {aHiActiveParts, "hiActiveParts", "hiap", T::Bool, 1, true, 0, true, "add HiActiveParts attribute."},
    {aRbfExponent, "rbfExponent", "exp", T::Float, 4.7, true, 0, true, "add PoseRbfExp attribute."},
    {aRbfScale, "rbfScale", "scl", T::Float, 1.0, true, 0, true, "add PoseRbfScale attribute."},
    {aPoseUseCache, "poseUseCache", "pouc", T::Bool, 0, true, 0, true, "add poseUseCached attribute."},
    {aPoseAnimOn, "poseAnimOn", "poao", T::Int, 1, true, 0, true, "add poseAnimOn attribute."},
    {aGroupAnimOn, "groupAnimOn", "grao", T::Int, 1, true, 0, true, "add groupAnimOn attribute."},
    {aPosesActive, "posesActive", "poac", T::Int, 0, true, 0, false, "add posesActive attribute."},
    {aGroupsActive, "groupsActive", "grac", T::Int, 0, true, 0, false, "add groupsActive attribute."},
    {aMixActive, "mixActive", "miac", T::Int, 0, true, 0, false, "add mixActive attribute."},
    {aRezeActive, "rezeActive", "maac", T::Int, 0, true, 0, false, "add rezeActive attribute."},
    {aLiveRbfUpdate, "liveRbfUpdate", "live", T::Int, 0, true, 0, true, "add liveRbfMode attribute."},
    {aPoseWeightsBlurIter, "poseWeightsBlurIter", "pwbi", T::Int, 100, true, 0, false, "add PoseWeightsBlurIterations attribute."},
    {aGroupTracks, "groupTracks", "gt", T::Double, 0.001, true, kArray|kKeyable|kDeleteOnDisconnect|kStatusTested, false, "add group tracks attribute."},
    {aMixTracks, "mixTracks", "mt", T::Float, 1.0, true, kArray|kKeyable|kDeleteOnDisconnect|kStatusTested, true, "add blend tracks attribute."},
    {aMixTargSpace, "mixTargSpace", "mts", T::Int, 2, true, 0, true, "blend targets space attribute."},
    {aMixTargComp, "mixTargComp", "mtc", T::Bool, 1, true, 0, false, "blend targets compensation attribute."},
    {aMixTracksOn, "mixTracksOn", "mto", T::Bool, 1, true, 0, true, "add blend shapes On/Off attribute."},
    {aMixAutokey, "mixAutokey", "mak", T::Bool, 0, true, 0, false, "addcblend shapes autokey attribute."},
    {aCsAutokey, "csAutokey", "cak", T::Bool, 0, true, 0, false, "add CS autokey attribute."},
    {aWrapUVs, "wrapUVs", "wuv", T::Bool, 0, true, 0, true, "add wrapUVs attribute"},
    {aUVchannel, "UVchannel", "uv", T::Int, 0, true, 0, true, "add UVchannel attribute"},
    {aObjSmIt, "objSmIt", "os", T::Int, 0, true, 0, true, "add ObjSmIt attribute"},
    {aNeutralize, "neutralize", "neu", T::Bool, 0, true, 0, true, "add Neutralize attribute."},
    {aVersionInt, "versionInt", "vi", T::Int, 0, true, 0, false, "add version integer attribute."},
    {aVersionStr, "versionStr", "vs", T::String, 0, true, kStatusTested, false, "add version string attribute."},
    {aRayPosX, "rayPosX", "rpx", T::Float, 0.0, true, 0, false, "add rayPosX attribute."},
    {aRayPosY, "rayPosY", "rpy", T::Float, 0.0, true, 0, false, "add rayPosY attribute."},
    {aRayPosZ, "rayPosZ", "rpz", T::Float, 0.0, true, 0, false, "add rayPosZ attribute."},
    {aRayDirX, "rayDirX", "rdx", T::Float, 0.0, true, 0, false, "add rayDirX attribute."},
    {aRayDirY, "rayDirY", "rdy", T::Float, 0.0, true, 0, false, "add rayDirY attribute."},
    {aRayDirZ, "rayDirZ", "rdz", T::Float, 0.0, true, 0, false, "add rayDirZ attribute."},
    {aUsePatterns, "usePatterns", "upt", T::Bool, 0, false, 0, false, "add usePatterns attribute."},
    {aQuickFlatten, "quickFlatten", "qfn", T::Bool, 0, false, 0, true, "add quickFlatten attribute."},
    {aBrushSmoothIterations, "brushSmoothIterations", "bsmi", T::Int, 1, true, 0, false, "add numBrushSmoothIterations attribute."},
    {aBrushSharpenIterations, "brushSharpenIterations", "bshi", T::Int, 1, true, 0, false, "add numBrushSharpenIterations attribute."},
    {aSculptSmoothIterations, "sculptSmoothIterations", "ssmi", T::Int, 1, true, 0, false, "add numSculptSmoothIterations attribute."},
    {aSculptSharpenIterations, "sculptSharpenIterations", "sshi", T::Int, 1, true, 0, false, "add numSculptSharpenIterations attribute."},
    {aBrushNorm, "brushNorm", "brnm", T::Float3, 0.0, false, 0, false, "add brushNormal attribute."},
    {aAlignToMotion, "alignToMotion", "aptm", T::Bool, 1, true, 0, true, "add alingToMotion attribute."},
    {aColorAsAlpha, "colorAsAlpha", "csa", T::Bool, 0, true, 0, true, "add colorAsAlpha attribute."},
    {aPatternMode, "patternMode", "pmod", T::Int, 0, true, 0, true, "add patternMode attribute."},
    {aProjectiveTiling, "projectiveTiling", "pptg", T::Int2, 1, true, 0, true, "add projectiveTiling attribute."},
    {aProjectiveTilingFit, "projectiveTilingFit", "pptf", T::Bool, 1, true, 0, true, "add projectiveTilingFit attribute."},
    {aProjectiveSize, "projectiveSize", "ppsz", T::Float2, 1.0, true, 0, true, "add projectiveSize attribute."},
    {aProjectiveConstrain, "projectiveConstrain", "ppcn", T::Bool, 1, true, 0, false, "add rojectiveConsrtain attribute."},
    {aProjectiveRot, "projectiveRot", "ppro", T::Float, 0.0, true, 0, true, "add projectiveRot attribute."},
    {aProjectiveOpac, "projectiveOpac", "ppop", T::Float, 0.2, true, 0, true, "add projectiveOpac attribute."},
    {aPorjEditMush, "porjEditMush", "prem", T::Bool, 0, false, 0, true, "add ProjEditMush attribute."},
    {aUvsetpatternOpac, "uvsetpatternOpac", "usop", T::Float, 0.2, true, 0, true, "add UVsetpattrnOpac attribute."},
    {aShowProjBackground, "showProjBackground", "shpb", T::Bool, 0, true, 0, true, "add showProjBackground attribute."},
    {aRandPatternRotation, "randPatternRotation", "rndr", T::Bool, 0, true, 0, true, "add RandRotPattern attribute."},
    {aRandPatternOffset, "randPatternOffset", "rndo", T::Bool, 0, true, 0, true, "add RandOffsPattern attribute."},
    {aRandPatternScale, "randPatternScale", "rnds", T::Bool, 0, true, 0, true, "add RandScalePattern attribute."},
    {aMaxPatternRotation, "maxPatternRotation", "mapr", T::Int, 90, true, 0, true, "add MaxRandRotPattern attribute."},
    {aMaxPatternOffset, "maxPatternOffset", "mapo", T::Float, 1.0, true, 0, true, "add MaxRandOffsPattern attribute."},
    {aMinPatternScale, "minPatternScale", "mips", T::Float, 0.0, true, 0, true, "add MinRandScalePattern attribute."},
    {aMaxPatternScale, "maxPatternScale", "maps", T::Float, 1.0, true, 0, true, "add MaxRandScalePattern attribute."},
    {aPatternUVchannel, "patternUVchannel", "puv", T::Int, 0, true, 0, true, "add PatternUVchannel attribute."},
    {aTexChannel, "texChannel", "tch", T::Int, 1, true, 0, true, "add TexChannel attribute."},
    {aAffectGeometry, "affectGeometry", "affg", T::Bool, 1, true, 0, true, "add affectGeometry attribute."},
    {aAffectVertColor, "affectVertColor", "affc", T::Bool, 0, true, 0, true, "add affectVertColor attribute."},
    {aAffectStencil, "affectStencil", "affs", T::Bool, 0, true, 0, true, "add affectStencil attribute."},
    {aAffectTexture, "affectTexture", "afft", T::Bool, 0, true, 0, true, "add affectTexture attribute."},
    {aAffectTexStencil, "affectTexStencil", "aftc", T::Bool, 0, true, 0, true, "add affectTexStencil attribute."},
    {aVertColorStrength, "vertColorStrength", "cols", T::Float, 1.0, true, kArray, true, "add vertColorStrength attribute."},
    {aTextureStrength, "textureStrength", "texs", T::Float, 1.0, true, kArray, true, "add textureStrength attribute."},
    {aVertexPaintColor, "vertexPaintColor", "vcol", T::Float3, 1.0, true, 0, true, "add vertexPaintColor attribute."},
    {aScreenOffset, "screenOffset", "sofs", T::Float2, 0.0, true, 0, true, "add screenUVOffset attribute."},
    {aUseStencil, "useStencil", "sten", T::Bool, 0, true, 0, true, "add useStencil attribute."},
    {aInvertStencil, "invertStencil", "istn", T::Bool, 0, true, 0, true, "add doInvertStencil attribute."},
    {aUseChainPatterns, "useChainPatterns", "chpt", T::Bool, 0, true, 0, true, "add useChaninPatterns attribute."},
    {aDoSmoothGeomSubdivs, "doSmoothGeomSubdivs", "smgs", T::Bool, 1, true, 0, true, "add doSmoothGeomSubdivs attribute."},
    {aDoSmoothColorSubdivs, "doSmoothColorSubdivs", "smcs", T::Bool, 0, true, 0, true, "add doSmoothColorSubdivs attribute."},
    {aDoSmoothUVSubdivs, "doSmoothUVSubdivs", "smuv", T::Bool, 0, true, 0, true, "add doSmoothUVSubdivs attribute."},
    {aNumViewSubdivLvls, "numViewSubdivLvls", "nvsl", T::Int, 1, true, 0, true, "add numViewSubdivLvls attribute."},
    {aForceRenderTopLevel, "forceRenderTopLevel", "frtl", T::Bool, 1, true, 0, true, "add ForceRenderTopLevel attribute."},
    {aNumRenderSubdivLvls, "numRenderSubdivLvls", "nrsl", T::Int, 0, true, 0, true, "add numRenderSubdivLvls attribute."},
    {aDoKeepSmGroups, "doKeepSmGroups", "ksmg", T::Bool, 0, true, 0, true, "add doKeepSmGroups attribute."},
    {aDoSmoothProtectOpenEdges, "doSmoothProtectOpenEdges", "spoe", T::Bool, 1, true, 0, true, "add doSmoothProtectOpenEdges attribute."},
    {aDoSymmetrySnapping, "doSymmetrySnapping", "syms", T::Bool, 0, true, 0, true, "add doSymmetrySnapping attribute."},
    {aSymmetrySnapRadius, "symmetrySnapRadius", "snar", T::Float, 10.0, true, 0, true, "add symmetrySnapRadius attribute."},
    {aBakeTexSize, "bakeTexSize", "btxs", T::Int2, 512, true, 0, false, "add BakeTexSize attribute."},
    {aBakeTexUVChannel, "bakeTexUVChannel", "buvc", T::Int, 0, true, 0, false, "add BakeChannel attribute."},
    {aBakeNormalSpace, "bakeNormalSpace", "bnsp", T::Int, 1, true, 0, false, "add BakeNormSpace attribute."},
    {aBakeNormalLevel, "bakeNormalLevel", "bnrl", T::Int, 0, true, 0, false, "add BakeNormLevel attribute."},
    {aBakeNormalFile, "bakeNormalFile", "bnfl", T::String, 0, true, 0, false, "add BakeNormFile attribute."},
    {aBakeDispDoStren, "bakeDispDoStren", "bdds", T::Bool, 1, true, 0, false, "add BakeDispDoStren attribute."},
    {aBakeDispStrenRange, "bakeDispStrenRange", "bdsr", T::Int, 2, true, 0, false, "add BakeDispStrenRange attribute."},
    {aBakeDispStrenFile, "bakeDispStrenFile", "bsdf", T::String, 0, true, 0, false, "add BakeDispStrenFile attribute."},
    {aBakeDispDoDirs, "bakeDispDoDirs", "bddd", T::Bool, 0, true, 0, false, "add BakeDispDoDirs attribute."},
    {aBakeDispDirSpace, "bakeDispDirSpace", "bdde", T::Int, 1, true, 0, false, "add BakeDispDirsSpace attribute."},
    {aBakeDispDirsFile, "bakeDispDirsFile", "bddf", T::String, 0, true, 0, false, "add BakeDispDirsFile attribute."},
    {aBakeVertColorFile, "bakeVertColorFile", "bvcf", T::String, 0, true, 0, false, "add BakeVertColorFile attribute."},
    {aDimpDispFile, "dimpDispFile", "didf", T::String, 0, true, 0, false, "add DispImpDispFile attribute."},
    {aDimpDirFile, "dimpDirFile", "dinf", T::String, 0, true, 0, false, "add DispImpNormFile attribute."},
    {aDipImpDirKind, "dipImpDirKind", "didk", T::Int, 1, true, 0, false, "add DispImpNormKind attribute."},
    {aDispImpDirSpace, "dispImpDirSpace", "dids", T::Int, 1, true, 0, false, "add DispImpNormSpace attribute."},
    {aDispImpUVChan, "dispImpUVChan", "diuv", T::Int, 0, true, 0, false, "add DispImpUVChan attribute."},
    {aDispImpStrength, "dispImpStrength", "disr", T::Float, 1.0, true, 0, false, "add DispImpStrength attribute."},
    {aDispImpCenter, "dispImpCenter", "dice", T::Int, 1, true, 0, false, "add DispImpCenter attribute."},
    {aRefimageSize, "refimageSize", "ris", T::Float2, 0.05, true, 0, true, "add refImageSize attribute."},
    {aRefimageConstrain, "refimageConstrain", "ric", T::Bool, 0, true, 0, false, "add refImageConsrain attribute."},
    {aRefimageRot, "refimageRot", "rir", T::Int, 0, true, 0, true, "add refImageRot attribute."},
    {aRefimageOpac, "refimageOpac", "rio", T::Float, 0.2, true, 0, true, "add refImageOpac attribute."},
    {aDynMasksOn, "dynMasksOn", "dmo", T::Int, 0, true, 0, true, "add dynMasksOn attribute."},
    {aDynMaskActive, "dynMaskActive", "dma", T::Int, 0, true, 0, true, "add dynMaskActive attribute."},
    {aDynMaksGamma, "dynMaksGamma", "dmg", T::Float, 0.0, true, 0, true, "add dynMaskGamma attribute."},
    {aDynMaksCeiling, "dynMaksCeiling", "dmc", T::Float, 0.3, true, 0, true, "add dynMaskCeiling attribute."},
    {aDynMaskAlt, "dynMaskAlt", "dml", T::Int, 0, true, 0, true, "add dynMaskAlt attribute."},
    {aDynMaskAzm, "dynMaskAzm", "dmz", T::Int, -85, true, 0, true, "add dynMaskAzm attribute."},
};

// The pairs are grouped by the attribute they dirty: 20 for aOutputGeom, 16 for aOutputProxy and
// 13 for aDisplayCbk. An attribute that drives several of them needs one pair for each, so aBrush,
// aExecute, aWrapUVs, aMixTracks and aMixTracksOn stand in all three groups. In each pair the
// driver comes first and the affected id second; both are of type Id, so a swapped pair still
// compiles and would declare the dependency backwards. None of the three affected ids is itself
// listed as a driver, so the table holds no chains.
const Affects kAffects[] = {
    // outputGeom
    {aInputGeom, aOutputGeom}, {aBrush, aOutputGeom}, {aExecute, aOutputGeom}, {aInTime, aOutputGeom},
    {aParam3, aOutputGeom}, {aNumRenderSubdivLvls, aOutputGeom}, {aForceRenderTopLevel, aOutputGeom},
    {aPoseUseCache, aOutputGeom}, {aPoseAnimOn, aOutputGeom}, {aGroupAnimOn, aOutputGeom},
    {aLiveRbfUpdate, aOutputGeom}, {aNeutralize, aOutputGeom}, {aWrapUVs, aOutputGeom},
    {aHiActiveParts, aOutputGeom}, {aRbfExponent, aOutputGeom}, {aRbfScale, aOutputGeom},
    {aCsSpace, aOutputGeom}, {aPsdSpace, aOutputGeom}, {aMixTracks, aOutputGeom}, {aMixTracksOn, aOutputGeom},
    // outputProxy
    {aInputGeom, aOutputProxy}, {aBrush, aOutputProxy}, {aExecute, aOutputProxy}, {aInTime, aOutputProxy},
    {aParam3, aOutputProxy}, {aPoseAnimOn, aOutputProxy}, {aGroupAnimOn, aOutputProxy},
    {aLiveRbfUpdate, aOutputProxy}, {aNeutralize, aOutputProxy}, {aWrapUVs, aOutputProxy},
    {aRbfExponent, aOutputProxy}, {aRbfScale, aOutputProxy}, {aCsSpace, aOutputProxy}, {aPsdSpace, aOutputProxy},
    {aMixTracks, aOutputProxy}, {aMixTracksOn, aOutputProxy},
    // displayCbk
    {aPoseUseCache, aDisplayCbk}, {aBrush, aDisplayCbk}, {aExecute, aDisplayCbk}, {aDisplayMode, aDisplayCbk},
    {aPorjEditMush, aDisplayCbk}, {aWrapUVs, aDisplayCbk}, {aMixTracks, aDisplayCbk}, {aMixTracksOn, aDisplayCbk},
    {aUnderNorm, aDisplayCbk}, {aUnderTangs, aDisplayCbk}, {aUnderSkin, aDisplayCbk},
    {aUnderSkinSolid, aDisplayCbk}, {aUnderVect, aDisplayCbk},
};
// The header declares kAffects without a size, so code that sees just that declaration can't apply
// sizeof to it and has to take the length from here. The value is a constant expression, fixed at
// compile time, so static initializers in other source files can read it whatever order they run
// in. The extern declarations in the header matter for both names: a const at namespace scope
// would otherwise be local to this source file and the users of the table would fail to link.
const std::size_t kAffectsCount = sizeof kAffects / sizeof kAffects[0];
// The sum to keep is 20 + 16 + 13 = 49, for outputGeom, outputProxy and displayCbk. A pair added
// or dropped by accident stops the build here; a deliberate change has to move the number along
// with it, so one more driver for all three groups makes it 52. Just the number of pairs is
// checked: replacing one pair with another, or listing the same pair twice while losing a
// different one, still gives 49 and compiles, so edits inside a group need to be compared by eye.
static_assert(sizeof kAffects / sizeof kAffects[0] == 49, "one row per declared dependency");

}  // namespace MorvekAttr

using namespace MorvekAttr;

// One handle per attribute, indexed by Id and not by creation order, so s_attrs[aInTime] is
// element 4 whenever that attribute happens to be created. The array is static and so belongs to
// the node class, shared by all its instances. Its elements are default-constructed until
// initialize has passed the array to MorvekCreateAttributes, so code that looks up a plug through
// it depends on initialize having run first. The size follows kAttrCount, which stays right as
// long as new ids are put before that last enumerator.
MObject MorvekNode2::s_attrs[kAttrCount];

namespace {

// The five places where creation leaves the order of addition, as moves of one attribute right
// before or right after another (the run after "mixJointsOn" takes six moves). Creation order
// does not change the node type; only the messages of failed creations come in this order.
const MorvekCreationMove kCreationMoves[] = {
    {aParam3, aParam2, false},
    {aHiActiveParts, aMixJointsOn, true},
    {aRbfExponent, aHiActiveParts, true},
    {aRbfScale, aRbfExponent, true},
    {aFlexorJointsOn, aRbfScale, true},
    {aLiveRbfUpdate, aFlexorJointsOn, true},
    {aPoseWeightsBlurIter, aLiveRbfUpdate, true},
    {aNeutralize, aCsAutokey, true},
    {aScreenOffset, aShowProjBackground, true},
    {aNumRenderSubdivLvls, aForceRenderTopLevel, false},
};

}  // namespace

// The work goes in three steps whose order matters: the handles are created into s_attrs, then
// added to the node type row by row, then paired up as dependencies. Each later step reads the
// handles that the earlier one left behind. A failed add is reported and the loop moves on, so one
// bad row doesn't keep the rows after it from being tried. To introduce an attribute, give it an
// id and a row at the same position; it needs an entry in kAffects if it drives an output, and one
// in kCreationMoves just when its creation must leave the row order.
MStatus MorvekNode2::initialize() {
    // The moves build on each other and are meant to be taken in the order listed. After
    // aMixJointsOn the rows run flexorJointsOn, hiActiveParts, rbfExponent, rbfScale; the first
    // move of that run pulls hiActiveParts up behind mixJointsOn, the next ones hang rbfExponent
    // and rbfScale behind it, and then flexorJointsOn, liveRbfUpdate and poseWeightsBlurIter
    // follow. A move with false puts the attribute before its anchor, so param3 is created ahead
    // of param2 although its row comes later. The addition below still walks kRows itself and is
    // not touched by these moves.
    MorvekCreateAttributes(kRows, kAttrCount, kCreationMoves, sizeof kCreationMoves / sizeof kCreationMoves[0], s_attrs,
                           "MorvekNode2: ");

    // Declared outside the loop because it has to outlive it: it is overwritten on each pass and
    // carries the status of the final row to the return statement. As kRows has kAttrCount
    // elements, which is more than zero, the loop body runs at least once and the
    // default-constructed value is not what gets returned.
    MStatus last;
    // The range covers exactly kAttrCount elements, because the array is declared with that size
    // and not with the number of rows written. More rows than ids fail to compile, but fewer do
    // not: the elements left over at the end would be zero-filled, with id 0, which is aInputGeom,
    // and null text pointers, and this loop would visit them as well. So an id and its row have to
    // be added or removed together. Row order is what decides the order of addition, so a new row
    // placed in the middle shifts the position of the attributes after it.
    for (const Row& r : kRows) {
        // The handle is picked by the row's own id and not by a loop counter, so the right
        // attribute is added even for a row that is out of place; what such a row would change is
        // the position at which its attribute joins the node type. For the row of aBrush this adds
        // s_attrs[5], the sixth attribute. This relies on the creation step having filled the same
        // element, since both sides use the id as the index.
        last = addAttribute(s_attrs[r.id]);
        // The row's text supplies the verb and the ending, so nothing is appended here: for startX
        // the message reads "MorvekNode2: can not add startX attribute" followed by the newline
        // its row carries, while the row of inTime ends in a full stop instead. The first piece
        // has to be wrapped in MString, because two plain character pointers can't be joined with
        // a plus sign. The status is tested right away, as the next pass replaces it, and the text
        // shown is the one trace of a failure in a row before the last.
        if (!last) MGlobal::displayError(MString("MorvekNode2: can not ") + r.addFailure);
    }

    // This runs as a separate loop after the add loop because a pair may name attributes from far
    // apart in the table: aNumRenderSubdivLvls affects aOutputGeom, which is added long before it,
    // so declaring dependencies while adding would reach handles whose turn had not come yet. The
    // first argument is the driver and the second the attribute to be marked dirty; both are
    // MObject, so the compiler won't notice if they are exchanged. The first pair, for example,
    // becomes a call with s_attrs[0] and s_attrs[2].
    for (const Affects& d : kAffects) attributeAffects(s_attrs[d.when], s_attrs[d.affected]);
    // What the caller receives is the status of adding the last row, aDynMaskAzm. The creation
    // step and the dependency loop don't feed into it, and neither does an earlier row, whose
    // failure shows up as a displayed error. Appending a row to the table therefore also changes
    // which attribute's status is returned.
    return last;
}
