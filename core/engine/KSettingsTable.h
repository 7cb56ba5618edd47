#pragma once

// The engine's node settings as one table: one row per setting, in the
// order of the settings getters of KNode (their virtual order), each with
// its type, name, getter and default. The getters themselves stay written
// out in KNode.h, since their order is part of the host interface; the
// records and doubles that hold settings are expanded from these rows, so
// that a setting is named once:
//  - the stroke record (KStrokeSettings) takes the rows marked `stroke`,
//    and KNode::ReadStrokeSettings fills them through their getters;
//  - the core tests' stand-in node holds every row and answers every getter
//    from it.
//
// The table is a list macro over three row kinds; a user defines one macro
// per kind and passes them in:
//   ROW(use, Type, name, getter, params, default)
//       a getter `Type getter params`; `params` is the getter's parameter
//       list, whose one argument (modifier keys, pen pressure, a track
//       index) selects how the node computes the value; `use` is `stroke`
//       when the stroke record holds the setting, else `node`.
//   PAIR(Type, name, getter, default0, default1)
//       a getter `void getter(Type&, Type&)` answering two values.
//   FLAGGED_PAIR(Type, name, getter, default0, default1)
//       a getter `bool getter(Type&, Type&)`: two values and whether they
//       are set.
// The defaults are what the core tests' stand-in node answers until a test
// sets a value, and what the stroke record holds before it is read; the
// sculpt node's attributes keep their own defaults.
// setVertexPaintColor, the one setter among the getters, writes the
// vertexPaintColor row and has no row of its own.

#include "core/engine/KSculptMode.h"
#include "core/engine/KSymmetry.h"
#include "core/foundation/KPoint3.h"
#include "core/morph/KTargetSpace.h"

// clang-format off
#define DORVANTA_ENGINE_SETTINGS(ROW, PAIR, FLAGGED_PAIR)                                       \
    ROW(stroke, int,     sculptMode,               getSculptMode,             (bool), DorvantaSDK::eSculptMove) \
    ROW(stroke, int,     pushPullMode,             getPushPullMode,           (),     0)        \
    ROW(stroke, float,   paintPressMult,           getPaintPressMult,         (bool), 0.1f)     \
    ROW(stroke, bool,    accumulate,               getAccumulate,             (),     false)    \
    ROW(stroke, int,     symmetry,                 getSymmetry,               (),     DorvantaSDK::eSymmetryOff) \
    ROW(stroke, bool,    doSymmetrySnapping,       getDoSymmetrySnapping,     (),     false)    \
    ROW(stroke, float,   symmetrySnapRadius,       getSymmetrySnapRadius,     (),     0.0f)     \
    ROW(node,   bool,    fullRecEval,              getFullRecEval,            (),     false)    \
    ROW(stroke, bool,    useFalloff,               getUseFalloff,             (),     false)    \
    ROW(stroke, bool,    useFalloff2,              getUseFalloff2,            (),     false)    \
    ROW(stroke, bool,    useFalloffCurve,          getUseFalloffCurve,        (),     true)     \
    ROW(stroke, float,   falloffRimValue,          getFalloffRimValue,        (),     0.0f)     \
    ROW(stroke, float,   falloffCenterValue,       getFalloffCenterValue,     (),     1.0f)     \
    ROW(node,   float,   falloffExtra1,            getFalloffExtra1,          (),     1.0f)     \
    ROW(node,   float,   falloffExtra2,            getFalloffExtra2,          (),     1.0f)     \
    ROW(stroke, bool,    useFalloff2Curve,         getUseFalloff2Curve,       (),     true)     \
    ROW(stroke, float,   falloff2RimValue,         getFalloff2RimValue,       (),     0.0f)     \
    ROW(stroke, float,   falloff2CenterValue,      getFalloff2CenterValue,    (),     1.0f)     \
    ROW(node,   float,   falloff2Extra1,           getFalloff2Extra1,         (),     1.0f)     \
    ROW(node,   float,   falloff2Extra2,           getFalloff2Extra2,         (),     1.0f)     \
    ROW(node,   bool,    quickFlatten,             getQuickFlatten,           (),     false)    \
    ROW(node,   int,     numSmoothIterations,      getNumSmoothIterations,    (),     1)        \
    ROW(node,   int,     numSharpenIterations,     getNumSharpenIterations,   (),     1)        \
    ROW(node,   int,     numSmoothIterations2,     getNumSmoothIterations2,   (),     1)        \
    ROW(node,   int,     numSharpenIterations2,    getNumSharpenIterations2,  (),     1)        \
    ROW(node,   bool,    alignToMotion,            getAlignToMotion,          (),     false)    \
    ROW(stroke, bool,    isProjectivePattern,      isProjectivePattern,       (),     false)    \
    ROW(node,   bool,    colorAsAlpha,             getColorAsAlpha,           (),     false)    \
    ROW(stroke, int,     patternMode,              getPatternMode,            (),     0)        \
    PAIR(       int,     projectiveTiling,         getProjectiveTiling,               1, 1)     \
    ROW(node,   bool,    projectiveTilingFit,      getProjectiveTilingFit,    (),     false)    \
    ROW(stroke, bool,    affectGeometry,           getAffectGeometry,         (),     true)     \
    ROW(stroke, bool,    affectVertColor,          getAffectVertColor,        (),     false)    \
    ROW(stroke, bool,    affectStencil,            getAffectStencil,          (),     false)    \
    ROW(stroke, bool,    affectTexture,            getAffectTexture,          (bool), false)    \
    ROW(node,   bool,    affectTexStencil,         getAffectTexStencil,       (bool), false)    \
    ROW(stroke, float,   vertColorStrength,        getVertColorStrength,      (bool), 0.1f)     \
    ROW(stroke, DorvantaSDK::KPoint3, vertexPaintColor, getVertexPaintColor,  (),     DorvantaSDK::KPoint3(1.0f, 1.0f, 1.0f)) \
    ROW(stroke, float,   textureStrength,          getTextureStrength,        (bool), 1.0f)     \
    ROW(node,   bool,    showProjBackground,       getShowProjBackground,     (),     false)    \
    FLAGGED_PAIR(float,  screenOffset,             getScreenOffset,                   0.0f, 0.0f) \
    ROW(node,   bool,    randPatternRotation,      getRandPatternRotation,    (),     false)    \
    ROW(node,   bool,    randPatternOffset,        getRandPatternOffset,      (),     false)    \
    ROW(node,   bool,    randPatternScale,         getRandPatternScale,       (),     false)    \
    ROW(node,   int,     maxPatternRotation,       getMaxPatternRotation,     (),     0)        \
    ROW(node,   float,   maxPatternOffset,         getMaxPatternOffset,       (),     0.0f)     \
    ROW(node,   float,   minPatternScale,          getMinPatternScale,        (),     1.0f)     \
    ROW(node,   float,   maxPatternScale,          getMaxPatternScale,        (),     1.0f)     \
    PAIR(       float,   projectiveSize,           getProjectiveSize,                 1.0f, 1.0f) \
    ROW(node,   int,     projectiveRot,            getProjectiveRot,          (),     0)        \
    ROW(node,   float,   projectiveOpac,           getProjectiveOpac,         (),     0.0f)     \
    ROW(node,   bool,    projectiveTilingFit2,     getProjectiveTilingFit2,   (),     false)    \
    ROW(stroke, int,     patternUVchannel,         getPatternUVchannel,       (),     0)        \
    ROW(node,   float,   uvsetpatternOpac,         getUvsetpatternOpac,       (),     0.0f)     \
    ROW(node,   int,     refimageRot,              getRefimageRot,            (),     0)        \
    ROW(node,   float,   refimageOpac,             getRefimageOpac,           (),     0.0f)     \
    PAIR(       float,   refimageSize,             getRefimageSize,                   1.0f, 1.0f) \
    ROW(node,   bool,    useColorAsStencil,        getUseColorAsStencil,      (),     false)    \
    ROW(stroke, bool,    useStencil,               getUseStencil,             (),     false)    \
    ROW(node,   bool,    invertStencil,            getInvertStencil,          (),     false)    \
    ROW(node,   bool,    useChainPatterns,         getUseChainPatterns,       (),     false)    \
    ROW(node,   bool,    doSmoothGeomSubdivs,      getDoSmoothGeomSubdivs,    (),     false)    \
    ROW(node,   bool,    doSmoothColorSubdivs,     getDoSmoothColorSubdivs,   (),     false)    \
    ROW(node,   bool,    doSmoothUVSubdivs,        getDoSmoothUVSubdivs,      (),     false)    \
    ROW(node,   bool,    numViewSubdivLvls,        getNumViewSubdivLvls,      (),     true)     \
    ROW(node,   int,     numRenderSubdivLvls,      getNumRenderSubdivLvls,    (),     0)        \
    ROW(node,   bool,    forceRenderTopLevel,      getForceRenderTopLevel,    (),     false)    \
    ROW(node,   bool,    doKeepSmGroups,           getDoKeepSmGroups,         (),     false)    \
    ROW(node,   bool,    doSmoothProtectOpenEdges, getDoSmoothProtectOpenEdges, (),   false)    \
    ROW(node,   bool,    reservedFlag,             getReservedFlag,           (),     false)    \
    ROW(node,   bool,    underNorm,                getUnderNorm,              (),     false)    \
    ROW(node,   bool,    underTangs,               getUnderTangs,             (),     false)    \
    ROW(node,   bool,    underSkin,                getUnderSkin,              (),     false)    \
    ROW(node,   bool,    underSkinSolid,           getUnderSkinSolid,         (),     false)    \
    ROW(node,   bool,    underVect,                getUnderVect,              (),     false)    \
    ROW(node,   int,     displayMode,              getDisplayMode,            (),     0)        \
    ROW(node,   float,   objectOpacity,            getObjectOpacity,          (),     0.0f)     \
    ROW(node,   bool,    useShaders,               getUseShaders,             (),     false)    \
    ROW(node,   bool,    useShadow,                getUseShadow,              (),     false)    \
    ROW(node,   int,     shadowFilter,             getShadowFilter,           (),     0)        \
    ROW(node,   int,     shadowAzm,                getShadowAzm,              (),     0)        \
    ROW(node,   int,     shadowAlt,                getShadowAlt,              (),     0)        \
    ROW(node,   bool,    useSpecular,              getUseSpecular,            (),     false)    \
    ROW(node,   float,   specularStren,            getSpecularStren,          (),     0.0f)     \
    ROW(node,   bool,    useDiffuse,               getUseDiffuse,             (),     false)    \
    ROW(node,   bool,    cullBackface,             getCullBackface,           (),     false)    \
    ROW(node,   bool,    useSSAO,                  getUseSSAO,                (),     false)    \
    ROW(node,   float,   sSAOradius,               getSSAOradius,             (),     0.0f)     \
    ROW(node,   int,     sSAOsamples,              getSSAOsamples,            (),     0)        \
    ROW(node,   bool,    showTextures,             getShowTextures,           (),     false)    \
    ROW(node,   float,   textureOpac,              getTextureOpac,            (),     0.0f)     \
    ROW(node,   int,     poseAnimOn,               getPoseAnimOn,             (),     0)        \
    ROW(node,   bool,    poseUseCache,             getPoseUseCache,           (),     false)    \
    ROW(node,   int,     liveRbfUpdate,            getLiveRbfUpdate,          (),     0)        \
    ROW(node,   float,   rbfExponent,              getRbfExponent,            (),     0.0f)     \
    ROW(node,   float,   rbfScale,                 getRbfScale,               (),     0.0f)     \
    ROW(node,   int,     blendSpace,               getBlendSpace,             (),     DorvantaSDK::eSpaceObject) \
    ROW(node,   int,     csSpace,                  getCsSpace,                (),     DorvantaSDK::eSpaceObject) \
    ROW(node,   int,     psdSpace,                 getPsdSpace,               (),     DorvantaSDK::eSpaceObject) \
    ROW(node,   int,     mixTargSpace,             getMixTargSpace,           (),     DorvantaSDK::eSpaceObject) \
    ROW(node,   bool,    neutralize,               getNeutralize,             (),     false)    \
    ROW(node,   bool,    hiActiveParts,            getHiActiveParts,          (),     false)    \
    ROW(node,   int,     groupAnimOn,              getGroupAnimOn,            (),     0)        \
    ROW(node,   int,     mixTracksOn,              getMixTracksOn,            (),     0)        \
    ROW(node,   bool,    porjEditMush,             getPorjEditMush,           (),     false)    \
    ROW(node,   bool,    dynMasksOn,               getDynMasksOn,             (),     false)    \
    ROW(node,   int,     dynMaskActive,            getDynMaskActive,          (),     0)        \
    ROW(node,   float,   dynMaksGamma,             getDynMaksGamma,           (),     0.0f)     \
    ROW(node,   float,   dynMaksCeiling,           getDynMaksCeiling,         (),     0.0f)     \
    ROW(node,   int,     dynMaskAlt,               getDynMaskAlt,             (),     0)        \
    ROW(node,   int,     dynMaskAzm,               getDynMaskAzm,             (),     0)        \
    ROW(node,   bool,    wrapUVs,                  getWrapUVs,                (),     false)    \
    ROW(node,   int,     uVchannel,                getUVchannel,              (),     0)        \
    ROW(node,   int,     objSmIt,                  getObjSmIt,                (),     0)        \
    ROW(node,   int,     texChannel,               getTexChannel,             (),     0)        \
    ROW(node,   float,   mixTracks,                getMixTracks,              (int),  1.0f)     \
    ROW(node,   bool,    groupsJointsOn,           getGroupsJointsOn,         (),     false)    \
    ROW(node,   bool,    mixJointsOn,              getMixJointsOn,            (),     false)
// clang-format on

// Expands `what` for the rows the stroke record holds and to nothing for
// the others: DORVANTA_IF_STROKE(use, ...) inside a ROW macro.
#define DORVANTA_IF_STROKE(use, ...) DORVANTA_IF_STROKE_##use(__VA_ARGS__)
#define DORVANTA_IF_STROKE_stroke(...) __VA_ARGS__
#define DORVANTA_IF_STROKE_node(...)
// A row macro that expands to nothing, for the kinds a user skips.
#define DORVANTA_SKIP_SETTING(...)
