#pragma once
// The attribute set of the sculpt node type "MorvekND" as data: one id per attribute in the
// order the node type holds them (the order of addition), and the rows that describe each one.
// Commands, tools and tests name plugs through these ids and rows instead of the node class.
#include <cstddef>
#include "nodes/common/MorvekAttrFactory.h"

namespace MorvekAttr {

enum Id : int {
    aInputGeom = 0,
    aInputGeomPreDef,
    aOutputGeom,
    aOutputProxy,
    aInTime,
    aBrush,
    aWorldToObj,
    aBrushadj,
    aSculptMode,
    aLastSculptMode1,
    aLastSculptMode2,
    aPushPullMode,
    aPaintPressMult,
    aToolSize,
    aAccumulate,
    aSymmetry,
    aFullRecEval,
    aUseFalloff,
    aFalloff,
    aUseFalloff2,
    aFalloff2,
    aStartX,
    aStartY,
    aStartZ,
    aScreenx,
    aScreeny,
    aBlendTarg,
    aBlendSpace,
    aCsSpace,
    aPsdSpace,
    aCommnad,
    aParam0,
    aParam1,
    aParam2,
    aParam3,
    aExecute,
    aExecute0,
    aLead,
    aFollowers,
    aMultiSculpt,
    aBlindData,
    aDisplayCbk,
    aStencilCbk,
    aRefimageCbk,
    aUnderNorm,
    aUnderTangs,
    aUnderSkin,
    aUnderSkinSolid,
    aUnderVect,
    aDisplayMode,
    aUseShaders,
    aUseShadow,
    aShadowFilter,
    aShadowAzm,
    aShadowAlt,
    aUseSpecular,
    aSpecularStren,
    aUseDiffuse,
    aCullBackface,
    aObjectOpacity,
    aUseSSAO,
    aSSAOradius,
    aSSAOsamples,
    aShowTextures,
    aTextureOpac,
    aSubTracks,
    aPoseJointsOn,
    aGroupsJointsOn,
    aMixJointsOn,
    aFlexorJointsOn,
    aHiActiveParts,
    aRbfExponent,
    aRbfScale,
    aPoseUseCache,
    aPoseAnimOn,
    aGroupAnimOn,
    aPosesActive,
    aGroupsActive,
    aMixActive,
    aRezeActive,
    aLiveRbfUpdate,
    aPoseWeightsBlurIter,
    aGroupTracks,
    aMixTracks,
    aMixTargSpace,
    aMixTargComp,
    aMixTracksOn,
    aMixAutokey,
    aCsAutokey,
    aWrapUVs,
    aUVchannel,
    aObjSmIt,
    aNeutralize,
    aVersionInt,
    aVersionStr,
    aRayPosX,
    aRayPosY,
    aRayPosZ,
    aRayDirX,
    aRayDirY,
    aRayDirZ,
    aUsePatterns,
    aQuickFlatten,
    aBrushSmoothIterations,
    aBrushSharpenIterations,
    aSculptSmoothIterations,
    aSculptSharpenIterations,
    aBrushNorm,
    aAlignToMotion,
    aColorAsAlpha,
    aPatternMode,
    aProjectiveTiling,
    aProjectiveTilingFit,
    aProjectiveSize,
    aProjectiveConstrain,
    aProjectiveRot,
    aProjectiveOpac,
    aPorjEditMush,
    aUvsetpatternOpac,
    aShowProjBackground,
    aRandPatternRotation,
    aRandPatternOffset,
    aRandPatternScale,
    aMaxPatternRotation,
    aMaxPatternOffset,
    aMinPatternScale,
    aMaxPatternScale,
    aPatternUVchannel,
    aTexChannel,
    aAffectGeometry,
    aAffectVertColor,
    aAffectStencil,
    aAffectTexture,
    aAffectTexStencil,
    aVertColorStrength,
    aTextureStrength,
    aVertexPaintColor,
    aScreenOffset,
    aUseStencil,
    aInvertStencil,
    aUseChainPatterns,
    aDoSmoothGeomSubdivs,
    aDoSmoothColorSubdivs,
    aDoSmoothUVSubdivs,
    aNumViewSubdivLvls,
    aForceRenderTopLevel,
    aNumRenderSubdivLvls,
    aDoKeepSmGroups,
    aDoSmoothProtectOpenEdges,
    aDoSymmetrySnapping,
    aSymmetrySnapRadius,
    aBakeTexSize,
    aBakeTexUVChannel,
    aBakeNormalSpace,
    aBakeNormalLevel,
    aBakeNormalFile,
    aBakeDispDoStren,
    aBakeDispStrenRange,
    aBakeDispStrenFile,
    aBakeDispDoDirs,
    aBakeDispDirSpace,
    aBakeDispDirsFile,
    aBakeVertColorFile,
    aDimpDispFile,
    aDimpDirFile,
    aDipImpDirKind,
    aDispImpDirSpace,
    aDispImpUVChan,
    aDispImpStrength,
    aDispImpCenter,
    aRefimageSize,
    aRefimageConstrain,
    aRefimageRot,
    aRefimageOpac,
    aDynMasksOn,
    aDynMaskActive,
    aDynMaksGamma,
    aDynMaksCeiling,
    aDynMaskAlt,
    aDynMaskAzm,
    kAttrCount
};

// The kinds of attribute and the row flags, shared with the legacy node.
using MorvekAttrKinds::Type;
using MorvekAttrKinds::Flags;
using MorvekAttrKinds::kArray;
using MorvekAttrKinds::kKeyable;
using MorvekAttrKinds::kDeleteOnDisconnect;
using MorvekAttrKinds::kStatusTested;

struct Row {
    Id id;
    const char* longName;
    const char* shortName;
    Type type;
    double deflt;             // for two- and three-part values: each part
    bool stored;
    unsigned flags;
    bool engineGetter;        // the engine reads it through a getter of the node
    const char* addFailure;   // what follows "MorvekNode2: can not " when adding it fails
};

// Every attribute, in the order of addition (row i has id i).
extern const Row kRows[kAttrCount];

// One declared dependency: when `when` changes, the host marks `affected` dirty.
struct Affects {
    Id when;
    Id affected;
};
extern const Affects kAffects[];
extern const std::size_t kAffectsCount;

}  // namespace MorvekAttr
