// The legacy node's attribute set as a table, one row per attribute in the order the node type
// holds them, and initialize, which creates the attributes (in their own order), adds them and
// declares what affects the outputs, never stopping at a failure.
#include <reze/MGlobal.h>
#include "nodes/legacy/MorvekNode.h"
#include "plugin/MorvekBlindData.h"

namespace MorvekLegacyAttr {

using T = Type;

// The add-failure texts are host-facing and kept as they are, misspellings and endings included.
// The comment is the attribute's place in the order of creation.
const Row kRows[kAttrCount] = {
    {aInTime, "inTime", "it", T::Time, 0, false, 0, "MorvekNode: can not add time attribute\n"},  // #1
    {aBrush, "brush", "br", T::DoubleMatrix, 0, false, 0, "MorvekNode: can not add brush attribute\n"},  // #2
    {aWorldToObj, "worldToObj", "w2o", T::DoubleMatrix, 0, false, 0, "MorvekNode: can not add worldToObj attribute\n"},  // #3
    {aBrushadj, "brushadj", "brj", T::DoubleMatrix, 0, false, 0, "MorvekNode: can not add brush adjustment attribute\n"},  // #4
    {aSculptMode, "sculptMode", "sm", T::Int, 0, false, 0, "MorvekNode: can not add sculptMode attribute\n"},  // #5
    {aLastSculptMode1, "lastSculptMode1", "lm1", T::Int, -1, true, 0, "MorvekNode: can not add lastSculptMode1 attribute\n"},  // #6
    {aLastSculptMode2, "lastSculptMode2", "lm2", T::Int, -1, true, 0, "MorvekNode: can not add lastSculptMode2 attribute\n"},  // #7
    {aPushPullMode, "pushPullMode", "ppm", T::Int, 2, false, 0, "MorvekNode: can not add pushPullMode attribute\n"},  // #8
    {aPaintPressMult, "paintPressMult", "pmu", T::Float, 1.0, false, kArray, "MorvekNode: can not add paintPressMult attribute\n"},  // #9
    {aToolSize, "toolSize", "tsz", T::Float, 0.1, true, kArray|kDeleteOnDisconnect|kStatusTested, "MorvekNode: can not add ToolSize attribute\n"},  // #10
    {aAccumulate, "accumulate", "acc", T::Bool, 0, false, 0, "MorvekNode: can not add accumulate attribute\n"},  // #11
    {aSymmetry, "symmetry", "sym", T::Int, 4, false, 0, "MorvekNode: can not add symmetry attribute\n"},  // #12
    {aFullRecEval, "fullRecEval", "fre", T::Bool, 1, true, 0, "MorvekNode: can not add fullRecEval attribute\n"},  // #13
    {aUseFalloff, "useFalloff", "useFl", T::Bool, 1, false, 0, "MorvekNode: can not add useFalloff attribute\n"},  // #14
    {aFalloff, "falloff", "fl", T::CurveRamp, 0, true, kStatusTested, "MorvekNode: can not add Falloff attribute\n"},  // #15
    {aUseFalloff2, "useFalloff2", "uF2", T::Bool, 1, false, 0, "MorvekNode: can not add useFalloff2 attribute\n"},  // #16
    {aFalloff2, "falloff2", "fl2", T::CurveRamp, 0, true, kStatusTested, "MorvekNode: can not add falloff2 attribute\n"},  // #17
    {aStartX, "startX", "stX", T::Float, 0.0, false, 0, "MorvekNode: can not add startX attribute\n"},  // #18
    {aStartY, "startY", "stY", T::Float, 0.0, false, 0, "MorvekNode: can not add startY attribute\n"},  // #19
    {aStartZ, "startZ", "stZ", T::Float, 0.0, false, 0, "MorvekNode: can not add startZ attribute\n"},  // #20
    {aScreenx, "screenx", "scx", T::Float, 0.0, false, 0, "MorvekNode: can not add screenX attribute\n"},  // #21
    {aScreeny, "screeny", "scy", T::Float, 0.0, false, 0, "MorvekNode: can not add screenY attribute\n"},  // #22
    {aBlendTarg, "blendTarg", "bt", T::Int, 0, true, 0, "MorvekNode: can not add blend target attribute\n"},  // #23
    {aBlendSpace, "blendSpace", "bs", T::Int, 2, true, 0, "MorvekNode: can not add BlendSpace attribute\n"},  // #24
    {aCsSpace, "csSpace", "cs", T::Int, 1, true, 0, "MorvekNode: can not add CS Space attribute\n"},  // #25
    {aPsdSpace, "psdSpace", "pss", T::Int, 1, true, 0, "MorvekNode: can not add PSD Space attribute\n"},  // #26
    {aCommnad, "commnad", "cm", T::Int, 0, false, 0, "MorvekNode: can not add command attribute\n"},  // #27
    {aParam0, "param0", "p0", T::Int, 0, false, 0, "MorvekNode: can not add param0 attribute\n"},  // #28
    {aParam1, "param1", "p1", T::Float, 0.0, false, 0, "MorvekNode: can not add param1 attribute\n"},  // #29
    {aParam2, "param2", "p2", T::Generic, 0, false, kStatusTested, "MorvekNode: can not add param2 attribute\n"},  // #31
    {aParam3, "param3", "p3", T::Float, 0.0, false, 0, "MorvekNode: can not add param3 attribute."},  // #30
    {aExecute, "execute", "ex", T::Int, 0, false, 0, "MorvekNode: can not add execute attribute."},  // #32
    {aExecute0, "execute0", "ex0", T::Int, 0, false, 0, "MorvekNode: can not add execute0 attribute."},  // #33
    {aLead, "lead", "le", T::Int, 0, false, 0, "MorvekNode: can not add lead attribute."},  // #34
    {aFollowers, "followers", "fo", T::Int, 0, false, 0, "MorvekNode: can not add followers attribute."},  // #35
    {aMultiSculpt, "multiSculpt", "ms", T::Bool, 0, false, 0, "MorvekNode: can not add multi-sculpt attribute."},  // #36
    {aBlindData, "blindData", "bd", T::BlindData, 0, true, kStatusTested, "MorvekNode: can not add blind data attribute\n"},  // #37
    {aDisplayCbk, "displayCbk", "dcb", T::SurfaceCallback, 0, false, kStatusTested, "MorvekNode: can not add displayCbk attribute\n"},  // #38
    {aStencilCbk, "stencilCbk", "scb", T::StencilCallback, 0, false, kStatusTested, "MorvekNode: can not add sctencilCbk attribute\n"},  // #39
    {aRefimageCbk, "refimageCbk", "rcb", T::RefImageCallback, 0, false, kStatusTested, "MorvekNode: can not add refimageCbk attribute\n"},  // #40
    {aDisplayMode, "displayMode", "dimo", T::Int, 3, true, 0, "MorvekNode: can not add displayMode attribute\n"},  // #42
    {aUseShaders, "useShaders", "glsl", T::Bool, 1, true, 0, "MorvekNode: can not add useShader attribute."},  // #43
    {aUseShadow, "useShadow", "shdw", T::Bool, 0, true, kArray, "MorvekNode: can not add useShadow attribute\n"},  // #44
    {aShadowFilter, "shadowFilter", "shfl", T::Int, 7, true, 0, "MorvekNode: can not add shadowFilter attribute\n"},  // #45
    {aShadowAzm, "shadowAzm", "shaz", T::Int, 27, true, 0, "MorvekNode: can not add shadowAzm attribute\n"},  // #46
    {aShadowAlt, "shadowAlt", "shal", T::Int, -142, true, 0, "MorvekNode: can not add shadowAlt attribute\n"},  // #47
    {aUseSpecular, "useSpecular", "spec", T::Bool, 1, true, 0, "MorvekNode: can not add useSpeculars attribute\n"},  // #48
    {aSpecularStren, "specularStren", "spst", T::Float, 0.45, true, 0, "MorvekNode: can not add specularStren attribute\n"},  // #49
    {aUseDiffuse, "useDiffuse", "diff", T::Bool, 1, true, 0, "MorvekNode: can not add useDiffuse attribute\n"},  // #50
    {aCullBackface, "cullBackface", "cull", T::Bool, 1, true, 0, "MorvekNode: can not add cullBackface attribute\n"},  // #51
    {aObjectOpacity, "objectOpacity", "oo", T::Float, 1.0, true, 0, "MorvekNode: can not add objOpacity attribute\n"},  // #52
    {aUseSSAO, "useSSAO", "ssao", T::Bool, 1, true, kArray, "MorvekNode: can not add useSSAO attribute."},  // #53
    {aSSAOradius, "SSAOradius", "ssar", T::Float, 0.007, true, 0, "MorvekNode: can not add SSAOradius attribute."},  // #54
    {aSSAOsamples, "SSAOsamples", "sssa", T::Int, 20, true, 0, "MorvekNode: can not add SSAOsamples attribute."},  // #55
    {aShowTextures, "showTextures", "shtx", T::Bool, 0, true, 0, "MorvekNode: can not add ShowTextures attribute."},  // #56
    {aTextureOpac, "textureOpac", "txop", T::Float, 1.0, true, 0, "MorvekNode: can not add TextureOpac attribute."},  // #57
    {aDisconnectedGeom, "disconnectedGeom", "disg", T::Mesh, 0, false, kStatusTested, "MorvekNode: can not add disconnectedCbk attribute\n"},  // #41
    {aSubTracks, "subTracks", "st", T::Int, 2, true, kArray|kKeyable|kDeleteOnDisconnect|kStatusTested, "MorvekNode: can not add sub tracks attribute\n"},  // #58
    {aPoseJointsOn, "poseJointsOn", "pjo", T::Bool, 1, true, 0, "MorvekNode: can not add PoseJointsOn attribute."},  // #59
    {aFlexorJointsOn, "flexorJointsOn", "fjo", T::Bool, 1, true, 0, "MorvekNode: can not add FlexorJointsOn attribute."},  // #63
    {aHiActiveParts, "hiActiveParts", "hiap", T::Bool, 1, true, 0, "MorvekNode: can not add HiActiveParts attribute."},  // #60
    {aRbfExponent, "rbfExponent", "exp", T::Float, 4.7, true, 0, "MorvekNode: can not add PoseRbfExp attribute."},  // #61
    {aRbfScale, "rbfScale", "scl", T::Float, 1.0, true, 0, "MorvekNode: can not add PoseRbfScale attribute."},  // #62
    {aPoseAnimMethod, "poseAnimMethod", "poam", T::Int, 1, true, 0, "MorvekNode: can not add poseAnimMethod attribute."},  // #66
    {aPoseAnimOn, "poseAnimOn", "poao", T::Int, 1, true, 0, "MorvekNode: can not add poseAnimOn attribute."},  // #67
    {aGroupAnimOn, "groupAnimOn", "grao", T::Int, 1, true, 0, "MorvekNode: can not add groupAnimOn attribute."},  // #68
    {aPosesActive, "posesActive", "poac", T::Int, 0, true, 0, "MorvekNode: can not add posesActive attribute."},  // #69
    {aGroupsActive, "groupsActive", "grac", T::Int, 0, true, 0, "MorvekNode: can not add groupsActive attribute."},  // #70
    {aMixActive, "mixActive", "miac", T::Int, 0, true, 0, "MorvekNode: can not add mixActive attribute."},  // #71
    {aRezeActive, "rezeActive", "maac", T::Int, 0, true, 0, "MorvekNode: can not add rezeActive attribute."},  // #72
    {aLiveRbfUpdate, "liveRbfUpdate", "live", T::Int, 0, true, 0, "MorvekNode: can not add liveRbfMode attribute."},  // #64
    {aPoseWeightsBlurIter, "poseWeightsBlurIter", "pwbi", T::Int, 100, false, 0, "MorvekNode: can not add PoseWeightsBlurIterations attribute."},  // #65
    {aGroupTracks, "groupTracks", "gt", T::Double, 0.001, true, kArray|kKeyable|kDeleteOnDisconnect|kStatusTested, "MorvekNode: can not add group tracks attribute."},  // #73
    {aMixTracks, "mixTracks", "mt", T::Float, 1.0, true, kArray|kKeyable|kDeleteOnDisconnect|kStatusTested, "MorvekNode: can not add blend tracks attribute."},  // #74
    {aMixTargSpace, "mixTargSpace", "mts", T::Int, 2, true, 0, "MorvekNode: can not blend targets space attribute."},  // #75
    {aMixTargComp, "mixTargComp", "mtc", T::Bool, 1, true, 0, "MorvekNode: can not blend targets compensation attribute."},  // #76
    {aMixTracksOn, "mixTracksOn", "mto", T::Bool, 1, true, 0, "MorvekNode: can not add blend shapes On/Off attribute."},  // #77
    {aMixAutokey, "mixAutokey", "mak", T::Bool, 0, true, 0, "MorvekNode: can not addcblend shapes autokey attribute."},  // #78
    {aCsAutokey, "csAutokey", "cak", T::Bool, 0, true, 0, "MorvekNode: can not add CS autokey attribute."},  // #79
    {aWrapUVs, "wrapUVs", "wuv", T::Bool, 0, true, 0, "MorvekNode: can not add wrapUVs attribute"},  // #81
    {aUVchannel, "UVchannel", "uv", T::Int, 0, true, 0, "MorvekNode: can not add UVchannel attribute"},  // #82
    {aNeutralize, "neutralize", "neu", T::Bool, 0, true, 0, "MorvekNode: can not add Neutralize attribute."},  // #80
    {aVersionInt, "versionInt", "vi", T::Int, 0, true, 0, "MorvekNode: can not add version integer attribute\n"},  // #83
    {aVersionStr, "versionStr", "vs", T::String, 0, true, kStatusTested, "MorvekNode: can not add version string attribute\n"},  // #84
    {aRayPosX, "rayPosX", "rpx", T::Float, 0.0, true, 0, "MorvekNode: can not add rayPosX attribute\n"},  // #85
    {aRayPosY, "rayPosY", "rpy", T::Float, 0.0, true, 0, "MorvekNode: can not add rayPosY attribute\n"},  // #86
    {aRayPosZ, "rayPosZ", "rpz", T::Float, 0.0, true, 0, "MorvekNode: can not add rayPosZ attribute\n"},  // #87
    {aRayDirX, "rayDirX", "rdx", T::Float, 0.0, true, 0, "MorvekNode: can not add rayDirX attribute\n"},  // #88
    {aRayDirY, "rayDirY", "rdy", T::Float, 0.0, true, 0, "MorvekNode: can not add rayDirY attribute\n"},  // #89
    {aRayDirZ, "rayDirZ", "rdz", T::Float, 0.0, true, 0, "MorvekNode: can not add rayDirZ attribute\n"},  // #90
    {aUsePatterns, "usePatterns", "upt", T::Bool, 0, false, 0, "MorvekNode: can not add usePatterns attribute\n"},  // #91
    {aQuickFlatten, "quickFlatten", "qfn", T::Bool, 0, false, 0, "MorvekNode: can not add quickFlatten attribute\n"},  // #92
    {aBrushSmoothIterations, "brushSmoothIterations", "bsmi", T::Int, 1, true, 0, "MorvekNode: can not add numBrushSmoothIterations attribute\n"},  // #93
    {aBrushSharpenIterations, "brushSharpenIterations", "bshi", T::Int, 1, true, 0, "MorvekNode: can not add numBrushSharpenIterations attribute\n"},  // #94
    {aSculptSmoothIterations, "sculptSmoothIterations", "ssmi", T::Int, 1, true, 0, "MorvekNode: can not add numSculptSmoothIterations attribute\n"},  // #95
    {aSculptSharpenIterations, "sculptSharpenIterations", "sshi", T::Int, 1, true, 0, "MorvekNode: can not add numSculptSharpenIterations attribute\n"},  // #96
    {aBrushNorm, "brushNorm", "brnm", T::Float3, 0.0, false, 0, "MorvekNode: can not add brushNormal attribute\n"},  // #97
    {aAlignToMotion, "alignToMotion", "aptm", T::Bool, 1, true, 0, "MorvekNode: can not add alingToMotion attribute\n"},  // #98
    {aColorAsAlpha, "colorAsAlpha", "csa", T::Bool, 0, true, 0, "MorvekNode: can not add colorAsAlpha attribute."},  // #99
    {aPatternMode, "patternMode", "pmod", T::Int, 0, true, 0, "MorvekNode: can not add patternMode attribute."},  // #100
    {aProjectiveTiling, "projectiveTiling", "pptg", T::Int2, 1, true, 0, "MorvekNode: can not add projectiveTiling attribute\n"},  // #101
    {aProjectiveTilingFit, "projectiveTilingFit", "pptf", T::Bool, 1, true, 0, "MorvekNode: can not add projectiveTilingFit attribute\n"},  // #102
    {aProjectiveSize, "projectiveSize", "ppsz", T::Float2, 1.0, true, 0, "MorvekNode: can not add projectiveSize attribute\n"},  // #103
    {aProjectiveConstrain, "projectiveConstrain", "ppcn", T::Bool, 1, true, 0, "MorvekNode: can not add rojectiveConsrtain attribute\n"},  // #104
    {aProjectiveRot, "projectiveRot", "ppro", T::Float, 0.0, true, 0, "MorvekNode: can not add projectiveRot attribute\n"},  // #105
    {aProjectiveOpac, "projectiveOpac", "ppop", T::Float, 0.2, true, 0, "MorvekNode: can not add projectiveOpac attribute\n"},  // #106
    {aPorjEditMush, "porjEditMush", "prem", T::Bool, 0, false, 0, "MorvekNode: can not add ProjEditMush attribute\n"},  // #107
    {aUvsetpatternOpac, "uvsetpatternOpac", "usop", T::Float, 0.2, true, 0, "MorvekNode: can not add UVsetpattrnOpac attribute\n"},  // #108
    {aShowProjBackground, "showProjBackground", "shpb", T::Bool, 0, true, 0, "MorvekNode: can not add showProjBackground attribute\n"},  // #109
    {aRandPatternRotation, "randPatternRotation", "rndr", T::Bool, 0, true, 0, "MorvekNode: can not add RandRotPattern attribute\n"},  // #111
    {aRandPatternOffset, "randPatternOffset", "rndo", T::Bool, 0, true, 0, "MorvekNode: can not add RandOffsPattern attribute\n"},  // #112
    {aRandPatternScale, "randPatternScale", "rnds", T::Bool, 0, true, 0, "MorvekNode: can not add RandScalePattern attribute\n"},  // #113
    {aMaxPatternRotation, "maxPatternRotation", "mapr", T::Int, 90, true, 0, "MorvekNode: can not add MaxRandRotPattern attribute\n"},  // #114
    {aMaxPatternOffset, "maxPatternOffset", "mapo", T::Float, 1.0, true, 0, "MorvekNode: can not add MaxRandOffsPattern attribute\n"},  // #115
    {aMinPatternScale, "minPatternScale", "mips", T::Float, 0.0, true, 0, "MorvekNode: can not add MinRandScalePattern attribute\n"},  // #116
    {aMaxPatternScale, "maxPatternScale", "maps", T::Float, 1.0, true, 0, "MorvekNode: can not add MaxRandScalePattern attribute\n"},  // #117
    {aPatternUVchannel, "patternUVchannel", "puv", T::Int, 0, true, 0, "MorvekNode: can not add PatternUVchannel attribute\n"},  // #118
    {aTexChannel, "texChannel", "tch", T::Int, 1, true, 0, "MorvekNode: can not add TexChannel attribute."},  // #119
    {aAffectGeometry, "affectGeometry", "affg", T::Bool, 1, true, 0, "MorvekNode: can not add affectGeometry attribute\n"},  // #120
    {aAffectVertColor, "affectVertColor", "affc", T::Bool, 0, true, 0, "MorvekNode: can not add affectVertColor attribute\n"},  // #121
    {aAffectStencil, "affectStencil", "affs", T::Bool, 0, true, 0, "MorvekNode: can not add affectStencil attribute\n"},  // #122
    {aAffectTexture, "affectTexture", "afft", T::Bool, 0, true, 0, "MorvekNode: can not add affectTexture attribute."},  // #123
    {aAffectTexStencil, "affectTexStencil", "aftc", T::Bool, 0, true, 0, "MorvekNode: can not add affectTexStencil attribute."},  // #124
    {aVertColorStrength, "vertColorStrength", "cols", T::Float, 1.0, true, kArray, "MorvekNode: can not add vertColorStrength attribute\n"},  // #125
    {aTextureStrength, "textureStrength", "texs", T::Float, 1.0, true, kArray, "MorvekNode: can not add textureStrength attribute."},  // #126
    {aVertexPaintColor, "vertexPaintColor", "vcol", T::Float3, 1.0, true, 0, "MorvekNode: can not add vertexPaintColor attribute\n"},  // #127
    {aScreenOffset, "screenOffset", "sofs", T::Float2, 0.0, true, 0, "MorvekNode: can not add screenUVOffset attribute\n"},  // #110
    {aUseColorAsStencil, "useColorAsStencil", "ustn", T::Bool, 0, true, 0, "MorvekNode: can not add useColorAsStencil attribute\n"},  // #128
    {aUseStencil, "useStencil", "sten", T::Bool, 0, true, 0, "MorvekNode: can not add useStencil attribute\n"},  // #129
    {aInvertStencil, "invertStencil", "istn", T::Bool, 0, true, 0, "MorvekNode: can not add doInvertStencil attribute\n"},  // #130
    {aUseChainPatterns, "useChainPatterns", "chpt", T::Bool, 0, true, 0, "MorvekNode: can not add useChaninPatterns attribute\n"},  // #131
    {aDoSmoothGeomSubdivs, "doSmoothGeomSubdivs", "smgs", T::Bool, 1, true, 0, "MorvekNode: can not add doSmoothGeomSubdivs attribute\n"},  // #132
    {aDoSmoothColorSubdivs, "doSmoothColorSubdivs", "smcs", T::Bool, 0, true, 0, "MorvekNode: can not add doSmoothColorSubdivs attribute\n"},  // #133
    {aDoSmoothUVSubdivs, "doSmoothUVSubdivs", "smuv", T::Bool, 0, true, 0, "MorvekNode: can not add doSmoothUVSubdivs attribute\n"},  // #134
    {aNumViewSubdivLvls, "numViewSubdivLvls", "nvsl", T::Int, 1, true, 0, "MorvekNode: can not add numViewSubdivLvls attribute\n"},  // #135
    {aForceRenderTopLevel, "forceRenderTopLevel", "frtl", T::Bool, 1, true, 0, "MorvekNode: can not add ForceRenderTopLevel attribute\n"},  // #137
    {aNumRenderSubdivLvls, "numRenderSubdivLvls", "nrsl", T::Int, 0, true, 0, "MorvekNode: can not add numRenderSubdivLvls attribute\n"},  // #136
    {aDoKeepSmGroups, "doKeepSmGroups", "ksmg", T::Bool, 0, true, 0, "MorvekNode: can not add doKeepSmGroups attribute\n"},  // #138
    {aDoSmoothProtectOpenEdges, "doSmoothProtectOpenEdges", "spoe", T::Bool, 1, true, 0, "MorvekNode: can not add doSmoothProtectOpenEdges attribute\n"},  // #139
    {aDoSymmetrySnapping, "doSymmetrySnapping", "syms", T::Bool, 0, true, 0, "MorvekNode: can not add doSymmetrySnapping attribute\n"},  // #140
    {aSymmetrySnapRadius, "symmetrySnapRadius", "snar", T::Float, 10.0, true, 0, "MorvekNode: can not add symmetrySnapRadius attribute\n"},  // #141
    {aBakeTexSize, "bakeTexSize", "btxs", T::Int2, 512, true, 0, "MorvekNode: can not add BakeTexSize attribute\n"},  // #142
    {aBakeTexUVChannel, "bakeTexUVChannel", "buvc", T::Int, 0, true, 0, "MorvekNode: can not add BakeChannel attribute\n"},  // #143
    {aBakeNormalSpace, "bakeNormalSpace", "bnsp", T::Int, 1, true, 0, "MorvekNode: can not add BakeNormSpace attribute\n"},  // #144
    {aBakeNormalLevel, "bakeNormalLevel", "bnrl", T::Int, 0, true, 0, "MorvekNode: can not add BakeNormLevel attribute\n"},  // #145
    {aBakeNormalFile, "bakeNormalFile", "bnfl", T::String, 0, true, 0, "MorvekNode: can not add BakeNormFile attribute."},  // #146
    {aBakeDispDoStren, "bakeDispDoStren", "bdds", T::Bool, 1, true, 0, "MorvekNode: can not add BakeDispDoStren attribute."},  // #147
    {aBakeDispStrenRange, "bakeDispStrenRange", "bdsr", T::Int, 2, true, 0, "MorvekNode: can not add BakeDispStrenRange attribute."},  // #148
    {aBakeDispStrenFile, "bakeDispStrenFile", "bsdf", T::String, 0, true, 0, "MorvekNode: can not add BakeDispStrenFile attribute."},  // #149
    {aBakeDispDoDirs, "bakeDispDoDirs", "bddd", T::Bool, 0, true, 0, "MorvekNode: can not add BakeDispDoDirs attribute."},  // #150
    {aBakeDispDirSpace, "bakeDispDirSpace", "bdde", T::Int, 1, true, 0, "MorvekNode: can not add BakeDispDirsSpace attribute."},  // #151
    {aBakeDispDirsFile, "bakeDispDirsFile", "bddf", T::String, 0, true, 0, "MorvekNode: can not add BakeDispDirsFile attribute."},  // #152
    {aBakeVertColorFile, "bakeVertColorFile", "bvcf", T::String, 0, true, 0, "MorvekNode: can not add BakeVertColorFile attribute."},  // #153
    {aDimpDispFile, "dimpDispFile", "didf", T::String, 0, true, 0, "MorvekNode: can not add DispImpDispFile attribute."},  // #154
    {aDimpDirFile, "dimpDirFile", "dinf", T::String, 0, true, 0, "MorvekNode: can not add DispImpNormFile attribute."},  // #155
    {aDipImpDirKind, "dipImpDirKind", "didk", T::Int, 1, true, 0, "MorvekNode: can not add DispImpNormKind attribute."},  // #156
    {aDispImpDirSpace, "dispImpDirSpace", "dids", T::Int, 1, true, 0, "MorvekNode: can not add DispImpNormSpace attribute."},  // #157
    {aDispImpUVChan, "dispImpUVChan", "diuv", T::Int, 0, true, 0, "MorvekNode: can not add DispImpUVChan attribute."},  // #158
    {aDispImpStrength, "dispImpStrength", "disr", T::Float, 1.0, true, 0, "MorvekNode: can not add DispImpStrength attribute."},  // #159
    {aDispImpCenter, "dispImpCenter", "dice", T::Int, 1, true, 0, "MorvekNode: can not add DispImpCenter attribute."},  // #160
    {aRefimageSize, "refimageSize", "ris", T::Float2, 0.05, true, 0, "MorvekNode: can not add refImageSize attribute\n"},  // #161
    {aRefimageConstrain, "refimageConstrain", "ric", T::Bool, 0, true, 0, "MorvekNode: can not add refImageConsrain attribute\n"},  // #162
    {aRefimageRot, "refimageRot", "rir", T::Int, 0, true, 0, "MorvekNode: can not add refImageRot attribute\n"},  // #163
    {aRefimageOpac, "refimageOpac", "rio", T::Float, 0.2, true, 0, "MorvekNode: can not add refImageOpac attribute\n"},  // #164
    {aDynMasksOn, "dynMasksOn", "dmo", T::Int, 0, true, 0, "MorvekNode: can not add dynMasksOn attribute."},  // #165
    {aDynMaskActive, "dynMaskActive", "dma", T::Int, 0, true, 0, "MorvekNode: can not add dynMaskActive attribute."},  // #166
    {aDynMaksGamma, "dynMaksGamma", "dmg", T::Float, 0.0, true, 0, "MorvekNode: can not add dynMaskGamma attribute."},  // #167
    {aDynMaksCeiling, "dynMaksCeiling", "dmc", T::Float, 0.3, true, 0, "MorvekNode: can not add dynMaskCeiling attribute."},  // #168
    {aDynMaskAlt, "dynMaskAlt", "dml", T::Int, 0, true, 0, "MorvekNode: can not add dynMaskAlt attribute."},  // #169
    {aDynMaskAzm, "dynMaskAzm", "dmz", T::Int, -85, true, 0, "MorvekNode: can not add dynMaskAzm attribute."},  // #170
};
static_assert(sizeof kRows / sizeof kRows[0] == kAttrCount, "one row per attribute");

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
const std::size_t kAffectsCount = sizeof kAffects / sizeof kAffects[0];
static_assert(sizeof kAffects / sizeof kAffects[0] == 25, "one row per declared dependency");

}  // namespace MorvekLegacyAttr

using namespace MorvekLegacyAttr;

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

MStatus MorvekNode::initialize() {
    MorvekCreateAttributes(kRows, kAttrCount, kCreationMoves, sizeof kCreationMoves / sizeof kCreationMoves[0], s_attrs,
                           "MorvekNode: ");

    MStatus last;
    for (const Row& r : kRows) {
        last = addAttribute(s_attrs[r.id]);
        if (!last) MGlobal::displayError(r.addFailure);
    }

    for (const Affects& d : kAffects)
        attributeAffects(s_attrs[d.when], d.affected == kOutputGeom ? outputGeom : s_attrs[d.affected]);
    // A saved-state value owned by a legacy node writes the node's state when the host writes it.
    MorvekBlindData::SetOwnerWriters(&MorvekNode::writeOwnedState, nullptr);
    return last;
}
