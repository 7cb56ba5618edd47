// The legacy node's attribute set as a table, one row per attribute in the order the node type
// holds them, and initialize, which creates the attributes (in their own order), adds them and
// declares what affects the outputs, never stopping at a failure.
#include <reze/MGlobal.h>
#include "nodes/legacy/MorvekNode.h"
#include "reze/util/MorvekBlindData.h"

namespace MorvekLegacyAttr {

using T = Type;

// The add-failure texts are host-facing and kept as they are, misspellings and endings included.
const Row kRows[kAttrCount] = {
    {aInTime, "inTime", "it", T::Time, 0, false, 0, "MorvekNode: can not add time attribute\n"},
    {aBrush, "brush", "br", T::DoubleMatrix, 0, false, 0, "MorvekNode: can not add brush attribute\n"},
    {aWorldToObj, "worldToObj", "w2o", T::DoubleMatrix, 0, false, 0, "MorvekNode: can not add worldToObj attribute\n"},
    {aBrushadj, "brushadj", "brj", T::DoubleMatrix, 0, false, 0, "MorvekNode: can not add brush adjustment attribute\n"},
    {aSculptMode, "sculptMode", "sm", T::Int, 0, false, 0, "MorvekNode: can not add sculptMode attribute\n"},
    {aLastSculptMode1, "lastSculptMode1", "lm1", T::Int, -1, true, 0, "MorvekNode: can not add lastSculptMode1 attribute\n"},
    {aLastSculptMode2, "lastSculptMode2", "lm2", T::Int, -1, true, 0, "MorvekNode: can not add lastSculptMode2 attribute\n"},
    {aPushPullMode, "pushPullMode", "ppm", T::Int, 2, false, 0, "MorvekNode: can not add pushPullMode attribute\n"},
    {aPaintPressMult, "paintPressMult", "pmu", T::Float, 1.0, false, kArray, "MorvekNode: can not add paintPressMult attribute\n"},
    {aToolSize, "toolSize", "tsz", T::Float, 0.1, true, kArray|kDeleteOnDisconnect|kStatusTested, "MorvekNode: can not add ToolSize attribute\n"},
    {aAccumulate, "accumulate", "acc", T::Bool, 0, false, 0, "MorvekNode: can not add accumulate attribute\n"},
    {aSymmetry, "symmetry", "sym", T::Int, 4, false, 0, "MorvekNode: can not add symmetry attribute\n"},
    {aFullRecEval, "fullRecEval", "fre", T::Bool, 1, true, 0, "MorvekNode: can not add fullRecEval attribute\n"},
    {aUseFalloff, "useFalloff", "useFl", T::Bool, 1, false, 0, "MorvekNode: can not add useFalloff attribute\n"},
    {aFalloff, "falloff", "fl", T::CurveRamp, 0, true, kStatusTested, "MorvekNode: can not add Falloff attribute\n"},
    {aUseFalloff2, "useFalloff2", "uF2", T::Bool, 1, false, 0, "MorvekNode: can not add useFalloff2 attribute\n"},
    {aFalloff2, "falloff2", "fl2", T::CurveRamp, 0, true, kStatusTested, "MorvekNode: can not add falloff2 attribute\n"},
    {aStartX, "startX", "stX", T::Float, 0.0, false, 0, "MorvekNode: can not add startX attribute\n"},
    {aStartY, "startY", "stY", T::Float, 0.0, false, 0, "MorvekNode: can not add startY attribute\n"},
    {aStartZ, "startZ", "stZ", T::Float, 0.0, false, 0, "MorvekNode: can not add startZ attribute\n"},
    {aScreenx, "screenx", "scx", T::Float, 0.0, false, 0, "MorvekNode: can not add screenX attribute\n"},
    {aScreeny, "screeny", "scy", T::Float, 0.0, false, 0, "MorvekNode: can not add screenY attribute\n"},
    {aBlendTarg, "blendTarg", "bt", T::Int, 0, true, 0, "MorvekNode: can not add blend target attribute\n"},
    {aBlendSpace, "blendSpace", "bs", T::Int, 2, true, 0, "MorvekNode: can not add BlendSpace attribute\n"},
    {aCsSpace, "csSpace", "cs", T::Int, 1, true, 0, "MorvekNode: can not add CS Space attribute\n"},
    {aPsdSpace, "psdSpace", "pss", T::Int, 1, true, 0, "MorvekNode: can not add PSD Space attribute\n"},
    {aCommnad, "commnad", "cm", T::Int, 0, false, 0, "MorvekNode: can not add command attribute\n"},
    {aParam0, "param0", "p0", T::Int, 0, false, 0, "MorvekNode: can not add param0 attribute\n"},
    {aParam1, "param1", "p1", T::Float, 0.0, false, 0, "MorvekNode: can not add param1 attribute\n"},
    {aParam2, "param2", "p2", T::Generic, 0, false, kStatusTested, "MorvekNode: can not add param2 attribute\n"},
    {aParam3, "param3", "p3", T::Float, 0.0, false, 0, "MorvekNode: can not add param3 attribute."},
    {aExecute, "execute", "ex", T::Int, 0, false, 0, "MorvekNode: can not add execute attribute."},
    {aExecute0, "execute0", "ex0", T::Int, 0, false, 0, "MorvekNode: can not add execute0 attribute."},
    {aLead, "lead", "le", T::Int, 0, false, 0, "MorvekNode: can not add lead attribute."},
    {aFollowers, "followers", "fo", T::Int, 0, false, 0, "MorvekNode: can not add followers attribute."},
    {aMultiSculpt, "multiSculpt", "ms", T::Bool, 0, true, 0, "MorvekNode: can not add multi-sculpt attribute."},
    {aBlindData, "blindData", "bd", T::BlindData, 0, true, kStatusTested, "MorvekNode: can not add blind data attribute\n"},
    {aDisplayCbk, "displayCbk", "dcb", T::SurfaceCallback, 0, false, kStatusTested, "MorvekNode: can not add displayCbk attribute\n"},
    {aStencilCbk, "stencilCbk", "scb", T::StencilCallback, 0, false, kStatusTested, "MorvekNode: can not add sctencilCbk attribute\n"},
    {aRefimageCbk, "refimageCbk", "rcb", T::RefImageCallback, 0, false, kStatusTested, "MorvekNode: can not add refimageCbk attribute\n"},
    {aDisplayMode, "displayMode", "dimo", T::Int, 3, true, 0, "MorvekNode: can not add displayMode attribute\n"},
    {aUseShaders, "useShaders", "glsl", T::Bool, 1, true, 0, "MorvekNode: can not add useShader attribute."},
    {aUseShadow, "useShadow", "shdw", T::Bool, 0, true, kArray, "MorvekNode: can not add useShadow attribute\n"},
    {aShadowFilter, "shadowFilter", "shfl", T::Int, 7, true, 0, "MorvekNode: can not add shadowFilter attribute\n"},
    {aShadowAzm, "shadowAzm", "shaz", T::Int, 27, true, 0, "MorvekNode: can not add shadowAzm attribute\n"},
    {aShadowAlt, "shadowAlt", "shal", T::Int, -142, true, 0, "MorvekNode: can not add shadowAlt attribute\n"},
    // Short for "specular"; scripts and saved scenes address the switch by it, so it stays.
    {aUseSpecular, "useSpecular", "spec", T::Bool, 1, true, 0, "MorvekNode: can not add useSpeculars attribute\n"},
    {aSpecularStren, "specularStren", "spst", T::Float, 0.45, true, 0, "MorvekNode: can not add specularStren attribute\n"},
    {aUseDiffuse, "useDiffuse", "diff", T::Bool, 1, true, 0, "MorvekNode: can not add useDiffuse attribute\n"},
    {aCullBackface, "cullBackface", "cull", T::Bool, 1, true, 0, "MorvekNode: can not add cullBackface attribute\n"},
    {aObjectOpacity, "objectOpacity", "oo", T::Float, 1.0, true, 0, "MorvekNode: can not add objOpacity attribute\n"},
    {aUseSSAO, "useSSAO", "ssao", T::Bool, 1, true, kArray, "MorvekNode: can not add useSSAO attribute."},
    {aSSAOradius, "SSAOradius", "ssar", T::Float, 0.007, true, 0, "MorvekNode: can not add SSAOradius attribute."},
    {aSSAOsamples, "SSAOsamples", "sssa", T::Int, 20, true, 0, "MorvekNode: can not add SSAOsamples attribute."},
    {aShowTextures, "showTextures", "shtx", T::Bool, 0, true, 0, "MorvekNode: can not add ShowTextures attribute."},
    {aTextureOpac, "textureOpac", "txop", T::Float, 1.0, true, 0, "MorvekNode: can not add TextureOpac attribute."},
    {aDisconnectedGeom, "disconnectedGeom", "disg", T::Mesh, 0, false, kStatusTested, "MorvekNode: can not add disconnectedCbk attribute\n"},
    {aSubTracks, "subTracks", "st", T::Int, 2, true, kArray|kKeyable|kDeleteOnDisconnect|kStatusTested, "MorvekNode: can not add sub tracks attribute\n"},
    {aPoseJointsOn, "poseJointsOn", "pjo", T::Bool, 1, true, 0, "MorvekNode: can not add PoseJointsOn attribute."},
    {aFlexorJointsOn, "flexorJointsOn", "fjo", T::Bool, 1, true, 0, "MorvekNode: can not add FlexorJointsOn attribute."},
    {aHiActiveParts, "hiActiveParts", "hiap", T::Bool, 1, true, 0, "MorvekNode: can not add HiActiveParts attribute."},
    {aRbfExponent, "rbfExponent", "exp", T::Float, 4.7, true, 0, "MorvekNode: can not add PoseRbfExp attribute."},
    {aRbfScale, "rbfScale", "scl", T::Float, 1.0, true, 0, "MorvekNode: can not add PoseRbfScale attribute."},
    {aPoseAnimMethod, "poseAnimMethod", "poam", T::Int, 1, true, 0, "MorvekNode: can not add poseAnimMethod attribute."},
    {aPoseAnimOn, "poseAnimOn", "poao", T::Int, 1, true, 0, "MorvekNode: can not add poseAnimOn attribute."},
    {aGroupAnimOn, "groupAnimOn", "grao", T::Int, 1, true, 0, "MorvekNode: can not add groupAnimOn attribute."},
    {aPosesActive, "posesActive", "poac", T::Int, 0, true, 0, "MorvekNode: can not add posesActive attribute."},
    {aGroupsActive, "groupsActive", "grac", T::Int, 0, true, 0, "MorvekNode: can not add groupsActive attribute."},
    {aMixActive, "mixActive", "miac", T::Int, 0, true, 0, "MorvekNode: can not add mixActive attribute."},
    {aRezeActive, "rezeActive", "maac", T::Int, 0, true, 0, "MorvekNode: can not add rezeActive attribute."},
    {aLiveRbfUpdate, "liveRbfUpdate", "live", T::Int, 0, true, 0, "MorvekNode: can not add liveRbfMode attribute."},
    {aPoseWeightsBlurIter, "poseWeightsBlurIter", "pwbi", T::Int, 100, true, 0, "MorvekNode: can not add PoseWeightsBlurIterations attribute."},
    {aGroupTracks, "groupTracks", "gt", T::Double, 0.001, true, kArray|kKeyable|kDeleteOnDisconnect|kStatusTested, "MorvekNode: can not add group tracks attribute."},
    {aMixTracks, "mixTracks", "mt", T::Float, 1.0, true, kArray|kKeyable|kDeleteOnDisconnect|kStatusTested, "MorvekNode: can not add blend tracks attribute."},
    {aMixTargSpace, "mixTargSpace", "mts", T::Int, 2, true, 0, "MorvekNode: can not blend targets space attribute."},
    {aMixTargComp, "mixTargComp", "mtc", T::Bool, 1, true, 0, "MorvekNode: can not blend targets compensation attribute."},
    {aMixTracksOn, "mixTracksOn", "mto", T::Bool, 1, true, 0, "MorvekNode: can not add blend shapes On/Off attribute."},
    {aMixAutokey, "mixAutokey", "mak", T::Bool, 0, true, 0, "MorvekNode: can not addcblend shapes autokey attribute."},
    {aCsAutokey, "csAutokey", "cak", T::Bool, 0, true, 0, "MorvekNode: can not add CS autokey attribute."},
    {aWrapUVs, "wrapUVs", "wuv", T::Bool, 0, true, 0, "MorvekNode: can not add wrapUVs attribute"},
    {aUVchannel, "UVchannel", "uv", T::Int, 0, true, 0, "MorvekNode: can not add UVchannel attribute"},
    {aNeutralize, "neutralize", "neu", T::Bool, 0, true, 0, "MorvekNode: can not add Neutralize attribute."},
    {aVersionInt, "versionInt", "vi", T::Int, 0, true, 0, "MorvekNode: can not add version integer attribute\n"},
    {aVersionStr, "versionStr", "vs", T::String, 0, true, kStatusTested, "MorvekNode: can not add version string attribute\n"},
    {aRayPosX, "rayPosX", "rpx", T::Float, 0.0, true, 0, "MorvekNode: can not add rayPosX attribute\n"},
    {aRayPosY, "rayPosY", "rpy", T::Float, 0.0, true, 0, "MorvekNode: can not add rayPosY attribute\n"},
    {aRayPosZ, "rayPosZ", "rpz", T::Float, 0.0, true, 0, "MorvekNode: can not add rayPosZ attribute\n"},
    {aRayDirX, "rayDirX", "rdx", T::Float, 0.0, true, 0, "MorvekNode: can not add rayDirX attribute\n"},
    {aRayDirY, "rayDirY", "rdy", T::Float, 0.0, true, 0, "MorvekNode: can not add rayDirY attribute\n"},
    {aRayDirZ, "rayDirZ", "rdz", T::Float, 0.0, true, 0, "MorvekNode: can not add rayDirZ attribute\n"},
    {aUsePatterns, "usePatterns", "upt", T::Bool, 0, false, 0, "MorvekNode: can not add usePatterns attribute\n"},
    {aQuickFlatten, "quickFlatten", "qfn", T::Bool, 0, false, 0, "MorvekNode: can not add quickFlatten attribute\n"},
    {aBrushSmoothIterations, "brushSmoothIterations", "bsmi", T::Int, 1, true, 0, "MorvekNode: can not add numBrushSmoothIterations attribute\n"},
    {aBrushSharpenIterations, "brushSharpenIterations", "bshi", T::Int, 1, true, 0, "MorvekNode: can not add numBrushSharpenIterations attribute\n"},
    {aSculptSmoothIterations, "sculptSmoothIterations", "ssmi", T::Int, 1, true, 0, "MorvekNode: can not add numSculptSmoothIterations attribute\n"},
    {aSculptSharpenIterations, "sculptSharpenIterations", "sshi", T::Int, 1, true, 0, "MorvekNode: can not add numSculptSharpenIterations attribute\n"},
    {aBrushNorm, "brushNorm", "brnm", T::Float3, 0.0, false, 0, "MorvekNode: can not add brushNormal attribute\n"},
    {aAlignToMotion, "alignToMotion", "aptm", T::Bool, 1, true, 0, "MorvekNode: can not add alingToMotion attribute\n"},
    {aColorAsAlpha, "colorAsAlpha", "csa", T::Bool, 0, true, 0, "MorvekNode: can not add colorAsAlpha attribute."},
    {aPatternMode, "patternMode", "pmod", T::Int, 0, true, 0, "MorvekNode: can not add patternMode attribute."},
    {aProjectiveTiling, "projectiveTiling", "pptg", T::Int2, 1, true, 0, "MorvekNode: can not add projectiveTiling attribute\n"},
    {aProjectiveTilingFit, "projectiveTilingFit", "pptf", T::Bool, 1, true, 0, "MorvekNode: can not add projectiveTilingFit attribute\n"},
    {aProjectiveSize, "projectiveSize", "ppsz", T::Float2, 1.0, true, 0, "MorvekNode: can not add projectiveSize attribute\n"},
    {aProjectiveConstrain, "projectiveConstrain", "ppcn", T::Bool, 1, true, 0, "MorvekNode: can not add rojectiveConsrtain attribute\n"},
    {aProjectiveRot, "projectiveRot", "ppro", T::Float, 0.0, true, 0, "MorvekNode: can not add projectiveRot attribute\n"},
    {aProjectiveOpac, "projectiveOpac", "ppop", T::Float, 0.2, true, 0, "MorvekNode: can not add projectiveOpac attribute\n"},
    {aPorjEditMush, "porjEditMush", "prem", T::Bool, 0, false, 0, "MorvekNode: can not add ProjEditMush attribute\n"},
    {aUvsetpatternOpac, "uvsetpatternOpac", "usop", T::Float, 0.2, true, 0, "MorvekNode: can not add UVsetpattrnOpac attribute\n"},
    {aShowProjBackground, "showProjBackground", "shpb", T::Bool, 0, true, 0, "MorvekNode: can not add showProjBackground attribute\n"},
    {aRandPatternRotation, "randPatternRotation", "rndr", T::Bool, 0, true, 0, "MorvekNode: can not add RandRotPattern attribute\n"},
    {aRandPatternOffset, "randPatternOffset", "rndo", T::Bool, 0, true, 0, "MorvekNode: can not add RandOffsPattern attribute\n"},
    {aRandPatternScale, "randPatternScale", "rnds", T::Bool, 0, true, 0, "MorvekNode: can not add RandScalePattern attribute\n"},
    {aMaxPatternRotation, "maxPatternRotation", "mapr", T::Int, 90, true, 0, "MorvekNode: can not add MaxRandRotPattern attribute\n"},
    {aMaxPatternOffset, "maxPatternOffset", "mapo", T::Float, 1.0, true, 0, "MorvekNode: can not add MaxRandOffsPattern attribute\n"},
    {aMinPatternScale, "minPatternScale", "mips", T::Float, 0.0, true, 0, "MorvekNode: can not add MinRandScalePattern attribute\n"},
    {aMaxPatternScale, "maxPatternScale", "maps", T::Float, 1.0, true, 0, "MorvekNode: can not add MaxRandScalePattern attribute\n"},
    {aPatternUVchannel, "patternUVchannel", "puv", T::Int, 0, true, 0, "MorvekNode: can not add PatternUVchannel attribute\n"},
    {aTexChannel, "texChannel", "tch", T::Int, 1, true, 0, "MorvekNode: can not add TexChannel attribute."},
    {aAffectGeometry, "affectGeometry", "affg", T::Bool, 1, true, 0, "MorvekNode: can not add affectGeometry attribute\n"},
    {aAffectVertColor, "affectVertColor", "affc", T::Bool, 0, true, 0, "MorvekNode: can not add affectVertColor attribute\n"},
    {aAffectStencil, "affectStencil", "affs", T::Bool, 0, true, 0, "MorvekNode: can not add affectStencil attribute\n"},
    {aAffectTexture, "affectTexture", "afft", T::Bool, 0, true, 0, "MorvekNode: can not add affectTexture attribute."},
    {aAffectTexStencil, "affectTexStencil", "aftc", T::Bool, 0, true, 0, "MorvekNode: can not add affectTexStencil attribute."},
    {aVertColorStrength, "vertColorStrength", "cols", T::Float, 1.0, true, kArray, "MorvekNode: can not add vertColorStrength attribute\n"},
    {aTextureStrength, "textureStrength", "texs", T::Float, 1.0, true, kArray, "MorvekNode: can not add textureStrength attribute."},
    {aVertexPaintColor, "vertexPaintColor", "vcol", T::Float3, 1.0, true, 0, "MorvekNode: can not add vertexPaintColor attribute\n"},
    {aScreenOffset, "screenOffset", "sofs", T::Float2, 0.0, true, 0, "MorvekNode: can not add screenUVOffset attribute\n"},
    {aUseColorAsStencil, "useColorAsStencil", "ustn", T::Bool, 0, true, 0, "MorvekNode: can not add useColorAsStencil attribute\n"},
    {aUseStencil, "useStencil", "sten", T::Bool, 0, true, 0, "MorvekNode: can not add useStencil attribute\n"},
    {aInvertStencil, "invertStencil", "istn", T::Bool, 0, true, 0, "MorvekNode: can not add doInvertStencil attribute\n"},
    {aUseChainPatterns, "useChainPatterns", "chpt", T::Bool, 0, true, 0, "MorvekNode: can not add useChaninPatterns attribute\n"},
    {aDoSmoothGeomSubdivs, "doSmoothGeomSubdivs", "smgs", T::Bool, 1, true, 0, "MorvekNode: can not add doSmoothGeomSubdivs attribute\n"},
    {aDoSmoothColorSubdivs, "doSmoothColorSubdivs", "smcs", T::Bool, 0, true, 0, "MorvekNode: can not add doSmoothColorSubdivs attribute\n"},
    {aDoSmoothUVSubdivs, "doSmoothUVSubdivs", "smuv", T::Bool, 0, true, 0, "MorvekNode: can not add doSmoothUVSubdivs attribute\n"},
    {aNumViewSubdivLvls, "numViewSubdivLvls", "nvsl", T::Int, 1, true, 0, "MorvekNode: can not add numViewSubdivLvls attribute\n"},
    {aForceRenderTopLevel, "forceRenderTopLevel", "frtl", T::Bool, 1, true, 0, "MorvekNode: can not add ForceRenderTopLevel attribute\n"},
    {aNumRenderSubdivLvls, "numRenderSubdivLvls", "nrsl", T::Int, 0, true, 0, "MorvekNode: can not add numRenderSubdivLvls attribute\n"},
    {aDoKeepSmGroups, "doKeepSmGroups", "ksmg", T::Bool, 0, true, 0, "MorvekNode: can not add doKeepSmGroups attribute\n"},
    {aDoSmoothProtectOpenEdges, "doSmoothProtectOpenEdges", "spoe", T::Bool, 1, true, 0, "MorvekNode: can not add doSmoothProtectOpenEdges attribute\n"},
    {aDoSymmetrySnapping, "doSymmetrySnapping", "syms", T::Bool, 0, true, 0, "MorvekNode: can not add doSymmetrySnapping attribute\n"},
    {aSymmetrySnapRadius, "symmetrySnapRadius", "snar", T::Float, 10.0, true, 0, "MorvekNode: can not add symmetrySnapRadius attribute\n"},
    {aBakeTexSize, "bakeTexSize", "btxs", T::Int2, 512, true, 0, "MorvekNode: can not add BakeTexSize attribute\n"},
    {aBakeTexUVChannel, "bakeTexUVChannel", "buvc", T::Int, 0, true, 0, "MorvekNode: can not add BakeChannel attribute\n"},
    {aBakeNormalSpace, "bakeNormalSpace", "bnsp", T::Int, 1, true, 0, "MorvekNode: can not add BakeNormSpace attribute\n"},
    {aBakeNormalLevel, "bakeNormalLevel", "bnrl", T::Int, 0, true, 0, "MorvekNode: can not add BakeNormLevel attribute\n"},
    {aBakeNormalFile, "bakeNormalFile", "bnfl", T::String, 0, true, 0, "MorvekNode: can not add BakeNormFile attribute."},
    {aBakeDispDoStren, "bakeDispDoStren", "bdds", T::Bool, 1, true, 0, "MorvekNode: can not add BakeDispDoStren attribute."},
    {aBakeDispStrenRange, "bakeDispStrenRange", "bdsr", T::Int, 2, true, 0, "MorvekNode: can not add BakeDispStrenRange attribute."},
    {aBakeDispStrenFile, "bakeDispStrenFile", "bsdf", T::String, 0, true, 0, "MorvekNode: can not add BakeDispStrenFile attribute."},
    {aBakeDispDoDirs, "bakeDispDoDirs", "bddd", T::Bool, 0, true, 0, "MorvekNode: can not add BakeDispDoDirs attribute."},
    {aBakeDispDirSpace, "bakeDispDirSpace", "bdde", T::Int, 1, true, 0, "MorvekNode: can not add BakeDispDirsSpace attribute."},
    {aBakeDispDirsFile, "bakeDispDirsFile", "bddf", T::String, 0, true, 0, "MorvekNode: can not add BakeDispDirsFile attribute."},
    {aBakeVertColorFile, "bakeVertColorFile", "bvcf", T::String, 0, true, 0, "MorvekNode: can not add BakeVertColorFile attribute."},
    {aDimpDispFile, "dimpDispFile", "didf", T::String, 0, true, 0, "MorvekNode: can not add DispImpDispFile attribute."},
    {aDimpDirFile, "dimpDirFile", "dinf", T::String, 0, true, 0, "MorvekNode: can not add DispImpNormFile attribute."},
    {aDipImpDirKind, "dipImpDirKind", "didk", T::Int, 1, true, 0, "MorvekNode: can not add DispImpNormKind attribute."},
    {aDispImpDirSpace, "dispImpDirSpace", "dids", T::Int, 1, true, 0, "MorvekNode: can not add DispImpNormSpace attribute."},
    {aDispImpUVChan, "dispImpUVChan", "diuv", T::Int, 0, true, 0, "MorvekNode: can not add DispImpUVChan attribute."},
    {aDispImpStrength, "dispImpStrength", "disr", T::Float, 1.0, true, 0, "MorvekNode: can not add DispImpStrength attribute."},
    {aDispImpCenter, "dispImpCenter", "dice", T::Int, 1, true, 0, "MorvekNode: can not add DispImpCenter attribute."},
    {aRefimageSize, "refimageSize", "ris", T::Float2, 0.05, true, 0, "MorvekNode: can not add refImageSize attribute\n"},
    {aRefimageConstrain, "refimageConstrain", "ric", T::Bool, 0, true, 0, "MorvekNode: can not add refImageConsrain attribute\n"},
    {aRefimageRot, "refimageRot", "rir", T::Int, 0, true, 0, "MorvekNode: can not add refImageRot attribute\n"},
    {aRefimageOpac, "refimageOpac", "rio", T::Float, 0.2, true, 0, "MorvekNode: can not add refImageOpac attribute\n"},
    {aDynMasksOn, "dynMasksOn", "dmo", T::Int, 0, true, 0, "MorvekNode: can not add dynMasksOn attribute."},
    {aDynMaskActive, "dynMaskActive", "dma", T::Int, 0, true, 0, "MorvekNode: can not add dynMaskActive attribute."},
    {aDynMaksGamma, "dynMaksGamma", "dmg", T::Float, 0.0, true, 0, "MorvekNode: can not add dynMaskGamma attribute."},
    {aDynMaksCeiling, "dynMaksCeiling", "dmc", T::Float, 0.3, true, 0, "MorvekNode: can not add dynMaskCeiling attribute."},
    {aDynMaskAlt, "dynMaskAlt", "dml", T::Int, 0, true, 0, "MorvekNode: can not add dynMaskAlt attribute."},
    {aDynMaskAzm, "dynMaskAzm", "dmz", T::Int, -85, true, 0, "MorvekNode: can not add dynMaskAzm attribute."},
};
// The bound kAttrCount is the enumerator after the last id. Ids count up from 0 without gaps, so
// it is both the number of attributes and one past the highest valid index. A new attribute needs
// an enumerator and a row at the same position, because position and id are both used to find it.
// A row holds one default for however many parts its type has: aBakeTexSize is an Int2 with 512
// and so starts as 512 and 512, and aVertexPaintColor is a Float3 with 1.0 and starts as 1, 1, 1.
static_assert(sizeof kRows / sizeof kRows[0] == kAttrCount, "one row per attribute");

// Each pair reads "when the first changes, the second is dirty", so the direction matters. One
// source may need several rows: aBrush has four, for the output geometry, aDisplayCbk,
// aShowTextures and aTextureOpac. Some sources reach only the display, such as aDisplayMode and
// aPorjEditMush, which dirty aDisplayCbk and leave the output geometry alone. An attribute without
// a row here, such as aSculptMode, gets no dependency from this table: setting it does not by
// itself make the output dirty, while a change of aExecute does. The order of the rows carries no
// meaning for the loop that reads them.
const Affects kAffects[] = {
    {aBrush, kOutputGeom}, {aExecute, kOutputGeom}, {aInTime, kOutputGeom}, {aParam3, kOutputGeom},
    {aNumRenderSubdivLvls, kOutputGeom}, {aForceRenderTopLevel, kOutputGeom}, {aPoseAnimOn, kOutputGeom},
    {aGroupAnimOn, kOutputGeom}, {aLiveRbfUpdate, kOutputGeom},
    {aBrush, aDisplayCbk}, {aExecute, aDisplayCbk}, {aDisplayMode, aDisplayCbk}, {aPorjEditMush, aDisplayCbk},
    {aBrush, aShowTextures}, {aBrush, aTextureOpac},
    {aNeutralize, kOutputGeom}, {aWrapUVs, kOutputGeom}, {aWrapUVs, aDisplayCbk}, {aHiActiveParts, kOutputGeom},
    {aRbfExponent, kOutputGeom}, {aRbfScale, kOutputGeom}, {aCsSpace, kOutputGeom}, {aPsdSpace, kOutputGeom},
    {aMixTracks, kOutputGeom}, {aMixTracks, aDisplayCbk},
};
// The header declares kAffects without a bound, so code that sees only that declaration has an
// incomplete array type and can neither take its sizeof nor use a range loop over it. The count
// therefore has to be worked out here, after the definition has fixed the size, and exported
// beside the table. Both names are const at namespace scope and would be private to this file by
// default; the extern declarations in the header are what give them external linkage, so that
// include must stay ahead of the definitions.
const std::size_t kAffectsCount = sizeof kAffects / sizeof kAffects[0];
// The size of kAffects is deduced from its rows, so adding or removing one breaks the build until
// the number here is changed too. That makes a change to the dependencies a deliberate act in two
// places. The 25 is made up of 17 rows that end at kOutputGeom, 6 that end at aDisplayCbk, and one
// each for aShowTextures and aTextureOpac. Only the number of rows is compared: swapping one pair
// for another, or repeating a pair in place of a different one, still compiles.
static_assert(sizeof kAffects / sizeof kAffects[0] == 25, "one row per declared dependency");

}  // namespace MorvekLegacyAttr

using namespace MorvekLegacyAttr;

// One handle per attribute, indexed by Id, so s_attrs[aBrush] is element 1 and
// s_attrs[aDisplayCbk] is element 37. As a static member it exists once for the node type, not
// once per node, and every node shares the same handles. The elements are only default-constructed
// until initialize has run the creation step, so code that looks up an attribute through this
// array depends on that having happened. kOutputGeom is -1 and is not an index into it; code that
// takes a target from kAffects has to sort that value out first.
MObject MorvekNode::s_attrs[kAttrCount];

namespace {

// Where creation leaves the order of addition, as moves of one attribute right before or right
// after another. Only the messages of failed creations come in this order.
const MorvekCreationMove kCreationMoves[] = {
    {aParam3, aParam2, false},
    {aDisconnectedGeom, aRefimageCbk, true},
    {aFlexorJointsOn, aRbfScale, true},
    {aLiveRbfUpdate, aFlexorJointsOn, true},
    {aPoseWeightsBlurIter, aLiveRbfUpdate, true},
    {aNeutralize, aCsAutokey, true},
    {aScreenOffset, aShowProjBackground, true},
    {aNumRenderSubdivLvls, aForceRenderTopLevel, false},
};

}  // namespace

// Works in three passes that must keep their order, since they pass data on only through s_attrs:
// creation fills the array, the loop over kRows adds each handle to the node type, and the loop
// over kAffects links handles that have been added. The host expects both ends of a dependency to
// belong to the node type already, so the links cannot move ahead of the additions. There is no
// early return, so the dependencies and the blind data writer are still set up after a failed
// addition, and the caller learns of trouble through the displayed errors and one returned status.
MStatus MorvekNode::initialize() {
    // Hands over the rows, the moves with their count, and s_attrs as the array to fill. In a move
    // the last value picks the side, true for right after and false for right before: aParam3
    // already follows aParam2 in the table, and its move with false puts it in front. Some moves
    // build on earlier ones. Taken in the listed order, aFlexorJointsOn goes after aRbfScale,
    // aLiveRbfUpdate after aFlexorJointsOn and aPoseWeightsBlurIter after aLiveRbfUpdate, which
    // makes a run of four; reordering these entries could break that run. The moves leave kRows,
    // and so the order of addition, as it is.
    MorvekCreateAttributes(kRows, kAttrCount, kCreationMoves, sizeof kCreationMoves / sizeof kCreationMoves[0], s_attrs,
                           "MorvekNode: ");

    // Declared outside the loop because its value is needed after it, for the return. Each pass
    // overwrites it, so it holds the status of one addition at a time and does not gather
    // failures. The table is never empty, so the default-constructed value is always replaced
    // before anything reads it. The creation step before it and the dependency loop after it do
    // not write to it.
    MStatus last;
    // Walks the table from first row to last, and this order, not that of creation, is the order
    // in which the node type holds its attributes. For example aParam2 is added before aParam3,
    // although their creation is the other way round. Moving a row together with its enumerator
    // therefore changes the attribute order of the node type, even when names and defaults stay
    // the same. The loop has no break, so a row that fails does not keep the later ones from being
    // tried.
    for (const Row& r : kRows) {
        // The handle is found by the row's id, not by a loop counter. Since row i has id i, both
        // would give the same element: the second row has id aBrush, which is 1, and picks
        // s_attrs[1]. The id also has to be unique in the table. If two rows carried the same one,
        // that handle would be offered to the node type twice, and the attribute whose id went
        // missing would not be added at all. The host also requires long and short names to be
        // unique within a node type.
        last = addAttribute(s_attrs[r.id]);
        // Shows the row's text unchanged; the node name at its start is part of the text, so no
        // prefix is put on here as is passed to the creation step. Several errors can appear in
        // one run, one for each failed row. The wording does not always match the attribute's
        // name: aDisconnectedGeom reports "disconnectedCbk", aLiveRbfUpdate reports "liveRbfMode"
        // and aDimpDirFile reports "DispImpNormFile". To trace a message back to its attribute,
        // search this table for the text and read the id in the same row.
        if (!last) MGlobal::displayError(r.addFailure);
    }

    // Turns each pair into handles. The target has to be compared with kOutputGeom before it is
    // used, because that value is -1 and would index in front of s_attrs; it stands for
    // outputGeom, which comes from the host deformer and has no row in this set. So {aBrush,
    // kOutputGeom} links s_attrs[1] to outputGeom, while {aBrush, aDisplayCbk} links s_attrs[1] to
    // s_attrs[37]. The source is always an Id and needs no such test. The result of the call is
    // not kept, so this loop has no influence on the returned status.
    for (const Affects& d : kAffects)
        attributeAffects(s_attrs[d.when], d.affected == kOutputGeom ? outputGeom : s_attrs[d.affected]);
    // A saved-state value owned by a legacy node writes the node's state when the host writes it.
    MorvekBlindData::SetOwnerWriters(&MorvekNode::writeOwnedState, nullptr);
    // This is the status of the last row's addition, that of aDynMaskAzm. If aToolSize fails and
    // aDynMaskAzm is added, the error for aToolSize has been displayed and the caller still
    // receives success; if only aDynMaskAzm fails, the caller receives that failure. A row
    // appended to the table takes over this role, so the order of the rows also decides which
    // addition the caller hears about.
    return last;
}
