// Saving the node's engine state into its "blindData" value before the host writes the scene,
// reading it back after the scene is opened (with the upgrades of data written by older
// versions and the defaults of arrays the scene left empty), and emptying the value after a save.
#include <iterator>
#include <reze/MDGModifier.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnPluginData.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KPosePartsCollection.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "display/core/KRefImageCollection.h"
#include "nodes/common/MorvekNodeFileSteps.h"
#include "nodes/common/MorvekSessionDisplay.h"
#include "nodes/common/MorvekUnreadState.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "nodes/common/MorvekNodeServices.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/MorvekBlindData.h"
#include "reze/util/MorvekVersion.h"
#include "reze/binding/MKJointRBFdelta.h"

using DorvantaSDK::KChunkStream;
using DorvantaSDK::LogStepIfOpen;
using namespace MorvekAttr;

namespace {

// A new saved-state value owned by the node, with no bytes; null when the host cannot make one.
MorvekBlindData* newOwnedValue(MorvekNode2* owner, MObject& value) {
    MFnPluginData fn;
    MStatus st;
    value = fn.create(MorvekBlindData::id, &st);
    MorvekBlindData* data = st ? dynamic_cast<MorvekBlindData*>(fn.data()) : nullptr;
    if (data) data->copy(MorvekBlindData(owner));
    return data;
}

// The per-mode defaults of the arrays a scene may leave empty (index = sculpt mode, 0 to 17).
struct ModeDefaults {
    Id array;
    unsigned int size;
    // First the value of modes 0 to 7, then modes 8 to 17; NaN leaves the attribute's default.
    float first;
    float rest[10];
    const char* sizeError;   // null: a failed resize is passed over silently
};

constexpr float kKeep = __builtin_nanf("");

const ModeDefaults kModeDefaults[] = {
    {aToolSize, 20, 0.15f, {0.05f, 0.05f, 0.05f, 0.05f, 0.1f, 0.1f, 0.15f, 0.05f, 0.15f, 0.1f},
     "MorvekNode2: can not set number of array elements for ToolSize attribute"},
    {aPaintPressMult, 20, 0.1f, {0.1f, 0.1f, 0.1f, 0.1f, 2.0f, kKeep, 1.0f, 0.1f, 0.8f, 2.0f},
     "MorvekNode2: can not set number of array elements for PaintPressMult attribute"},
    {aVertColorStrength, 20, 0.1f, {1.5f, 1.5f, 0.1f, 0.1f, 2.0f, 0.1f, 1.0f, 0.1f, 0.8f, 2.0f},
     "MorvekNode2: can not set number of array elements for VertColorStrength attribute"},
    {aTextureStrength, 20, 0.1f, {0.1f, 0.1f, 0.1f, 0.1f, 1.0f, 0.1f, 1.0f, 1.0f, 0.8f, 2.0f},
     "MorvekNode2: can not set number of array elements for TextureStrength attribute"},
};

// The switches per display channel, all off.
const Id kChannelSwitches[] = {aUseShadow, aUseSSAO};

MPlug elementForFill(const MPlug& array, unsigned int i) {
    MStatus st;
    MPlug e = i == 0 ? array.elementByLogicalIndex(0, &st) : array.elementByPhysicalIndex(i, &st);
    if (!st || e.isNull())
        MGlobal::displayError(i == 0 ? "MorvekNode2: can not get elementByLogicalIndex"
                                     : "MorvekNode2: can not get elementByPhysicalIndex");
    return st ? e : MPlug();
}

}  // namespace

void MorvekNode2::addSaveRestoreCodes(CodeOp* table) {
    table[MorvekCode::eSaveNode] = &MorvekNode2::SaveNode;
    table[MorvekCode::eRestoreNode] = &MorvekNode2::RestoreNode;
    table[MorvekCode::eStoreBlindData] = &MorvekNode2::StoreBlindData;
}

void MorvekNode2::refreshBlindData() {
    // A value read from a scene file and not restored yet holds the node's whole state; the
    // settings the file sets before the restore runs must not replace it with an empty one.
    MObject current;
    if (plug(aBlindData).getValue(current) && !current.isNull()) {
        MFnPluginData fn(current);
        const auto* stored = dynamic_cast<const MorvekBlindData*>(fn.data());
        if (stored && !stored->GetSculptOwner() && stored->GetData() && stored->GetSize() > 0) return;
    }
    MObject value;
    if (newOwnedValue(this, value)) plug(aBlindData).setValue(value);
}

void MorvekNode2::StoreBlindData(MorvekCodeCall&) { refreshBlindData(); }

void MorvekNode2::SaveNode(MorvekCodeCall&) {
    // What is rebuilt on demand is not kept while no session needs it.
    if (!IsSculpting()) {
        ClearDisplayCaches();
        ClearOctTrees();
        delete SculptCacheRef();
        SculptCacheRef() = nullptr;
        SetPoseSkin(nullptr);
    }
    // A painting session's textures are in the node alone until the tool is put down: they go to
    // their files (new ones given file textures) with the node's state, so that the scene saved
    // refers to pictures that hold what the view shows.
    saveTextures();
    plug(aVersionInt).setValue(GetVersionInt());
    plug(aVersionStr).setValue(MString(GetVersionStr()));
    if (saveUnreadState()) return;
    buildDroppedPoseDriver();
    try {
        MObject value;
        MorvekBlindData* data = newOwnedValue(this, value);
        if (!data) {
            MGlobal::displayError("Morvek: Save failed");
            return;
        }
        data->BeginWrite();
        if (WriteTo(*data) != 0) MGlobal::displayError("Morvek: Save failed");
        if (data->EndWrite() != 0) MGlobal::displayError("Morvek: Save failed");
        // Set even when half written: the host saves what the value holds.
        plug(aBlindData).setValue(value);
    } catch (...) {
        MGlobal::displayError("MorvekNode2: exception occured.");
    }
}

int MorvekNode2::readStateKeeping(KChunkStream& in) { return ReadFromKeeping(in); }

void MorvekNode2::keepUnreadState(const MorvekBlindData& stored) { m_unreadState.keep(stored, thisMObject()); }

const MorvekUnreadStateCodes& MorvekNode2::contentCodes() {
    using namespace MorvekCode;
    // Operations that leave the node's content as it is: queries, pictures and swatches, display
    // upkeep, the scene's own save and restore steps, the edits of the brush-pattern list (which
    // the content does not hold; they keep it for their undo themselves) and the choice of pattern.
    static const int kKeepContent[] = {
        eHitTest, eGetPhonemeTargetName, eUpdateTargetSwatch, eWriteTargetSwatch, eGetTargetFlag,
        eGetNumTargets, eGetNumTargetsA, eGetNumTargetsB, eIsTargetEmpty, eGetControlFlag, eQueryActiveControl,
        eSaveNode, eRestoreNode, eStoreBlindData, eExportNodeFile, eExportDelta, ePostLoadRebuild, eGetNumTracks,
        eGetTrack, eGetTrackType, eGetActiveTrack, eGetTrackEnabled, eGetNumGroups, eGetGroupName, eGroupHasKeys,
        eGetGroupTargetName, eUpdateGroupSwatch, eWriteGroupSwatch, eWriteGroupSwatchAnim, eGetFullRecEval,
        eIsGroupTargetEmpty, eGetGroupColorR, eGetGroupColorG, eGetGroupColorB, eGetGroupsActive, eGetNumPatterns,
        eAddPattern, eDeletePattern, eLoadPattern, eSelectPattern, eSetPatternName, eHitPattern,
        eGetSelectedPattern, eGetPatternName, eWritePatternSwatch, eGetPatternSwatchName,
        eGetNumLevels, eGetActiveLevel, eGetLevelType, eGetLevelNumVerts, eGetLevelNumFaces, eGetLevelName,
        eGetBaseDeltaPoints, eUpdateFalloff, eUpdateFalloff2, ePreRender, ePostRender, eRefreshStencilCallback,
        eGetNumUVSets, eGetUVSetName, eGetPoseName, eCheckJointNames, eResetPoseSwatch, eUpdatePoseSwatch,
        eGetNumPoses, eIsPoseEmpty, eGetNumRefImages, eIsRefImageEmpty, eWriteRefImageSwatch,
        eGetRefImageSwatchPath, eGetVisibleRefImage, eUpdateRefImageCallback, eGetNumFlexors, eIsFlexorEmpty,
        eGetFlexorSkin, eInvalidateNeutralSwatch, eWriteNeutralSwatch, eGetNeutralState, eRefreshPartsHighlight,
        eGetPosePartName, eGetNumPoseParts, eReportPosePart, eIsPosePartEnabled, eShowJointHighlight,
        eHideJointHighlight, eReleasePatternImages, eGetNumMasks, eGetMaskName, eUpdateBrushImage,
        eUpdateDisplayMaps, eGetNumMixTargets, eGetMixTargetName, eIsMixTargetOn, eGetMixShowKeys, eHasMixKey,
        eGetNumMixKeys, eGetMixTrackValue, eHasMtlSet, eRefreshOctTree, ePreRenderFrame, eIsPoseCacheMissing,
        eGetGroupBlur, eGetGroupJointDelay,
    };
    static const int kUpkeep[] = {
        eUpdateMtlIds, eRebuildMtlSet, eUpdateDynMasks, eReloadPatterns, eRebuildPatterns, eSelectNone,
        eExpandSelection, eReduceSelection, eHideSelected, eShowHidden, eInvertHidden,
        // The session's own steps, and what a lead or the evaluation sends.
        eUndo, eClearMark, eSubdivideFollower, eDeleteTopLevelFollower, eReevaluateFollower, eApplyAnimState,
        eApplyAnimState2,
    };
    static const MorvekUnreadStateCodes kCodes = {eStartSculpt, eFinishSculpt, eFinishSculptAndMark, kKeepContent,
                                                  std::size(kKeepContent), kUpkeep, std::size(kUpkeep)};
    return kCodes;
}

void MorvekNode2::noteOperationForUnreadState(int code) {
    m_unreadState.noteOperation(code, *this, thisMObject(), contentCodes());
}

bool MorvekNode2::saveUnreadState() { return m_unreadState.saveTo(plug(aBlindData), "Morvek: Save failed"); }

void MorvekNode2::RestoreNode(MorvekCodeCall& call) {
    // A scene saved during a sculpt session keeps the session's surface shape shown and the
    // node's own shape hidden. No session is open after the open: the display goes back as a
    // finished session leaves it (a new session shows the surface shape again and hands it its
    // value; until then it would draw without one).
    if (!IsSculpting()) {
        MPlugArray shapes;
        plug(aDisplayCbk).destinations(shapes);
        for (unsigned int i = 0; i < shapes.length(); ++i) MorvekSetVisibility(shapes[i].node(), false);
        if (shapes.length() > 0) setGeomShapeVisibility(true);
    }
    LogStepIfOpen("IO: goint to restore data\n");
    int saved = 0;
    plug(aVersionInt).getValue(saved);

    LogStepIfOpen("IO: retrieving blind data\n");
    MObject data;
    plug(aBlindData).getValue(data);
    if (data.isNull()) {
        refreshBlindData();
        return;
    }
    MStatus st;
    MFnPluginData fn(data, &st);
    if (!st) {
        MGlobal::displayError("MorvekNode2: can not set MFnPluginData object\n");
        return;
    }
    MorvekBlindData* stored = dynamic_cast<MorvekBlindData*>(fn.data());
    if (!stored || !stored->GetData() || stored->GetSize() == 0) return;

    // A stream that cannot be read whole changes nothing: the engine keeps its content, the
    // value keeps its bytes (so that saving again loses nothing) and no re-initialisation waits.
    LogStepIfOpen("IO: unrolling blind data\n");
    const int rc = readStateKeeping(*stored);
    LogStepIfOpen("IO: unrolled\n");
    if (rc) {
        MGlobal::displayError(rc == -1   ? "Morvek: failed to start reading of blinddata"
                              : rc == -2 ? "Morvek: failed to read blinddata"
                                         : "Morvek: failed to finish reading of blinddata");
        keepUnreadState(*stored);
        // The per-mode settings are not saved with the scene: without them every brush sample
        // would report an empty array. The node gets the ones every new node starts from.
        fillEmptyModeArrays();
        return;
    }
    const int dataVersion = stored->GetVersion();
    stored->Clear();
    m_restored = true;
    m_unreadState.clear();

    if (KChunkStream::GetCurrentVersion() >= 4 && dataVersion < 4) {
        LogStepIfOpen("IO: updating timeline\n");
        morvekcodes::rewriteCurves(*this);
    }

    auto* rbf = dynamic_cast<MKJointRBFdelta*>(GetRbfDelta());
    if (KChunkStream::GetCurrentVersion() >= 6 && dataVersion < 6) {
        LogStepIfOpen("IO: RBF post load\n");
        MObject skin;
        if (rbf && FindSkinCluster(thisMObject(), skin)) rbf->LoadJoints(skin);
    } else if (MObject skin; rbf && FindSkinCluster(thisMObject(), skin)) {
        rbf->Relink(skin);
    }

    registerKeyEditCallbacks(true);

    if (upgradesTo5082(saved)) {
        LogStepIfOpen("IO: 5072_73_to_5082\n");
        upgradeDeltasTo5082();
    }
    if (upgradesToXfn(saved)) {
        LogStepIfOpen("IO: to XFN\n");
        upgradeDeltasToXfn();
    }
    LogStepIfOpen("IO: adding proxy levels\n");
    if (saved < 6044) {
        BuildBases(nullptr);
        if (saved < 6042) RebuildTargets();
    }

    // A restored node never stays a follower.
    MPlug lead = plug(aLead);
    MPlugArray sources;
    if (lead.connectedTo(sources, true, false) && sources.length() == 1) {
        MDGModifier cut;
        cut.disconnect(sources[0], lead);
        cut.doIt();
    }

    LogStepIfOpen("IO: making dirty outputs\n");
    dirtyOutputGeom(call.affected);
    LogStepIfOpen("IO: clearing data\n");
    refreshBlindData();
    LogStepIfOpen("IO: looking for dependecies\n");
    if (rbf) rbf->CollectPoses();
    LogStepIfOpen("IO: updating highlights if needed\n");
    partsHighlightFromPlug();

    LogStepIfOpen("IO: goint to setup defaults\n");
    int renderLevels = 0;
    plug(aNumRenderSubdivLvls).getValue(renderLevels);
    if (renderLevels != 0) plug(aNumRenderSubdivLvls).setValue(0);
    m_rebuildInput = true;
    fillEmptyModeArrays();
    LogStepIfOpen("IO: data restored\n");
    CallAddRenderGlobalsHooks();
}

void MorvekNode2::TakeUpContentReadBack(const MTime& evaluatedAt, const MObject& setUpFrom) {
    MKNode::TakeUpContentReadBack(evaluatedAt, setUpFrom);
    m_restored = true;
    m_inputChangedSinceReadBack = false;
}

void MorvekNode2::registerKeyEditCallbacks(bool log) {
    if (log) LogStepIfOpen("IO: registering key callbacks\n");
    MorvekAttachKeyCallbacks(*this, plug(aSubTracks), plug(aGroupTracks), "MorvekNode2: can not get track plug.");
}

void MorvekNode2::fillEmptyModeArrays() {
    for (const ModeDefaults& d : kModeDefaults) {
        MPlug array = plug(d.array);
        if (array.isNull() || array.numElements() != 0) continue;
        if (!array.setNumElements(d.size)) {
            MGlobal::displayError(d.sizeError);
            continue;
        }
        for (unsigned int mode = 0; mode < 18; ++mode) {
            const float v = mode < 8 ? d.first : d.rest[mode - 8];
            if (v != v) continue;   // the attribute's default stays
            MPlug e = elementForFill(array, mode);
            if (!e.isNull()) e.setValue(v);
        }
    }
    for (Id a : kChannelSwitches) {
        MPlug array = plug(a);
        if (array.isNull() || array.numElements() != 0 || !array.setNumElements(3)) continue;
        for (unsigned int i = 0; i < 3; ++i) {
            MPlug e = elementForFill(array, i);
            if (!e.isNull()) e.setValue(false);
        }
    }
}
