#pragma once
// The attribute set of the legacy deformer node type "Morvek" as data: one id per attribute in the
// order the node type holds them (the order of addition), and the rows that describe each one.
// The host's deformer attributes (input, outputGeom, envelope) come before these and are not
// listed.
#include <cstddef>
#include "nodes/common/MorvekAttrFactory.h"

namespace MorvekLegacyAttr {

enum Id : int {
    aInTime = 0,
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
    aDisconnectedGeom,
    aSubTracks,
    aPoseJointsOn,
    aFlexorJointsOn,
    aHiActiveParts,
    aRbfExponent,
    aRbfScale,
    aPoseAnimMethod,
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
    aUseColorAsStencil,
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

using MorvekAttrKinds::Type;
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
    const char* addFailure;   // the whole message shown when adding it fails
};

// Every attribute, in the order of addition (row i has id i).
extern const Row kRows[kAttrCount];

// The attribute whose change makes another dirty: `affected` is an attribute of this set, or
// kOutputGeom for the host deformer's output array.
constexpr int kOutputGeom = -1;
struct Affects {
    Id when;
    int affected;
};
extern const Affects kAffects[];
extern const std::size_t kAffectsCount;

}  // namespace MorvekLegacyAttr
